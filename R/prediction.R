# Nonlinear prediction: leave-one-out forecasts of a series from its own
# delay vectors. The locally constant predictor (Farmer & Sidorowich 1987;
# Kantz & Schreiber 2004) averages the futures of the nearest neighbours
# (maximum norm); simplex projection (Sugihara & May 1990) weights the m + 1
# nearest ones by distance (Euclidean); the S-map (Sugihara 1994) fits a
# linear map weighted by exp(-theta d / mean d) over every vector. The error
# as a function of horizon, dimension and theta; prediction_error() is one
# number for surrogate_test().

# The forecasting problem of each dimension. For a series, the vectors of all
# dimensions are aligned on a common set of present times t (the time of the
# last coordinate): t = (M - 1) tau + 1 .. N - H, M the largest dimension and
# H the largest horizon, and the forecast of horizon h is x[t + h]. For a
# phase space (a matrix or a delay_embed() result), row i + h is the future of
# row i and its last column is forecast.
#
# With futures = FALSE the futures matrix is not formed: the setup keeps the
# target series and the times, and prediction_futures() forms the columns of
# some horizons when they are needed.
prediction_setup <- function(x, dimension, delay, horizon, dimension_given,
                             min_rows = 3, dimension_arg = "dimensions", horizon_arg = "horizons",
                             y = NULL, futures = TRUE) {
  input <- analysis_input(x, dimension, delay, dimension_given, dimension_arg)
  x <- input$x
  dimension <- input$dimension
  delay <- input$delay
  dt <- sampling_step(x)
  horizon <- check_dimensions(horizon, horizon_arg, min = 1, max = .int_max)
  H <- max(horizon)
  if (is_series(x)) {
    s <- check_series(x, "x", min_length = 2)
    dims <- check_dimensions(dimension, dimension_arg)
    delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
    M <- max(dims)
    first <- (M - 1) * as.double(delay) + 1
    last <- length(s) - H
    if (last - first + 1 < min_rows) {
      stop_arg("x", sprintf("is too short for dimension %d, delay %d and horizon %d: its %d samples leave %s vectors with a future, ",
                            M, delay, H, length(s), format(max(last - first + 1, 0))),
               sprintf("at least %d are needed (length >= %s)", min_rows,
                        format((M - 1) * as.double(delay) + H + min_rows, scientific = FALSE)))
    }
    times <- seq(first, last)
    problems <- lapply(dims, function(m) {
      lags <- (seq_len(m) - m) * delay
      list(dimension = m, ps = matrix(s[outer(times, lags, `+`)], length(times), m))
    })
    target <- if (is.null(y)) s else cross_target(y, length(s), "the length of `x`")
    at <- times
    reference <- s
  } else {
    ps <- as_phase_space(x, if (dimension_given) dimension else NULL, delay)
    delay <- attr(ps, "delay", exact = TRUE)
    ps <- strip_matrix(ps)
    n <- nrow(ps) - H
    if (n < min_rows) {
      stop_arg(horizon_arg, sprintf("(%d) leaves %d vectors with a future in the %d rows of `x`; at least %d are needed",
                                  H, max(n, 0), nrow(ps), min_rows))
    }
    rows <- seq_len(n)
    problems <- list(list(dimension = ncol(ps), ps = ps[rows, , drop = FALSE]))
    target <- if (is.null(y)) ps[, ncol(ps)] else cross_target(y, nrow(ps), "the rows of `x`")
    at <- rows
    dims <- ncol(ps)
    reference <- ps[, 1]
  }
  setup <- list(problems = problems, target = target, at = at, horizon = horizon,
                dimensions = dims, delay = delay, dt = dt, reference = reference,
                rows = length(at))
  if (futures) setup$futures <- prediction_futures(setup, seq_along(horizon))
  setup
}

# The futures of the horizons horizon[columns]: a rows x length(columns)
# matrix, column c holding target[t + h] at every present time t (the rows of
# the setup's futures, formed one column at a time).
prediction_futures <- function(setup, columns) {
  n <- setup$rows
  out <- numeric(n * length(columns))
  for (c in seq_along(columns)) {
    out[(c - 1) * n + seq_len(n)] <- setup$target[setup$at + setup$horizon[columns[c]]]
  }
  dim(out) <- c(n, length(columns))
  out
}

# Horizons per native pass of the locally constant forecasts: ten, or more
# where the futures and the forecasts of one pass stay under 2^20 values each
# (8 MB). Every pass repeats the neighbour search, so more than ten horizons
# of a long series take more time, but the memory grows with the rows (ten
# values a row at most), not with rows x horizons.
prediction_chunk <- function(rows, horizons) {
  as.integer(min(horizons, max(10, floor(2^20 / max(rows, 1)))))
}

# Cross prediction: the series whose futures are forecast, y (aligned sample
# by sample with x, or with the rows of a phase space) or, when NULL, the
# series itself (the caller keeps its own, so the same forecasts bit for bit).
cross_target <- function(y, n, what) {
  target <- check_series(y, "y", min_length = 2)
  if (length(target) != n) {
    stop_arg("y", sprintf("has %d values; it must have one for each sample of `x` (%s, %d)",
                          length(target), what, n))
  }
  as.double(target)
}

# The Theiler window of a forecast (|i - j| >= w between a vector and the
# vectors it learns from), and a check that every vector keeps `k` of them.
prediction_window <- function(theiler_window, setup, k, k_arg) {
  n <- setup$rows
  if (k > n - 1) {
    stop_arg(k_arg, sprintf("(%d) is more than the %d other vectors with a future: lower it or use a longer series",
                            k, n - 1))
  }
  w <- resolve_theiler(theiler_window, setup$reference, max_window = max(0, (n - k - 1) %/% 2))
  eligible <- n - max(2L * w - 1L, 1L)
  if (k > eligible) {
    stop_arg(k_arg, sprintf("(%d) is more than the %d vectors a forecast may learn from ", k, eligible),
             sprintf("(%d vectors with a future, Theiler window %d): lower it or use a longer series", n, w))
  }
  w
}

# Error statistics of the forecasts `pred` (rows x horizons) against the
# futures: normalised root-mean-square error (1 = no better than the mean of
# the forecast values), correlation, and the number of vectors forecast.
forecast_table <- function(pred, futures, horizon, extra = list()) {
  rows <- lapply(seq_along(horizon), function(k) forecast_row(pred[, k], futures[, k], horizon[k]))
  forecast_rows(rows, extra)
}

# One horizon's row of the table: forecasts p against the futures o.
forecast_row <- function(p, o, horizon) {
  ok <- !is.na(p)
  n <- sum(ok)
  s <- if (n > 1) stats::sd(o[ok]) else NA_real_
  err <- if (n > 1 && s > 0) sqrt(mean((p[ok] - o[ok])^2)) / s else NA_real_
  rho <- if (n > 2 && s > 0 && stats::sd(p[ok]) > 0) stats::cor(p[ok], o[ok]) else NA_real_
  data.frame(horizon = horizon, error = err, rho = rho, predicted = n)
}

forecast_rows <- function(rows, extra = list()) {
  out <- do.call(rbind, rows)
  if (length(extra)) out <- cbind(as.data.frame(extra), out)
  out
}

new_prediction <- function(method, label, table, setup, settings, notes = character(0)) {
  key <- paste0("m", table$dimension, "_h", table$horizon)
  if (!is.null(table$theta)) key <- paste0(key, "_theta", table$theta)
  estimate <- stats::setNames(table$error, key)
  if (anyNA(table$error)) {
    notes <- c(notes, "some errors are NA: no forecast could be made, or the forecast values have no spread")
  }
  verdict <- if (all(is.na(estimate))) "undefined" else if (anyNA(estimate)) "partly undefined" else "ok"
  structure(c(list(method = method, label = label, table = table, estimate = estimate,
                   verdict = verdict, note = if (length(notes)) unique(notes) else NULL,
                   delay = setup$delay, dt = setup$dt, vectors = setup$rows), settings),
            class = c(paste0("chaosbox_", method), "chaosbox_prediction"))
}

nonlinear_prediction <- function(x, dimensions = 1:10, delay = NULL, horizons = 1:10, neighbours = 5,
                                 radius = NULL, theiler_window = NULL,
                                 threads = getOption("chaosbox.threads", 2L), y = NULL, dimension, horizon) {
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  if (!missing(horizon)) horizons <- renamed_argument(horizon, "horizon", "horizons", missing(horizons))
  setup <- prediction_setup(x, dimensions, delay, horizons, !missing(dimensions) || !missing(dimension),
                            y = y, futures = FALSE)
  threads <- check_threads(threads)
  use_radius <- !is.null(radius)
  if (use_radius) {
    if (!missing(neighbours)) stop_arg("neighbours", "cannot be combined with `radius`: give one of them")
    radius <- check_positive(radius, "radius")
    for (p in setup$problems) check_quotients(p$ps, radius, "x", "radius")
    k <- 1L
  } else {
    k <- check_count(neighbours, "neighbours", min = 1)
  }
  w <- prediction_window(theiler_window, setup, k, if (use_radius) "x" else "neighbours")
  notes <- character(0)
  chunk <- prediction_chunk(setup$rows, length(setup$horizon))
  tables <- lapply(setup$problems, function(p) {
    res <- local_constant_table(p, setup, radius, k, w, threads, chunk)
    if (res$unforecast > 0) {
      notes <<- c(notes, sprintf("dimension %d: %d of %d vectors have no neighbour within the radius and are not forecast",
                                 p$dimension, res$unforecast, nrow(p$ps)))
    }
    res$table
  })
  new_prediction("nonlinear_prediction",
                 if (is.null(y)) "Locally constant prediction" else "Locally constant cross prediction of y from x",
                 do.call(rbind, tables), setup,
                 list(neighbours = if (use_radius) NULL else k, radius = radius, theiler_window = w,
                      cross = !is.null(y)),
                 notes)
}

# The error table of one forecasting problem p (a dimension) of the setup,
# the horizons `chunk` at a time (see prediction_chunk): the futures and the
# forecasts of one chunk exist at once, never those of all horizons. Also the
# number of vectors without a neighbour within the radius (radius form).
local_constant_table <- function(p, setup, radius, k, w, threads, chunk) {
  H <- length(setup$horizon)
  rows <- vector("list", H)
  unforecast <- 0L
  for (columns in split(seq_len(H), (seq_len(H) - 1L) %/% chunk)) {
    futures <- prediction_futures(setup, columns)
    pred <- local_constant_forecasts(p$ps, futures, radius, k, w, threads)
    if (!is.null(radius) && columns[1] == 1L) unforecast <- sum(attr(pred, "counts") == 0)
    for (c in seq_along(columns)) {
      rows[[columns[c]]] <- forecast_row(pred[, c], futures[, c], setup$horizon[columns[c]])
    }
    futures <- pred <- NULL
  }
  list(table = forecast_rows(rows, list(dimension = p$dimension)), unforecast = unforecast)
}

# Locally constant forecasts of the rows of ps (rows x horizons, NA where a
# row has no neighbour): the mean of the futures of every row closer than
# `radius` (max norm; attribute "counts", the neighbours of each row) or, with
# radius NULL, of the k nearest rows, leave-one-out with Theiler window w. One
# native pass per reference vector for all horizons: the neighbour lists are
# never gathered, so the memory grows with the rows, not rows x horizons.
local_constant_forecasts <- function(ps, futures, radius, k, w, threads) {
  n <- nrow(ps)
  if (is.null(radius)) {
    check_memory(12 * as.double(n) * k, "neighbours", "the neighbour table")
    r <- .Call(C_chaosbox_local_constant, ps, n, futures, ncol(futures), NULL, 0L, as.integer(k),
               as.integer(w), as.integer(threads), NULL)
    return(r[[1]])  # rows x horizons already
  }
  # Boxes of half the radius (the engine subdivides the grid where it can).
  r <- .Call(C_chaosbox_local_constant, ps, n, futures, ncol(futures), as.double(radius),
             native_boxes(NULL, ps, radius / 2), 0L, as.integer(w), as.integer(threads), NULL)
  pred <- r[[1]]
  attr(pred, "counts") <- r[[2]]
  pred
}

simplex_projection <- function(x, dimensions = 1:10, delay = NULL, horizons = 1, neighbours = NULL,
                               theiler_window = NULL, threads = getOption("chaosbox.threads", 2L),
                               y = NULL, dimension, horizon) {
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  if (!missing(horizon)) horizons <- renamed_argument(horizon, "horizon", "horizons", missing(horizons))
  setup <- prediction_setup(x, dimensions, delay, horizons, !missing(dimensions) || !missing(dimension),
                            y = y)
  threads <- check_threads(threads)
  ks <- if (is.null(neighbours)) setup$dimensions + 1L else
    rep(check_count(neighbours, "neighbours", min = 1), length(setup$dimensions))
  w <- prediction_window(theiler_window, setup, max(ks), "neighbours")
  tables <- lapply(seq_along(setup$problems), function(d) {
    p <- setup$problems[[d]]
    n <- nrow(p$ps)
    pred <- .Call(C_chaosbox_simplex, p$ps, n, setup$futures, ncol(setup$futures), as.integer(ks[d]),
                  as.integer(w), as.integer(threads), NULL)
    forecast_table(matrix(pred, n), setup$futures, setup$horizon,
                   list(dimension = p$dimension, neighbours = ks[d]))
  })
  new_prediction("simplex", if (is.null(y)) "Simplex projection" else "Simplex cross prediction of y from x",
                 do.call(rbind, tables), setup, list(theiler_window = w, cross = !is.null(y)))
}

smap <- function(x, dimensions = 2, delay = NULL, theta = c(0, 0.1, 0.3, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8),
                 horizons = 1, theiler_window = NULL, threads = getOption("chaosbox.threads", 2L),
                 y = NULL, dimension, horizon) {
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  if (!missing(horizon)) horizons <- renamed_argument(horizon, "horizon", "horizons", missing(horizons))
  setup <- prediction_setup(x, dimensions, delay, horizons, !missing(dimensions) || !missing(dimension),
                            y = y)
  threads <- check_threads(threads)
  if (!is_plain_numeric(theta) || length(theta) < 1 || any(!is.finite(theta)) || any(theta < 0) ||
      anyDuplicated(theta)) {
    stop_arg("theta", "must be distinct finite numbers >= 0; got ", describe(theta))
  }
  theta <- as.double(theta)
  w <- prediction_window(theiler_window, setup, max(setup$dimensions) + 1L, "x")
  H <- ncol(setup$futures)
  tables <- lapply(setup$problems, function(p) {
    n <- nrow(p$ps)
    pred <- .Call(C_chaosbox_smap, p$ps, n, setup$futures, H, theta, as.integer(w),
                  as.integer(threads), NULL)
    pred <- array(pred, c(n, H, length(theta)))
    do.call(rbind, lapply(seq_along(theta), function(t) {
      forecast_table(matrix(pred[, , t], n), setup$futures, setup$horizon,
                     list(dimension = p$dimension, theta = theta[t]))
    }))
  })
  table <- do.call(rbind, tables)
  # Nonlinearity: forecasts improving as theta rises above 0 (Sugihara 1994).
  base <- table$error[table$theta == 0]
  gain <- if (length(base) && !anyNA(table$error)) {
    stats::aggregate(error ~ dimension + horizon, table, function(e) e[1] - min(e))
  } else NULL
  new_prediction("smap", if (is.null(y)) "S-map" else "S-map cross prediction of y from x", table, setup,
                 list(theta = theta, theiler_window = w, improvement = gain, cross = !is.null(y)))
}

prediction_error <- function(x, dimension = 3, delay = NULL, horizon = 1, neighbours = 5,
                             theiler_window = NULL, method = c("locally_constant", "simplex"),
                             threads = getOption("chaosbox.threads", 2L)) {
  method <- check_choice(method[1], "method", c("locally_constant", "simplex"))
  input <- analysis_input(x, dimension, delay, !missing(dimension))
  if (is_series(input$x) || !missing(dimension)) check_count(input$dimension, "dimension", min = 1, max = 10000)
  horizon <- check_count(horizon, "horizon", min = 1)
  args <- list(input$x, delay = input$delay, horizons = horizon, theiler_window = theiler_window,
               threads = threads)
  # A phase space carries its dimension: the default is not passed with it.
  if (is_series(input$x) || !missing(dimension)) args$dimensions <- input$dimension
  res <- if (method == "simplex") {
    do.call(simplex_projection, c(args, list(neighbours = if (missing(neighbours)) NULL else neighbours)))
  } else {
    do.call(nonlinear_prediction, c(args, list(neighbours = neighbours)))
  }
  unname(res$estimate[1])
}

# ---------------------------------------------------------------------------
# Methods

print.chaosbox_prediction <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  how <- if (!is.null(x$radius)) sprintf("radius %s", format(signif(x$radius, 4))) else
    if (!is.null(x$neighbours)) sprintf("%d neighbours", x$neighbours) else NULL
  cat_wrapped(sprintf("%s: %s", x$label, paste(c(how, sprintf("delay %s", if (is.null(x$delay)) "unknown" else x$delay),
                                           sprintf("Theiler window %d", x$theiler_window),
                                           sprintf("%d vectors", x$vectors)), collapse = ", ")))
  cat_wrapped(sprintf("verdict: %s", x$verdict))
  tab <- x$table
  cat_wrapped("Normalised prediction error (1 = no better than the mean):")
  if (is.null(tab$theta)) {
    m <- stats::xtabs(error ~ dimension + horizon, tab)
    print(round(unclass(m)[, , drop = FALSE], digits))
  } else {
    if (length(unique(tab$horizon)) > 1) cat_wrapped(sprintf("(horizon %d; see summary() or as.data.frame() for the others)", tab$horizon[1]))
    m <- stats::xtabs(error ~ theta + dimension, tab[tab$horizon == tab$horizon[1], ])
    print(round(unclass(m)[, , drop = FALSE], digits))
  }
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

summary.chaosbox_prediction <- function(object, ...) {
  tab <- object$table
  best <- do.call(rbind, lapply(split(tab, tab$horizon), function(t) t[which.min(replace(t$error, is.na(t$error), Inf)), ]))
  structure(list(label = object$label, verdict = object$verdict, table = tab, best = best,
                 improvement = object$improvement, note = object$note),
            class = "summary.chaosbox_prediction")
}

print.summary.chaosbox_prediction <- function(x, digits = 4, ...) {
  cat_wrapped(c(x$label, sprintf("verdict: %s", x$verdict)))
  cat("\n")
  cat_wrapped("Smallest error per horizon:")
  print(x$best, row.names = FALSE, digits = digits)
  if (!is.null(x$improvement)) {
    cat("\n")
    cat_wrapped("Error at theta = 0 minus the smallest error (> 0 suggests nonlinear dynamics):")
    print(x$improvement, row.names = FALSE, digits = digits)
  }
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

coef.chaosbox_prediction <- function(object, ...) object$estimate

as.data.frame.chaosbox_prediction <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- cbind(method = rep(x$method, nrow(x$table)), x$table, stringsAsFactors = FALSE)
  if (!is.null(x$dt)) out$lead_time <- out$horizon * x$dt
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

plot.chaosbox_prediction <- function(x, which = NULL, ...) {
  panels <- c("horizon", "dimension", if (!is.null(x$table$theta)) "theta")
  if (is.null(which)) which <- if (!is.null(x$table$theta)) "theta" else
    if (length(unique(x$table$horizon)) > 1) "horizon" else "dimension"
  which <- check_choice(which, "which", panels, several_ok = TRUE)[1]
  tab <- x$table
  group <- switch(which, horizon = "dimension", dimension = "horizon", theta = "dimension")
  if (which == "theta") tab <- tab[tab$horizon == tab$horizon[1], ]
  if (which != "theta" && !is.null(tab$theta)) tab <- tab[tab$theta == tab$theta[1], ]
  wide <- stats::reshape(tab[, c(which, group, "error")], idvar = which, timevar = group, direction = "wide")
  wide <- wide[order(wide[[which]]), , drop = FALSE]
  op <- graphics::par(mar = c(4.5, 4.5, 2, 1))
  on.exit(graphics::par(op))
  y <- as.matrix(wide[, -1, drop = FALSE])
  if (all(is.na(y))) {
    graphics::plot.new()
    graphics::text(0.5, 0.5, "no error could be computed (see the notes)")
    return(invisible(x))
  }
  xlab <- switch(which, horizon = if (is.null(x$dt)) "horizon (steps)" else
                   steps_label("horizon", x$dt),
                 dimension = "embedding dimension m", theta = expression(theta))
  args <- utils::modifyList(list(x = wide[[which]], y = y, type = "b", pch = 19, lty = 1,
                                 col = seq_len(ncol(y)), xlab = xlab,
                                 ylab = "normalised prediction error", main = x$label), list(...))
  do.call(graphics::matplot, args)
  if (ncol(y) > 1) {
    graphics::legend("topleft", legend = paste(group, sub("^error\\.", "", colnames(y))),
                     col = seq_len(ncol(y)), lty = 1, pch = 19, bty = "n", cex = 0.8)
  }
  invisible(x)
}
