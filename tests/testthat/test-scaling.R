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

test_that("the saturation rule tells convergence from growth", {
  sv <- function(v, dims = seq_along(v), ...) chaosbox:::saturation_verdict(v, dims, ...)
  cases <- list(
    # converged from m = 2 with two dimensions beyond it
    list(v = c(0.95, 1.22, 1.23, 1.22), verdict = "saturated", at = 2),
    # converging, but only one dimension beyond the start of the plateau
    list(v = c(0.95, 1.22, 1.23), verdict = "needs more dimensions", at = 2),
    # still rising: close neighbours, steady creep (detrended co2)
    list(v = c(4.16, 4.33, 4.51), verdict = "not saturated", at = NA),
    list(v = c(2.43, 2.462, 2.492, 2.523, 2.555), verdict = "not saturated", at = NA),
    # a final jump
    list(v = c(2, 2.01, 2.02, 2.2), verdict = "not saturated", at = NA),
    # wandering values (K2 of a short Lorenz series)
    list(v = c(1.2, 1.46, 1.25, 1.41, 1.3), verdict = "not saturated", at = NA),
    list(v = 1.3, verdict = "not tested", at = NA),
    list(v = c(1, NA), verdict = "not saturated", at = NA))
  for (case in cases) {
    out <- sv(case$v)
    expect_identical(out$verdict, case$verdict, info = deparse(case$v))
    expect_identical(out$converged_at, as.integer(case$at), info = deparse(case$v))
    expect_identical(out$saturated, switch(case$verdict, saturated = TRUE, "not tested" = NA, FALSE))
  }
  expect_match(sv(c(0.95, 1.22, 1.23))$note, "extend the dimensions to 4")
  # One beyond suffices when asked for; a bound refuses a saturated value.
  expect_identical(sv(c(0.95, 1.22, 1.23), beyond = 1)$verdict, "saturated")
  expect_identical(sv(c(7.5, 7.5, 7.5), bound = chaosbox:::eckmann_ruelle_bound(3000))$verdict, "above bound")
  expect_equal(chaosbox:::eckmann_ruelle_bound(1000), 6)
})

test_that("ties: resolution, duplicated vectors and identical pairs", {
  ps <- cbind(c(0, 0, 0, 1, 2.5, 2.5), c(1, 1, 1, 0, 3, 3.25))
  t <- chaosbox:::data_ties(ps)
  expect_equal(t$resolution, 0.25)
  expect_equal(t$duplicated_vectors, 3 / 6)
  expect_identical(t$identical_pairs, 3)
  expect_identical(chaosbox:::data_ties(ps, window = 2)$identical_pairs, 1)
  # Against every pair, with the window, on a coarse grid.
  set.seed(9)
  for (w in c(0, 1, 4)) {
    q <- matrix(sample(0:2, 240, replace = TRUE), 120, 2)
    d <- maxnorm(q)
    sep <- outer(seq_len(120), seq_len(120), function(i, j) j - i)
    expect_identical(chaosbox:::data_ties(q, w)$identical_pairs, as.double(sum(d == 0 & sep >= max(w, 1))), info = w)
  }
  none <- chaosbox:::data_ties(cbind(1:5, 5:1))
  expect_identical(none$identical_pairs, 0)
  expect_null(chaosbox:::ties_warning(none, 0.2))
  expect_match(chaosbox:::ties_warning(t, 1.5), "duplicate")
})


test_that("saturation tolerances come from the standard errors, and refusals say what to try", {
  sv <- function(v, se, dims = seq_along(v), ...) chaosbox:::saturation_verdict(v, dims, se = se, ...)
  cases <- list(
    # Logistic map r = 4, m 1-6: a slow edge bias that shrinks from dimension
    # to dimension is a converging approach (D2 = 1.00 +- 0.06).
    list(v = c(0.844, 0.919, 0.965, 0.99, 1.007, 1.023), se = c(0.01, 0.01, 0.012, 0.012, 0.016, 0.02),
         verdict = "saturated"),
    # Henon K2 at m 7-11: values wandering within their scatter.
    list(v = c(0.492, 0.471, 0.399, 0.414, 0.393, 0.361, 0.366, 0.356, 0.376, 0.364), se = rep(0.012, 10),
         verdict = "saturated"),
    # Falling K2 of the Henon map (m up to 11): the last step within the scatter.
    list(v = c(0.5, 0.42, 0.36, 0.355, 0.339, 0.353, 0.344), se = rep(0.01, 7), verdict = "saturated"),
    # A steady creep by steps each inside large standard errors (detrended
    # co2) is still growth.
    list(v = c(2.216, 2.256, 2.268, 2.284, 2.31, 2.34, 2.372, 2.401, 2.43, 2.462, 2.492, 2.523, 2.555),
         se = rep(0.1, 13), verdict = "not saturated"),
    # Noise: the slope climbs by about one per dimension.
    list(v = c(0.95, 1.75, 2.44, 3.15, 3.82, 4.47), se = c(0.01, 0.04, 0.07, 0.1, 0.13, 0.15),
         verdict = "not saturated"),
    # Scatter that the standard errors cannot explain.
    list(v = c(1.2, 1.46, 1.25, 1.41, 1.3), se = rep(0.01, 5), verdict = "not saturated"))
  for (case in cases) {
    out <- sv(case$v, case$se)
    expect_identical(out$verdict, case$verdict, info = deparse(case$v))
  }
  # The same creep is accepted or refused by its scatter, not by a fixed
  # fraction: values 1% apart with a scatter of 0.002 do not agree.
  expect_identical(sv(c(1.2, 1.212, 1.2, 1.212), se = rep(0.02, 4))$verdict, "saturated")
  expect_identical(sv(c(1.2, 1.25, 1.2, 1.25), se = rep(0.002, 4))$verdict, "not saturated")
  # What to try: the dimension to extend to when the increments shrink ...
  shrink <- sv(c(1.4, 1.1, 0.8, 0.6, 0.5, 0.45), se = rep(0.005, 6), what = "K2")
  expect_identical(shrink$verdict, "not saturated")
  expect_match(shrink$note, "extend the dimensions to about [0-9]+")
  expect_gt(shrink$advice$extend_to, 6)
  # ... that no extension helps when they do not ...
  noise <- sv(c(0.95, 1.75, 2.44, 3.15, 3.82, 4.47), se = rep(0.05, 6))
  expect_match(noise$note, "no extension of the dimensions is likely to help")
  expect_true(is.na(noise$advice$extend_to))
  # ... and how far to look when the values creep slowly.
  creep <- sv(c(1.8, 1.9, 1.95, 2, 2.05, 2.1), se = rep(0.005, 6))
  expect_match(creep$note, "extend the dimensions to 11")
  # A converging run with too few dimensions beyond it names the extension.
  expect_match(sv(c(0.95, 1.22, 1.23), se = rep(0.01, 3))$note, "extend the dimensions to 4")
})

test_that("one verdict pipeline: saturation, then plateau, then ties", {
  ok <- list(ok = TRUE, lower = 1.2, upper = 1.21)
  bent <- list(ok = FALSE, lower = 1, upper = 1.6)
  v <- c(0.95, 1.22, 1.23, 1.22)
  dv <- function(...) chaosbox:::dimension_verdict(v, rep(0.01, 4), 1:4, 0.1, 2, ...)
  expect_identical(dv(plateau = ok)$verdict, "saturated")
  expect_identical(dv(plateau = bent)$verdict, "no plateau")
  expect_identical(dv(plateau = ok, tie_share = 0.7)$verdict, "dominated by ties")
  # A refusal by saturation stands before the other checks.
  expect_identical(chaosbox:::dimension_verdict(c(1, 2, 3, 4), rep(0.01, 4), 1:4, 0.1, 2, plateau = bent)$verdict,
                   "not saturated")
})

test_that("a steady climb over the saturated dimensions is growth, and advice stays within what N resolves", {
  sv <- function(v, se, dims = seq_along(v), ...) chaosbox:::saturation_verdict(v, dims, se = se, ...)
  # Henon map, 3,000 points, m 1-12: every step inside the scatter of the
  # values, but a climb of about 0.9% per dimension, faster at large m where
  # ever fewer close pairs remain (published D2 1.21 +- 0.01, Grassberger &
  # Procaccia 1983): refused, naming the lower dimensions that level off.
  henon <- c(0.950, 1.222, 1.232, 1.227, 1.238, 1.248, 1.258, 1.278, 1.300, 1.313, 1.325, 1.334)
  henon_se <- c(0.024, 0.013, 0.022, 0.006, 0.013, 0.005, 0.005, 0.005, 0.009, 0.030, 0.048, 0.073)
  h <- sv(henon, henon_se, bound = chaosbox:::eckmann_ruelle_bound(2989))
  expect_identical(h$verdict, "not saturated")
  expect_identical(h$advice$lower_dimensions, 1:6)
  expect_match(h$note, "dimensions = 1:6")
  cases <- list(
    # The same standard errors around a plateau: accepted.
    list(v = c(0.95, 1.25, 1.254, 1.247, 1.252, 1.246, 1.253, 1.25, 1.247, 1.254, 1.248, 1.251), se = henon_se),
    # Lorenz x, m 3-9, delay 10: an approach that levels off (2.05 +- 0.1).
    list(v = c(1.934, 2.01, 2.048, 2.07, 2.087, 2.098, 2.095), se = c(0.127, 0.099, 0.076, 0.064, 0.051, 0.035, 0.017)),
    # Ikeda map, m 1-6: flat within the scatter (1.7 +- 0.1).
    list(v = c(0.982, 1.631, 1.742, 1.742, 1.738, 1.735), se = c(0.015, 0.034, 0.027, 0.011, 0.01, 0.012)))
  for (case in cases) expect_identical(sv(case$v, case$se)$verdict, "saturated", info = deparse(case$v))
  # The largest embedding worth naming: 2D + 1 for D up to 2 log10 N.
  expect_identical(chaosbox:::resolvable_embedding(4000), 15L)
  expect_identical(chaosbox:::resolvable_embedding(3000), 14L)
  # Power-law noise, 4,000 points, alpha 1.5: its correlation time asks for a
  # run of 183 dimensions; the advice names none above m = 15.
  pl <- sv(c(0.99, 1.559, 2.01, 2.311, 2.482, 2.593), c(0.013, 0.201, 0.313, 0.312, 0.263, 0.226),
           beyond = 183, max_dimension = 15)
  expect_identical(pl$verdict, "needs more dimensions")
  expect_true(is.na(pl$advice$extend_to))
  expect_false(grepl("183|188", pl$note))
  expect_match(pl$note, "m = 15")
  # With the series' power-law spectrum the pipeline says so, and the verdict
  # no longer asks for more dimensions.
  power_law_fit <- list(alpha = 1.5, r2 = 0.97, power_law = TRUE)
  dv <- chaosbox:::dimension_verdict(c(0.99, 1.559, 2.01, 2.311, 2.482, 2.593),
                                     c(0.013, 0.201, 0.313, 0.312, 0.263, 0.226), 1:6, 0.1, 183,
                                     max_dimension = 15, spectrum = power_law_fit)
  expect_identical(dv$verdict, "not saturated")
  expect_false(dv$saturated)
  expect_match(dv$note, "^not saturated: .*m = 5-6.*surrogate_test")
  expect_false(grepl("needs more dimensions", dv$note))
  # A slow creep would be told to extend to 11: past a cap of 8 it is not.
  creep <- sv(c(1.8, 1.9, 1.95, 2, 2.05, 2.1), se = rep(0.005, 6), max_dimension = 8)
  expect_true(is.na(creep$advice$extend_to))
  expect_match(creep$note, "no extension of the dimensions will settle it")
})
