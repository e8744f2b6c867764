# Nonlinear prediction: forecasts against direct computations in R, the
# alignment of dimensions and horizons, properties on canonical data, and the
# refusals.

# Leave-one-out forecasts by brute force: rows of the aligned embedding,
# neighbours with |i - j| >= max(w, 1) under the given distance.
brute_forecasts <- function(s, m, delay, H, h, w, k, norm = c("max", "euclid"), simplex = FALSE) {
  norm <- match.arg(norm)
  times <- seq((m - 1) * delay + 1, length(s) - H)
  ps <- matrix(s[outer(times, (seq_len(m) - m) * delay, `+`)], length(times))
  y <- s[times + h]
  n <- length(times)
  vapply(seq_len(n), function(i) {
    d <- if (norm == "max") apply(abs(sweep(ps, 2, ps[i, ])), 1, max) else
      sqrt(rowSums(sweep(ps, 2, ps[i, ])^2))
    d[abs(seq_len(n) - i) < max(w, 1)] <- Inf
    o <- order(d, seq_len(n))[seq_len(k)]
    if (!simplex) return(mean(y[o]))
    wt <- pmax(if (d[o[1]] > 0) exp(-d[o] / d[o[1]]) else as.numeric(d[o] == 0), 1e-6)
    sum(wt * y[o]) / sum(wt)
  }, numeric(1))
}

nrmse <- function(p, o) sqrt(mean((p - o)^2)) / sd(o)

test_that("forecasts equal a direct computation", {
  set.seed(2)
  s <- round(as.numeric(henon_map(200)[, "x"]), 1)  # a coarse grid: ties in distance
  times <- function(m, H) seq((m - 1) * 2 + 1, length(s) - H)
  for (m in 1:3) for (h in 1:2) {
    o <- s[times(3, 2) + h]
    lc <- nonlinear_prediction(s, dimensions = 1:3, delay = 2, horizons = 1:2, neighbours = 4,
                               theiler_window = 3, threads = 2)
    row <- lc$table[lc$table$dimension == m & lc$table$horizon == h, ]
    # The series is aligned on the times of the largest dimension.
    bf <- brute_forecasts(tail(s, length(s) - (3 - m) * 2), m, 2, 2, h, 3, 4)
    expect_equal(row$error, nrmse(bf, o))
    sp <- simplex_projection(s, dimensions = 1:3, delay = 2, horizons = 1:2, theiler_window = 3, threads = 3)
    row <- sp$table[sp$table$dimension == m & sp$table$horizon == h, ]
    bf <- brute_forecasts(tail(s, length(s) - (3 - m) * 2), m, 2, 2, h, 3, m + 1, "euclid", simplex = TRUE)
    expect_equal(row$error, nrmse(bf, o))
  }
  # Radius mode: the mean future of every vector closer than the radius.
  r <- nonlinear_prediction(s, dimensions = 2, horizons = 1, radius = 0.25, theiler_window = 1)
  tm <- seq(2, length(s) - 1)
  ps <- cbind(s[tm - 1], s[tm])
  pred <- vapply(seq_along(tm), function(i) {
    d <- pmax(abs(ps[, 1] - ps[i, 1]), abs(ps[, 2] - ps[i, 2]))
    d[i] <- Inf
    if (any(d < 0.25)) mean(s[tm[d < 0.25] + 1]) else NA
  }, numeric(1))
  ok <- !is.na(pred)
  expect_equal(r$table$error, nrmse(pred[ok], s[tm + 1][ok]))
  expect_equal(r$table$predicted, sum(ok))
})

test_that("forecasts behave as published on canonical data", {
  h <- as.numeric(henon_map(1500)[, "x"])
  np <- nonlinear_prediction(h, dimensions = 1:3, horizons = 1:5, theiler_window = 1)
  e <- matrix(np$table$error, 5)
  # Henon in two dimensions: near-perfect one-step forecasts, errors growing
  # with the horizon (chaos), and m = 1 much worse than m = 2.
  expect_lt(e[1, 2], 0.05)
  expect_true(all(diff(e[, 2]) > 0))
  expect_gt(e[1, 1], 5 * e[1, 2])
  # S-map: nonlinear Henon forecasts improve with theta, an AR(1) series' do not
  # (Sugihara 1994).
  s_h <- smap(h[1:600], 2, theta = c(0, 2, 8), theiler_window = 1)
  expect_gt(s_h$improvement$error, 0.5)
  set.seed(4)
  z <- as.numeric(arima.sim(list(ar = 0.8), 600))
  s_z <- smap(z, 2, theta = c(0, 2, 8), theiler_window = 1)
  expect_lt(s_z$improvement$error, 0.02)
  # Identical for every thread count; a delay embedding is the same problem.
  expect_identical(smap(z, 2, theta = c(0, 1), threads = 1, theiler_window = 2)$table,
                   smap(z, 2, theta = c(0, 1), threads = 4, theiler_window = 2)$table)
  expect_identical(simplex_projection(z, 1:3, threads = 1, theiler_window = 2)$table,
                   simplex_projection(z, 1:3, threads = 3, theiler_window = 2)$table)
  expect_identical(nonlinear_prediction(z, 1:3, horizons = 1:2, threads = 1, theiler_window = 2)$table,
                   nonlinear_prediction(z, 1:3, horizons = 1:2, threads = 4, theiler_window = 2)$table)
  emb <- simplex_projection(delay_embed(h, 2), theiler_window = 1)
  expect_equal(coef(emb), coef(simplex_projection(h, 2, theiler_window = 1)))
})

test_that("prediction_error is a statistic for surrogate_test", {
  h <- as.numeric(henon_map(400)[, "x"])
  v <- prediction_error(h, dimension = 2, theiler_window = 1)
  expect_true(is.numeric(v) && length(v) == 1 && v < 0.1)
  expect_equal(v, unname(coef(nonlinear_prediction(h, 2, horizons = 1, theiler_window = 1))))
  st <- surrogate_test(h, prediction_error, n_surrogates = 9, seed = 1, dimension = 2,
                       theiler_window = 1, method = "phase")
  expect_true(all(st$null > 0.5))
})

test_that("bad input is refused with the argument named", {
  x <- rnorm(60)
  expect_error(nonlinear_prediction(x[1:8], dimensions = 5, horizons = 5), "`x`")
  expect_error(nonlinear_prediction(x, dimensions = 2, neighbours = 80, theiler_window = 1), "`neighbours`")
  expect_error(nonlinear_prediction(x, dimensions = 2, radius = 0), "`radius`")
  # A radius too small for the grid's 32-bit box coordinates, refused by the
  # function itself with its own names.
  expect_error(nonlinear_prediction(x, dimensions = 2, radius = 1e-300), "`radius`.*`x`")
  expect_error(nonlinear_prediction(x, dimensions = 2, radius = 1, neighbours = 3), "`neighbours`")
  expect_error(nonlinear_prediction(c(x, NA), 2), "`x`")
  expect_error(nonlinear_prediction(x, 2, horizons = 0), "`horizons`")
  expect_error(nonlinear_prediction(matrix(x, 30), horizons = 29), "`horizons`")
  expect_error(smap(x, 2, theta = -1), "`theta`")
  expect_error(simplex_projection(x, 2, threads = 0), "`threads`")
  expect_error(prediction_error(x, dimension = 1:2), "`dimension`")
  expect_error(nonlinear_prediction(x, 2, theiler_window = 50), "`theiler_window`")
  # A constant series has nothing to forecast: NA with a note.
  flat <- nonlinear_prediction(rep(1, 50), 2, horizons = 1, theiler_window = 1)
  expect_true(is.na(coef(flat)))
  expect_equal(flat$verdict, "undefined")
  expect_false(is.null(flat$note))
})

test_that("results answer the standard generics", {
  h <- henon_map(300)[, "x"]
  for (res in list(nonlinear_prediction(h, 1:3, horizons = 1:3, theiler_window = 1),
                   simplex_projection(h, 1:2, theiler_window = 1),
                   smap(h, 2, theta = c(0, 1, 4), theiler_window = 1))) {
    expect_output(expect_identical(print(res), res), "verdict")
    expect_output(print(summary(res)), "Smallest error")
    df <- as.data.frame(res)
    expect_equal(df$error, unname(coef(res)))
    pdf(NULL)
    expect_identical(plot(res), res)
    dev.off()
  }
})

test_that("cross prediction forecasts y's futures from x's neighbours", {
  set.seed(5)
  x <- as.numeric(henon_map(400)[, "x"])
  # y = x: the same forecasts bit for bit, for every method and for a phase space.
  expect_identical(nonlinear_prediction(x, 1:3, horizons = 1:2, y = x)$table,
                   nonlinear_prediction(x, 1:3, horizons = 1:2)$table)
  expect_identical(nonlinear_prediction(x, 2, horizons = 1, radius = 0.2, y = x)$table,
                   nonlinear_prediction(x, 2, horizons = 1, radius = 0.2)$table)
  expect_identical(simplex_projection(x, 2:3, y = x)$table, simplex_projection(x, 2:3)$table)
  expect_identical(smap(x, 2, theta = c(0, 2), y = x)$table, smap(x, 2, theta = c(0, 2))$table)
  ps <- delay_embed(x, 2, 1)
  expect_identical(nonlinear_prediction(ps, horizons = 1, y = ps[, 2])$table,
                   nonlinear_prediction(ps, horizons = 1)$table)
  # Another target: the neighbours of x's vectors (max norm), the futures of y.
  y <- round(rnorm(400), 1)
  m <- 2; H <- 2; times <- seq(m, length(x) - H)
  psx <- cbind(x[times - 1], x[times])
  for (h in 1:2) {
    want <- vapply(seq_along(times), function(i) {
      d <- apply(abs(sweep(psx, 2, psx[i, ])), 1, max)
      d[i] <- Inf
      mean(y[times + h][order(d, seq_along(times))[1:4]])
    }, numeric(1))
    got <- nonlinear_prediction(x, m, horizons = 1:2, neighbours = 4, theiler_window = 0, y = y)
    expect_equal(got$table$error[h], nrmse(want, y[times + h]), tolerance = 1e-12)
  }
  expect_match(got$label, "cross")
})

test_that("cross prediction finds the driver in the driven series' states", {
  # Logistic maps, x driving y (Sugihara et al. 2012 form, beta_xy = 0): the
  # states of y reconstruct x (skill), those of x know nothing of y.
  n <- 3000
  X <- Y <- numeric(n); X[1] <- 0.4; Y[1] <- 0.2
  for (t in 1:(n - 1)) {
    X[t + 1] <- X[t] * (3.8 - 3.8 * X[t])
    Y[t + 1] <- Y[t] * (3.5 - 3.5 * Y[t] - 0.1 * X[t])
  }
  driven <- nonlinear_prediction(Y, 2, horizons = 1, y = X)$table
  driver <- nonlinear_prediction(X, 2, horizons = 1, y = Y)$table
  expect_gt(driven$rho, 0.9)
  expect_lt(abs(driver$rho), 0.2)
  expect_gt(driver$error, 0.9)
})

test_that("cross prediction refuses a target that does not line up", {
  x <- as.numeric(henon_map(300)[, "x"])
  expect_error(nonlinear_prediction(x, 2, horizons = 1, y = x[-1]), "`y`")
  expect_error(nonlinear_prediction(x, 2, horizons = 1, y = replace(x, 5, NA)), "`y`")
  expect_error(simplex_projection(delay_embed(x, 2, 1), y = x), "`y`")
})

test_that("the native locally constant engine gives the forecasts of the neighbour-list path bit for bit", {
  # The path it replaced: neighbour lists (ascending rows, the sums of their
  # futures by rowsum(), in double) and the k nearest (rowMeans(), in long
  # double), on data with many ties (rounded values), several horizons, some
  # rows without a neighbour within the radius, on 1 and 3 threads.
  ns <- asNamespace("chaosbox")
  lists_path <- function(ps, futures, radius, k, w) {
    n <- nrow(ps)
    if (is.null(radius)) {
      nn <- ns$native_nearest(ps, k = k, theiler_window = w)
      return(matrix(vapply(seq_len(ncol(futures)), function(h) rowMeans(matrix(futures[nn$index, h], n, k)),
                           numeric(n)), n))
    }
    lists <- ns$native_recurrence_lists(ps, radius, theiler_window = w, form = "compact")
    pred <- matrix(NA_real_, n, ncol(futures))
    have <- lists$lengths > 0
    if (any(have)) {
      sums <- rowsum(futures[lists$index, , drop = FALSE], rep.int(seq_len(n), lists$lengths), reorder = TRUE)
      pred[have, ] <- sums / lists$lengths[have]
    }
    pred
  }
  set.seed(11)
  cases <- expand.grid(m = 1:4, digits = c(0, 1, 3))
  for (r in seq_len(nrow(cases))) {
    n <- sample(40:400, 1)
    m <- cases$m[r]
    ps <- matrix(round(stats::rnorm(n * m), cases$digits[r]), n, m)
    futures <- matrix(round(stats::rnorm(n * 3, sd = 5), 2), n, 3)
    w <- sample(0:4, 1)
    radius <- stats::runif(1, 0.1, 1)
    k <- sample(1:6, 1)
    ref <- lists_path(ps, futures, radius, 1L, w)
    expect_true(anyNA(ref) || m < 3)
    for (threads in c(1L, 3L)) {
      got <- ns$local_constant_forecasts(ps, futures, radius, 1L, w, threads)
      expect_identical(is.na(unclass(got)), is.na(ref))
      expect_identical(got[!is.na(ref)], ref[!is.na(ref)])
      expect_identical(attr(got, "counts") > 0, !is.na(ref[, 1]))
      expect_identical(ns$local_constant_forecasts(ps, futures, NULL, k, w, threads),
                       lists_path(ps, futures, NULL, k, w))
    }
  }
  # The user's result: vectors without a neighbour are not forecast and noted.
  x <- round(as.numeric(henon_map(600)[, "x"]), 2)
  res <- nonlinear_prediction(x, 1:3, horizons = 1:3, radius = 0.02, theiler_window = 2, threads = 1)
  expect_true(all(res$table$predicted < length(x)))
  expect_match(res$note, "no neighbour within the radius", all = FALSE)
  expect_identical(res$table, nonlinear_prediction(x, 1:3, horizons = 1:3, radius = 0.02, theiler_window = 2,
                                                   threads = 4)$table)
})

test_that("the locally constant error table is the same whatever the horizons per pass", {
  # nonlinear_prediction() forecasts a few horizons per native pass, so that
  # its memory grows with the series, not with series x horizons; every cut of
  # the horizons gives the table of one pass over all of them, for both forms,
  # a series and a cross target, horizons out of order.
  ns <- asNamespace("chaosbox")
  x <- round(as.numeric(henon_map(700)[, "x"]), 3)
  y <- round(as.numeric(henon_map(700)[, "y"]), 3)
  for (target in list(NULL, y)) {
    setup <- ns$prediction_setup(x, 1:2, 1L, c(4L, 1L, 2L, 9L, 3L, 7L, 5L), TRUE, y = target, futures = FALSE)
    for (radius in list(NULL, 0.05)) {
      for (p in setup$problems) {
        one <- ns$local_constant_table(p, setup, radius, 4L, 3L, 2L, chunk = 7L)
        whole <- ns$forecast_table(ns$local_constant_forecasts(p$ps, ns$prediction_futures(setup, 1:7), radius, 4L, 3L, 1L),
                                   ns$prediction_futures(setup, 1:7), setup$horizon, list(dimension = p$dimension))
        expect_identical(one$table, whole)
        for (chunk in c(1L, 3L)) expect_identical(ns$local_constant_table(p, setup, radius, 4L, 3L, 2L, chunk), one)
      }
    }
  }
  expect_identical(ns$prediction_chunk(100, 4), 4L)
  expect_identical(ns$prediction_chunk(10^6, 50), 10L)
})
