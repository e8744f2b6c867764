test_that("correlation_sums matches a pair-by-pair count over dimensions, radii and windows", {
  set.seed(11)
  # A coarse grid of values makes ties and distances equal to a radius common.
  x <- round(runif(90, -2, 2) * 4) / 4
  radii <- c(1.6, 1, 0.75, 0.5, 0.25)
  for (case in list(list(dims = 1:4, lag = 1, w = 0), list(dims = 2:3, lag = 3, w = 5),
                    list(dims = 1:1, lag = 2, w = 1), list(dims = 3:5, lag = 2, w = 30))) {
    cs <- correlation_sums(x, dimensions = case$dims, delay = case$lag, radii = radii,
                           theiler_window = case$w, boxes = 3)
    want <- brute_corr_sums(x, case$dims, case$lag, radii, case$w)
    expect_equal(unname(cs$sums), unname(want), tolerance = 1e-12, info = deparse(case))
  }
})

test_that("the number of boxes per side does not change the sums", {
  x <- henon_map(400)[, "x"]
  radii <- log_radii(x, 8)
  a <- correlation_sums(x, 1:3, radii = radii, theiler_window = 2, boxes = 3)$sums
  b <- correlation_sums(x, 1:3, radii = radii, theiler_window = 2, boxes = 41)$sums
  expect_identical(a, b)
})

test_that("phase_space_correlation_sums counts pairs further apart than the window", {
  set.seed(12)
  ps <- matrix(round(rnorm(150) * 3) / 3, 50, 3)
  radii <- c(2, 1.2, 0.7, 0.35)
  for (w in c(0, 1, 7)) {
    cs <- phase_space_correlation_sums(ps, radii = radii, theiler_window = w)
    expect_equal(as.vector(cs$sums), brute_corr_sums_ps(ps, radii, w), tolerance = 1e-12)
  }
})

test_that("one Theiler window convention: the series and the phase-space forms agree", {
  # corrDim tests j - i >= w and corrDimFromTakens j - i > w; the R functions
  # both mean |i - j| >= w, so the same embedding gives the same sums.
  x <- henon_map(700)[, "x"]
  radii <- c(0.8, 0.3, 0.1)
  for (w in c(0, 1, 2, 15)) {
    s1 <- correlation_sums(x, dimensions = 3, delay = 2, radii = radii, theiler_window = w)
    s2 <- correlation_sums(delay_embed(x, 3, 2), radii = radii, theiler_window = w)
    expect_identical(as.vector(s1$sums), as.vector(s2$sums), info = w)
  }
  # A pair exactly w apart counts in both.
  v <- c(0, 0, 5, 10)
  expect_equal(correlation_sums(v, 1, radii = 0.5, theiler_window = 1)$sums[1, 1], 1 / 6)
  expect_equal(correlation_sums(matrix(v), radii = 0.5, theiler_window = 1)$sums[1, 1], 1 / 6)
  # Normalised by the eligible pairs: C = 1 above the span, raw sums kept.
  big <- correlation_sums(x, dimensions = 1:3, radii = c(10, 5), theiler_window = 0)
  expect_identical(as.vector(big$sums), rep(1, 6))
  expect_false(isTRUE(all.equal(big$sums, big$raw_sums, check.attributes = FALSE)))
  ps_big <- correlation_sums(delay_embed(x, 2), radii = 10, theiler_window = 7)
  expect_identical(as.vector(ps_big$sums), 1)
})

test_that("the correlation dimension of the Henon map is near 1.21 and of the Lorenz flow near 2.05", {
  # Published: Henon D2 = 1.21 +- 0.01 (Grassberger & Procaccia 1983; finite
  # samples give 1.21-1.25), Lorenz D2 = 2.05 +- 0.01 (same paper). Tolerances
  # allow for 5,000 and 10,000 samples.
  x <- henon_map(5000)[, "x"]
  cs <- correlation_sums(x, dimensions = 2:4, radii = log_radii(x, 14, 0.1, 0.003),
                         theiler_window = 10)
  expect_gt(cs$estimate$value, 1.17)
  expect_lt(cs$estimate$value, 1.28)
  expect_true(cs$estimate$saturated)
  lx <- lorenz_system(10000)[, "x"]
  cl <- correlation_sums(lx, dimensions = 3:9, delay = 10, radii = log_radii(lx, 16, 0.1, 0.005),
                         theiler_window = 100)
  expect_true(cl$estimate$saturated)
  expect_gt(coef(cl), 1.95)
  expect_lt(coef(cl), 2.2)
  expect_true(cs$estimate$automatic)
  chosen <- estimate(cs, region = c(0.01, 0.1))
  expect_false(chosen$estimate$automatic)
  expect_true(all(cs$radii[chosen$estimate$points] >= 0.01 & cs$radii[chosen$estimate$points] <= 0.1))
  expect_gt(chosen$estimate$value, 1.1)
})

test_that("defaults: log-spaced radii, boxes and a Theiler window from the autocorrelation", {
  x <- lorenz_system(1500)[, "x"]
  cs <- correlation_sums(x, dimensions = 2:3, delay = 10)
  expect_equal(cs$dt, 0.01)
  expect_length(cs$radii, 20)
  expect_true(all(diff(cs$radii) < 0))
  expect_gt(cs$theiler_window, 5)  # a flow sampled finely decorrelates slowly
  expect_warning(with_theiler_warning(
    correlation_sums(x, 2:3, delay = 10, theiler_window = 0, radii = c(1, 0.5))), "is 0")
})

test_that("print and plot work on correlation sums", {
  x <- henon_map(600)[, "x"]
  cs <- correlation_sums(x, 1:3, radii = log_radii(x, 6), theiler_window = 1)
  out <- capture.output(res <- withVisible(print(cs)))
  expect_false(res$visible)
  expect_identical(res$value, cs)
  # A few lines, wrapped at the console width.
  expect_lte(length(out), 10)
  expect_true(all(nchar(out) < getOption("width")))
  expect_true(any(grepl("correlation dimension", out)))
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(plot(cs), cs)
  single <- phase_space_correlation_sums(delay_embed(x, 2), radii = 0.3, theiler_window = 1)
  capture.output(print(single))
  plot(single)
  # Two radii: the local-slope table used to fail to print.
  two <- correlation_sums(x, 1:3, radii = c(0.5, 0.2), theiler_window = 1)
  expect_output(print(two), "Correlation sums")
  expect_output(print(summary(two)), "dimension")
  plot(two, which = "slopes")
})

test_that("white noise and sunspot numbers show no saturation; the answer is NA with a note", {
  set.seed(5)
  wn <- rnorm(3000)
  cw <- correlation_sums(wn, dimensions = 1:8, radii = log_radii(wn, 16, 0.5, 0.01), theiler_window = 1)
  expect_false(cw$estimate$saturated)
  expect_true(is.na(coef(cw)))
  expect_output(print(cw), "not saturated")
  ss <- as.numeric(datasets::sunspot.month)
  cs <- correlation_sums(ss, dimensions = 1:8, delay = 5, theiler_window = 20)
  expect_false(cs$estimate$saturated)
  expect_output(print(cs), "not saturated")
  iw <- information_dimension(wn, dimensions = 1:6, max_references = 300, theiler_window = 2)
  expect_false(isTRUE(iw$estimate$saturated))
  expect_true(is.na(coef(iw)))
  gw <- generalized_correlation_sums(wn, order = 3, dimensions = 1:6,
                                     radii = log_radii(wn, 12, 0.5, 0.05), theiler_window = 1)
  expect_false(gw$estimate$saturated)
})

test_that("standard generics: coef, confint, summary, as.data.frame", {
  x <- henon_map(3000)[, "x"]
  cs <- correlation_sums(x, dimensions = 1:4, radii = log_radii(x, 12, 0.1, 0.004), theiler_window = 5)
  expect_named(coef(cs), "D2")
  ci <- confint(cs)
  expect_equal(dim(ci), c(1, 2))
  expect_true(ci[1] < coef(cs) && coef(cs) < ci[2])
  df <- as.data.frame(cs)
  expect_equal(nrow(df), 4 * 12)
  expect_named(df, c("dimension", "radius", "sum", "raw_sum", "in_region"))
  expect_s3_class(summary(cs), "summary.chaosbox")
  expect_true(cs$estimate$saturated)
})

test_that("on every thread count the sums are the routines' own, bit for bit", {
  x <- tied_series(700, 301)
  radii <- c(2.5, 1, 0.6, 1 / 3, 0.2)
  for (w in c(0, 1, 9)) {
    ps <- embed_plain(x, 2, 3)
    want <- .C(chaosbox:::C_corrDim, x, length(x), as.double(ps), 3L, nrow(ps), 2L, 4L, radii, 5L, 7L,
               as.integer(w), out = double(15))$out
    # The phase-space routine counts j - i > w'; the package's w = 0 and 1 give w' = 0.
    top <- embed_plain(x, 4, 3)
    want_ps <- .C(chaosbox:::C_corrDimFromTakens, as.double(top), nrow(top), 4L, radii, 5L, 7L,
                  as.integer(max(w - 1, 0)), out = double(5))$out
    for (threads in thread_counts) {
      info <- sprintf("w=%d threads=%d", w, threads)
      s <- correlation_sums(x, dimensions = 2:4, delay = 3, radii = radii, theiler_window = w,
                            boxes = 7, threads = threads)
      expect_identical(as.vector(s$raw_sums), want, info = info)
      p <- phase_space_correlation_sums(top, radii = radii, theiler_window = w, boxes = 7,
                                        threads = threads)
      expect_identical(as.vector(p$raw_sums), want_ps, info = info)
    }
  }
})

test_that("a progress bar, when shown, leaves the sums unchanged", {
  x <- henon_map(3000)[, "x"]
  quiet <- correlation_sums(x, dimensions = 1:3, radii = c(0.5, 0.1, 0.02), theiler_window = 1)
  shown <- progress_reports(loud <- correlation_sums(x, dimensions = 1:3, radii = c(0.5, 0.1, 0.02),
                                                     theiler_window = 1, threads = 3))
  expect_gt(shown$reports, 0)
  expect_identical(shown$stdout, character(0))
  expect_identical(loud$raw_sums, quiet$raw_sums)
})

test_that("the sums are exact pair counts divided once by the eligible pairs, for every input form", {
  set.seed(21)
  x <- round(rnorm(200), 1)
  radii <- c(1e300, 2, 0.7, 0.3, 0.1, 0.05)
  for (w in c(0, 1, 3)) {
    s <- correlation_sums(x, dimensions = 1:3, delay = 1, radii = radii, theiler_window = w)
    m <- correlation_sums(delay_embed(x[seq_len(198 + 2)], 3, 1), radii = radii, theiler_window = w)
    n <- s$vectors
    want <- brute_corr_sums(x, 1:3, 1, radii, w) * s$pairs
    expect_identical(unname(s$counts), round(unname(want)), info = w)
    expect_identical(unname(s$sums), unname(s$counts / s$pairs))
    expect_identical(unname(s$sums[3, ]), unname(m$sums[1, ]), info = w)
    expect_identical(unname(s$sums[, 1]), rep(1, 3))
    expect_true(all(abs(s$sums * s$pairs - s$counts) <= 2 * .Machine$double.eps * s$counts))
  }
  k <- correlation_sums(rep(2, 150), dimensions = 1:2, radii = c(1, 1e-3))
  expect_identical(unname(k$sums), matrix(1, 2, 2))
})

test_that("Henon with three dimensions is converging, not free of an attractor; enough dimensions give 1.22", {
  x <- henon_map(5000)[, "x"]
  three <- correlation_sums(x, dimensions = 1:3, theiler_window = 1)
  expect_identical(three$estimate$verdict, "needs more dimensions")
  expect_true(is.na(coef(three)))
  expect_match(three$estimate$note, "extend the dimensions to 4")
  expect_false(grepl("no low-dimensional attractor", three$estimate$note))
  expect_output(print(three), "correlation dimension: needs more dimensions, NA")
  # Grassberger & Procaccia (1983): D2 = 1.21 +- 0.01; 5,000 points give 1.17-1.28.
  six <- correlation_sums(x, dimensions = 1:6, theiler_window = 1)
  expect_identical(six$estimate$verdict, "saturated")
  expect_gt(coef(six), 1.17)
  expect_lt(coef(six), 1.28)
  expect_identical(six$estimate$saturation$converged_at, 2L)
})

test_that("linear Gaussian surrogates of sunspot.month and detrended co2 are not saturated", {
  s <- surrogates(datasets::sunspot.month, method = "phase", seed = 1)$series[, 1]
  cs <- correlation_sums(s, dimensions = 1:10, delay = 1)
  expect_identical(cs$estimate$verdict, "not saturated")
  expect_true(is.na(coef(cs)))
  co <- as.numeric(stats::residuals(stats::lm(datasets::co2 ~ stats::time(datasets::co2))))
  cc <- correlation_sums(co, dimensions = 1:20)
  expect_identical(cc$estimate$verdict, "not saturated")
  expect_match(cc$estimate$note, "kept growing")
  expect_output(print(cc), "correlation dimension: not saturated, NA")
})

test_that("a dimension above the Eckmann-Ruelle bound for N is refused with that reason", {
  # 400 uniform points in 8 dimensions: slope near 8, above 2 log10 400 = 5.2.
  set.seed(8)
  ps <- matrix(runif(400 * 8), 400, 8)
  cs <- correlation_sums(ps, radii = exp(seq(log(0.5), log(0.25), length.out = 8)), theiler_window = 1)
  expect_identical(cs$estimate$verdict, "above bound")
  expect_true(is.na(coef(cs)))
  expect_match(cs$estimate$note, "Eckmann-Ruelle")
  expect_output(print(cs), "above bound, NA")
})

test_that("a region whose local slopes bend is not a plateau", {
  # Slope 1 over the larger radii, 3 over the smaller ones, at every dimension.
  radii <- 2^-(0:11)
  lc <- ifelse(seq_along(radii) <= 6, -(0:11), -5 + 3 * (-(0:11) + 5)) * log10(2)
  x <- list(sums = matrix(rep(10^lc, each = 4), 4), radii = radii, dimensions = 1:4,
            counts = matrix(1e6, 4, length(radii)), pairs = 1e9, order = NULL, vectors = 1e5)
  est <- chaosbox:::estimate.chaosbox_correlation_sums(x, region = range(radii))$estimate
  expect_identical(est$verdict, "no plateau")
  expect_true(is.na(est$value))
  expect_match(est$note, "lower half")
})

test_that("counts and duplicated vectors: radii below the resolution are left out, ties are warned about", {
  set.seed(4)
  p <- correlation_sums(rpois(2000, 3), dimensions = 1:5)
  expect_true(is.na(coef(p)))
  expect_identical(p$estimate$ties$resolution, 1)
  expect_false(any(p$radii[p$estimate$points] <= 1))
  expect_false(is.null(p$estimate$warning))
  out <- capture.output(print(p))
  expect_false(any(grepl("correlation dimension: 0", out)))
  expect_true(any(grepl("warning: ties", out)))
  # 10% of the delay vectors all zero: never a quiet value.
  z <- henon_map(3000)[, "x"]
  for (k in seq(1, 3000, by = 200)) z[k:(k + 24)] <- 0
  cz <- correlation_sums(z, dimensions = 1:5)
  expect_gt(cz$estimate$ties$duplicated_vectors, 0.09)
  expect_true(!isTRUE(cz$estimate$saturated) || !is.null(cz$estimate$warning))
  # Over more dimensions the zero vectors carry the small radii: refused.
  c10 <- correlation_sums(z, dimensions = 1:10)
  expect_true(is.na(coef(c10)))
  expect_false(is.null(c10$estimate$warning))
  expect_false(is.null(cz$estimate$warning))
  expect_output(print(cz), "warning: ties")
})

test_that("all-zero sums plot and print without warnings", {
  z <- correlation_sums(c(0, 10, 20, 30, 40, 50), dimensions = 1:2, radii = c(0.5, 0.1), theiler_window = 1)
  expect_true(all(z$sums == 0))
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(z))
  expect_silent(plot(z, which = "slopes"))
  expect_output(print(z), "no scaling region")
})

test_that("pair counts stay exact where the routine's sums have drifted by whole pairs", {
  # 2 x 10^8 pairs: the routine's repeated addition of 1 / P' drifts, so
  # sums * P' rounds to a wrong count; the walk back along the additions does not.
  set.seed(1)
  x <- runif(20000)
  radii <- c(0.9, 0.5, 0.05)
  cs <- correlation_sums(x, dimensions = 1, radii = radii, theiler_window = 1)
  s <- sort(x)
  want <- vapply(radii, function(r) sum(as.double(seq_along(s) - 1 - findInterval(s - r, s))), 0)
  expect_identical(as.vector(cs$counts), want)
  expect_identical(as.vector(cs$sums), want / cs$pairs)
})

test_that("plateaus within their scatter are accepted on textbook data", {
  # Logistic map r = 4: D2 = 1 exactly; 1.00 +- 0.06 for 5,000 samples (the
  # slow edge-singularity bias of every finite radius shrinks with m).
  lg <- numeric(5000); lg[1] <- 0.3
  for (t in 2:5000) lg[t] <- 4 * lg[t - 1] * (1 - lg[t - 1])
  for (dims in list(1:6, 1:8)) {
    cl <- correlation_sums(lg, dimensions = dims, delay = 1)
    expect_identical(cl$estimate$verdict, "saturated", info = max(dims))
    expect_lt(abs(coef(cl) - 1), 0.06, label = max(dims))
  }
  # Lorenz x, m 2-7, delay 10: 2.05 +- 0.1 (Grassberger & Procaccia 1983), or
  # a note that names the dimensions to extend to.
  lz <- correlation_sums(lorenz_system(5000)[, "x"], dimensions = 2:7, delay = 10)
  if (is.na(coef(lz))) {
    expect_match(lz$estimate$note, "extend the dimensions to")
  } else {
    expect_lt(abs(coef(lz) - 2.05), 0.1)
  }
  # Ikeda map u = 0.9: D2 = 1.7 +- 0.1.
  ik <- correlation_sums(ikeda_series(3000), dimensions = 1:6, delay = 1)
  expect_identical(ik$estimate$verdict, "saturated")
  expect_lt(abs(coef(ik) - 1.7), 0.1)
  # Every slope carries its standard error, the saturation rule's scatter.
  expect_true(all(is.finite(ik$estimate$fits[, "slope_se"])))
  expect_equal(ik$estimate$saturation$se, unname(ik$estimate$fits[, "slope_se"]))
})

test_that("the automatic region keeps away from C near 1, from few pairs and from ties", {
  x <- henon_map(3000)[, "x"]
  cs <- correlation_sums(x, dimensions = 1:6, theiler_window = 1, radii = log_radii(x, 24, 1, 0.001))
  top <- nrow(cs$sums)
  p <- cs$estimate$points
  expect_true(all(cs$sums[top, p] < 0.2))
  expect_true(all(cs$counts[top, p] >= 50))
  # The radii above, where C(r) approaches 1, exist but are left out.
  expect_true(any(cs$sums[top, ] >= 0.2))
  # Rounded data: radii where identical vectors make up half the pairs are out.
  set.seed(4)
  r <- round(x + rnorm(3000, sd = 0.01), 1)
  cr <- correlation_sums(r, dimensions = 1:3, theiler_window = 1, radii = log_radii(r, 20, 1, 0.01))
  ties <- cr$estimate$ties$identical_pairs
  expect_gt(ties, 0)
  expect_true(all(cr$counts[3, cr$estimate$points] > 2 * ties))
})

test_that("power-law noise is refused with the advice to test against linear surrogates", {
  # 1 / f^alpha noise, 1 < alpha < 3, has an apparent finite D2 near
  # 2 / (alpha - 1) (Osborne & Provenzale 1989): more dimensions cannot
  # settle it; the note points to surrogate_test() instead.
  set.seed(8)
  powerlaw <- function(n, alpha) {
    f <- seq_len(n %/% 2)
    z <- complex(modulus = c(0, f^(-alpha / 2)), argument = c(0, stats::runif(length(f), 0, 2 * pi)))
    Re(stats::fft(c(z, Conj(rev(z[-1]))[seq_len(n - length(z))]), inverse = TRUE)) / n
  }
  for (alpha in c(1.5, 2, 2.5)) {
    cs <- correlation_sums(powerlaw(4000, alpha), dimensions = 1:6)
    info <- sprintf("alpha %s: %s", alpha, cs$estimate$verdict)
    expect_true(is.na(coef(cs)), info = info)
    expect_match(cs$estimate$note, "will not settle it", info = info)
    # The verdict agrees: no "needs more dimensions" (alpha 1.5 once read so).
    expect_identical(cs$estimate$verdict, "not saturated", info = info)
    expect_match(cs$estimate$note, "surrogate_test", info = info)
    expect_true(cs$estimate$saturation$advice$surrogates, info = info)
    expect_equal(cs$spectrum$alpha, alpha, tolerance = 0.15, info = info)
    # No dimension named beyond what 4,000 points resolve (m 15; the long
    # correlation time of alpha 1.5 once made the rule ask for 183).
    named <- regmatches(cs$estimate$note, gregexpr("(?<=m = |dimensions to |about |asks for )[0-9]+",
                                                   cs$estimate$note, perl = TRUE))[[1]]
    expect_true(all(as.integer(named) <= chaosbox:::resolvable_embedding(cs$vectors)), info = info)
    expect_false(grepl("asks for [0-9]{3}", cs$estimate$note), info = info)
  }
  # A random walk (alpha 2) as well; the spectra of chaotic and AR data are
  # not power laws, and their notes keep their own advice.
  expect_true(chaosbox:::spectral_exponent(cumsum(rnorm(4000)))$power_law)
  for (v in list(henon_map(3000)[, "x"], lorenz_system(5000)[, "x"], rnorm(3000),
                 as.numeric(stats::arima.sim(list(ar = c(1.3, -0.6)), 1500)))) {
    expect_false(chaosbox:::spectral_exponent(v)$power_law)
  }
  expect_null(chaosbox:::spectral_exponent(rep(1, 100)))
  noise <- correlation_sums(rnorm(3000), dimensions = 1:6)
  expect_false(grepl("surrogate", noise$estimate$note))
})

test_that("a slow climb of the slopes at large m is refused, naming the dimensions that level off", {
  # Henon map, 3,000 points, m 1-12: the slopes climb from 1.22 to 1.33 as
  # ever fewer close pairs remain at large m. The published D2 is 1.21 +-
  # 0.01 (Grassberger & Procaccia 1983), 1.17-1.28 for samples this short
  # (test-corpus.R): a value must lie there, a refusal must name dimensions
  # that give one.
  h <- henon_map(3000)[, "x"]
  cs <- correlation_sums(h, dimensions = 1:12, theiler_window = 1)
  if (is.finite(coef(cs))) {
    expect_gt(coef(cs), 1.17)
    expect_lt(coef(cs), 1.28)
  } else {
    lower <- cs$estimate$saturation$advice$lower_dimensions
    expect_match(cs$estimate$note, sprintf("dimensions = %d:%d", min(lower), max(lower)))
    low <- correlation_sums(h, dimensions = lower, theiler_window = 1)
    expect_identical(low$estimate$verdict, "saturated")
    expect_gt(coef(low), 1.17)
    expect_lt(coef(low), 1.28)
  }
})
