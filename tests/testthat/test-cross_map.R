# Convergent cross mapping: the skill against a direct computation in R (the
# alignment of dimension, delay and tp, the Theiler window, ties), the coupled
# logistic maps of Sugihara et al. (2012, Fig. 3) and an uncoupled pair,
# threads and seeds, the methods and the refusals.

# Two logistic maps, x driving y with strength byx and y driving x with bxy
# (Sugihara et al. 2012, Fig. 3: rx 3.8, ry 3.5, bxy 0.02, byx 0.1).
logistic_pair <- function(n, rx = 3.8, ry = 3.5, bxy = 0.02, byx = 0.1, x0 = 0.4, y0 = 0.2) {
  x <- numeric(n)
  y <- numeric(n)
  x[1] <- x0
  y[1] <- y0
  for (t in seq_len(n - 1)) {
    x[t + 1] <- x[t] * (rx - rx * x[t] - bxy * y[t])
    y[t + 1] <- y[t] * (ry - ry * y[t] - byx * x[t])
  }
  list(x = x, y = y)
}

# rho of estimating `tg` at times t + tp from the delay vectors of `s` at t,
# with the library rows 1 .. L of the common times, brute force.
brute_cross_map <- function(s, tg, E, tau, tp, L, w) {
  n <- length(s)
  times <- seq(max((E - 1) * tau + 1, 1 - tp), min(n, n - tp))
  M <- sapply(seq_len(E) - 1, function(c) s[times - c * tau])
  M <- matrix(M, length(times))
  target <- tg[times + tp]
  lib <- seq_len(L)
  est <- vapply(seq_along(times), function(i) {
    d <- sqrt(rowSums((M[lib, , drop = FALSE] - matrix(M[i, ], L, E, byrow = TRUE))^2))
    d[abs(lib - i) < max(w, 1)] <- Inf
    o <- order(d, lib)[seq_len(E + 1)]
    if (!is.finite(d[o[E + 1]])) return(NA_real_)
    wt <- if (d[o[1]] > 0) exp(-d[o] / d[o[1]]) else as.numeric(d[o] == 0)
    sum(wt * target[lib[o]]) / sum(wt)
  }, numeric(1))
  ok <- !is.na(est)
  cor(est[ok], target[ok])
}

test_that("the skill of sequential libraries equals a direct computation", {
  p <- logistic_pair(150)
  x <- round(p$x, 2)  # a coarse grid: ties in distance
  y <- p$y
  cases <- list(list(E = 2, tau = 1, tp = 0, w = 0), list(E = 3, tau = 2, tp = 1, w = 3),
                list(E = 2, tau = 1, tp = -2, w = 1), list(E = 1, tau = 1, tp = 0, w = 5))
  for (c in cases) {
    r <- cross_map(x, y, library_sizes = c(20, 60), dimension = c$E, delay = c$tau, tp = c$tp,
                   libraries = "sequential", theiler_window = c$w, n_surrogates = 0)
    for (L in c(20, 60)) {
      got <- r$table[r$table$library_size == L, ]
      expect_equal(got$rho[got$direction == "x_to_y"], brute_cross_map(y, x, c$E, c$tau, c$tp, L, c$w), tolerance = 1e-12)
      expect_equal(got$rho[got$direction == "y_to_x"], brute_cross_map(x, y, c$E, c$tau, c$tp, L, c$w), tolerance = 1e-12)
    }
  }
})

test_that("the coupled logistic maps converge both ways, the stronger coupling the better (Sugihara et al. 2012)", {
  p <- logistic_pair(1000)
  r <- cross_map(p$x, p$y, library_sizes = c(10, 25, 50, 100, 200, 400, 999), n_libraries = 50,
                 n_surrogates = 19, surrogate_method = "phase", seed = 1)
  expect_true(all(r$convergence$verdict == "converging"))
  for (d in c("x_to_y", "y_to_x")) expect_true(all(diff(r$table$rho[r$table$direction == d]) > 0))
  # x drives y ten times as strongly as y drives x: y's manifold holds x best.
  expect_gt(coef(r)[["x_to_y"]], coef(r)[["y_to_x"]])
  expect_gt(coef(r)[["x_to_y"]], 0.9)
  expect_identical(stronger_direction(r$convergence, r$table), "x_to_y")
})

test_that("an uncoupled pair does not converge and is not significant", {
  p <- logistic_pair(800, ry = 3.7, bxy = 0, byx = 0, y0 = 0.3)
  r <- cross_map(p$x, p$y, n_libraries = 30, n_surrogates = 19, seed = 2)
  expect_true(all(r$convergence$verdict == "not converging"))
  expect_true(all(r$convergence$p_surrogate > 0.05))
  expect_true(all(abs(coef(r)) < 0.2))
})

test_that("threads give the same bits, a seed the same libraries, and the caller's stream is left alone", {
  p <- logistic_pair(400)
  set.seed(5)
  before <- .Random.seed
  a <- cross_map(p$x, p$y, n_libraries = 7, n_surrogates = 3, seed = 11, threads = 1)
  expect_identical(.Random.seed, before)
  b <- cross_map(p$x, p$y, n_libraries = 7, n_surrogates = 3, seed = 11, threads = 3)
  expect_identical(a$libraries, b$libraries)
  expect_identical(a$null, b$null)
  c <- cross_map(p$x, p$y, n_libraries = 7, n_surrogates = 0, seed = 12)
  expect_false(identical(a$libraries$rho, c$libraries$rho))
  # The largest library is every vector: all its libraries agree.
  full <- a$libraries[a$libraries$library_size == max(a$libraries$library_size), ]
  expect_equal(tapply(full$rho, full$direction, sd), c(x_to_y = 0, y_to_x = 0), ignore_attr = TRUE)
})

test_that("S-map weights and seasonal surrogates work on real records", {
  p <- logistic_pair(120)
  s <- cross_map(p$x, p$y, method = "smap", theta = 2, library_sizes = 60, libraries = "sequential",
                 n_surrogates = 0, theiler_window = 2)
  # The S-map by weighted least squares in R: every library row but those
  # within the window, weights exp(-theta d / mean d) on the equations.
  times <- 2:120
  M <- cbind(p$y[times], p$y[times - 1])
  target <- p$x[times]
  est <- vapply(seq_along(times), function(i) {
    lib <- setdiff(1:60, which(abs(1:60 - i) < 2))
    d <- sqrt(rowSums((M[lib, ] - matrix(M[i, ], length(lib), 2, byrow = TRUE))^2))
    w <- exp(-2 * d / mean(d))
    fit <- lm.wfit(cbind(1, M[lib, ]), target[lib], w^2)
    sum(fit$coefficients * c(1, M[i, ]))
  }, numeric(1))
  expect_equal(coef(s)[["x_to_y"]], cor(est, target), tolerance = 1e-9)
  m <- cross_map(mdeaths, fdeaths, dimension = 3, n_libraries = 20, n_surrogates = 9,
                 surrogate_method = "seasonal", period = 12, seed = 3)
  expect_equal(nrow(m$null$x_to_y), 9)
  expect_true(all(is.finite(m$table$rho)))
})

test_that("twin surrogates keep a record's cycle and lose its phase, from their seed", {
  twins <- getFromNamespace("twin_surrogates", "chaosbox")
  t <- 1:600
  s <- sin(2 * pi * t / 25) + 0.2 * sin(2 * pi * t / 7.3) + 0.05 * cos(t^1.5)
  a <- twins(s, 4, 3, 4, 5L, 2L)
  expect_identical(a, twins(s, 4, 3, 4, 5L, 1L))
  for (v in a) {
    expect_length(v, length(s))
    expect_true(all(v %in% s))                                    # values of the series
    expect_gt(stats::acf(v, 25, plot = FALSE)$acf[26], 0.6)       # the cycle of 25 samples
  }
  expect_false(any(vapply(a, identical, logical(1), s)))          # not the series itself
  # Phase-shifted copies of the cycle, at phases that differ between surrogates.
  expect_gt(diff(range(vapply(a, stats::cor, numeric(1), s))), 0.5)
  r <- cross_map(mdeaths, fdeaths, dimension = 3, n_libraries = 10, n_surrogates = 4,
                 surrogate_method = "twin", seed = 1)
  expect_equal(dim(r$null$y_to_x), c(4, nrow(r$table) / 2))
})

test_that("methods summarise, tabulate and draw the result", {
  p <- logistic_pair(300)
  r <- cross_map(p$x, p$y, n_libraries = 10, n_surrogates = 4, seed = 1)
  expect_output(print(r), "cross mapping")
  expect_output(print(summary(r)), "Convergence")
  d <- as.data.frame(r)
  expect_true(all(c("direction", "library_size", "rho", "surrogate_upper") %in% names(d)))
  ci <- confint(r)
  expect_true(all(ci[, 1] <= coef(r) + 1e-12 & coef(r) <= ci[, 2] + 1e-12))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(r), r)
})

test_that("arguments are checked", {
  p <- logistic_pair(100)
  expect_error(cross_map(p$x, p$y[-1]), "`y`")
  expect_error(cross_map(p$x, p$y, library_sizes = c(50, 20)), "`library_sizes`")
  expect_error(cross_map(p$x, p$y, library_sizes = 1000), "`library_sizes`")
  expect_error(cross_map(p$x, p$y, theta = 2), "`theta`")
  expect_error(cross_map(p$x, p$y, method = "smap", neighbours = 3), "`neighbours`")
  expect_error(cross_map(p$x, p$y, period = 12), "`period`")
  expect_error(cross_map(p$x, p$y, surrogate_method = "seasonal"), "`period`")
  expect_error(cross_map(p$x, p$y, tp = 0.5), "`tp`")
  expect_error(cross_map(p$x, p$y, libraries = "sequential", n_libraries = 5), "`n_libraries`")
  expect_error(cross_map(p$x[1:5], p$y[1:5], dimension = 3), "`x`")
  expect_error(cross_map(c(p$x[-1], NA), p$y), "`x`")
  old <- options(chaosbox.max_memory = 1e4)
  on.exit(options(old))
  expect_error(cross_map(p$x, p$y, n_surrogates = 0), "chaosbox.max_memory")
})
