# Average logarithmic divergence of neighbouring trajectories (Kantz 1994;
# Rosenstein et al. 1993): the maximal Lyapunov exponent is the slope of the
# linear part of the curve between the initial alignment and saturation, in
# nats per time unit when the sampling step is known, per step otherwise.

lyapunov_divergence <- function(x, dimension = NULL, delay = NULL, radius = NULL,
                                time_steps = 20, max_references = 2000,
                                min_neighbours = 5, theiler_window = NULL, boxes = NULL,
                                separation = c("last_coordinate", "max_norm"),
                                threads = getOption("chaosbox.threads", 2L)) {
  threads <- check_threads(threads)
  series_input <- is_series(x)
  separation <- if (missing(separation)) {
    if (series_input) "last_coordinate" else "max_norm"
  } else {
    choice(separation, c("last_coordinate", "max_norm"), "separation")
  }
  dt <- sampling_step(x)
  if (series_input) {
    series <- check_series(x, "x")
    if (is.null(dimension)) series_needs_dimension()
    dimension <- check_count(dimension, "dimension", min = 1)
    delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
    check_embeddable(length(series), dimension, delay, "x", min_vectors = 2)
    ps <- embed_checked(series, dimension, delay)
  } else {
    ps <- phase_space_of(x, dimension, delay, min_rows = 2)
    delay <- attr(ps, "delay")
    series <- NULL
    if (separation == "last_coordinate") {
      series <- embedded_series(ps, delay)
      if (is.null(series)) {
        stop_arg("separation", "\"last_coordinate\" needs the series: pass `x` as a series with `dimension` ",
                 "and `delay` (or a delay_embed() result), or use separation = \"max_norm\"")
      }
    }
  }
  n <- nrow(ps)
  m <- ncol(ps)
  time_steps <- check_count(time_steps, "time_steps", min = 1)
  if (as.double(time_steps) + 2 > n) {
    stop_arg("time_steps", sprintf("(%d) is too large for %d vectors: trajectories are followed inside the data, ",
                                   time_steps, n),
             sprintf("so it must be at most %d", n - 2))
  }
  last <- n - time_steps - 1  # last usable vector, 0-based
  # The routine tests |i - j| >= w, the package's own convention.
  w <- resolve_theiler(theiler_window, if (is.null(series)) ps else series, max_window = last)
  max_references <- check_count(max_references, "max_references", min = 1)
  min_neighbours <- check_count(min_neighbours, "min_neighbours", min = 1)
  span <- data_span(ps)
  if (is.null(radius)) {
    require_spread(span, "x")
    radius <- span / 100
  } else {
    radius <- check_positive(radius, "radius")
  }
  check_quotients(ps, radius, "x", "radius")
  nb <- if (is.null(boxes)) default_boxes(n, span, radius) else check_boxes(boxes)
  # Threaded in the glue, bit for bit maxLyapunov (series given: separation
  # on the last coordinate) or maxLyapunovFromTakens (max-norm separation).
  div <- native_lyapunov(ps, series = if (separation == "last_coordinate") series else NULL,
                         delay = if (is.null(delay)) 1L else delay, radius = radius,
                         time_steps = time_steps, max_references = max_references,
                         min_neighbours = min_neighbours, theiler_window = theiler_ge(w),
                         boxes = nb, threads = threads, progress = TRUE)
  res <- structure(list(steps = 0:time_steps, divergence = div, separation = separation,
                        radius = radius, vectors = n, dimension = m, delay = delay, dt = dt,
                        theiler_window = w, max_references = max_references,
                        min_neighbours = min_neighbours),
                   class = "chaosbox_divergence")
  estimate(res)
}

# One choice among `choices` through match.arg, with an error naming `arg`.
choice <- function(x, choices, arg) {
  if (!is.character(x) || length(x) != 1 || is.na(x)) {
    stop_arg(arg, "must be one of ", paste0("\"", choices, "\"", collapse = ", "), "; got ", describe(x))
  }
  tryCatch(match.arg(x, choices), error = function(e)
    stop_arg(arg, "must be one of ", paste0("\"", choices, "\"", collapse = ", "), "; got ", describe(x)))
}

# The series a delay embedding was built from (sample i + c tau is
# coordinate c of vector i), or NULL when the matrix is not one.
embedded_series <- function(ps, delay) {
  if (is.null(delay)) return(NULL)
  n <- nrow(ps)
  m <- ncol(ps)
  if (m > 1 && delay > n) return(NULL)
  tail_idx <- if (m > 1) (n - delay + 1):n else integer(0)
  series <- c(ps[, 1], unlist(lapply(seq_len(m - 1) + 1, function(c) ps[tail_idx, c])))
  rebuilt <- embed_checked(series, m, delay)
  if (!identical(as.vector(rebuilt), as.vector(ps))) return(NULL)
  series
}

# The exponent: the slope over the linear part of the curve (the automatic
# region avoids the alignment transient and saturation), or over `region`
# steps; divided by the sampling step when it is known.
estimate.chaosbox_divergence <- function(x, region = NULL, tolerance = 0.1, min_points = 3, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  y <- x$divergence
  used <- any(y != 0)
  if (is.null(region)) {
    idx <- if (used) find_scaling_region(x$steps, y, min_points, tolerance, positive = TRUE) else NULL
    if (is.null(idx)) idx <- integer(0)
    auto <- TRUE
  } else {
    idx <- region_points(x$steps, region)
    auto <- FALSE
  }
  f <- fit_line(x$steps, y, idx)
  scale <- if (is.null(x$dt)) 1 else 1 / x$dt
  value <- f[["slope"]] * scale
  note <- NULL
  if (!used) {
    value <- NA_real_
    note <- "no reference vector had enough neighbours: increase `radius` or lower `min_neighbours`"
  } else if (length(idx) < 2 || !is.finite(value)) {
    value <- NA_real_
    note <- "no usable linear region"
  }
  unit <- if (is.null(x$dt)) "per step" else "per time unit"
  if (is.null(x$dt) && is.null(note)) note <- "sampling step unknown: the exponent is per step (pass a ts or set a `dt` attribute for time units)"
  reg <- if (length(idx)) range(x$steps[idx]) else NULL
  x$estimate <- new_estimate("maximal Lyapunov exponent", value, reg, idx, auto,
                             f, note = note, unit = unit, scale = scale, symbol = "lambda")
  x
}

print.chaosbox_divergence <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat(sprintf("Divergence curve (%s separation): %d vectors of dimension %d, radius %s, %d steps%s, Theiler window %d\n",
              sub("_", " ", x$separation), x$vectors, x$dimension, format(x$radius, digits = digits),
              length(x$steps) - 1, if (is.null(x$dt)) "" else sprintf(" of %s", format(x$dt)),
              x$theiler_window))
  print(x$estimate, digits = digits)
  invisible(x)
}

summary.chaosbox_divergence <- function(object, ...) {
  estimate_summary(object, sprintf("Divergence curve: %d vectors of dimension %d, radius %s, Theiler window %d",
                                   object$vectors, object$dimension, format(object$radius, digits = 4),
                                   object$theiler_window))
}

coef.chaosbox_divergence <- function(object, ...) estimate_coef(object)

confint.chaosbox_divergence <- function(object, parm, level = 0.95, ...) {
  estimate_confint(object, parm, level)
}

as.data.frame.chaosbox_divergence <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(step = x$steps, time = if (is.null(x$dt)) x$steps else x$steps * x$dt,
             divergence = x$divergence, in_region = seq_along(x$steps) %in% x$estimate$points,
             row.names = row.names)
}

plot.chaosbox_divergence <- function(x, which = "divergence", ...) {
  which <- match_which(which, "divergence")
  y <- x$divergence
  fin <- y[is.finite(y)]
  graphics::plot(range(x$steps), if (length(fin)) range(fin) else c(-1, 1), type = "n",
                 xlab = "time step k", ylab = "average log divergence",
                 main = "Divergence of neighbouring trajectories", ...)
  if (!length(fin)) {
    empty_message("no finite point: every counted neighbour started at distance 0")
    return(invisible(x))
  }
  est <- x$estimate
  shade_region(est$region)
  graphics::lines(x$steps, y, type = "o", pch = 20, cex = if (length(y) > 60) 0.4 else 1)
  if (is.finite(est$value)) {
    graphics::abline(est$fit[["intercept"]], est$fit[["slope"]], col = "firebrick", lwd = 2)
    graphics::legend("bottomright", bty = "n", legend = sprintf("lambda = %.3f %s", est$value, est$unit))
  }
  invisible(x)
}
