test_that("the worked example gives the documented curve for both separations", {
  x <- c(0, 0.125, 1, 0.0625, 0.5, 2)
  want <- c(0, (log(6.5) + log(7.5) + log(7)) / 3)
  for (sep in c("last_coordinate", "max_norm")) {
    d <- lyapunov_divergence(x, dimension = 1, radius = 0.25, time_steps = 1, max_references = 10,
                             min_neighbours = 1, theiler_window = 1, boxes = 3, separation = sep)
    expect_equal(d$divergence, want, tolerance = 1e-12)
  }
  two <- lyapunov_divergence(x, dimension = 1, radius = 0.25, time_steps = 1, max_references = 2,
                             min_neighbours = 1, theiler_window = 1)
  expect_equal(two$divergence, c(0, (log(6.5) + log(7.5)) / 2), tolerance = 1e-12)
  none <- lyapunov_divergence(x, dimension = 1, radius = 0.25, time_steps = 1, min_neighbours = 3,
                              theiler_window = 1)
  expect_equal(none$divergence, c(0, 0))
  expect_true(is.na(none$estimate$value))
})

test_that("the divergence curve matches a brute force on random data", {
  set.seed(41)
  x <- round(runif(120) * 16) / 16
  for (case in list(list(m = 2, lag = 1, r = 0.2, T = 5, ref = 50, nb = 1, w = 0),
                    list(m = 3, lag = 2, r = 0.3, T = 3, ref = 7, nb = 2, w = 4))) {
    ps <- embed_plain(x, case$m, case$lag)
    for (how in c("last", "max")) {
      d <- lyapunov_divergence(x, dimension = case$m, delay = case$lag, radius = case$r,
                               time_steps = case$T, max_references = case$ref,
                               min_neighbours = case$nb, theiler_window = case$w,
                               separation = if (how == "last") "last_coordinate" else "max_norm")
      want <- brute_divergence(ps, x, case$lag, case$r, case$T, case$ref, case$nb, case$w, how)
      expect_equal(d$divergence, want, tolerance = 1e-10, info = paste(deparse(case), how))
    }
  }
})

test_that("a phase-space matrix uses the max-norm separation", {
  x <- henon_map(800)[, "x"]
  a <- lyapunov_divergence(delay_embed(x, 2), radius = 0.05, time_steps = 5, theiler_window = 1)
  b <- lyapunov_divergence(x, dimension = 2, radius = 0.05, time_steps = 5,
                           theiler_window = 1, separation = "max_norm")
  expect_equal(a$separation, "max_norm")
  expect_identical(a$divergence, b$divergence)
})

test_that("the maximal Lyapunov exponent of the Henon map is near 0.42", {
  x <- henon_map(6000)[, "x"]
  d <- lyapunov_divergence(x, dimension = 2, radius = 0.01, time_steps = 15, theiler_window = 1)
  expect_gt(d$estimate$value, 0.36)
  expect_lt(d$estimate$value, 0.48)
  chosen <- estimate(d, region = c(1, 6))
  expect_equal(range(chosen$steps[chosen$estimate$points]), c(1, 6))
})

test_that("print and plot work on divergence curves", {
  d <- lyapunov_divergence(henon_map(600)[, "x"], radius = 0.05, time_steps = 15, theiler_window = 1)
  out <- capture.output(res <- withVisible(print(d)))
  expect_false(res$visible)
  expect_true(any(grepl("Lyapunov", out)))
  pdf(NULL)
  on.exit(dev.off())
  plot(d)
})
