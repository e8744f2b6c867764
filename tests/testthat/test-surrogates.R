# Surrogates keep what their null hypothesis keeps (values, spectrum), are
# reproducible from a seed, and the test ranks the statistic correctly and
# names the surrogate on which a statistic fails.

spectrum_error <- function(s, x) sqrt(sum((Mod(fft(s)) - Mod(fft(x)))^2) / sum(Mod(fft(x))^2))

test_that("each method keeps what it must: values, spectrum or both", {
  set.seed(41)
  x <- exp(as.numeric(arima.sim(list(ar = 0.8), 600)) / 2)  # skewed, correlated
  x[c(5, 9)] <- x[3]                                          # ties
  for (method in c("shuffle", "aaft", "iaaft")) {
    s <- surrogates(x, 3, method, seed = 1)
    for (k in 1:3) expect_identical(sort(s$series[, k]), sort(x), info = method)
  }
  ph <- surrogates(x, 2, "phase", seed = 1)
  expect_lt(max(ph$deviation), 1e-10)
  expect_equal(colMeans(ph$series), rep(mean(x), 2), tolerance = 1e-10)
  expect_lt(max(abs(apply(ph$series, 2, spectrum_error, x) - ph$deviation)), 1e-12)
  it <- surrogates(x, 4, "iaaft", seed = 2, tolerance = 0.02)
  expect_equal(apply(it$series, 2, spectrum_error, x), it$deviation, tolerance = 1e-12)
  expect_true(all(it$stopped %in% c("tolerance", "fixed point", "max_iter")))
  expect_true(all(it$deviation <= 0.02 | it$stopped != "tolerance"))
  # A tighter tolerance iterates at least as long from the same start.
  tight <- surrogates(x, 4, "iaaft", seed = 2, tolerance = 0.002, max_iter = 500)
  expect_true(all(tight$iterations >= it$iterations))
  expect_lte(mean(tight$deviation), mean(it$deviation))
  expect_identical(sort(tight$series[, 1]), sort(x))
  aaft <- surrogates(x, 4, "aaft", seed = 2)
  expect_gt(min(aaft$deviation), max(tight$deviation))
})

test_that("the iteration stops at a fixed point or after max_iter", {
  set.seed(42)
  x <- rnorm(64)
  one <- surrogates(x, 1, "iaaft", seed = 3, tolerance = 0, max_iter = 1)
  expect_identical(one$iterations, 1L)
  expect_identical(one$stopped, "max_iter")
  fixed <- surrogates(x, 1, "iaaft", seed = 3, tolerance = 0, max_iter = 10000)
  expect_identical(fixed$stopped, "fixed point")
  expect_lt(fixed$iterations, 10000L)
  loose <- surrogates(x, 1, "iaaft", seed = 3, tolerance = 0.5)
  expect_identical(loose$stopped, "tolerance")
  expect_lte(loose$deviation, 0.5)
})

test_that("a seed fixes the surrogates; the session's generator does when none is given", {
  x <- henon_map(300)[, "x"]
  a <- surrogates(x, 3, "aaft", seed = 7)
  expect_identical(a$series, surrogates(x, 3, "aaft", seed = 7)$series)
  expect_false(identical(a$series, surrogates(x, 3, "aaft", seed = 8)$series))
  set.seed(5)
  b <- surrogates(x, 2, "shuffle")
  set.seed(5)
  expect_identical(b$series, surrogates(x, 2, "shuffle")$series)
  # The test draws the very surrogates that surrogates() draws from the same seed.
  t <- surrogate_test(x, function(s) s[1], "shuffle", n_surrogates = 3, seed = 7)
  expect_identical(t$null, surrogates(x, 3, "shuffle", seed = 7)$series[1, ])
})

test_that("the default iteration ends at the fixed point: one more iteration changes nothing", {
  x <- lorenz_system(1500)[, "x"]
  s <- surrogates(x, 3, "iaaft", seed = 4)
  expect_identical(s$stopped, rep("fixed point", 3))
  a <- Mod(fft(x))
  for (k in 1:3) {
    f <- fft(s$series[, k])
    again <- numeric(length(x))
    again[order(Re(fft(f * (a / Mod(f)), inverse = TRUE)))] <- sort(x)
    expect_identical(again, s$series[, k])
  }
  # Ending on the spectrum: the same iterations, the spectrum exact, the values not.
  e <- surrogates(x, 3, "iaaft", seed = 4, exact = "spectrum")
  expect_identical(e$iterations, s$iterations)
  expect_lt(max(e$deviation), 1e-12)
  expect_equal(apply(e$series, 2, spectrum_error, x), e$deviation, tolerance = 1e-12)
  expect_gt(min(e$value_deviation), 0)
  expect_identical(s$value_deviation, rep(0, 3))
  expect_output(print(e), "values off by")
})

test_that("surrogates are the same on every thread count, and lengths with large primes are exact", {
  x <- henon_map(1009)[, "x"]  # a prime length: the chirp transform
  for (method in c("shuffle", "phase", "aaft", "iaaft")) {
    one <- surrogates(x, 5, method, seed = 9, threads = 1)
    expect_identical(surrogates(x, 5, method, seed = 9, threads = 3)[c("series", "iterations", "deviation")],
                     one[c("series", "iterations", "deviation")], info = method)
  }
  ph <- surrogates(x, 2, "phase", seed = 1)
  expect_lt(max(apply(ph$series, 2, spectrum_error, x)), 1e-12)
  expect_error(surrogates(x, threads = 0), "`threads`", fixed = TRUE)
  # Iterated surrogates change workers (and lanes) as workers run dry: more
  # surrogates than lanes, as many as workers, fewer than workers.
  fields <- c("series", "iterations", "deviation", "stopped")
  for (count in c(2, 15, 61)) {
    one <- surrogates(x, count, "iaaft", seed = 5, threads = 1)[fields]
    for (threads in c(2, 7, 15, 40)) {
      expect_identical(surrogates(x, count, "iaaft", seed = 5, threads = threads)[fields], one,
                       info = sprintf("%d surrogates, %d threads", count, threads))
    }
  }
})

test_that("extra arguments reach the statistic, whatever their names; old positional calls still work", {
  x <- henon_map(300)[, "x"]
  stat <- function(s, m = 1, n = 1, me = 1) s[1] * 0 + m * 100 + n * 10 + me
  t <- surrogate_test(x, stat, m = 3, n = 4, me = 5, n_surrogates = 3, seed = 1)
  expect_identical(t$statistic, 345)
  expect_identical(t$null, rep(345, 3))
  old <- surrogate_test(x, time_asymmetry, "shuffle", 9, "greater", 2, lag = 2)
  expect_identical(old[c("method", "n_surrogates", "alternative")], list(method = "shuffle", n_surrogates = 9L,
                                                                        alternative = "greater"))
  expect_identical(old$null, surrogate_test(x, time_asymmetry, method = "shuffle", n_surrogates = 9,
                                            alternative = "greater", seed = 2, lag = 2)$null)
  expect_error(surrogate_test(x, stat, "shuffle", 9, "greater", 2, 0, 10, 3), "`...`", fixed = TRUE)
})

test_that("time asymmetry is refused where it is 0 / 0", {
  expect_error(time_asymmetry(rep(1, 200)), "`x`", fixed = TRUE)
  expect_error(time_asymmetry(rep(c(1, 3), 100), lag = 2), "`x`", fixed = TRUE)
  expect_true(is.finite(time_asymmetry(rep(c(1, 3), 100), lag = 1)))
})

test_that("rank-based p-values, one- and two-sided, ties against rejection", {
  p <- chaosbox:::rank_p_value
  null <- 1:19
  expect_equal(p(20, null, "greater"), 1 / 20)
  expect_equal(p(20, null, "less"), 1)
  expect_equal(p(20, null, "two.sided"), 2 / 20)
  expect_equal(p(0, null, "less"), 1 / 20)
  expect_equal(p(19, null, "greater"), 2 / 20)   # a tie counts as at least as extreme
  expect_equal(p(10, null, "two.sided"), 1)
})

test_that("the test rejects for the time asymmetry of the Henon map, not for its surrogates' kind", {
  x <- henon_map(2000)[, "x"]
  t <- surrogate_test(x, time_asymmetry, "iaaft", n_surrogates = 39, seed = 11)
  expect_equal(t$p_value, 2 / 40)
  expect_length(t$null, 39)
  expect_identical(t$statistic, time_asymmetry(x))
  set.seed(12)
  z <- as.numeric(arima.sim(list(ar = 0.6), 2000))
  tz <- surrogate_test(z, time_asymmetry, "phase", n_surrogates = 39, seed = 13, alternative = "greater")
  expect_gt(tz$p_value, 0.05)
  # Extra arguments reach the statistic.
  tl <- surrogate_test(x, time_asymmetry, "shuffle", n_surrogates = 9, seed = 1, lag = 3)
  expect_identical(tl$statistic, time_asymmetry(x, lag = 3))
})

test_that("a statistic that fails or returns no number names the surrogate", {
  x <- henon_map(200)[, "x"]
  s <- surrogates(x, 5, "shuffle", seed = 1)$series
  target <- s[1, 3]
  expect_false(any(c(x[1], s[1, -3]) == target))
  fails_on_3 <- function(v) if (v[1] == target) stop("no convergence") else mean(v)
  expect_error(surrogate_test(x, fails_on_3, "shuffle", n_surrogates = 5, seed = 1),
               "`statistic` failed on surrogate 3 of 5: no convergence", fixed = TRUE)
  na_on_3 <- function(v) if (v[1] == target) NA_real_ else mean(v)
  expect_error(surrogate_test(x, na_on_3, "shuffle", n_surrogates = 5, seed = 1),
               "on surrogate 3 of 5 it returned NA", fixed = TRUE)
  vec_on_3 <- function(v) if (v[1] == target) 1:2 else mean(v)
  expect_error(surrogate_test(x, vec_on_3, "shuffle", n_surrogates = 5, seed = 1),
               "on surrogate 3 of 5 it returned an integer vector of length 2", fixed = TRUE)
  expect_error(surrogate_test(x, function(v) stop("bad"), n_surrogates = 5),
               "`statistic` failed on the series itself: bad", fixed = TRUE)
  expect_error(surrogate_test(x, function(v) "a", n_surrogates = 5),
               "on the series itself it returned \"a\"", fixed = TRUE)
})

test_that("bad input stops with an error naming the argument", {
  x <- henon_map(200)[, "x"]
  bad <- list(
    list(quote(surrogates(c(x, NA))), "`x` contains 1 missing"),
    list(quote(surrogates(rep(1, 10))), "`x` is constant"),
    list(quote(surrogates(1:3)), "`x` is too short"),
    list(quote(surrogates(x, 0)), "`n_surrogates` must be"),
    list(quote(surrogates(x, method = "fourier")), "`method` must be one of"),
    list(quote(surrogates(x, tolerance = -1)), "`tolerance` must be"),
    list(quote(surrogates(x, max_iter = 0)), "`max_iter` must be"),
    list(quote(surrogates(x, seed = 1.5)), "`seed` must be NULL or a single whole number"),
    list(quote(surrogate_test(x, 3)), "`statistic` must be a function"),
    list(quote(surrogate_test(x, mean, n_surrogates = 0)), "`n_surrogates` must be"),
    list(quote(surrogate_test(x, mean, alternative = "both")), "`alternative` must be one of"),
    list(quote(time_asymmetry(x, lag = 200)), "`lag` (200) must be below"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]], fixed = TRUE, info = deparse(b[[1]]))
})

test_that("results print, summarise, convert and plot", {
  x <- henon_map(500)[, "x"]
  s <- surrogates(x, 3, "iaaft", seed = 1)
  t <- surrogate_test(x, time_asymmetry, n_surrogates = 19, seed = 1)
  expect_output(expect_invisible(print(s)), "3 iterative AAFT surrogates")
  expect_output(print(summary(s)), "exactly the values of the series: yes")
  expect_output(expect_invisible(print(t)), "p-value")
  expect_output(print(summary(t)), "rank")
  ds <- as.data.frame(s)
  expect_identical(nrow(ds), 4L * 500L)
  expect_identical(ds$value[ds$surrogate == 2], s$series[, 2])
  dt <- as.data.frame(t)
  expect_identical(dt$value, c(t$statistic, t$null))
  pdf(NULL)
  op <- par(no.readonly = TRUE)
  plot(s)
  plot(t)
  expect_identical(par("mfrow"), op$mfrow)
  expect_error(plot(s, which = "null"), "`which` must")
  dev.off()
})
