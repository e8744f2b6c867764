test_that("the automatic region is the longest straight stretch of a curve", {
  x <- 1:30
  y <- c(seq(0, 5, length.out = 5), 5 + 2 * (1:18), 41 + cumsum(rep(0.1, 7)))  # bend, line, plateau
  idx <- chaosbox:::find_scaling_region(x, y, min_points = 4, tolerance = 0.05)
  expect_equal(idx, c(5, 23))
  expect_equal(unname(chaosbox:::fit_line(x, y, 6:23)["slope"]), 2)
  expect_null(chaosbox:::find_scaling_region(1:3, c(-Inf, NA, 1)))
})

test_that("a chosen region must be two ordered numbers, and estimate() needs a result", {
  d <- lyapunov_divergence(henon_map(500)[, "x"], radius = 0.05, time_steps = 8, theiler_window = 1)
  expect_error(estimate(d, region = 5), "`region` must be two finite numbers")
  expect_error(estimate(d, region = c(5, 1)), "`region` must be two finite numbers")
  expect_error(estimate(1:3), "estimate\\(\\) needs a result")
  few <- estimate(d, region = c(100, 200))
  expect_true(is.na(few$estimate$value))
  out <- capture.output(res <- withVisible(print(few$estimate)))
  expect_false(res$visible)
})
