# Transfer entropy: the linear Gaussian VAR(1), whose transfer entropy is half
# the log ratio of residual variances (Barnett, Barrett & Seth 2009, PRL
# 103:238701); coupled logistic maps of known direction; independent AR(1)
# series; conditioning on a common driver; the binned estimator against a
# direct plug-in computation; threads, ties and the refusals.

# Data from a fixed generator whatever the session's kind.
seeded <- function(seed) set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")

var1 <- function(n, a = 0.5, b = 0.4, c = 0.5, seed = 1) {
  seeded(seed)
  x <- numeric(n)
  y <- numeric(n)
  e1 <- rnorm(n)
  e2 <- rnorm(n)
  for (t in 2:n) {
    x[t] <- a * x[t - 1] + e1[t]
    y[t] <- b * y[t - 1] + c * x[t - 1] + e2[t]
  }
  list(x = x, y = y)
}

# T(x -> y) = 0.5 log(var(y[t+1] | y[t]) / var(y[t+1] | y[t], x[t])) from the
# stationary covariance S = A S A' + I.
var1_transfer <- function(a = 0.5, b = 0.4, c = 0.5) {
  A <- matrix(c(a, c, 0, b), 2)
  S <- matrix(solve(diag(4) - kronecker(A, A), c(1, 0, 0, 1)), 2)
  lag1 <- A %*% S
  0.5 * log((S[2, 2] - lag1[2, 2]^2 / S[2, 2]) / 1)
}

test_that("the nearest-neighbour estimate of a Gaussian VAR(1) is within 5 % of the exact transfer entropy", {
  v <- var1(1e4)
  exact <- var1_transfer()  # 0.1346 nats
  r <- transfer_entropy(v$x, v$y, neighbours = 4, n_surrogates = 19, seed = 1, theiler_window = 1)
  # The raw KSG value (k = 4) and the effective one (minus the surrogates'
  # mean); the tolerance of the check, 5 %, is the one asked of the estimator
  # at N = 10^4. The reverse direction carries nothing.
  x_to_y <- r$table[r$table$direction == "x_to_y", ]
  expect_lt(abs(x_to_y$te / exact - 1), 0.05)
  expect_lt(abs(x_to_y$effective / exact - 1), 0.05)
  expect_equal(x_to_y$p_value, 0.05)
  expect_lt(abs(coef(r)[["y_to_x"]]), 0.01)
  expect_gt(r$table$p_value[r$table$direction == "y_to_x"], 0.05)
})

test_that("coupled logistic maps show the direction of the coupling", {
  n <- 3000
  x <- numeric(n)
  y <- numeric(n)
  x[1] <- 0.4
  y[1] <- 0.2
  for (t in seq_len(n - 1)) {
    x[t + 1] <- 3.8 * x[t] * (1 - x[t])
    y[t + 1] <- y[t] * (3.7 - 3.7 * y[t] - 0.3 * x[t])
  }
  for (method in c("ksg", "binned")) {
    r <- transfer_entropy(x, y, method = method, n_surrogates = 19, seed = 4)
    expect_gt(coef(r)[["x_to_y"]], 5 * max(coef(r)[["y_to_x"]], 0.005))
    expect_equal(r$table$p_value[r$table$direction == "x_to_y"], 0.05)
  }
})

test_that("independent AR(1) series show no transfer", {
  seeded(3)
  a <- as.numeric(arima.sim(list(ar = 0.6), 5000))
  b <- as.numeric(arima.sim(list(ar = 0.6), 5000))
  r <- transfer_entropy(a, b, n_surrogates = 19, seed = 2)
  expect_true(all(r$table$p_value > 0.05))
  # Within three standard deviations of the surrogates' spread.
  expect_true(all(abs(r$table$effective) < 3 * r$table$null_sd))
})

test_that("conditioning on a common driver removes the transfer it causes", {
  seeded(8)
  n <- 4000
  z <- as.numeric(arima.sim(list(ar = 0.5), n))
  x <- z + 0.3 * rnorm(n)           # a noisy reading of the driver
  y <- c(0, 0.8 * z[-n]) + rnorm(n)  # driven by z, not by x
  plain <- transfer_entropy(x, y, n_surrogates = 0)
  given <- transfer_entropy(x, y, z = z, n_surrogates = 0)
  expect_gt(coef(plain)[["x_to_y"]], 0.1)
  expect_lt(abs(coef(given)[["x_to_y"]]), 0.02)
})

test_that("the binned estimate equals the plug-in entropies of the bins", {
  v <- var1(500)
  plug <- function(...) {
    p <- table(do.call(paste, list(...))) / length(..1)
    -sum(p * log(p))
  }
  for (binning in c("equal_width", "equal_count")) {
    r <- transfer_entropy(v$x, v$y, method = "binned", bins = 4, binning = binning, target_dimension = 2,
                          n_surrogates = 0)
    bin <- function(s) if (binning == "equal_width") pmin(floor((s - min(s)) / ((max(s) - min(s)) / 4)), 3) else
      floor((rank(s, ties.method = "min") - 1) * 4 / length(s))
    bx <- bin(v$x)
    by <- bin(v$y)
    t <- 2:499
    f <- by[t + 1]
    c1 <- by[t]
    c2 <- by[t - 1]
    s <- bx[t]
    want <- plug(f, c1, c2) + plug(c1, c2, s) - plug(c1, c2) - plug(f, c1, c2, s)
    expect_equal(coef(r)[["x_to_y"]], want, tolerance = 1e-12)
  }
})

test_that("threads give the same bits; repeated values are refused with a note", {
  v <- var1(3000)
  a <- transfer_entropy(v$x, v$y, n_surrogates = 3, seed = 1, threads = 1)
  b <- transfer_entropy(v$x, v$y, n_surrogates = 3, seed = 1, threads = 4)
  expect_identical(a$table, b$table)
  r <- transfer_entropy(round(v$x), round(v$y), n_surrogates = 0)
  expect_true(all(is.na(coef(r))))
  expect_match(r$note[1], "binned")
})

test_that("methods and refusals", {
  v <- var1(600)
  r <- transfer_entropy(v$x, v$y, n_surrogates = 9, seed = 1)
  expect_output(print(r), "x -> y")
  expect_output(print(summary(r)), "effective")
  expect_true(all(c("direction", "te", "effective", "p_value") %in% names(as.data.frame(r))))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(r), r)
  expect_error(transfer_entropy(v$x, v$y[-1]), "`y`")
  expect_error(transfer_entropy(v$x, v$y, bins = 4), "`bins`")
  expect_error(transfer_entropy(v$x, v$y, method = "binned", neighbours = 3), "`neighbours`")
  expect_error(transfer_entropy(v$x, v$y, z = v$x[-1]), "`z`")
  expect_error(transfer_entropy(v$x, v$y, method = "binned", theiler_window = 3), "`theiler_window`")
  expect_error(transfer_entropy(v$x[1:8], v$y[1:8]), "`x`")
  old <- options(chaosbox.max_memory = 1e4)
  on.exit(options(old), add = TRUE)
  expect_error(transfer_entropy(v$x, v$y, n_surrogates = 0), "chaosbox.max_memory")
})
