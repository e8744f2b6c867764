# Average logarithmic divergence of neighbouring trajectories (Kantz 1994;
# Rosenstein et al. 1993): the maximal Lyapunov exponent is the slope of the
# linear part of the curve between the initial alignment and saturation, in
# nats per time unit when the sampling step is known, per step otherwise.
# Following Kantz, the curve is computed for a family of radii and the
# exponent is given only where the linear parts of those curves agree.

lyapunov_divergence <- function(x, dimension = NULL, delay = NULL, radius = NULL,
                                time_steps = NULL, max_references = 2000,
                                min_neighbours = 5, theiler_window = NULL, boxes = NULL,
                                separation = c("last_coordinate", "max_norm"),
                                threads = getOption("chaosbox.threads", 2L)) progress_shown({
  input <- analysis_input(x, dimension, delay, needs_dimension = TRUE)
  x <- input$x
  dimension <- input$dimension
  delay <- input$delay
  threads <- check_threads(threads)
  series_input <- is_series(x)
  separation <- if (missing(separation)) {
    if (series_input) "last_coordinate" else "max_norm"
  } else {
    check_choice(separation, "separation", c("last_coordinate", "max_norm"))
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
  # Time scales of the data: the autocorrelation time (the package's Theiler
  # rule, about one step for a map, many for a finely sampled flow) and the
  # time spanned by one delay vector.
  tau <- correlation_time(if (is.null(series)) ps else series)
  window <- if (is.null(delay)) 0L else as.integer((m - 1) * delay)
  if (is.null(time_steps)) {
    time_steps <- default_time_steps(tau, window, n)
  } else {
    time_steps <- check_count(time_steps, "time_steps", min = 1)
    if (as.double(time_steps) + 2 > n) {
      stop_arg("time_steps", sprintf("(%d) is too large for %d vectors: trajectories are followed inside the data, ",
                                     time_steps, n),
               sprintf("so it must be at most %d", n - 2))
    }
  }
  last <- n - time_steps - 1  # last usable vector, 0-based
  # The routine tests |i - j| >= w, the package's own convention.
  # The default window is the autocorrelation time found above (the same rule).
  w <- if (is.null(theiler_window)) as.integer(max(0, min(tau, last))) else
    resolve_theiler(theiler_window, if (is.null(series)) ps else series, max_window = last)
  max_references <- check_count(max_references, "max_references", min = 1)
  min_neighbours <- check_count(min_neighbours, "min_neighbours", min = 1)
  span <- data_span(ps)
  radius_rule <- NULL
  if (is.null(radius)) {
    require_spread(span, "x")
    radii <- default_radii(ps, last, min_neighbours, w, span, threads)
    radius_rule <- attr(radii, "rule")
    radii <- as.vector(radii)
  } else {
    radii <- check_divergence_radii(radius)
  }
  for (r in radii) check_quotients(ps, r, "x", "radius")
  nb <- if (is.null(boxes)) NULL else check_boxes(boxes)
  bar <- progress_start(TRUE, length(radii))
  on.exit(progress_end(bar))
  # One curve per radius, each threaded in the glue and bit for bit
  # maxLyapunov (series given: separation on the last coordinate) or
  # maxLyapunovFromTakens (max-norm separation).
  curves <- matrix(0, time_steps + 1, length(radii))
  for (c in seq_along(radii)) {
    curves[, c] <- native_lyapunov(ps, series = if (separation == "last_coordinate") series else NULL,
                                   delay = if (is.null(delay)) 1L else delay, radius = radii[c],
                                   time_steps = time_steps, max_references = max_references,
                                   min_neighbours = min_neighbours, theiler_window = theiler_ge(w),
                                   boxes = if (is.null(nb)) default_boxes(n, span, radii[c]) else nb,
                                   threads = threads, progress = FALSE)
    progress_step(bar, c)
  }
  colnames(curves) <- format(radii, digits = 4)
  res <- structure(list(steps = 0:time_steps, divergence = curves[, 1], separation = separation,
                        radius = radii[1], vectors = n, dimension = m, delay = delay, dt = dt,
                        theiler_window = w, max_references = max_references,
                        min_neighbours = min_neighbours, radii = radii, curves = curves,
                        radius_rule = radius_rule, correlation_time = tau,
                        embedding_window = window),
                   class = "chaosbox_divergence")
  estimate(res)
})

# Radii of the curves: one or more positive numbers, returned ascending.
check_divergence_radii <- function(radius) {
  if (length(radius) == 1) return(check_positive(radius, "radius"))
  if (!is_plain_numeric(radius) || length(radius) < 1 || !is.null(dim(radius))) {
    stop_arg("radius", "must be a positive number or a vector of them; got ", describe(radius))
  }
  check_finite_values(radius, "radius")
  if (any(radius <= 0)) {
    stop_arg("radius", sprintf("must be positive; radius %d is %s", which(radius <= 0)[1],
                               format(radius[which(radius <= 0)[1]])))
  }
  if (anyDuplicated(radius)) stop_arg("radius", "must not repeat a radius")
  sort(as.double(radius))
}

# Steps the trajectories are followed by default: eight autocorrelation times
# beyond the embedding window, and never fewer than 20. A map (one step) gets
# 20, enough for its rise and its saturation; a flow sampled finely gets enough
# steps to show its linear rise past the alignment transient and the
# oscillations of the flow. At most a third of the vectors.
default_time_steps <- function(tau, window, n) {
  steps <- max(20, 8 * tau + window)
  as.integer(max(1, min(steps, floor(n / 3), n - 2)))
}

# The default family of radii: r0, sqrt(2) r0 and 2 r0, where r0 is the median
# over the usable vectors of the distance to their `k`-th counted neighbour
# (maximum norm, outside the Theiler window), slightly enlarged since a
# neighbour counts when strictly inside the radius. So at r0 about half of the
# reference vectors have their `k` neighbours, and more at the larger radii.
# Tied data whose median is 0 take the smallest positive such distance; r0 is
# never below 10^-5 of the span.
default_radii <- function(ps, last, k, w, span, threads) {
  rows <- last + 1
  r0 <- NA_real_
  if (rows > k) {
    nn <- native_nearest(ps[seq_len(rows), , drop = FALSE], k = k, theiler_window = w, threads = threads)
    dk <- nn$distance[, k]
    dk <- dk[is.finite(dk)]
    if (length(dk)) {
      r0 <- stats::median(dk)
      if (!(r0 > 0) && any(dk > 0)) r0 <- min(dk[dk > 0])
    }
  }
  rule <- "median distance to the min_neighbours-th neighbour"
  if (!is.finite(r0) || !(r0 > 0)) {
    r0 <- span / 100
    rule <- "a hundredth of the data's span (too few vectors for the neighbour rule)"
  }
  # Distances of repeated vectors (a periodic signal, rounded data) are
  # rounding noise: never below a 10^-5 of the span, nor so small that the
  # grid's quotients leave the integer range.
  floor <- max(span * 1e-5, max(abs(range(ps))) * 1e-9)
  if (r0 < floor) {
    r0 <- floor
    rule <- "10^-5 of the data's span (the neighbours are repeated vectors)"
  }
  structure(r0 * (1 + 1e-6) * c(1, sqrt(2), 2), rule = rule)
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

# The linear part of one divergence curve (indices into `steps`), or a reason
# why there is none. The curve is searched between the end of the alignment
# transient (`start`, a step) and the onset of saturation, the first point
# that has risen by 90% of the curve's whole rise: a plateau is never fitted,
# and a map whose curve saturates within a few steps is fitted on its rise.
# Inside that range the region is the longest stretch of at least `min_len`
# steps whose least-squares line leaves residuals (root mean square) of at
# most `straightness` times the rise of the line over the stretch; for a flow
# `min_len` covers its oscillation, so that one swing of the curve is not
# taken for its slope.
divergence_region <- function(steps, y, start, min_len, straightness = 0.1) {
  ok <- is.finite(y)
  if (sum(ok) < 2) return(list(idx = NULL, reason = "no_linear_region"))
  y0 <- y[ok][1]
  top <- y0 + 0.9 * (max(y[ok]) - y0)
  sat <- which(ok & y >= top & seq_along(y) > 1)[1]
  hi <- if (is.na(sat)) length(y) else sat - 1
  lo <- which(steps >= start)[1]
  if (is.na(lo) || hi - lo + 1 < min_len) {
    # The curve ends too soon, or (long enough) it has saturated too soon.
    # A curve shorter than the transient and one region cannot show either.
    rising <- max(steps) < start + min_len - 1 || is.na(sat)
    return(list(idx = NULL, reason = if (rising) "too_few_steps" else "saturates_early",
                saturation = if (is.na(sat)) NA else steps[sat]))
  }
  bad <- which(!ok[lo:hi])
  if (length(bad)) hi <- lo + bad[1] - 2
  if (hi - lo + 1 < min_len) return(list(idx = NULL, reason = "too_few_steps"))
  cand <- lo:hi
  # Long ranges are searched on at most 300 evenly spread points (the
  # stretches cost the square of the count).
  keep <- if (length(cand) > 300) unique(round(seq(1, length(cand), length.out = 300))) else seq_along(cand)
  pts <- cand[keep]
  len <- max(2L, which(steps[pts] - steps[pts[1]] >= min_len - 1)[1], na.rm = TRUE)
  if (length(pts) < len) return(list(idx = NULL, reason = "too_few_steps"))
  f <- stretch_fits(steps[pts], y[pts], len)
  good <- is.finite(f$slope) & f$slope > 0 & f$rmse <= straightness * f$rise &
    (steps[pts][f$b] - steps[pts][f$a]) >= min_len - 1
  if (!any(good)) return(list(idx = NULL, reason = "no_linear_region"))
  g <- which(good)
  best <- g[order(-(f$b[g] - f$a[g]), f$rmse[g] / f$rise[g])[1]]
  list(idx = seq(pts[f$a[best]], pts[f$b[best]]), reason = NULL)
}

# The exponent over the common linear region of the curves of all radii (the
# automatic region), or over `region` steps; divided by the sampling step when
# it is known. With several radii the slopes over that region must agree: their
# range at most `tolerance` times their mean, else NA with the reason. A radius
# whose curve has no linear region is left out (and named in the note) as long
# as two radii remain.
estimate.chaosbox_divergence <- function(x, region = NULL, tolerance = 0.2, min_points = 3, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  curves <- if (is.null(x$curves)) matrix(x$divergence, ncol = 1) else x$curves
  radii <- if (is.null(x$radii)) x$radius else x$radii
  steps <- x$steps
  tau <- if (is.null(x$correlation_time)) 1L else x$correlation_time
  window <- if (is.null(x$embedding_window)) 0L else x$embedding_window
  scale <- if (is.null(x$dt)) 1 else 1 / x$dt
  unit <- if (is.null(x$dt)) "per step" else "per time unit"
  # The alignment transient lasts about two autocorrelation times and at
  # least the embedding window; a region spans at least two autocorrelation
  # times (about one oscillation of a flow) and min_points points.
  start <- max(2 * tau, window)
  min_len <- max(min_points, 2 * tau)
  used <- apply(curves, 2, function(y) isTRUE(any(y != 0, na.rm = TRUE)))
  note <- NULL
  verdict <- NULL
  dropped <- NULL
  idx <- integer(0)
  regions <- rep(list(NULL), length(radii))
  if (!any(used)) {
    verdict <- "no neighbours"
    note <- "no reference vector had enough neighbours: increase `radius` or lower `min_neighbours`"
  } else if (!is.null(region)) {
    idx <- region_points(steps, region)
  } else {
    reasons <- rep(NA_character_, length(radii))
    saturation <- rep(NA_real_, length(radii))
    for (c in which(used)) {
      r <- divergence_region(steps, curves[, c], start, min_len)
      if (is.null(r$idx)) {
        reasons[c] <- r$reason
        if (length(r$saturation)) saturation[c] <- r$saturation
      } else {
        regions[[c]] <- r$idx
      }
    }
    found <- !vapply(regions, is.null, TRUE)
    why <- function(c) {
      switch(reasons[c], saturates_early = sprintf("its curve saturates by step %s", format(saturation[c])),
             too_few_steps = "its curve ends too soon", "no straight stretch in its curve")
    }
    if (!any(found)) {
      fails <- reasons[used]
      if ("saturates_early" %in% fails) {
        verdict <- "saturates early"
        note <- sprintf(paste0("the curve saturates by step %s, before the alignment transient (%d steps) and a ",
                               "linear rise of %d steps: no exponential divergence is resolved at radius %s ",
                               "(noise, or a radius too large for the data)"),
                        format(min(saturation, na.rm = TRUE)), as.integer(start), as.integer(min_len),
                        paste(signif(radii[used], 3), collapse = ", "))
      } else if ("too_few_steps" %in% fails) {
        verdict <- "too few steps"
        note <- sprintf(paste0("the curve saturates or ends before it rises linearly for %d steps after the ",
                               "first %d (the alignment transient): increase `time_steps` to at least %d, ",
                               "or lower `radius`"),
                        as.integer(min_len), as.integer(start), as.integer(3 * min_len + start))
      } else {
        verdict <- "no linear region"
        note <- "no straight stretch between the alignment transient and saturation"
      }
    } else if (length(radii) > 1 && sum(found) < 2) {
      # Agreement needs two curves at least.
      verdict <- "one radius left"
      note <- sprintf("only radius %s has a linear region; the others: %s", format(radii[found], digits = 3),
                      paste(vapply(which(!found), function(c) {
                        sprintf("radius %s: %s", format(radii[c], digits = 3),
                                if (used[c]) why(c) else "no reference vector had enough neighbours")
                      }, ""), collapse = "; "))
    } else {
      # Radii without a linear region are left out, and said so.
      out <- which(!found)
      if (length(out)) {
        dropped <- paste0("left out: ", paste(vapply(out, function(c) {
          sprintf("radius %s (%s)", format(radii[c], digits = 3),
                  if (used[c]) why(c) else "no reference vector had enough neighbours")
        }, ""), collapse = ", "))
      }
      used <- found
      lo <- max(vapply(regions[used], function(i) steps[min(i)], 0))
      hi <- min(vapply(regions[used], function(i) steps[max(i)], 0))
      idx <- which(steps >= lo & steps <= hi)
      if (hi - lo + 1 < min_len) {
        verdict <- "regions disjoint"
        note <- "the linear regions of the curves for the different radii do not overlap"
        idx <- integer(0)
      }
    }
  }
  fits <- lapply(seq_along(radii), function(c) fit_line(steps, curves[, c], if (used[c]) idx else integer(0)))
  fit_table <- data.frame(radius = radii, slope = vapply(fits, `[[`, 0, "slope") * scale,
                          se = vapply(fits, `[[`, 0, "se") * abs(scale),
                          df = vapply(fits, `[[`, 0, "df"), used = used)
  ok <- used & is.finite(fit_table$slope)
  value <- NA_real_
  if (is.null(verdict)) {
    if (length(idx) < 2 || !any(ok)) {
      verdict <- "no linear region"
      note <- "no usable linear region"
    } else {
      s <- fit_table$slope[ok]
      value <- mean(s)
      spread <- if (length(s) > 1) (max(s) - min(s)) / abs(value) else 0
      if (length(s) > 1 && !(spread <= tolerance)) {
        verdict <- "radii disagree"
        note <- sprintf("the slopes for radii %s disagree (%s %s; range %.0f%% of their mean, more than %.0f%%)",
                        paste(signif(radii[ok], 3), collapse = ", "),
                        paste(signif(s, 3), collapse = ", "), unit, 100 * spread, 100 * tolerance)
        value <- NA_real_
      } else {
        verdict <- if (sum(ok) > 1) "consistent across radii" else "one radius"
      }
    }
  }
  if (!is.finite(value)) value <- NA_real_
  note <- c(note, dropped)
  if (is.null(x$dt)) note <- c(note, "sampling step unknown: the exponent is per step (pass a ts or set a `dt` attribute for time units)")
  note <- if (length(note)) paste(note, collapse = "; ") else NULL
  main <- which(ok)[1]
  f <- if (is.na(main)) fit_line(steps, curves[, 1], integer(0)) else fits[[main]]
  reg <- if (length(idx)) range(steps[idx]) else NULL
  est <- new_estimate("maximal Lyapunov exponent", value, reg, idx, is.null(region),
                      f, fits = fit_table, note = note, unit = unit, scale = scale, symbol = "lambda")
  est$verdict <- verdict
  est$tolerance <- tolerance
  x$estimate <- est
  x
}

# Interval of the exponent: the union over the radii of each slope's
# interval from its fit, so that it covers the spread across radii as well.
divergence_interval <- function(est, level) {
  ft <- est$fits
  if (!is.finite(est$value) || is.null(ft)) return(c(NA_real_, NA_real_))
  ft <- ft[ft$used & is.finite(ft$slope), , drop = FALSE]
  half <- ifelse(is.finite(ft$se) & ft$df > 0, stats::qt(0.5 + level / 2, pmax(ft$df, 1)) * ft$se, 0)
  lo <- min(ft$slope - half)
  hi <- max(ft$slope + half)
  if (nrow(ft) == 1 && !(half > 0)) return(c(NA_real_, NA_real_))
  c(lo, hi)
}

print.chaosbox_divergence <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  radii <- if (is.null(x$radii)) x$radius else x$radii
  cat_wrapped(sprintf("Divergence curves (%s separation): %d vectors of dimension %d, radius %s, %d steps%s, Theiler window %d",
              sub("_", " ", x$separation), x$vectors, x$dimension,
              paste(format(radii, digits = digits), collapse = ", "),
              length(x$steps) - 1, if (is.null(x$dt)) "" else sprintf(" of %s", format(x$dt)),
              x$theiler_window))
  if (!is.null(x$estimate$verdict)) cat_wrapped(sprintf("verdict: %s", x$estimate$verdict))
  print(x$estimate, digits = digits)
  invisible(x)
}

summary.chaosbox_divergence <- function(object, ...) {
  radii <- if (is.null(object$radii)) object$radius else object$radii
  s <- estimate_summary(object, sprintf("Divergence curves: %d vectors of dimension %d, radius %s, Theiler window %d%s",
                                        object$vectors, object$dimension,
                                        paste(format(radii, digits = 4), collapse = ", "),
                                        object$theiler_window,
                                        if (is.null(object$estimate$verdict)) "" else
                                          paste0("\nverdict: ", object$estimate$verdict)),
                        details = object$estimate$fits)
  s$confint <- confint(object)
  s
}

coef.chaosbox_divergence <- function(object, ...) estimate_coef(object)

confint.chaosbox_divergence <- function(object, parm, level = 0.95, ...) {
  out <- estimate_confint(object, parm, level)
  if (!is.null(object$estimate$fits)) out[1, ] <- divergence_interval(object$estimate, level)
  out
}

as.data.frame.chaosbox_divergence <- function(x, row.names = NULL, optional = FALSE, ...) {
  curves <- if (is.null(x$curves)) matrix(x$divergence, ncol = 1) else x$curves
  radii <- if (is.null(x$radii)) x$radius else x$radii
  k <- length(x$steps)
  data.frame(step = rep(x$steps, length(radii)),
             time = rep(if (is.null(x$dt)) x$steps else x$steps * x$dt, length(radii)),
             divergence = as.vector(curves),
             in_region = rep(seq_along(x$steps) %in% x$estimate$points, length(radii)),
             radius = rep(radii, each = k), row.names = row.names)
}

plot.chaosbox_divergence <- function(x, which = "divergence", ...) {
  which <- check_choice(which, "which", "divergence", several_ok = TRUE)
  curves <- if (is.null(x$curves)) matrix(x$divergence, ncol = 1) else x$curves
  radii <- if (is.null(x$radii)) x$radius else x$radii
  scale <- if (is.null(x$dt)) 1 else x$dt
  tm <- x$steps * scale
  fin <- curves[is.finite(curves)]
  graphics::plot(range(tm), if (length(fin)) range(fin) else c(-1, 1), type = "n",
                 xlab = if (is.null(x$dt)) "time step k" else sprintf("time (k steps of %s)", format(signif(x$dt, 3))),
                 ylab = "average log divergence",
                 main = "Divergence of neighbouring trajectories", ...)
  if (!length(fin)) {
    empty_message("no finite point: every counted neighbour started at distance 0")
    return(invisible(x))
  }
  est <- x$estimate
  if (!is.null(est$region)) shade_region(est$region * scale)
  estimate_subtitle(est$value, est$verdict, "lambda", est$unit)
  cols <- grDevices::hcl.colors(max(2, length(radii)), "Dark 3")[seq_along(radii)]
  for (c in seq_along(radii)) {
    graphics::lines(tm, curves[, c], type = "o", pch = 20, col = cols[c],
                    cex = if (length(tm) > 60) 0.4 else 1)
  }
  if (is.finite(est$value) && !is.null(est$fits)) {
    # Each radius's line over the region, in the plot's time unit.
    for (c in which(est$fits$used & is.finite(est$fits$slope))) {
      f <- fit_line(x$steps, curves[, c], est$points)
      graphics::segments(min(tm[est$points]), f[["intercept"]] + f[["slope"]] * min(x$steps[est$points]),
                         max(tm[est$points]), f[["intercept"]] + f[["slope"]] * max(x$steps[est$points]),
                         col = "firebrick", lwd = 2)
    }
  }
  leg <- paste("radius", format(radii, digits = 3))
  col <- cols
  lty <- rep(1, length(radii))
  extra <- if (is.finite(est$value)) sprintf("lambda = %.3f %s", est$value, est$unit) else est$verdict
  if (length(extra)) {
    leg <- c(leg, extra)
    col <- c(col, "firebrick")
    lty <- c(lty, if (is.finite(est$value)) 1 else 0)
  }
  graphics::legend("bottomright", bty = "n", legend = leg, col = col, lty = lty)
  invisible(x)
}
