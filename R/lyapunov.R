# Average logarithmic divergence of neighbouring trajectories (Kantz 1994;
# Rosenstein et al. 1993): the maximal Lyapunov exponent is the slope of the
# early, linear part of the curve, in nats per time step.

lyapunov_divergence <- function(x, dimension = 2, delay = 1, radius = NULL,
                                time_steps = 20, max_references = 2000,
                                min_neighbours = 5, theiler_window = NULL, boxes = NULL,
                                separation = NULL) {
  is_phase_space <- is.matrix(x) && ncol(x) > 1 || is.data.frame(x)
  if (is.null(separation)) separation <- if (is_phase_space) "max_norm" else "last_coordinate"
  separation <- check_choice(separation, "separation", c("last_coordinate", "max_norm"))
  if (is_phase_space) {
    if (!missing(dimension) || !missing(delay)) {
      stop_arg(if (!missing(dimension)) "dimension" else "delay",
               "applies to a series only: `x` is already a phase-space matrix")
    }
    if (separation == "last_coordinate") {
      stop_arg("separation", "\"last_coordinate\" needs the series: pass `x` as a series with `dimension` ",
               "and `delay`, or use separation = \"max_norm\" for a phase-space matrix")
    }
    ps <- check_phase_space(x, "x", min_rows = 2)
    series <- NULL
    delay <- attr(x, "delay")
  } else {
    series <- check_series(x, "x")
    dimension <- check_count(dimension, "dimension", min = 1)
    delay <- check_count(delay, "delay", min = 1)
    check_embeddable(length(series), dimension, delay, "x", min_vectors = 2)
    ps <- embed_checked(series, dimension, delay)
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
  div <- if (separation == "last_coordinate") {
    .C("maxLyapunov", series, as.double(ps), delay, as.integer(n), as.integer(m), radius,
       divergence = double(time_steps + 1), time_steps, max_references, min_neighbours,
       nb, w, PACKAGE = "chaosbox")$divergence
  } else {
    .C("maxLyapunovFromTakens", as.double(ps), as.integer(n), as.integer(m), radius,
       divergence = double(time_steps + 1), time_steps, max_references, min_neighbours,
       nb, w, PACKAGE = "chaosbox")$divergence
  }
  res <- structure(list(steps = 0:time_steps, divergence = div, separation = separation,
                        radius = radius, vectors = n, dimension = m, delay = delay,
                        theiler_window = w, max_references = max_references,
                        min_neighbours = min_neighbours),
                   class = "chaosbox_divergence")
  estimate(res)
}

# The exponent: the slope over the early linear part of the curve (found among
# the runs that start in the first half of the steps), or over `region` steps.
estimate.chaosbox_divergence <- function(x, region = NULL, tolerance = 0.2, min_points = 3, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  y <- x$divergence
  used <- any(y != 0)
  if (is.null(region)) {
    idx <- if (used) find_scaling_region(x$steps, y, min_points, tolerance,
                                         first_start = ceiling(length(y) / 2)) else NULL
    idx <- if (is.null(idx)) integer(0) else seq(idx[1], idx[2])
    auto <- TRUE
  } else {
    idx <- region_points(x$steps, region)
    auto <- FALSE
  }
  f <- fit_line(x$steps, y, idx)
  value <- f["slope"]
  note <- NULL
  if (!used) {
    value <- NA_real_
    note <- "no reference vector had enough neighbours: increase `radius` or lower `min_neighbours`"
  } else if (length(idx) < 2 || !is.finite(value)) {
    value <- NA_real_
    note <- "no usable linear region"
  }
  reg <- if (length(idx)) range(x$steps[idx]) else NULL
  x$estimate <- new_estimate("maximal Lyapunov exponent (per step)", value, reg, idx, auto,
                             rbind(f), note)
  x
}

print.chaosbox_divergence <- function(x, ...) {
  cat(sprintf("Divergence curve (%s separation): %d vectors of dimension %d, radius %s, Theiler window %d\n",
              sub("_", " ", x$separation), x$vectors, x$dimension, format(x$radius, digits = 4),
              x$theiler_window))
  shown <- utils::head(seq_along(x$steps), 12)
  tab <- data.frame(step = x$steps[shown], divergence = round(x$divergence[shown], 4))
  print(tab, row.names = FALSE)
  if (length(x$steps) > 12) cat(sprintf("  ... %d more steps\n", length(x$steps) - 12))
  cat("\n")
  print(x$estimate)
  invisible(x)
}

plot.chaosbox_divergence <- function(x, ...) {
  graphics::plot(x$steps, x$divergence, type = "n", xlab = "time step k",
                 ylab = "average log divergence", main = "Divergence of neighbouring trajectories", ...)
  est <- x$estimate
  shade_region(est$region)
  graphics::lines(x$steps, x$divergence, type = "o", pch = 20)
  if (is.finite(est$value)) {
    f <- est$fits[1, ]
    graphics::abline(f["intercept"], f["slope"], col = "firebrick", lwd = 2)
    graphics::legend("bottomright", bty = "n", legend = sprintf("slope %.3f per step", est$value))
  }
  invisible(x)
}
