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

test_that("a phase-space matrix uses the max-norm separation; an embedding keeps its series", {
  x <- henon_map(800)[, "x"]
  a <- lyapunov_divergence(unclass(delay_embed(x, 2))[, 1:2], radius = 0.05, time_steps = 5, theiler_window = 1)
  b <- lyapunov_divergence(x, dimension = 2, radius = 0.05, time_steps = 5,
                           theiler_window = 1, separation = "max_norm")
  expect_equal(a$separation, "max_norm")
  expect_identical(a$divergence, b$divergence)
  e <- lyapunov_divergence(delay_embed(x, 2, 3), radius = 0.05, time_steps = 5, theiler_window = 1,
                           separation = "last_coordinate")
  s <- lyapunov_divergence(x, dimension = 2, delay = 3, radius = 0.05, time_steps = 5, theiler_window = 1)
  expect_identical(e$divergence, s$divergence)
})

test_that("the Lorenz flow: about 0.906 per time unit from the x series", {
  l <- lorenz_system(20000)[, "x"]
  expect_equal(chaosbox:::sampling_step(l), 0.01)
  for (r in c(0.5, 0.2)) {
    d <- lyapunov_divergence(l, dimension = 5, delay = 10, radius = r, time_steps = 300,
                             theiler_window = 100)
    expect_equal(d$estimate$unit, "per time unit")
    # Published 0.906; the Kantz curve of 20,000 samples gives 0.95-1.05.
    expect_gt(coef(d), 0.85, label = r)
    expect_lt(coef(d), 1.1, label = r)
    expect_gt(d$estimate$region[1], 10)  # after the alignment transient
  }
  per_step <- lyapunov_divergence(as.vector(l), dimension = 5, delay = 10, radius = 0.5,
                                  time_steps = 300, theiler_window = 100)
  expect_equal(per_step$estimate$unit, "per step")
  expect_equal(unname(coef(per_step)), unname(coef(d)) * 0.01, tolerance = 0.2)
})

test_that("the logistic map at r = 4 has exponent ln 2 per step", {
  # Exact value ln 2 = 0.693; tolerance 10% for 6,000 samples and radius 0.002.
  x <- numeric(6000); x[1] <- 0.3
  for (t in 2:6000) x[t] <- 4 * x[t - 1] * (1 - x[t - 1])
  d <- lyapunov_divergence(x, dimension = 1, radius = 0.002, time_steps = 12, theiler_window = 1)
  expect_equal(unname(coef(d)), log(2), tolerance = 0.1)
})

test_that("the maximal Lyapunov exponent of the Henon map is near 0.42", {
  # Published 0.419 per iteration; tolerance 0.04 for 6,000 samples.
  x <- henon_map(6000)[, "x"]
  d <- lyapunov_divergence(x, dimension = 2, radius = 0.01, time_steps = 15, theiler_window = 1)
  expect_gt(d$estimate$value, 0.38)
  expect_lt(d$estimate$value, 0.46)
  expect_equal(d$estimate$unit, "per step")
  ci <- confint(d)
  expect_true(ci[1] < coef(d) && coef(d) < ci[2])
  chosen <- estimate(d, region = c(1, 6))
  expect_equal(range(chosen$steps[chosen$estimate$points]), c(1, 6))
})

test_that("print and plot work on divergence curves", {
  d <- lyapunov_divergence(henon_map(600)[, "x"], dimension = 2, radius = 0.05, time_steps = 15, theiler_window = 1)
  out <- capture.output(res <- withVisible(print(d)))
  expect_false(res$visible)
  expect_true(any(grepl("Lyapunov", out)))
  pdf(NULL)
  on.exit(dev.off())
  plot(d)
  expect_named(as.data.frame(d), c("step", "time", "divergence", "in_region"))
  # An all -Inf curve (every neighbour at distance 0) prints and plots.
  flat <- d
  flat$divergence[] <- -Inf
  flat <- estimate(flat)
  expect_output(print(flat), "NA")
  plot(flat)
})

test_that("on every thread count the curve is the routines' own, bit for bit", {
  x <- tied_series(1500, 304)
  for (case in list(list(m = 3, lag = 2, r = 0.7, refs = 2000, nb = 3, w = 0),
                    list(m = 2, lag = 5, r = 0.4, refs = 300, nb = 1, w = 20))) {
    ps <- embed_plain(x, case$m, case$lag)
    args <- list(as.integer(case$lag), nrow(ps), as.integer(case$m), case$r, divergence = double(16),
                 15L, as.integer(case$refs), as.integer(case$nb), 6L, as.integer(case$w))
    last <- do.call(.C, c(list("maxLyapunov", x, as.double(ps)), args, PACKAGE = "chaosbox"))$divergence
    maxn <- do.call(.C, c(list("maxLyapunovFromTakens", as.double(ps)), args[-1],
                          PACKAGE = "chaosbox"))$divergence
    for (threads in thread_counts) {
      info <- sprintf("m=%d threads=%d", case$m, threads)
      for (sep in c("last_coordinate", "max_norm")) {
        d <- lyapunov_divergence(x, dimension = case$m, delay = case$lag, radius = case$r,
                                 time_steps = 15, max_references = case$refs,
                                 min_neighbours = case$nb, theiler_window = case$w, boxes = 6,
                                 separation = sep, threads = threads)
        expect_identical(d$divergence, if (sep == "max_norm") maxn else last, info = paste(info, sep))
      }
    }
  }
})
