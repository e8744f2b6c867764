test_that("the automatic region is the longest straight stretch between transient and plateau", {
  x <- 1:60
  # steep transient, line of slope 2, plateau
  y <- c(seq(0, 30, length.out = 6), 30 + 2 * (1:38), 106 + cumsum(rep(0.05, 16)))
  idx <- chaosbox:::find_scaling_region(x, y, min_points = 4, tolerance = 0.05)
  expect_true(min(idx) >= 6 && min(idx) <= 8)
  expect_true(max(idx) >= 42 && max(idx) <= 47)
  expect_equal(unname(chaosbox:::fit_line(x, y, 7:44)["slope"]), 2)
  expect_null(chaosbox:::find_scaling_region(1:3, c(-Inf, NA, 1)))
  # A straight line is its own region, end to end; flat data give a result too.
  expect_equal(chaosbox:::find_scaling_region(1:10, 2 * (1:10)), 1:10)
  expect_length(chaosbox:::find_scaling_region(1:10, rep(1, 10)), 4)
})

test_that("long noisy curves: transient, line and plateau; long curves are thinned", {
  set.seed(3)
  for (n in c(1000, 3000)) {
    x <- seq_len(n) * 1000 / n
    y <- pmin(0.02 * x, 12) + 3 * (1 - exp(-x / 10)) + rnorm(n, sd = 0.02)
    idx <- chaosbox:::find_scaling_region(x, y)
    expect_equal(unname(chaosbox:::fit_line(x, y, idx)["slope"]), 0.02, tolerance = 0.05, info = n)
    expect_true(all(diff(idx) == 1))
    expect_gt(min(x[idx]), 20)   # after the transient
    expect_lt(max(x[idx]), 620)  # before the plateau at x = 600
  }
})

test_that("a chosen region must be two ordered numbers, and estimate() needs a result", {
  d <- lyapunov_divergence(henon_map(500)[, "x"], dimension = 2, radius = 0.05, time_steps = 8,
                           theiler_window = 1)
  expect_error(estimate(d, region = 5), "`region` must be two finite numbers")
  expect_error(estimate(d, region = c(5, 1)), "`region` must be two finite numbers")
  expect_error(estimate(1:3), "`x` must be a result of")
  few <- estimate(d, region = c(100, 200))
  expect_true(is.na(few$estimate$value))
  out <- capture.output(res <- withVisible(print(few$estimate)))
  expect_false(res$visible)
})
