# False nearest neighbours and Cao's method against brute-force versions that
# scan every pair, the suggestion on canonical systems, bad input, methods.

# Nearest neighbour of every row among the rows with |i - j| >= max(w, 1),
# ties by the smaller index; with positive = TRUE the nearest at a distance
# above zero. Every pair examined.
brute_nearest <- function(ps, w, positive = FALSE) {
  n <- nrow(ps)
  d <- matrix(0, n, n)
  for (c in seq_len(ncol(ps))) d <- pmax(d, abs(outer(ps[, c], ps[, c], "-")))
  far <- abs(outer(seq_len(n), seq_len(n), "-")) >= max(w, 1)
  t(vapply(seq_len(n), function(i) {
    ok <- which(far[i, ] & (!positive | d[i, ] > 0))
    if (!length(ok)) return(c(NA, NA))
    j <- ok[order(d[i, ok], ok)][1]
    c(j, d[i, j])
  }, numeric(2)))
}

embed_n <- function(x, m, lag, rows) sapply(seq_len(m) - 1, function(c) x[seq_len(rows) + c * lag])

brute_fnn <- function(x, dims, lag, w, rtol, atol) {
  t(vapply(dims, function(m) {
    rows <- length(x) - m * lag
    nn <- brute_nearest(embed_n(x, m, lag, rows), w)
    ok <- !is.na(nn[, 1])
    i <- seq_len(rows)[ok]
    j <- nn[ok, 1]
    r <- nn[ok, 2]
    add <- abs(x[i + m * lag] - x[j + m * lag])
    c1 <- add > rtol * r
    c2 <- pmax(r, add) > atol * sd(x)
    c(mean(c1 | c2), mean(c1), mean(c2))
  }, numeric(3)))
}

brute_cao <- function(x, dims, lag, w) {
  e <- function(m) {
    rows <- length(x) - m * lag
    nn <- brute_nearest(embed_n(x, m, lag, rows), w, positive = TRUE)
    ok <- !is.na(nn[, 1])
    i <- seq_len(rows)[ok]
    j <- nn[ok, 1]
    add <- abs(x[i + m * lag] - x[j + m * lag])
    c(mean(pmax(nn[ok, 2], add) / nn[ok, 2]), mean(add))
  }
  v <- vapply(c(dims, max(dims) + 1), e, numeric(2))
  k <- seq_along(dims)
  list(E1 = v[1, k + 1] / v[1, k], E2 = v[2, k + 1] / v[2, k])
}

test_that("false nearest neighbours equal a brute-force count, ties and windows included", {
  set.seed(31)
  cases <- list(
    list(x = round(rnorm(150) * 2) / 2, dims = 1:4, lag = 1, w = 0),   # many equal distances
    list(x = round(henon_map(200)[, "x"], 1), dims = 1:3, lag = 2, w = 5),
    list(x = -cumsum(rnorm(120)), dims = c(1, 3, 5), lag = 3, w = 1),
    list(x = rep(c(0, 0, 1, 2), 30), dims = 1:2, lag = 1, w = 3))      # repeated vectors
  for (case in cases) {
    for (tol in list(c(10, 2), c(2, 0.5))) {
      f <- false_nearest_neighbours(case$x, case$dims, case$lag, rtol = tol[1], atol = tol[2],
                                    theiler_window = case$w, threads = 2)
      want <- brute_fnn(case$x, case$dims, case$lag, case$w, tol[1], tol[2])
      expect_equal(cbind(f$fraction, f$fraction_distance, f$fraction_size), want,
                   tolerance = 1e-12, info = deparse(case[-1]))
    }
  }
})

test_that("the thread count does not change the results", {
  x <- lorenz_system(3000)[, "x"]
  one <- false_nearest_neighbours(x, 1:4, delay = 8, threads = 1)
  expect_identical(false_nearest_neighbours(x, 1:4, delay = 8, threads = 3), one)
  expect_identical(cao_embedding(x, 1:3, delay = 8, threads = 4)$E1, cao_embedding(x, 1:3, delay = 8, threads = 1)$E1)
})

test_that("Cao's E1 and E2 equal a brute-force computation, repeated vectors included", {
  set.seed(32)
  cases <- list(
    list(x = round(rnorm(140) * 2) / 2, dims = 1:3, lag = 1, w = 0),
    list(x = henon_map(180)[, "x"], dims = 1:4, lag = 1, w = 2),
    list(x = rep(c(0, 1, 1, 3, 2), 25) + rep(0:4, each = 25) / 100, dims = 1:2, lag = 2, w = 1))
  for (case in cases) {
    cc <- cao_embedding(case$x, case$dims, case$lag, theiler_window = case$w, threads = 1)
    want <- brute_cao(case$x, case$dims, case$lag, case$w)
    expect_equal(cc$E1, want$E1, tolerance = 1e-12, info = deparse(case[-1]))
    expect_equal(cc$E2, want$E2, tolerance = 1e-12, info = deparse(case[-1]))
  }
})

test_that("Cao's method finds a positive-distance neighbour however often a vector repeats", {
  # 300 copies of the zero vector: each still finds its neighbour at a
  # positive distance, 1, and nothing is dropped.
  x <- c(rep(0, 300), 1, 2, 4)
  cc <- cao_embedding(x, 1, 1, theiler_window = 0)
  expect_identical(cc$dropped, 0L)
  want <- brute_cao(x, 1, 1, 0)
  expect_equal(c(cc$E1, cc$E2), c(want$E1, want$E2), tolerance = 1e-12)
  # Only a vector whose every neighbour outside the Theiler window is a copy
  # is left out: the zero rows 2 .. 60 of dimensions 1 and 2 (row 1 is the
  # only other vector, fewer than 60 steps away).
  y <- c(5, rep(0, 100), 5)
  cy <- cao_embedding(y, 1, 1, theiler_window = 60)
  expect_identical(cy$dropped, 59L)
  expect_output(print(cy), "59 vectors")
  want <- brute_cao(y, 1, 1, 60)
  expect_equal(c(cy$E1, cy$E2), c(want$E1, want$E2), tolerance = 1e-12)
})

test_that("the methods find the dimensions of the Henon map and the Lorenz system, none for noise", {
  h <- henon_map(3000)[, "x"]
  expect_identical(false_nearest_neighbours(h, 1:5, delay = 1)$dimension, 2L)
  expect_identical(cao_embedding(h, 1:5, delay = 1)$dimension, 2L)
  lz <- lorenz_system(6000)[, "x"]
  expect_identical(false_nearest_neighbours(lz, 1:6, delay = 10)$dimension, 3L)
  cz <- cao_embedding(lz, 1:6, delay = 10)
  expect_identical(cz$dimension, 3L)
  expect_false(cz$stochastic)
  set.seed(33)
  z <- rnorm(3000)
  fz <- false_nearest_neighbours(z, 1:6, delay = 1)
  expect_true(is.na(fz$dimension))
  expect_gt(min(fz$fraction), 0.05)
  cn <- cao_embedding(z, 1:6, delay = 1)
  expect_true(cn$stochastic)
  expect_output(print(cn), "stochastic")
})

test_that("suggest_embedding picks delay and dimension, and other analyses accept it", {
  x <- lorenz_system(6000)[, "x"]
  s <- suggest_embedding(x, max_dimension = 6, max_lag = 40)
  expect_s3_class(s, "chaosbox_embedding_choice")
  expect_identical(s$delay, s$mutual_information$first_minimum)
  expect_identical(s$dimension, 3L)
  expect_identical(s$dimension, s$fnn$dimension)
  # One neighbour search per dimension serves both methods: the same results as alone.
  alone <- false_nearest_neighbours(x, 1:6, s$delay, theiler_window = s$theiler_window)
  expect_identical(s$fnn$fraction, alone$fraction)
  expect_identical(s$cao$E1, cao_embedding(x, 1:6, s$delay, theiler_window = s$theiler_window)$E1)
  ps <- chaosbox:::as_phase_space(s)
  expect_identical(dim(ps), c(6000L - 2L * s$delay, 3L))
  expect_identical(attr(ps, "delay"), s$delay)
  expect_equal(attr(ps, "dt"), 0.01)
  rp <- recurrence_plot(s, rate = 0.02)
  expect_identical(rp$vectors, nrow(ps))
  cs <- phase_space_correlation_sums(s, radii = c(2, 1), theiler_window = 20)
  expect_identical(cs$vectors, nrow(ps))
  expect_error(chaosbox:::as_phase_space(s, dimension = 2, delay = 3), NA)
  a <- suggest_embedding(x, max_dimension = 6, max_lag = 40, delay_method = "autocorrelation",
                         dimension_method = "cao")
  expect_identical(a$delay, a$autocorrelation$one_over_e)
  expect_identical(a$dimension, a$cao$dimension)
  set.seed(34)
  z <- suggest_embedding(rnorm(2000), max_dimension = 3, max_lag = 10)
  expect_true(is.na(z$dimension))
  expect_error(chaosbox:::as_phase_space(z), "`dimension` is needed")
  expect_identical(ncol(chaosbox:::as_phase_space(z, dimension = 2)), 2L)
})

test_that("bad input stops with an error naming the argument", {
  x <- henon_map(200)[, "x"]
  bad <- list(
    list(quote(false_nearest_neighbours(x, 1:10, delay = 20)), "`x` is too short for dimension 11 and delay 20"),
    list(quote(cao_embedding(x, 1:10, delay = 18)), "`x` is too short for dimension 12 and delay 18"),
    list(quote(false_nearest_neighbours(x, c(2, 1), 1)), "`dimensions` must be distinct whole numbers"),
    list(quote(false_nearest_neighbours(x, 0:2, 1)), "`dimensions` must be distinct whole numbers"),
    list(quote(false_nearest_neighbours(c(x, NA), 1:2, 1)), "`x` contains 1 missing"),
    list(quote(false_nearest_neighbours(rep(1, 100), 1:2, 1)), "`x` is constant"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, rtol = -1)), "`rtol` must be"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, atol = NA)), "`atol` must be"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, fnn_threshold = 1)), "`fnn_threshold` must be below 1"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, theiler_window = 500)), "`theiler_window` (500) leaves no pair"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, threads = 0)), "`threads` must be"),
    list(quote(cao_embedding(x, 1:2, 1, cao_threshold = 2)), "`cao_threshold` must be below 1"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, threshold = 0.1, fnn_threshold = 0.1)), "`threshold`"),
    list(quote(cao_embedding(x, 1:2, 1, threshold = 0.5, cao_threshold = 0.5)), "`threshold`"),
    list(quote(false_nearest_neighbours(x, 1:2, 1, delay = 0)), "`delay`"),
    list(quote(suggest_embedding(x, delay_method = "x")), "`delay_method` must be one of"),
    list(quote(suggest_embedding(x, delay_method = c("autocorrelation", "mutual_information"))), "`delay_method`"),
    list(quote(suggest_embedding(x, delay_method = NA)), "`delay_method`"),
    list(quote(suggest_embedding(x, dimension_method = "fnnn")), "`dimension_method` must be one of"),
    list(quote(suggest_embedding(x, dimension_method = 2)), "`dimension_method`"),
    list(quote(suggest_embedding(x, max_dimension = 0)), "`max_dimension` must be"),
    list(quote(plot(false_nearest_neighbours(x, 1:2, 1), which = "E1")), "`which`"),
    list(quote(plot(cao_embedding(x, 1:2, 1), which = "fraction")), "`which`"),
    list(quote(plot(suggest_embedding(x, max_dimension = 3), which = "bogus")), "`which`"),
    # The length check speaks of the arguments of the function called.
    list(quote(suggest_embedding(x[1:40], max_dimension = 40)), "`max_dimension`"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]], fixed = TRUE, info = deparse(b[[1]]))
})

test_that("the thresholds have one name each; the old name works with a deprecation warning", {
  x <- henon_map(500)[, "x"]
  f <- false_nearest_neighbours(x, 1:3, delay = 1, fnn_threshold = 0.3)
  expect_identical(f$threshold, 0.3)
  expect_warning(old <- false_nearest_neighbours(x, 1:3, delay = 1, threshold = 0.3), class = "deprecatedWarning")
  expect_identical(old, f)
  cc <- cao_embedding(x, 1:3, delay = 1, cao_threshold = 0.8)
  expect_identical(cc$threshold, 0.8)
  expect_warning(old <- cao_embedding(x, 1:3, delay = 1, threshold = 0.8), "`cao_threshold`")
  expect_identical(old, cc)
  # The same names as suggest_embedding's.
  expect_true(all(c("fnn_threshold", "cao_threshold") %in% names(formals(suggest_embedding))))
  expect_true("fnn_threshold" %in% names(formals(false_nearest_neighbours)))
  expect_true("cao_threshold" %in% names(formals(cao_embedding)))
})

test_that("a missing delay is the suggestion's own, else 1, as everywhere in the package", {
  x <- lorenz_system(1500)[, "x"]
  expect_identical(false_nearest_neighbours(x, 1:3), false_nearest_neighbours(x, 1:3, delay = 1))
  expect_identical(cao_embedding(x, 1:3), cao_embedding(x, 1:3, delay = 1))
  s <- suggest_embedding(x, max_dimension = 3, max_lag = 40)
  expect_gt(s$delay, 1L)
  expect_identical(false_nearest_neighbours(s, 1:3), false_nearest_neighbours(x, 1:3, delay = s$delay))
  expect_identical(cao_embedding(s, 1:3)$E1, cao_embedding(x, 1:3, delay = s$delay)$E1)
  # A delay given overrides the suggestion's.
  expect_identical(false_nearest_neighbours(s, 1:3, delay = 2)$delay, 2L)
})

test_that("maps get delay 1 and their dimension; flows their first mutual-information minimum", {
  h <- suggest_embedding(henon_map(20000)[, "x"])
  expect_identical(h$delay, 1L)
  expect_identical(h$delay_criterion, "autocorrelation_fast_decay")
  expect_identical(h$dimension, 2L)
  expect_identical(h$cao$dimension, 2L)
  expect_identical(h$dimension_agreement, "agree")
  expect_false(h$cao$stochastic)
  expect_output(print(h), "autocorrelation below 1/e at lag 1", width = 300)
  local_reproducible_output(width = 60)
  for (obj in list(h, summary(h), h$cao)) expect_lte(max(nchar(capture.output(print(obj)))), 60)
  # The first local minimum lies in the estimator's noise: not clear.
  expect_false(is.na(h$mutual_information$first_minimum))
  expect_true(is.na(h$mutual_information$clear_minimum))
  lz <- suggest_embedding(lorenz_system(8000)[, "x"], max_dimension = 8)
  expect_identical(lz$delay_criterion, "mutual_information_minimum")
  expect_gte(lz$delay, 15L)   # first minimum near 0.17 time units at dt = 0.01
  expect_lte(lz$delay, 22L)
  expect_gte(lz$dimension, 3L)
  expect_lte(lz$dimension, 5L)
  expect_identical(lz$cao$verdict, "deterministic")
  expect_output(print(lz), "first clear minimum of the mutual information", width = 300)
  # Autocorrelation below 1/e only later, no clear minimum: the 1/e lag.
  set.seed(41)
  ar <- as.numeric(stats::filter(rnorm(2500), c(0.5, 0.3), "recursive"))[-(1:500)]
  a <- suggest_embedding(ar, max_dimension = 6)
  expect_identical(a$delay_criterion, "autocorrelation_one_over_e")
  expect_identical(a$delay, a$autocorrelation$one_over_e)
  expect_gt(a$delay, 2L)
})

test_that("Cao's E2 finds AR(2) series stochastic and the canonical systems deterministic", {
  # Oscillating, monotone and alternating AR(2) processes, two seeds each.
  ar2 <- function(a, seed) {
    set.seed(seed)
    as.numeric(stats::filter(rnorm(2500), a, "recursive"))[-(1:500)]
  }
  coefs <- list(c(1.5, -0.75), c(1.8, -0.9), c(1.9, -0.95), c(0.5, 0.3), c(-0.5, 0.3), c(0.3, 0.6))
  for (k in seq_along(coefs)) for (seed in 1:2) {
    s <- suggest_embedding(ar2(coefs[[k]], 100 * k + seed), max_dimension = 8)
    info <- sprintf("AR(2) %s, seed %d", paste(coefs[[k]], collapse = ", "), seed)
    expect_true(s$cao$stochastic, info = info)
    expect_identical(s$cao$verdict, "stochastic", info = info)
    expect_true(is.na(s$cao$dimension), info = info)
    expect_true(is.na(s$dimension), info = info)
  }
  expect_output(print(s$cao), "stochastic")
  for (x in list(henon_map(2000)[, "x"], lorenz_system(3000)[, "x"])) {
    s <- suggest_embedding(x, max_dimension = 6)
    expect_identical(s$cao$verdict, "deterministic")
    expect_false(is.na(s$dimension))
  }
  # The band: E2 at m >= 2 only, 0.05 plus three standard errors.
  cc <- cao_embedding(ar2(c(1.9, -0.95), 7), 1:5, delay = 8)
  expect_identical(cc$E2_tested, c(FALSE, TRUE, TRUE, TRUE, TRUE))
  expect_equal(cc$E2_band, 0.05 + 3 * cc$E2_se)
  expect_identical(cao_embedding(ar2(c(1.9, -0.95), 7), 1, delay = 8)$verdict, "undecided")
  # A periodic signal: E2 = 1 from its embedding on, as for noise, but the
  # neighbour predicts the added coordinate almost exactly.
  sine <- cao_embedding(sin(2 * pi * seq_len(3000) / 50), 1:5, delay = 12)
  expect_identical(sine$verdict, "deterministic")
  expect_lt(max(sine$Estar_relative[-1]), 0.01)
  z <- c(3, -1, 4, 1, 5, -9, 2)
  expect_equal(chaosbox:::gini_mean_difference(z), mean(abs(outer(z, z, "-"))[upper.tri(diag(7))]))
})

test_that("real series: the delay criterion and the verdict on each", {
  corpus <- list(
    # Monthly sunspots: the first minimum lies near a quarter of the 11-year cycle.
    list(x = sunspot.month, delay = c(30, 40), criterion = "mutual_information_minimum"),
    # Nottingham temperatures: a quarter of the yearly cycle; seasonal noise.
    list(x = nottem, delay = c(3, 4), criterion = "mutual_information_minimum", verdict = "stochastic"),
    # Daily stock returns: no memory at all.
    list(x = diff(log(EuStockMarkets[, 1])), delay = c(1, 1), criterion = "autocorrelation_fast_decay",
         verdict = "stochastic"))
  for (case in corpus) {
    s <- suggest_embedding(case$x, max_dimension = 6)
    info <- deparse(case$criterion)
    expect_gte(s$delay, case$delay[1])
    expect_lte(s$delay, case$delay[2])
    expect_identical(s$delay_criterion, case$criterion, info = info)
    if (!is.null(case$verdict)) {
      expect_identical(s$cao$verdict, case$verdict, info = info)
      expect_true(is.na(s$dimension), info = info)
    }
  }
})

test_that("a disagreement of the two dimension methods is reported", {
  fnn <- list(dimension = 3L)
  expect_identical(chaosbox:::dimension_agreement(fnn, list(dimension = 3L, stochastic = FALSE))$verdict, "agree")
  d <- chaosbox:::dimension_agreement(fnn, list(dimension = 4L, stochastic = FALSE))
  expect_identical(d$verdict, "differ")
  expect_match(d$text, "dimension 3, Cao's E1 4")
  expect_identical(chaosbox:::dimension_agreement(list(dimension = NA_integer_), list(dimension = 2L))$verdict,
                   "cao_only")
  # The logistic map: one coordinate determines the next (FNN), Cao's E1 asks for two.
  x <- numeric(3000)
  x[1] <- 0.3
  for (i in 2:3000) x[i] <- 4 * x[i - 1] * (1 - x[i - 1])
  s <- suggest_embedding(x, max_dimension = 5)
  expect_identical(s$delay, 1L)
  expect_identical(s$dimension_agreement, "differ")
  expect_true(any(grepl("disagree", s$notes)))
  expect_output(print(s), "disagree", width = 300)
})

test_that("results print, summarise, convert and plot", {
  s <- suggest_embedding(henon_map(1500)[, "x"], max_dimension = 4, max_lag = 12)
  for (obj in list(s, s$fnn, s$cao)) {
    expect_output(expect_invisible(print(obj)))
    expect_output(print(summary(obj)), "dimension")
    expect_s3_class(as.data.frame(obj), "data.frame")
  }
  df <- as.data.frame(s$fnn)
  expect_identical(nrow(df), 12L)
  expect_setequal(unique(df$criterion), c("combined", "distance_ratio", "attractor_size"))
  pdf(NULL)
  op <- par(no.readonly = TRUE)
  plot(s)
  plot(s, which = "cao")
  plot(s$fnn)
  expect_identical(par("mfrow"), op$mfrow)
  dev.off()
})

test_that("a series too short for the embedding search names the length it needs", {
  set.seed(1)
  msg <- tryCatch(suggest_embedding(rnorm(10)), error = conditionMessage)
  expect_match(msg, "`x` has 10 samples")
  expect_match(msg, "needs at least [0-9]+ samples")
  expect_false(grepl("dimension 12", msg))
  # The advice it gives works.
  fit <- as.integer(sub(".*`max_dimension` to ([0-9]+).*", "\\1", msg))
  set.seed(1)
  expect_s3_class(suggest_embedding(rnorm(10), max_dimension = fit), "chaosbox_embedding_choice")
  expect_error(suggest_embedding(rnorm(4)), "longer series")
})
