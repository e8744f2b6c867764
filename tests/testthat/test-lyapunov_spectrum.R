test_that("the spectrum of the Henon map and the Lorenz system within the stated tolerances", {
  # Henon: 0.419, -1.623 per step (sum ln 0.3); 5% each from 20,000 samples.
  h <- henon_map(20000)[, "x"]
  s <- lyapunov_spectrum(h, dimension = 2)
  expect_equal(s$verdict, "estimated")
  expect_equal(unname(coef(s)), c(0.419, -1.623), tolerance = 0.05)
  expect_equal(sum(coef(s)), log(0.3), tolerance = 0.05)
  expect_equal(s$kaplan_yorke, 1 + coef(s)[[1]] / abs(coef(s)[[2]]))
  # The largest exponent agrees with the divergence estimate.
  d <- lyapunov_divergence(h, dimension = 2)
  expect_equal(s$largest, unname(coef(d)), tolerance = 0.05)
  # Lorenz x (dimension 3, delay 10): 0.906, 0, -14.57 per time unit; the
  # largest within 15%, the second within 0.15 of 0, the third only negative.
  lx <- lorenz_system(20000)[, "x"]
  l <- lyapunov_spectrum(lx, dimension = 3, delay = 10)
  expect_equal(l$unit, "per time unit")
  expect_equal(l$evolution, 10L)
  ex <- unname(coef(l))
  expect_equal(ex[1], 0.906, tolerance = 0.15)
  expect_lt(abs(ex[2]), 0.15)
  expect_lt(ex[3], -1)
  expect_gt(l$kaplan_yorke, 2)
  expect_lt(l$kaplan_yorke, 2.2)
  ld <- lyapunov_divergence(lx, dimension = 5, delay = 10)
  expect_lt(abs(unname(coef(ld)) - 0.906), 0.15)
  expect_lt(abs(l$largest - 0.906), 0.15)
})

test_that("every input form and thread count gives the same spectrum", {
  x <- henon_map(3000)[, "x"]
  a <- lyapunov_spectrum(x, dimension = 2, threads = 1)
  e <- lyapunov_spectrum(delay_embed(x, 2), threads = 1)
  p <- lyapunov_spectrum(unclass(delay_embed(x, 2))[, 1:2], threads = 1)
  expect_identical(coef(a), coef(e))
  expect_identical(coef(a), coef(p))
  for (threads in thread_counts) {
    b <- lyapunov_spectrum(x, dimension = 2, threads = threads)
    expect_identical(coef(b), coef(a), label = threads)
    expect_identical(b$running, a$running, label = threads)
  }
})

test_that("Kaplan-Yorke dimension, methods and refusals", {
  expect_equal(chaosbox:::kaplan_yorke(c(0.5, -1)), 1.5)
  expect_equal(chaosbox:::kaplan_yorke(c(-0.1, -1)), 0)
  expect_equal(chaosbox:::kaplan_yorke(c(0.5, 0.1)), 2)
  expect_equal(chaosbox:::kaplan_yorke(c(0.9, 0, -14.57)), 2 + 0.9 / 14.57)
  s <- lyapunov_spectrum(henon_map(1500)[, "x"], dimension = 2)
  out <- capture.output(res <- withVisible(print(s)))
  expect_false(res$visible)
  expect_true(any(grepl("Kaplan-Yorke", out)))
  expect_output(print(summary(s)), "sum of the exponents")
  ci <- confint(s)
  expect_equal(dim(ci), c(2L, 2L))
  expect_true(all(ci[, 1] < coef(s) & coef(s) < ci[, 2]))
  expect_equal(rownames(confint(s, "lambda2")), "lambda2")
  df <- as.data.frame(s)
  expect_named(df, c("references", "time", "exponent", "value"))
  expect_equal(nrow(df), 2 * nrow(s$running))
  pdf(NULL)
  on.exit(dev.off())
  plot(s)
  # A radius far below the data's spacing with no room to grow: no fit.
  none <- lyapunov_spectrum(henon_map(200)[, "x"], dimension = 2, radius = 1e-9, min_neighbours = 150)
  expect_equal(none$verdict, "no fits")
  expect_true(all(is.na(coef(none))))
  expect_true(is.na(none$kaplan_yorke))
  x <- henon_map(300)[, "x"]
  expect_error(lyapunov_spectrum(x), "dimension")
  expect_error(lyapunov_spectrum(x, dimension = 2, min_neighbours = 2), "min_neighbours")
  expect_error(lyapunov_spectrum(x, dimension = 2, time_steps = 0), "time_steps")
  expect_error(lyapunov_spectrum(x, dimension = 2, radius = -1), "radius")
  expect_error(lyapunov_spectrum(c(x[1:50], NA, x[51:100]), dimension = 2), "x")
})
