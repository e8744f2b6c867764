# Mutual information and autocorrelation: the histogram estimator against a
# table built pair by pair, the FFT autocorrelation against stats::acf, the
# chosen lags, bad input and the methods.

# I(lag) from a bins x bins table of the pairs (x[t], x[t + lag]), built with
# table() on the bin of each value (equal-width bins over the range).
brute_mi <- function(x, max_lag, bins) {
  lo <- min(x)
  b <- floor((x - lo) / ((max(x) - lo) / bins))
  b <- pmin(pmax(b, 0), bins - 1)
  n <- length(x)
  vapply(0:max_lag, function(l) {
    tab <- table(factor(b[1:(n - l)], 0:(bins - 1)), factor(b[(1 + l):n], 0:(bins - 1)))
    p <- unclass(tab) / (n - l)
    pa <- rowSums(p)
    pb <- colSums(p)
    nz <- p > 0
    sum(p[nz] * log(p[nz] / outer(pa, pb)[nz]))
  }, numeric(1))
}

test_that("mutual information matches a pair-by-pair table, with ties and negative values", {
  set.seed(21)
  cases <- list(
    list(x = round(rnorm(400) * 2) / 2, lag = 30, bins = 16),   # many ties
    list(x = -abs(rnorm(257)), lag = 50, bins = 5),            # all negative
    list(x = rep(c(-1, 0, 3), 40), lag = 11, bins = 2),
    list(x = cumsum(rnorm(300)), lag = 60, bins = 40),         # one lag per tabulate
    list(x = sin(seq_len(500) / 7) + rnorm(500, sd = 0.1), lag = 99, bins = 16))
  for (case in cases) {
    mi <- mutual_information(case$x, max_lag = case$lag, bins = case$bins)
    expect_equal(mi$mi, brute_mi(case$x, case$lag, case$bins), tolerance = 1e-12,
                 info = sprintf("n = %d, bins = %d", length(case$x), case$bins))
    expect_identical(mi$lags, 0:case$lag)
  }
})

# The package's earlier R implementation, kept as the reference the native
# sweep must reproduce bit for bit: two lags per tabulate() of packed bin
# symbols, each lag's table a marginal of that count.
r_mi_curve <- function(x, max_lag, bins) {
  lo <- min(x)
  b <- as.integer((x - lo) / ((max(x) - lo) / bins))
  b[b >= bins] <- bins - 1L
  b[b < 0L] <- 0L
  xlogx <- function(v) { v <- v[v > 0]; sum(v * log(v)) }
  from_table <- function(counts) {
    (xlogx(counts) - xlogx(.rowSums(counts, nrow(counts), ncol(counts))) -
       xlogx(.colSums(counts, nrow(counts), ncol(counts)))) / sum(counts) + log(sum(counts))
  }
  n <- length(x)
  s <- bins + 1L
  group <- if (s^3 <= 5000) 2L else 1L
  pad <- c(b, rep.int(bins, max_lag + group))
  len <- n + max_lag
  code <- pad[seq_len(len)] * s
  if (group == 2L) code <- code + pad[seq_len(len) + 1L] * (s * s)
  real <- seq_len(bins)
  mi <- numeric(max_lag + 1)
  for (l in seq.int(0L, max_lag, by = group)) {
    tab <- tabulate(b + 1L + code[(l + 1L):(l + n)], as.integer(s^(group + 1)))
    if (group == 1L) {
      dim(tab) <- c(s, s)
      mi[l + 1L] <- from_table(tab[real, real])
      next
    }
    mi[l + 1L] <- from_table(matrix(.rowSums(tab, s * s, s), s, s)[real, real])
    if (l + 1L <= max_lag) {
      ac <- t(matrix(.colSums(t(matrix(tab, s, s * s)), s, s * s), s, s))
      mi[l + 2L] <- from_table(ac[real, real])
    }
  }
  mi
}

test_that("the native sweep equals the R implementation to the bit, for every thread count", {
  set.seed(24)
  cases <- list(
    list(x = lorenz_system(20000)[, "x"], lag = 100, bins = 16),
    list(x = round(rnorm(3000) * 2) / 2, lag = 100, bins = 5),     # ties
    list(x = -abs(rnorm(999)), lag = 60, bins = 40),               # one lag per tabulate
    list(x = rep(c(-1, 0, 3), 40), lag = 11, bins = 2),
    list(x = as.numeric(sunspot.month), lag = 80, bins = 200))
  for (case in cases) {
    want <- r_mi_curve(case$x, case$lag, case$bins)
    info <- sprintf("n = %d, bins = %d", length(case$x), case$bins)
    for (threads in c(1L, 2L, 7L)) {
      got <- mutual_information(case$x, case$lag, case$bins, threads = threads)$mi
      expect_identical(got, want, info = sprintf("%s, threads = %d", info, threads))
    }
    # The direct sum against stats::acf (also a direct sum): rounding only,
    # within 1e-12; identical across thread counts.
    one <- autocorrelation(case$x, case$lag, threads = 1)$acf
    expect_equal(one, drop(stats::acf(case$x, lag.max = case$lag, plot = FALSE)$acf), tolerance = 1e-12)
    expect_identical(autocorrelation(case$x, case$lag, threads = 5)$acf, one)
    expect_identical(one[1], 1)
  }
})

test_that("an alternating series: I(lag) is the entropy of the pairs' first value", {
  x <- rep(c(0, 1), 50)
  mi <- mutual_information(x, max_lag = 5, bins = 2)
  # x[t + lag] is a function of x[t], so I = H(x[t]) over t = 1 .. 100 - lag.
  entropy <- vapply(0:5, function(l) {
    p <- c(ceiling((100 - l) / 2), floor((100 - l) / 2)) / (100 - l)
    -sum(p * log(p))
  }, numeric(1))
  expect_equal(mi$mi, entropy, tolerance = 1e-12)
  expect_identical(mi$first_minimum, 1L)
})

test_that("the first minimum of the mutual information is the first local minimum", {
  expect_identical(chaosbox:::first_local_minimum(c(3, 2, 1, 1.5, 0.5)), 3L)
  expect_identical(chaosbox:::first_local_minimum(c(3, 2, 2, 1)), 2L)   # a flat step counts
  expect_true(is.na(chaosbox:::first_local_minimum(c(3, 2, 1, 0))))
  x <- lorenz_system(5000)[, "x"]
  mi <- mutual_information(x, max_lag = 40)
  # Lorenz x sampled at dt = 0.01: the first minimum lies near 0.15 - 0.2 time units.
  expect_gte(mi$first_minimum, 12)
  expect_lte(mi$first_minimum, 22)
  expect_equal(mi$dt, 0.01)
})

test_that("a clear minimum stands out of the estimator's noise; noise and maps have none", {
  set.seed(23)
  z <- mutual_information(rnorm(5000))
  # Independent pairs: the curve sits at the chi-squared level (k - 1)^2 / (2 T).
  expect_identical(z$occupied_bins, 16L)
  expect_equal(z$independence_level, 15^2 / (2 * (5000 - z$lags)))
  expect_lt(abs(mean(z$mi[-1] - z$independence_level[-1])), 3 * z$independence_sd[2])
  expect_false(is.na(z$first_minimum))
  expect_true(is.na(z$clear_minimum))
  expect_true(is.na(mutual_information(henon_map(5000)[, "x"])$clear_minimum))
  lz <- mutual_information(lorenz_system(20000)[, "x"], max_lag = 40)
  expect_identical(lz$clear_minimum, lz$first_minimum)
  expect_output(print(lz), "clear")
  # A table: a noise-level dip is passed over, a rise of more than 3 sd counts.
  fcm <- chaosbox:::first_clear_minimum
  sd <- rep(0.01, 8)
  expect_identical(fcm(c(2, 1, 0.5, 0.51, 0.45, 0.8, 0.7, 0.6), rep(0, 8), sd), 5L)
  expect_identical(fcm(c(2, 1, 0.5, 0.6, 0.45, 0.8, 0.7, 0.6), rep(0, 8), sd), 3L)
  expect_true(is.na(fcm(c(2, 1, 0.03, 0.2, 0.1, 0.8, 0.7, 0.6), rep(0, 8), sd)))  # reached the level
  # Fewer occupied bins lower the level.
  expect_identical(mutual_information(rep(c(0, 1, 5), 100), max_lag = 3, bins = 10)$occupied_bins, 3L)
})

test_that("the autocorrelation equals stats::acf, with its zero and 1/e crossing", {
  set.seed(22)
  x <- cos(2 * pi * seq_len(400) / 40) + rnorm(400, sd = 0.01)
  ac <- autocorrelation(x, max_lag = 60)
  ref <- drop(stats::acf(x, lag.max = 60, plot = FALSE)$acf)
  expect_equal(ac$acf, ref, tolerance = 1e-12)
  expect_identical(ac$first_zero, which(ref <= 0)[1] - 1L)
  expect_identical(ac$one_over_e, which(ref < exp(-1))[1] - 1L)
  expect_identical(ac$first_zero, 10L)   # a quarter period
  y <- ts(cumsum(rnorm(300)), deltat = 0.5)
  a2 <- autocorrelation(y, max_lag = 5)
  expect_equal(a2$dt, 0.5)
  expect_true(is.na(a2$first_zero))
  expect_output(print(a2), "first zero: none")
})

test_that("bad input stops with an error naming the argument", {
  x <- rnorm(100)
  bad <- list(
    list(quote(mutual_information(c(x, NA))), "`x` contains 1 missing"),
    list(quote(mutual_information(rep(2, 50))), "`x` is constant"),
    list(quote(mutual_information(x, max_lag = 90)), "`x` is too short for the largest lag 90"),
    list(quote(mutual_information(x, max_lag = 0)), "`max_lag` must be a single whole number"),
    list(quote(mutual_information(x, bins = 1)), "`bins` must be a single whole number between 2"),
    list(quote(mutual_information(x, bins = 2.5)), "`bins` must be"),
    list(quote(mutual_information("a")), "`x` must be a numeric vector"),
    list(quote(autocorrelation(x, max_lag = 99)), "`x` is too short for the largest lag 99"),
    list(quote(autocorrelation(rep(1, 10))), "`x` is constant"),
    list(quote(mutual_information(x, threads = 0)), "`threads` must be"),
    list(quote(autocorrelation(x, threads = NA)), "`threads` must be"),
    list(quote(plot(mutual_information(x), which = "nope")), "`which`"),
    list(quote(plot(autocorrelation(x), which = "nope")), "`which`"),
    list(quote(print(mutual_information(x), digits = NA)), "`digits` must be"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]], fixed = TRUE, info = deparse(b[[1]]))
})

test_that("results print, summarise, convert and plot", {
  x <- lorenz_system(3000)[, "x"]
  mi <- mutual_information(x, max_lag = 30)
  ac <- autocorrelation(x, max_lag = 30)
  for (obj in list(mi, ac)) {
    expect_output(expect_invisible(print(obj)))
    expect_output(print(summary(obj)), "lags 0..30")
    df <- as.data.frame(obj)
    expect_identical(nrow(df), 31L)
    expect_true(all(c("lag", "time", "quantity", "value") %in% names(df)))
    expect_equal(df$time, df$lag * 0.01)
    pdf(NULL)
    op <- par(no.readonly = TRUE)
    expect_invisible(plot(obj))
    expect_identical(par("mfrow"), op$mfrow)
    dev.off()
  }
  expect_identical(as.data.frame(mi)$chosen, 0:30 == mi$first_minimum)
})
