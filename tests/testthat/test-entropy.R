# Correlation entropy K2 = ln(C_m / C_m+1): the analytic value for independent
# uniform samples, no plateau for noise, a plateau near the published value for
# the Henon map, units, bad input and the methods.

test_that("for independent uniform samples K2(r) is -ln(2r - r^2) at every m, and no plateau", {
  set.seed(71)
  x <- runif(4000)
  radii <- c(0.4, 0.3, 0.2, 0.1)
  e <- correlation_entropy(x, dimensions = 1:3, delay = 1, radii = radii, theiler_window = 5)
  want <- -log(2 * radii - radii^2)
  for (m in 1:2) expect_equal(unname(e$k2[m, ]), want, tolerance = 0.03, info = m)
  expect_null(e$region)
  expect_true(is.na(e$value))
  expect_match(e$note, "no range of radii where K2 is flat")
})

test_that("the Henon map has a K2 plateau near its published value, in nats per iteration", {
  x <- henon_map(20000)[, "x"]
  e <- correlation_entropy(x, dimensions = 1:8, delay = 1, theiler_window = 1)
  expect_false(is.null(e$region))
  expect_identical(e$unit, "nats per delay time")
  # Grassberger & Procaccia (1983): K2 = 0.325 +- 0.02; at m = 7 with 20,000
  # points the estimate still approaches it from above.
  expect_gt(e$per_dimension[7], 0.3)
  expect_lt(e$per_dimension[7], 0.42)
  expect_true(e$verdict %in% c("saturated", "not saturated", "needs more dimensions"))
  expect_true(isTRUE(e$saturated) || grepl("^(not saturated|needs more dimensions)", e$note))
  expect_identical(coef(e), c(K2 = e$value))
})

test_that("K2 is per time unit when the sampling step is known, per delay time otherwise", {
  x <- lorenz_system(4000)[, "x"]
  radii <- c(4, 2, 1)
  with_dt <- correlation_entropy(x, dimensions = 2:4, delay = 5, radii = radii, theiler_window = 30)
  without <- correlation_entropy(as.numeric(x), dimensions = 2:4, delay = 5, radii = radii, theiler_window = 30)
  expect_identical(with_dt$unit, "nats per time unit")
  expect_equal(with_dt$per_dimension, without$per_dimension / (5 * 0.01))
  # From a correlation_sums() result as well.
  cs <- correlation_sums(x, dimensions = 2:4, delay = 5, radii = radii, theiler_window = 30)
  expect_equal(correlation_entropy(cs)$k2, with_dt$k2)
})

test_that("bad input stops with an error naming the argument", {
  x <- henon_map(500)[, "x"]
  cs1 <- correlation_sums(x, dimensions = 2, delay = 1, radii = c(1, 0.5), theiler_window = 1)
  gs <- generalized_correlation_sums(x, order = 2, dimensions = 1:3, radii = c(1, 0.5), theiler_window = 1)
  bad <- list(
    list(quote(correlation_entropy(cs1)), "at least two consecutive embedding dimensions"),
    list(quote(correlation_entropy(gs)), "`x` must be a series or a correlation_sums() result"),
    list(quote(correlation_entropy(x, 1:3, 1, tolerance = 0)), "`tolerance` must be"),
    list(quote(correlation_entropy(x, 1:3, 1, max_slope = -1)), "`max_slope` must be"),
    list(quote(correlation_entropy(x, 1:3, 1, min_pairs = 0)), "`min_pairs` must be"),
    list(quote(correlation_entropy(rep(1, 100), 1:3, 1)), "`x`"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]], fixed = TRUE, info = deparse(b[[1]]))
})

test_that("results print, summarise, convert and plot, with or without a value", {
  x <- henon_map(3000)[, "x"]
  e <- correlation_entropy(x, dimensions = 1:5, delay = 1, theiler_window = 1)
  set.seed(72)
  none <- correlation_entropy(runif(500), dimensions = 1:2, delay = 1, radii = c(0.5, 0.2), theiler_window = 1)
  for (obj in list(e, none)) {
    expect_output(expect_invisible(print(obj)), "Correlation entropy K2")
    expect_output(print(summary(obj)), "by dimension")
    df <- as.data.frame(obj)
    expect_identical(nrow(df), length(obj$k2))
    expect_true(all(c("dimension", "radius", "k2", "in_region") %in% names(df)))
    pdf(NULL)
    op <- par(no.readonly = TRUE)
    plot(obj)
    plot(obj, which = "dimension")
    expect_identical(par("mfrow"), op$mfrow)
    dev.off()
  }
})

test_that("K2 of a Lorenz series is never a wandering 'saturated' value above K1", {
  # Pesin: K2 <= K1 = 0.906 per time unit for the Lorenz flow (one positive
  # exponent); per-dimension values that wander are not saturated.
  l <- lorenz_system(5000, dt = 0.01)[, "x"]
  for (d in list(2:12, 2:16, 2:24)) {
    e <- correlation_entropy(l, dimensions = d, delay = 10, theiler_window = 50)
    expect_identical(e$unit, "nats per time unit")
    expect_true(is.na(e$value) || (e$value <= 0.906 * 1.1 && e$verdict == "saturated"), info = deparse(d))
    if (is.na(e$value)) {
      expect_false(is.null(e$note))
      expect_output(print(e), paste0("Correlation entropy K2: ", e$verdict, ", NA"))
    }
  }
  # A value above a bound the caller states is refused with that reason.
  x <- henon_map(5000)[, "x"]
  ok <- correlation_entropy(x, dimensions = 1:10, delay = 1, theiler_window = 1, saturation_tolerance = 0.3)
  if (isTRUE(ok$saturated)) {
    capped <- correlation_entropy(ok$sums, upper_bound = ok$value / 2, saturation_tolerance = 0.3)
    expect_identical(capped$verdict, "above bound")
    expect_true(is.na(capped$value))
  }
  expect_error(correlation_entropy(ok$sums, upper_bound = -1), "`upper_bound`")
})

test_that("radii at or below the resolution of counts never carry the K2 plateau", {
  set.seed(6)
  x <- rpois(1500, 4)
  e <- correlation_entropy(x, dimensions = 1:4, delay = 1, radii = c(4, 3, 2, 1, 0.8, 0.5, 0.3), theiler_window = 1)
  expect_true(all(is.na(e$k2[, e$radii <= 1])))
  expect_false(any(e$radii[e$points] <= 1))
})

test_that("delay defaults to the input's own, else 1, as for correlation_sums()", {
  x <- henon_map(800)[, "x"]
  a <- correlation_entropy(x, dimensions = 1:3, radii = c(0.5, 0.2, 0.1), theiler_window = 1)
  b <- correlation_entropy(x, dimensions = 1:3, delay = 1, radii = c(0.5, 0.2, 0.1), theiler_window = 1)
  expect_identical(a$k2, b$k2)
  expect_identical(a$delay, 1L)
  y <- structure(x, delay = 2L)
  c2 <- correlation_entropy(y, dimensions = 1:3, radii = c(0.5, 0.2, 0.1), theiler_window = 1)
  expect_identical(as.integer(c2$delay), 2L)
})

test_that("Lorenz K2 is refused when a finely sampled flow has not converged over its correlation time", {
  # K2 <= K1 = 0.906 per time unit (the largest Lyapunov exponent). With delay
  # 5 (0.05 time units) the values hover near 2.24 per time unit over m = 11-14
  # and fall later: they used to be called "saturated".
  set.seed(1)
  x <- lorenz_system(5000, dt = 0.01)[, "x"]
  e <- correlation_entropy(x, dimensions = 2:14, delay = 5, theiler_window = 50)
  expect_true(is.na(e$value))
  expect_false(identical(e$verdict, "saturated"))
  # The converged run must span the correlation time (about 35 samples here),
  # not the user's window of 50.
  expect_identical(e$beyond, as.integer(ceiling(chaosbox:::correlation_time(x) / 5)))
  expect_gt(e$beyond, 2L)
  expect_true(all(e$per_dimension > 0.906, na.rm = TRUE))
  # Per time unit is per delay time divided by delay x dt.
  expect_equal(e$per_dimension, apply(e$k2[, e$points, drop = FALSE], 1, mean) / (5 * 0.01))
})

test_that("K2 of the Henon map within its scatter is accepted", {
  # Published K2 = 0.325 nats per step (Grassberger & Procaccia 1983); +-0.04
  # for 10,000 samples at m up to 11, where K2 still scatters by about 0.01
  # from dimension to dimension and the sums' slopes have settled (1.25).
  e <- correlation_entropy(henon_map(10000)[, "x"], dimensions = 1:12)
  expect_identical(e$verdict, "saturated")
  expect_lt(abs(e$value - 0.325), 0.04)
  # The standard errors behind the tolerance: from the pair counts, positive.
  expect_true(all(is.finite(e$standard_error) & e$standard_error > 0))
  # From 3,000 and 5,000 samples the sums' slopes still climb with m (1.22 ->
  # 1.33 and 1.35 at m 12, from the ever fewer close pairs at large m): K2
  # then rises toward small radii (0.364 and 0.389), and is refused with that
  # reason.
  for (n in c(3000, 5000)) {
    long <- correlation_entropy(henon_map(n)[, "x"], dimensions = 1:12)
    expect_identical(long$verdict, "dimension not saturated", info = n)
    expect_true(is.na(long$value))
    expect_match(long$note, "Grassberger & Procaccia 1983")
  }
  # Too few dimensions: the note says how far to extend them.
  short <- correlation_entropy(henon_map(3000)[, "x"], dimensions = 1:5)
  expect_true(is.na(short$value))
  expect_match(short$note, "extend the dimensions|no extension")
})

test_that("K2's advice to extend names the `dimensions` to pass, not K2's own dimensions", {
  # Henon map, 20,000 samples, dimensions 1-12: K2 is read at m = 1-11 (K2 at
  # m compares the sums at m and m + 1) and converges only at m 10-11; the
  # rule asks for one more K2 dimension, m = 12, which needs the sums at 13.
  e <- correlation_entropy(henon_map(20000)[, "x"], dimensions = 1:12)
  expect_identical(e$verdict, "needs more dimensions")
  expect_identical(e$saturation$advice$extend_to, 13L)
  expect_match(e$note, "extend the dimensions to 13 (dimensions = 1:13", fixed = TRUE)
  # The lower dimensions that level off are named as `dimensions` as well.
  sv <- chaosbox:::saturation_verdict(c(0.3, 0.31, 0.3, 0.31, 0.3, 0.5, 0.7, 0.9), 1:8, se = rep(0.005, 8),
                                      offset = 1L)
  expect_identical(sv$advice$lower_dimensions, 1:5)
  expect_match(sv$note, "dimensions = 1:6")
})

test_that("K2 of power-law noise is refused with the advice of a surrogate test", {
  # 1 / f^alpha noise has an apparent finite dimension without any attractor
  # (Osborne & Provenzale 1989): more dimensions settle neither D2 nor K2.
  set.seed(8)
  f <- seq_len(2000)
  z <- complex(modulus = c(0, f^(-2.5 / 2)), argument = c(0, stats::runif(2000, 0, 2 * pi)))
  x <- Re(stats::fft(c(z, Conj(rev(z[-1]))[seq_len(4000 - length(z))]), inverse = TRUE)) / 4000
  e <- correlation_entropy(x, dimensions = 1:6)
  expect_true(is.na(e$value))
  expect_false(e$verdict %in% c("saturated", "needs more dimensions"))
  expect_match(e$note, "surrogate_test")
  expect_true(e$saturation$advice$surrogates)
  expect_false(grepl("extend the dimensions|a longer series or a larger delay", e$note))
})
