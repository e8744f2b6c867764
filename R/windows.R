# Analyses over sliding windows of a long record: any statistic of a window,
# and as ready-made cases the recurrence quantification measures (at one
# radius for every window, so that they are comparable) and the correlation
# dimension (over one list of radii), as a table over time.

# Window starts 1, 1 + step, ... while the window fits; the time of a window is
# that of its centre sample (in time units when the sampling step is known).
window_layout <- function(n, width, step, dt, start_time = 0) {
  width <- check_count(width, "width", min = 2)
  step <- check_count(step, "step", min = 1)
  if (width > n) {
    stop_arg("width", sprintf("(%d) is longer than the record (%d %s)", width, n,
                              "samples or vectors"))
  }
  starts <- seq.int(1L, n - width + 1L, by = step)
  ends <- starts + width - 1L
  centre <- (starts + ends) / 2
  time <- if (is.null(dt)) centre else start_time + (centre - 1) * dt
  data.frame(window = seq_along(starts), start = starts, end = ends, time = time)
}

# The record and how to cut it: a series (vector or ts) or a phase space
# (matrix, delay_embed() result), windows over samples or rows.
window_record <- function(x) {
  if (is_series(x)) {
    dt <- sampling_step(x)
    t0 <- if (stats::is.ts(x)) stats::tsp(x)[1] else 0
    v <- check_series(x, "x", min_length = 2)
    list(n = length(v), dt = dt, t0 = t0,
         cut = function(a, b) structure(v[a:b], dt = dt))
  } else {
    ps <- phase_space_of(x)
    dt <- attr(ps, "dt", exact = TRUE)
    delay <- attr(ps, "delay", exact = TRUE)
    list(n = nrow(ps), dt = dt, t0 = 0,
         cut = function(a, b) internal("new_embedding")(ps[a:b, , drop = FALSE], delay, dt))
  }
}

sliding_windows <- function(x, width, step = width, statistic, ..., seed = NULL) progress_shown({
  rec <- window_record(x)
  if (missing(statistic) || !is.function(statistic)) {
    stop_arg("statistic", "must be a function of one window returning a number or a named numeric vector; got ",
             if (missing(statistic)) "nothing" else describe(statistic))
  }
  layout <- window_layout(rec$n, width, step, rec$dt, rec$t0)
  seed <- check_seed(seed)
  cut <- rec$cut
  values <- chaosbox_lapply(seq_len(nrow(layout)), function(k, ...) {
    internal("catch_call")(function(w, ...) statistic(w, ...), cut(layout$start[k], layout$end[k]), ...)
  }, ..., seed = seed)
  failed <- which(vapply(values, inherits, logical(1), "chaosbox_failure"))
  if (length(failed)) {
    stop_arg("statistic", sprintf("failed on window %d (samples %d..%d): %s", failed[1],
                                  layout$start[failed[1]], layout$end[failed[1]], values[[failed[1]]]$message))
  }
  ok <- vapply(values, function(v) is.numeric(v) && is.null(dim(v)) && length(v) >= 1, logical(1))
  lens <- lengths(values)
  if (!all(ok) || length(unique(lens)) != 1) {
    k <- if (!all(ok)) which(!ok)[1] else which(lens != lens[1])[1]
    stop_arg("statistic", sprintf("must return numbers of one length for every window; on window %d it returned %s",
                                  k, describe(values[[k]])))
  }
  new_windows(layout, values, width = layout$end[1] - layout$start[1] + 1L, step = as.integer(step),
              dt = rec$dt, what = "statistic")
})

new_windows <- function(layout, values, width, step, dt, what, settings = list()) {
  vals <- do.call(rbind, lapply(values, as.double))
  nm <- names(values[[1]])
  colnames(vals) <- if (is.null(nm)) (if (ncol(vals) == 1) "value" else paste0("value", seq_len(ncol(vals)))) else nm
  structure(list(table = cbind(layout, as.data.frame(vals)), measures = colnames(vals),
                 width = width, step = step, dt = dt, what = what, settings = settings),
            class = "chaosbox_windows")
}

# Recurrence measures per window, all at one radius and one Theiler window
# (so that the windows are comparable): `radius`, or the radius whose
# recurrence rate over the whole record is the closest achievable to `rate`;
# the window `theiler_window`, or the package's default for the whole record.
# With rate_per_window = TRUE and no `radius`, `rate` is applied in each
# window instead (each window at its own radius, kept in the table's
# `radius` column): the windows then compare structure at equal density,
# not at equal scale (Marwan et al. 2007, sec. 5.1 on fixed recurrence
# rates). With one radius for the record, windows whose recurrence rate is
# more than a factor 2 from the rate asked for are warned about.
# Each window's plot is streamed, never held. Times are the series' times
# (the window's centre vector, dated by its first sample) when the series
# carries them.
windowed_recurrence <- function(x, width, step = width, dimension = NULL, delay = NULL, radius = NULL,
                                rate = 0.05, min_diagonal = 2, min_vertical = 2,
                                norm = c("max", "euclidean", "manhattan"), theiler_window = NULL,
                                measures = c("recurrence_rate", "determinism", "mean_diagonal_length",
                                             "max_diagonal_length", "diagonal_entropy", "laminarity",
                                             "trapping_time", "max_vertical_length"),
                                y = NULL, joint = FALSE,
                                threads = getOption("chaosbox.threads", 2L), rate_per_window = FALSE,
                                seed) progress_shown({
  if (!missing(seed)) dropped_argument("seed", "windowed_recurrence() draws no random numbers")
  input <- analysis_input(x, dimension, delay, needs_dimension = TRUE)
  x <- input$x
  dimension <- input$dimension
  delay <- input$delay
  norm <- internal("recurrence_norm")(norm, missing(norm))
  every <- names(internal("rqa_measure_names")())
  if (identical(measures, "all")) measures <- every
  if (!is.character(measures) || !length(measures) || anyNA(measures) || !all(measures %in% every)) {
    stop_arg("measures", "must name recurrence measures among ", paste0("\"", every, "\"", collapse = ", "),
             ", or be \"all\"; got ", describe(measures))
  }
  threads <- check_threads(threads)
  t0 <- if (stats::is.ts(x)) stats::tsp(x)[1] else 0
  dt <- if (is_series(x) || is.matrix(x)) sampling_step(x) else NULL
  sp <- internal("recurrence_spaces")(x, y, joint, dimension, delay)
  ps <- sp$x
  if (sp$kind == "cross" && nrow(sp$y) != nrow(ps)) {
    stop_arg("y", sprintf("has %d vectors, `x` %d: the windows of a cross-recurrence plot cut both records at the same times",
                          nrow(sp$y), nrow(ps)))
  }
  if (is.null(dt)) dt <- attr(ps, "dt", exact = TRUE)
  width <- check_count(width, "width", min = 2)
  if (width > nrow(ps)) {
    stop_arg("width", sprintf("(%d) is longer than the record (%d vectors)", width, nrow(ps)))
  }
  w <- internal("recurrence_theiler")(theiler_window, ps, max_window = width - 1L, kind = sp$kind,
                                      ny = nrow_or0(sp$y))
  if (w > width - 1L) {
    stop_arg("theiler_window", sprintf("(%d) leaves no pair in a window of %d vectors", w, width))
  }
  rate_per_window <- check_flag(rate_per_window, "rate_per_window")
  if (rate_per_window && !is.null(radius)) {
    stop_arg("rate_per_window", "applies `rate` in each window: give it without `radius`")
  }
  r <- if (rate_per_window) list(radius = NULL, requested_rate = check_rate(rate)) else
    internal("recurrence_radius")(ps, radius, rate, norm, w, threads, sp = sp)
  min_diagonal <- check_count(min_diagonal, "min_diagonal", min = 1)
  min_vertical <- check_count(min_vertical, "min_vertical", min = 1)
  settings <- list(radius = r$radius, norm = norm, theiler_window = w, min_diagonal = min_diagonal,
                   min_vertical = min_vertical, threads = threads, kind = sp$kind,
                   columns = if (sp$kind == "cross") width, x_dimension = ncol(ps),
                   rate = if (rate_per_window) r$requested_rate)
  rqa <- function(win) internal("window_rqa")(win, settings)
  # A second record is cut at the same rows: its vectors ride beside those of x.
  record <- if (is.null(sp$y)) ps else cbind(strip_matrix(ps), sp$y)
  out <- sliding_windows(new_embedding(record, attr(ps, "delay"), dt), width, step, rqa)
  if (!is.null(dt)) {
    out$table$time <- t0 + ((out$table$start + out$table$end) / 2 - 1) * dt
    out$dt <- dt
  }
  # The table holds every measure; `measures` are those printed, plotted and
  # converted to a data frame.
  out$measures <- measures
  out$what <- "recurrence"
  # One radius for the record: windows far from the rate asked for.
  if (!rate_per_window && is.finite(r$requested_rate)) {
    got <- out$table$recurrence_rate
    off <- is.finite(got) & (got < r$requested_rate / 2 | got > 2 * r$requested_rate)
    if (any(off)) {
      warning(sprintf(paste0("at the one radius chosen for the whole record (rate %s), %d of %d windows have a ",
                             "recurrence rate more than a factor 2 away (%s .. %s): their measures compare ",
                             "different densities; use rate_per_window = TRUE to apply the rate in each window"),
                      format(r$requested_rate), sum(off), length(got), format(signif(min(got[is.finite(got)]), 3)),
                      format(signif(max(got[is.finite(got)]), 3))), call. = FALSE)
    }
  }
  settings$threads <- NULL
  settings$x_dimension <- NULL
  settings$rate <- NULL
  if (rate_per_window) settings$radius <- NULL
  out$settings <- c(settings, list(requested_rate = r$requested_rate, rate_per_window = rate_per_window))
  class(out) <- c("chaosbox_recurrence_windows", class(out))
  out
})

# The measures of one window's recurrence plot, streamed straight from its
# vectors: no neighbour lists are built. The window of a cross or joint plot
# holds the vectors of x in its first x_dimension columns, those of y after.
window_rqa <- function(ps, settings) {
  ps <- strip_matrix(ps)
  kind <- if (is.null(settings$kind)) "recurrence" else settings$kind
  sp <- NULL
  if (kind != "recurrence") {
    mx <- seq_len(settings$x_dimension)
    sp <- list(x = ps[, mx, drop = FALSE], y = ps[, -mx, drop = FALSE], kind = kind)
    ps <- sp$x
  }
  if (!is.null(settings$rate)) {
    # The rate applied in this window: its own radius.
    settings$radius <- internal("recurrence_radius")(ps, NULL, settings$rate, settings$norm,
                                                     settings$theiler_window, settings$threads, sp = sp)$radius
  }
  h <- internal("recurrence_stream")(ps, settings$radius, settings$norm, settings$theiler_window,
                                     settings$min_vertical, settings$min_diagonal, settings$threads,
                                     sp = sp)
  res <- structure(c(h[c("vertical", "diagonal", "recurrence", "white")],
                     list(vectors = nrow(ps), min_vertical = settings$min_vertical,
                          min_diagonal = settings$min_diagonal, radius = settings$radius,
                          points = as.double(h$points), norm = settings$norm,
                          theiler_window = settings$theiler_window, kind = kind,
                          columns = if (kind == "cross") nrow(ps))),
                   class = "chaosbox_recurrence_histograms")
  out <- recurrence_measures(res)
  if (!is.null(settings$rate)) out <- c(out, radius = settings$radius[1])
  out
}

# The correlation dimension per window of a series, over one list of radii
# (by default log_radii() of the whole record) and one Theiler window.
windowed_dimension <- function(x, width, step = width, dimensions = 1:5, delay = NULL, radii = NULL,
                               theiler_window = NULL, threads = getOption("chaosbox.threads", 2L), seed) progress_shown({
  if (!missing(seed)) dropped_argument("seed", "windowed_dimension() draws no random numbers")
  # The sweep of each window is given by `dimensions`; a suggestion gives its
  # series and delay.
  input <- analysis_input(x, NULL, delay, dimension_given = TRUE)
  x <- input$x
  delay <- input$delay
  threads_given <- !missing(threads)
  threads <- check_threads(threads)
  if (!is_series(x)) {
    stop_arg("x", "must be a series (vector or ts): the dimension sweep embeds each window itself")
  }
  whole <- check_analysis_series(x, "x")
  dimensions <- check_dimensions(dimensions, rule = "consecutive")
  delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
  radii <- if (is.null(radii)) log_radii(whole) else check_radii(radii)
  width <- check_count(width, "width", min = 2)
  check_embeddable(width, max(dimensions), delay, "width", min_vectors = 3)
  w <- resolve_theiler(theiler_window, whole, max_window = as.integer(vector_count(width, max(dimensions), delay)) - 2L)
  d2 <- function(v) {
    cs <- internal("correlation_sums")(v, dimensions = dimensions, delay = delay, radii = radii,
                                       theiler_window = w,
                                       threads = internal("worker_threads")(threads, threads_given))
    internal("window_dimension_value")(cs)
  }
  out <- sliding_windows(x, width, step, d2)
  out$what <- "correlation dimension"
  out$settings <- list(dimensions = dimensions, delay = delay, radii = radii, theiler_window = w)
  out
})

# The correlation dimension of a correlation_sums() result, and whether it
# saturated across the dimensions. The slope at the largest dimension is
# shown only when the scaling region was accepted: a region without a
# plateau, none at all, or one governed by ties gives NA, as the dimension.
window_dimension_value <- function(cs) {
  est <- cs$estimate
  rejected <- is.null(est$verdict) || est$verdict %in% c("no scaling region", "no plateau", "dominated by ties")
  c(correlation_dimension = est$value,
    largest_slope = if (rejected) NA_real_ else unname(est$fits[nrow(est$fits), "slope"]),
    saturated = as.double(isTRUE(est$saturated)))
}

print.chaosbox_windows <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  tab <- x$table
  cat_wrapped(sprintf("%s over %d windows of %d (step %d)%s", switch(x$what, statistic = "A statistic",
                                                              recurrence = "Recurrence measures",
                                                              "correlation dimension" = "Correlation dimension"),
              nrow(tab), x$width, x$step,
              if (is.null(x$dt)) "" else sprintf(", time in units of the sampling step %s", format(x$dt))))
  for (m in utils::head(x$measures, 4)) {
    v <- tab[[m]]
    v <- v[is.finite(v)]
    if (!length(v)) {
      cat_wrapped(sprintf("%s: no finite value in any window", m), 2)
      next
    }
    cat_wrapped(sprintf("%s: %s .. %s (median %s)", m, format(min(v), digits = digits),
                format(max(v), digits = digits), format(stats::median(v), digits = digits)), 2)
  }
  if (length(x$measures) > 4) cat_wrapped(sprintf("... and %d more measures", length(x$measures) - 4), 2)
  invisible(x)
}

summary.chaosbox_windows <- function(object, ...) {
  tab <- object$table
  stats_of <- function(v) {
    f <- v[is.finite(v)]
    if (!length(f)) return(c(min = NA_real_, median = NA_real_, max = NA_real_, missing = sum(is.na(v))))
    c(min = min(f), median = stats::median(f), max = max(f), missing = sum(is.na(v)))
  }
  structure(list(what = object$what, windows = nrow(tab), width = object$width, step = object$step,
                 measures = t(vapply(object$measures, function(m) stats_of(tab[[m]]), numeric(4))),
                 settings = object$settings),
            class = "summary.chaosbox_windows")
}

print.summary.chaosbox_windows <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("%s over %d windows of %d, step %d", x$what, x$windows, x$width, x$step))
  print(signif(x$measures, digits))
  invisible(x)
}

as.data.frame.chaosbox_windows <- function(x, row.names = NULL, optional = FALSE, ...) {
  tab <- x$table
  keys <- tab[, c("window", "start", "end", "time")]
  k <- length(x$measures)
  out <- data.frame(keys[rep(seq_len(nrow(tab)), times = k), ], measure = rep(x$measures, each = nrow(tab)),
                    value = unlist(tab[x$measures], use.names = FALSE))
  rownames(out) <- row.names
  out
}

# At least three tick positions inside the axis range v (pretty() where it
# gives three, else three evenly spaced values), and labels that tell them
# apart with as few digits as possible.
three_ticks <- function(v) {
  rng <- range(v)
  if (rng[1] == rng[2]) rng <- rng + c(-0.5, 0.5) * max(abs(rng[1]), 1) * 0.1
  at <- pretty(rng, n = 4)
  at <- at[at >= rng[1] & at <= rng[2]]
  if (length(at) < 3) at <- seq(rng[1], rng[2], length.out = 3)
  at
}

tick_labels <- function(at) {
  for (d in 2:8) {
    lab <- format(signif(at, d), trim = TRUE, drop0trailing = TRUE)
    if (!anyDuplicated(lab)) return(lab)
  }
  format(at, trim = TRUE)
}

plot.chaosbox_windows <- function(x, which = x$measures, ...) {
  which <- check_choice(which, "which", x$measures, several_ok = TRUE)
  k <- length(which)
  # A grid of up to two columns, the measure's name as each panel's title,
  # horizontal tick labels and one x label per column (the bottom row).
  ncol <- if (k > 3) 2L else 1L
  nrow <- ceiling(k / ncol)
  own <- prod(graphics::par("mfrow")) == 1
  if (k > 1) {
    old <- panel_layout(nrow, ncol, mar = c(3.4, 4.6, 1.6, 0.8), oma = c(0, 0, 2, 0),
                        mgp = c(2.2, 0.55, 0), las = 1, cex.main = 1, font.main = 1)
    on.exit(graphics::par(old))
  }
  tab <- x$table
  kind <- if (is.null(x$settings$kind)) "recurrence" else x$settings$kind
  what <- switch(kind, cross = "cross-recurrence", joint = "joint recurrence", x$what)
  title <- sprintf("%s over windows of %s %s", what, format(x$width, big.mark = ","),
                   if (identical(x$what, "recurrence")) "vectors" else "samples")
  xlab <- if (is.null(x$dt)) "window centre (sample)" else "window centre (time)"
  for (i in seq_along(which)) {
    m <- which[i]
    v <- tab[[m]]
    fin <- is.finite(v)
    bottom <- i > k - ncol
    graphics::plot(tab$time, if (any(fin)) v else rep(0, length(v)), type = if (any(fin)) "o" else "n",
                   pch = 20, xlab = if (bottom || k == 1) xlab else "", ylab = "",
                   main = gsub("_", " ", m), yaxt = "n", ...)
    at <- three_ticks(graphics::par("usr")[3:4])
    graphics::axis(2, at = at, labels = tick_labels(at), las = 1, cex.axis = 0.85)
    if (!any(fin)) graphics::text(mean(range(tab$time)), 0, "no finite value")
  }
  if (k > 1 && own) graphics::mtext(title, side = 3, outer = TRUE, line = 0.6, font = 2)
  else if (k == 1) graphics::title(sub = title)
  invisible(x)
}
