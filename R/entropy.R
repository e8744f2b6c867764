# Correlation entropy K2 (Grassberger & Procaccia 1983) from a sweep of
# correlation sums over embedding dimensions: K2(m, r) = ln(C_m(r) / C_{m+1}(r))
# per delay time, per time unit when the sampling step is known; read over a
# range of radii where it is flat, and checked for saturation in m.

# What the estimate needs from a correlation_sums() result; the one place that
# knows that object's fields.
entropy_input <- function(cs) {
  if (!inherits(cs, "chaosbox_correlation_sums") || !is.null(cs$order)) {
    stop_arg("x", "must be a series or a correlation_sums() result; got ", describe(cs))
  }
  if (length(cs$dimensions) < 2 || is.null(cs$delay)) {
    stop_arg("x", "must hold correlation sums of at least two consecutive embedding dimensions of a series ",
             "(a correlation_sums() sweep such as dimensions = 1:8)")
  }
  pairs <- if (!is.null(cs$counts)) cs$counts else if (is.finite(cs$pairs)) round(cs$sums * cs$pairs) else NULL
  list(sums = cs$sums, pairs = pairs, radii = cs$radii, dimensions = cs$dimensions,
       delay = cs$delay, dt = cs$dt, theiler_window = cs$theiler_window,
       correlation_time = cs$correlation_time,
       d2 = if (is.null(cs$estimate$saturation)) NULL else
         list(verdict = cs$estimate$verdict, trend = cs$estimate$saturation$trend,
              slopes = cs$estimate$fits[, "slope"]),
       resolution = if (is.null(cs$ties)) NA_real_ else cs$ties$resolution)
}

correlation_entropy <- function(x, dimensions = 1:10, delay = NULL, radii = NULL,
                                theiler_window = NULL, tolerance = 0.1, min_points = 3,
                                max_slope = 0.1, saturation_tolerance = 0.1, min_pairs = 10,
                                beyond = 2, upper_bound = Inf, ...) progress_shown({
  if (!inherits(x, "chaosbox_correlation_sums")) {
    if (inherits(x, "chaosbox_embedding_choice")) {
      if (is.null(delay)) delay <- x$delay
      x <- structure(x$series, dt = x$dt)
    }
    if (!is_series(x)) {
      stop_arg("x", "must be a series (vector or ts), a correlation_sums() sweep or a suggest_embedding() result: ",
               "K2 compares consecutive embedding dimensions of one series; got ", describe(x))
    }
    # The input's own delay where it carries one, else 1, as for correlation_sums().
    if (is.null(delay)) delay <- attr(x, "delay", exact = TRUE)
    if (is.null(delay)) delay <- 1L
    x <- correlation_sums(x, dimensions = dimensions, delay = delay, radii = radii,
                          theiler_window = theiler_window, ...)
  }
  s <- entropy_input(x)
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 1)
  max_slope <- check_positive(max_slope, "max_slope")
  saturation_tolerance <- check_positive(saturation_tolerance, "saturation_tolerance")
  min_pairs <- check_count(min_pairs, "min_pairs", min = 1)
  beyond <- check_count(beyond, "beyond", min = 0, max = 10000)
  if (!is_plain_numeric(upper_bound) || length(upper_bound) != 1 || is.na(upper_bound) || upper_bound <= 0) {
    stop_arg("upper_bound", "must be a single positive number (Inf for none); got ", describe(upper_bound))
  }
  nd <- length(s$dimensions)
  lo <- seq_len(nd - 1)
  k2 <- suppressWarnings(log(s$sums[lo, , drop = FALSE] / s$sums[lo + 1, , drop = FALSE]))
  usable <- is.finite(k2)
  if (!is.null(s$pairs)) usable <- usable & s$pairs[lo + 1, , drop = FALSE] >= min_pairs
  # Radii at or below the data's resolution count only identical vectors.
  if (is.finite(s$resolution)) usable[, s$radii <= s$resolution] <- FALSE
  k2[!usable] <- NA
  dimnames(k2) <- list(dimension = s$dimensions[lo], radius = signif(s$radii, 4))
  # The plateau: the longest run of radii over which K2 of the largest pair of
  # dimensions is flat (flat_region()), smallest spread breaking ties.
  top <- k2[nd - 1, ]
  run <- flat_region(top, log(s$radii), tolerance, min_points, max_slope)
  per_m <- if (length(run)) apply(k2[, run, drop = FALSE], 1, mean) else rep(NA_real_, nd - 1)
  se_m <- k2_standard_error(k2, s$pairs, run)
  scale <- if (is.null(s$dt)) 1 else 1 / (s$delay * s$dt)
  unit <- if (is.null(s$dt)) "nats per delay time" else "nats per time unit"
  sat <- NULL
  # Radii between two steps of the data's resolution count the same pairs:
  # a run of them is flat by construction and measures the discretisation.
  distinct <- if (length(run)) length(unique(s$sums[nd, run])) else 0L
  if (length(run) && distinct < min(min_points, length(run))) {
    saturated <- FALSE
    verdict <- "dominated by ties"
    note <- sprintf(paste0("refused: the radii where K2 is flat (%s .. %s) count the same pairs (%d distinct sums ",
                           "over %d radii): the data's resolution (%s), not the dynamics, sets K2 there; ",
                           "no choice of dimensions helps"),
                    format(signif(s$radii[min(run)], 3)), format(signif(s$radii[max(run)], 3)), distinct,
                    length(run), format(signif(s$resolution, 3)))
  } else if (!length(run)) {
    saturated <- NA
    verdict <- "no scaling region"
    note <- "no range of radii where K2 is flat: the sums are zero or hold too few pairs there"
  } else {
    # K2 is a rate per unit time: agreement over a few dimensions a delay apart
    # says little when they span a small part of the correlation time, so the
    # converged run must span it (covering_beyond()).
    beyond <- covering_beyond(beyond, s$correlation_time, s$delay)
    sat <- dimension_verdict(per_m * scale, se_m * scale, s$dimensions[lo], saturation_tolerance, beyond,
                             floor = 0.1 * scale, bound = upper_bound,
                             bound_name = "the given `upper_bound`", what = "K2",
                             unit = paste0(" ", unit),
                             max_dimension = if (is.null(x$vectors)) Inf else resolvable_embedding(x$vectors),
                             offset = 1L, spectrum = x$spectrum, symbol = "K2")
    saturated <- sat$saturated
    verdict <- if (sat$verdict == "not tested") "not tested" else sat$verdict
    note <- if (sat$verdict == "not tested") {
      "one pair of dimensions only: saturation was not tested"
    } else sat$note
    # K2 is the decay with m of C_m(r) ~ r^D2 exp(-m tau K2) (Grassberger &
    # Procaccia 1983), which holds only where the sums' slopes no longer grow
    # with m: while D_m+1 > D_m, ln(C_m / C_m+1) rises toward small radii by
    # (D_m+1 - D_m) per unit of ln r, and a K2 that looks saturated over m is
    # that of the radii chosen (Henon map, 5,000 samples, m up to 11: slopes
    # 1.22 -> 1.35, K2 0.389 over radii 0.01-0.19 for the published 0.325).
    d2 <- s$d2
    if (isTRUE(saturated) && !is.null(d2) && identical(d2$verdict, "not saturated") && isTRUE(d2$trend > 0)) {
      saturated <- FALSE
      verdict <- "dimension not saturated"
      advice <- "try fewer dimensions, a longer series, or a delay that unfolds the attractor"
      note <- sprintf(paste0("refused: the slopes of the correlation sums still grow with the embedding dimension ",
                             "(%s at m = %s), so ln(C_m / C_m+1) depends on the radius and K2 (%s %s over radii ",
                             "%s .. %s) is that of the radii chosen (Grassberger & Procaccia 1983: K2 is read where ",
                             "D2 has saturated); %s"),
                      paste(format(round(d2$slopes[c(min(2, length(d2$slopes)), length(d2$slopes))], 3)),
                            collapse = " -> "),
                      dim_text(s$dimensions[c(min(2, nd), nd)]), format(signif(per_m[nd - 1] * scale, 3)), unit,
                      format(signif(min(s$radii[run]), 3)), format(signif(max(s$radii[run]), 3)), advice)
      # On power-law noise that advice gives way to a surrogate test.
      note <- power_law_advice(list(verdict = verdict, note = note, advice = list(text = advice)),
                               x$spectrum, symbol = "K2")$note
    }
  }
  value <- if (isTRUE(saturated)) per_m[nd - 1] * scale else NA_real_
  structure(list(k2 = k2, radii = s$radii, dimensions = s$dimensions[lo], per_dimension = per_m * scale,
                 value = value, standard_error = se_m * scale, unit = unit, per_delay = if (isTRUE(saturated)) per_m[nd - 1] else NA_real_,
                 upper_bound = upper_bound,
                 region = if (length(run)) range(s$radii[run]) else NULL, points = run,
                 saturated = saturated, verdict = verdict, saturation = sat, note = note,
                 delay = s$delay, dt = s$dt, beyond = beyond,
                 theiler_window = s$theiler_window, scale = scale, sums = x),
            class = "chaosbox_entropy")
})

# Standard error of the mean K2 over the radii `run`, per dimension m: the
# pairs counted at m + 1 are a subset of those at m, so with Poisson counts
# n_m, n_m+1 the variance of ln(C_m / C_m+1) is about 1 / n_m+1 - 1 / n_m
# (Kantz & Schreiber 2004, sec. 6.4 on the statistical error of correlation
# sums; pairs sharing a vector are not independent, so this is a lower
# bound), averaged over the radii; to it is added the spread of K2(m, r) over
# the radii divided by sqrt of their count. Without counts only the spread.
k2_standard_error <- function(k2, pairs, run) {
  nd <- nrow(k2)
  if (!length(run)) return(rep(NA_real_, nd))
  vapply(seq_len(nd), function(m) {
    v <- k2[m, run]
    spread <- if (sum(is.finite(v)) > 1) stats::var(v, na.rm = TRUE) / sum(is.finite(v)) else 0
    count <- 0
    if (!is.null(pairs)) {
      a <- pairs[m, run]
      b <- pairs[m + 1, run]
      ok <- a > 0 & b > 0
      if (any(ok)) count <- mean(pmax(1 / b[ok] - 1 / a[ok], 0))
    }
    sqrt(spread + count)
  }, 0)
}

# Runs of consecutive radii where y varies within `tolerance` (relative to its
# median, at least 0.1 in absolute terms) and its least-squares slope against
# ln r is at most `max_slope` in magnitude. The slope test tells a plateau
# from the slow rise of noise, whose K2 grows like -ln(2r) at every m, so that
# the relative spread alone is small at small radii.
flat_region <- function(y, lr, tolerance, min_points, max_slope) {
  n <- length(y)
  best <- integer(0)
  best_spread <- Inf
  for (a in seq_len(n)) {
    if (is.na(y[a])) next
    for (b in a:n) {
      if (is.na(y[b])) break
      vals <- y[a:b]
      spread <- (max(vals) - min(vals)) / max(abs(stats::median(vals)), 0.1)
      if (spread > tolerance) break
      if (b > a) {
        xs <- lr[a:b] - mean(lr[a:b])
        slope <- sum(xs * vals) / sum(xs^2)
        if (abs(slope) > max_slope) next
      }
      len <- b - a + 1L
      if (len >= min_points && (len > length(best) || (len == length(best) && spread < best_spread))) {
        best <- a:b
        best_spread <- spread
      }
    }
  }
  best
}

print.chaosbox_entropy <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Correlation entropy K2: %s, %s %s", x$verdict, format(x$value, digits = digits), x$unit))
  if (!is.null(x$region)) {
    cat_wrapped(sprintf("flat over radii %s .. %s (%d points), dimensions %d-%d vs m + 1, delay %d%s",
                format(x$region[1], digits = digits), format(x$region[2], digits = digits),
                length(x$points), min(x$dimensions), max(x$dimensions), x$delay,
                if (is.null(x$dt)) "" else sprintf(", sampling step %s", format(x$dt))), 2)
  }
  if (!is.null(x$note)) cat_wrapped(x$note, 2)
  invisible(x)
}

summary.chaosbox_entropy <- function(object, ...) {
  structure(list(value = object$value, unit = object$unit, saturated = object$saturated,
                 verdict = object$verdict,
                 region = object$region, note = object$note,
                 table = data.frame(dimension = object$dimensions, k2 = object$per_dimension)),
            class = "summary.chaosbox_entropy")
}

print.summary.chaosbox_entropy <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Correlation entropy K2: %s, %s %s", x$verdict, format(x$value, digits = digits), x$unit))
  if (!is.null(x$region)) {
    cat_wrapped(sprintf("radii %s .. %s", format(x$region[1], digits = digits), format(x$region[2], digits = digits)), 2)
  }
  cat_wrapped(sprintf("mean over the radii by dimension m (ln C_m / C_m+1, %s):", x$unit), 2)
  print(format(x$table, digits = digits), row.names = FALSE)
  if (!is.null(x$note)) cat_wrapped(x$note)
  invisible(x)
}

coef.chaosbox_entropy <- function(object, ...) c(K2 = object$value)

as.data.frame.chaosbox_entropy <- function(x, row.names = NULL, optional = FALSE, ...) {
  nd <- nrow(x$k2)
  nr <- ncol(x$k2)
  data.frame(dimension = rep(x$dimensions, times = nr), radius = rep(x$radii, each = nd),
             k2 = as.vector(x$k2) * x$scale, unit = x$unit,
             in_region = rep(seq_len(nr) %in% x$points, each = nd), row.names = row.names)
}

plot.chaosbox_entropy <- function(x, which = c("radius", "dimension"), ...) {
  which <- check_choice(which, "which", c("radius", "dimension"), several_ok = TRUE)
  if (length(which) > 1) {
    old <- panel_layout(1, length(which))
    on.exit(graphics::par(old))
  }
  y <- x$k2 * x$scale
  nd <- nrow(y)
  cols <- grDevices::hcl.colors(max(nd, 2), "Dark 3")[seq_len(nd)]
  fin <- y[is.finite(y)]
  if ("radius" %in% which) {
    graphics::plot(range(x$radii), if (length(fin)) range(fin) else c(0, 1), type = "n", log = "x",
                   xlab = "radius r", ylab = paste("K2,", x$unit), main = "ln(C_m / C_m+1)", ...)
    shade_region(x$region)
    estimate_subtitle(x$value, x$verdict, "K2", x$unit)
    if (length(fin)) graphics::matlines(x$radii, t(y), type = "o", pch = 20, lty = 1, col = cols)
    if (is.finite(x$value)) graphics::abline(h = x$value, lty = 2)
    if (!length(fin)) empty_message("no finite value")
    graphics::legend("topright", legend = paste0("m=", x$dimensions), col = cols, lty = 1, bty = "n", cex = 0.8)
  }
  if ("dimension" %in% which) {
    v <- x$per_dimension
    graphics::plot(x$dimensions, if (any(is.finite(v))) v else rep(0, length(v)),
                   type = if (any(is.finite(v))) "o" else "n", pch = 19, xlab = "embedding dimension m",
                   ylab = paste("K2,", x$unit), main = "K2 over the flat radii")
    estimate_subtitle(x$value, x$verdict, "K2", x$unit)
    if (is.finite(x$value)) graphics::abline(h = x$value, lty = 2)
  }
  invisible(x)
}
