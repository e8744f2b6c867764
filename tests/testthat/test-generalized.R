test_that("order-q sums match the per-reference definition", {
  set.seed(21)
  x <- round(runif(70, -2, 2) * 4) / 4
  radii <- c(1.5, 0.9, 0.5, 0.25)
  for (case in list(list(q = 2, dims = 1:3, lag = 1, w = 0), list(q = 3, dims = 2:3, lag = 2, w = 3),
                    list(q = 0, dims = 1:2, lag = 1, w = 1), list(q = -1, dims = 2:2, lag = 1, w = 2))) {
    g <- generalized_correlation_sums(x, order = case$q, dimensions = case$dims, delay = case$lag,
                                      radii = radii, theiler_window = case$w)
    n <- length(x) - (max(case$dims) - 1) * case$lag
    want <- t(sapply(case$dims, function(m)
      brute_generalized(embed_plain(x, m, case$lag), n, radii, case$w, case$q)))
    expect_equal(unname(g$sums), unname(want), tolerance = 1e-12, info = deparse(case))
  }
})

test_that("the phase-space form matches the definition, and q = 2 is the pair count over M(M - 1)", {
  set.seed(22)
  ps <- matrix(round(rnorm(120) * 2) / 2, 40, 3)
  radii <- c(3, 1.5, 0.8)
  for (q in c(2, 4)) {
    g <- phase_space_generalized_correlation_sums(ps, order = q, radii = radii, theiler_window = 2)
    expect_equal(as.vector(g$sums), brute_generalized(ps, 40, radii, 2, q), tolerance = 1e-12)
  }
  g2 <- phase_space_generalized_correlation_sums(ps, order = 2, radii = radii, theiler_window = 0)
  d <- maxnorm(ps)
  pairs <- vapply(radii, function(r) sum(d < r) - 40, numeric(1))  # ordered pairs, no self
  expect_equal(as.vector(g2$sums), pairs / (40 * 39), tolerance = 1e-12)
})

test_that("D_q of the Henon map decreases slowly with q from D_2 near 1.21", {
  x <- henon_map(4000)[, "x"]
  radii <- log_radii(x, 12, 0.1, 0.004)
  d <- vapply(2:4, function(q)
    generalized_correlation_sums(x, order = q, dimensions = 2, radii = radii,
                                 theiler_window = 5)$estimate$value, numeric(1))
  expect_gt(d[1], 1.1)
  expect_lt(d[1], 1.32)
  expect_true(d[3] < d[1])
})

test_that("print and plot work on generalized sums", {
  x <- henon_map(500)[, "x"]
  g <- generalized_correlation_sums(x, order = 3, dimensions = 1:2, radii = log_radii(x, 6),
                                    theiler_window = 1)
  out <- capture.output(res <- withVisible(print(g)))
  expect_false(res$visible)
  expect_true(any(grepl("order 3", out)))
  expect_true(any(grepl("D3", out)))
  pdf(NULL)
  on.exit(dev.off())
  plot(g)
})

test_that("orders whose powers or normaliser leave the double range are refused", {
  set.seed(23)
  x <- runif(5000)
  # N = 5000: the normaliser M (M - 1)^(q - 1) overflows near q = 84 and
  # underflows near q = -82; in range the sums stay finite and positive.
  expect_error(generalized_correlation_sums(x, order = 100, dimensions = 1, radii = 0.5, theiler_window = 1),
               "`order` (100) is out of range for N = 5000 vectors", fixed = TRUE)
  expect_error(generalized_correlation_sums(x, order = -100, dimensions = 1, radii = 0.5, theiler_window = 1),
               "orders -", fixed = TRUE)
  msg <- tryCatch(generalized_correlation_sums(x, order = 100, dimensions = 1, radii = 0.5,
                                               theiler_window = 1), error = conditionMessage)
  hi <- as.integer(sub(".*orders -?[0-9]+ \\.\\. ([0-9]+).*", "\\1", msg))
  lo <- as.integer(sub(".*orders (-?[0-9]+) \\.\\..*", "\\1", msg))
  for (q in c(lo, hi)) {
    g <- generalized_correlation_sums(x, order = q, dimensions = 1, radii = c(2, 0.9), theiler_window = 1)
    expect_true(all(is.finite(g$sums) & g$sums > 0), info = q)
  }
})

test_that("C_q is 1 above the span, and two radii print and plot", {
  x <- henon_map(500)[, "x"]
  g <- generalized_correlation_sums(x, order = 3, dimensions = 1:2, radii = c(10, 5), theiler_window = 4)
  expect_equal(as.vector(g$sums), rep(1, 4), tolerance = 1e-12)
  expect_output(print(g), "order 3")
  pdf(NULL)
  on.exit(dev.off())
  plot(g)
})

test_that("on every thread count the sums are the routines' own, bit for bit", {
  x <- tied_series(600, 302)
  radii <- c(3, 1.5, 2 / 3, 0.4)
  for (case in list(list(q = 2, w = 0), list(q = -2, w = 5), list(q = 4, w = 1))) {
    rw <- as.integer(max(case$w - 1, 0))
    ps <- embed_plain(x, 1, 2)
    want <- .C(chaosbox:::C_generalizedCorrDim, x, length(x), as.double(ps), 2L, nrow(ps), 1L, 3L,
               as.integer(case$q), radii, 4L, 5L, rw, out = double(12))$out
    top <- embed_plain(x, 3, 2)
    want_ps <- .C(chaosbox:::C_generalizedCorrDimFromTakens, as.double(top), nrow(top), 3L, as.integer(case$q),
                  radii, 4L, 5L, rw, out = double(4))$out
    for (threads in thread_counts) {
      info <- sprintf("q=%d w=%d threads=%d", case$q, case$w, threads)
      s <- generalized_correlation_sums(x, order = case$q, dimensions = 1:3, delay = 2, radii = radii,
                                        theiler_window = case$w, boxes = 5, threads = threads)
      expect_identical(as.vector(s$raw_sums), want, info = info)
      p <- generalized_correlation_sums(top, order = case$q, radii = radii,
                                        theiler_window = case$w, boxes = 5, threads = threads)
      expect_identical(as.vector(p$raw_sums), want_ps, info = info)
    }
  }
})
