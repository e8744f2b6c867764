# Estimators: the slope of a curve over a scaling region, chosen by the user or
# found automatically, returned with the region and the least-squares fit so
# that coef(), confint() and plots can use them. The native routines fit
# nothing; every estimate is made here.
#
# The automatic region follows the slope-distribution idea of Deshmukh et al.
# (2021, Chaos 31, 033109): every stretch of consecutive points long enough to
# count gets a least-squares slope and a weight that grows with its length and
# its straightness; the mode of the weighted distribution of slopes is the
# slope the curve keeps over most of its length. The region is then the
# longest straight stretch whose slope lies near that mode. Short steep
# transients and curved saturation have few straight stretches of their own, a
# flat plateau covers almost no rise, so neither carries the distribution.

# Local slopes between consecutive points of a curve (x need not be sorted).
local_slopes <- function(x, y) {
  diff(y) / diff(x)
}

# Least-squares slope, intercept and residual spread of every stretch a..b of
# the points (x, y) (sorted by x, all finite) with at least `len` points, from
# prefix sums: O(n^2) stretches, each in O(1), as whole-matrix arithmetic.
stretch_fits <- function(x, y, len) {
  n <- length(x)
  # Centre for accuracy of the prefix sums.
  x <- x - mean(x)
  y <- y - mean(y)
  cs <- function(v) c(0, cumsum(v))
  S1 <- cs(rep(1, n)); Sx <- cs(x); Sy <- cs(y); Sxx <- cs(x * x); Sxy <- cs(x * y); Syy <- cs(y * y)
  pairs <- which(outer(seq_len(n), seq_len(n), function(a, b) b - a + 1 >= len), arr.ind = TRUE)
  a <- pairs[, 1]
  b <- pairs[, 2]
  k <- S1[b + 1] - S1[a]
  sx <- Sx[b + 1] - Sx[a]; sy <- Sy[b + 1] - Sy[a]
  sxx <- Sxx[b + 1] - Sxx[a] - sx * sx / k
  sxy <- Sxy[b + 1] - Sxy[a] - sx * sy / k
  syy <- Syy[b + 1] - Syy[a] - sy * sy / k
  slope <- sxy / sxx
  rss <- pmax(syy - slope * sxy, 0)
  rmse <- sqrt(rss / k)
  rise <- abs(slope) * (x[b] - x[a])
  list(a = a, b = b, slope = slope, rmse = rmse, rise = rise, length = b - a + 1)
}

# The automatic scaling region of the curve (x, y): returns the indices into x
# of the points of the region (consecutive in the order of x), or NULL when fewer than min_points points are usable.
# `positive` keeps only rising stretches (divergence curves, log C against
# log r); `tolerance` is the relative distance from the modal slope within
# which a stretch counts as lying on it.
find_scaling_region <- function(x, y, min_points = 4L, tolerance = 0.1, positive = TRUE) {
  usable <- which(is.finite(x) & is.finite(y))
  if (length(usable) < max(2L, min_points)) return(NULL)
  o <- usable[order(x[usable])]
  if (length(o) > 1000) {
    # Long curves are searched on 1,000 evenly spread points (the stretches
    # cost the square of the count); the region then takes every point
    # between the ends found.
    keep <- unique(round(seq(1, length(o), length.out = 1000)))
    found <- find_scaling_region(x[o[keep]], y[o[keep]], min_points, tolerance, positive)
    if (is.null(found)) return(NULL)
    # `found` indexes the thinned points, which are in the order of x.
    pos <- range(found)
    return(sort(o[seq(keep[pos[1]], keep[pos[2]])]))
  }
  xs <- x[o]
  ys <- y[o]
  n <- length(xs)
  # Stretches must be long enough to average out wiggles: a tenth of the
  # curve, and never fewer than min_points.
  len <- min(n, max(as.integer(min_points), ceiling(n / 10)))
  f <- stretch_fits(xs, ys, len)
  keep <- is.finite(f$slope) & (if (positive) f$slope > 0 else TRUE)
  if (!any(keep)) {
    return(sort(o[seq_len(len)]))
  }
  slope <- f$slope[keep]; a <- f$a[keep]; b <- f$b[keep]
  rel_err <- f$rmse[keep] / pmax(f$rise[keep], .Machine$double.eps)
  # Long and straight weigh most; a plateau has no rise and so a large
  # relative error.
  weight <- f$length[keep] / (rel_err + 0.01)
  mode <- if (length(slope) == 1) slope else weighted_mode(slope, weight)
  # The slope of a window of `len` points estimates the curve's slope at its
  # centre. The transient ends at the first centre where that slope has come
  # down to within 3 tolerances of the mode; saturation starts after the last
  # centre where it is still above half of the mode.
  win <- f$length == len
  centre <- f$a[win] + (len - 1) %/% 2
  ws <- f$slope[win]
  # A curve whose first (last) window already qualifies has no transient
  # (saturation) to cut.
  first <- which(ws <= (1 + 3 * tolerance) * abs(mode))[1]
  start <- if (is.na(first) || first == 1) 1L else centre[first]
  last <- rev(which(ws >= 0.5 * abs(mode)))[1]
  end <- if (is.na(last) || last == length(ws)) n else centre[last]
  if (end - start + 1 < len) {
    start <- 1L
    end <- n
  }
  inside <- a >= start & b <= end
  near <- inside & abs(slope - mode) <= tolerance * abs(mode) & rel_err <= 0.1
  if (!any(near)) near <- inside & abs(slope - mode) == min(abs(slope - mode)[inside])
  if (!any(near)) near <- abs(slope - mode) == min(abs(slope - mode))
  cand <- which(near)
  # The longest such stretch; among equally long ones the straightest.
  best <- cand[order(-(b[cand] - a[cand]), rel_err[cand])[1]]
  sort(o[seq(a[best], b[best])])
}

# Mode of a weighted sample of slopes: the peak of a weighted kernel density.
weighted_mode <- function(v, w) {
  if (diff(range(v)) == 0) return(v[1])
  w <- w / sum(w)
  spread <- stats::quantile(v, c(0.1, 0.9), names = FALSE)
  bw <- max(diff(spread) / 20, abs(stats::median(v)) * 0.01, .Machine$double.eps)
  d <- stats::density(v, weights = w, bw = bw, n = 1024,
                      from = min(v), to = max(v))
  d$x[which.max(d$y)]
}

# Least-squares line through the points idx of (x, y), with the standard
# error of the slope and the residual degrees of freedom (for confint()).
fit_line <- function(x, y, idx) {
  xs <- x[idx]
  ys <- y[idx]
  ok <- is.finite(xs) & is.finite(ys)
  xs <- xs[ok]
  ys <- ys[ok]
  none <- c(intercept = NA_real_, slope = NA_real_, se = NA_real_, df = NA_real_)
  if (length(xs) < 2 || diff(range(xs)) == 0) return(none)
  fit <- stats::lm.fit(cbind(1, xs), ys)
  coef <- fit$coefficients
  df <- length(xs) - 2
  se <- if (df > 0) sqrt(sum(fit$residuals^2) / df / sum((xs - mean(xs))^2)) else NA_real_
  c(intercept = unname(coef[1]), slope = unname(coef[2]), se = se, df = df)
}

# Indices of the points whose x lies in the user's region (both ends included).
region_points <- function(values, region, arg = "region") {
  if (!is_plain_numeric(region) || length(region) != 2 || any(!is.finite(region)) ||
      region[1] > region[2]) {
    stop_arg(arg, "must be two finite numbers c(lower, upper) with lower <= upper; got ", describe(region))
  }
  which(values >= region[1] & values <= region[2])
}

# An estimate: `value` (NA when there is none, with a `note` saying why),
# `scale` the factor from the fitted slope to the value (1 / (q - 1), 1 / dt),
# `fit` the line over the region, `fits` one line per embedding dimension,
# `saturated` TRUE / FALSE / NA (not tested) for dimension estimates.
new_estimate <- function(quantity, value, region, idx, auto, fit, fits = NULL, note = NULL,
                         unit = NULL, scale = 1, saturated = NA, symbol = quantity) {
  structure(list(quantity = quantity, symbol = symbol, value = unname(value), unit = unit,
                 region = region, points = idx, automatic = auto, fit = fit, fits = fits,
                 scale = scale, saturated = saturated, note = note),
            class = "chaosbox_estimate")
}

estimate <- function(x, region = NULL, ...) {
  UseMethod("estimate")
}

estimate.default <- function(x, region = NULL, ...) {
  stop_arg("x", "must be a result of correlation_sums(), generalized_correlation_sums(), ",
           "information_dimension() or lyapunov_divergence(); got ", describe(x))
}

format_value <- function(est, digits = 4) {
  if (!is.finite(est$value)) return("NA")
  paste0(format(est$value, digits = digits), if (is.null(est$unit)) "" else paste0(" ", est$unit))
}

print.chaosbox_estimate <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat(sprintf("%s: %s\n", x$quantity, format_value(x, digits)))
  if (!is.null(x$region)) {
    cat(sprintf("  %s scaling region: %s .. %s (%d points)\n",
                if (x$automatic) "automatic" else "chosen",
                format(x$region[1], digits = digits), format(x$region[2], digits = digits),
                length(x$points)))
  }
  if (!is.null(x$note)) cat("  ", x$note, "\n", sep = "")
  invisible(x)
}

# Standard accessors shared by every result that carries an estimate.
estimate_coef <- function(object) {
  est <- object$estimate
  stats::setNames(est$value, est$symbol)
}

estimate_confint <- function(object, parm, level) {
  level <- check_level(level)
  est <- object$estimate
  f <- est$fit
  half <- if (is.finite(est$value) && is.finite(f[["se"]]) && f[["df"]] > 0) {
    stats::qt(0.5 + level / 2, f[["df"]]) * f[["se"]] * abs(est$scale)
  } else NA_real_
  out <- matrix(est$value + c(-1, 1) * half, 1, 2,
                dimnames = list(est$symbol, sprintf("%g %%", 100 * (0.5 + c(-1, 1) * level / 2))))
  if (!missing(parm) && !identical(parm, est$symbol) && !identical(parm, 1) && !identical(parm, 1L)) {
    stop_arg("parm", sprintf("must be \"%s\" (the only estimated quantity); got ", est$symbol), describe(parm))
  }
  out
}

check_level <- function(level) {
  if (!is_plain_numeric(level) || length(level) != 1 || !is.finite(level) || level <= 0 || level >= 1) {
    stop_arg("level", "must be a single number in (0, 1); got ", describe(level))
  }
  level
}

# summary(): the estimate with its interval and the fits by dimension.
estimate_summary <- function(object, title, details = NULL) {
  structure(list(title = title, estimate = object$estimate,
                 confint = estimate_confint(object, level = 0.95), details = details),
            class = "summary.chaosbox")
}

print.summary.chaosbox <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat(x$title, "\n", sep = "")
  est <- x$estimate
  ci <- x$confint
  cat(sprintf("%s: %s", est$quantity, format_value(est, digits)))
  if (all(is.finite(ci))) cat(sprintf("  (95%% interval %s .. %s)", format(ci[1], digits = digits),
                                      format(ci[2], digits = digits)))
  cat("\n")
  if (!is.null(est$region)) {
    cat(sprintf("%s scaling region: %s .. %s (%d points)\n",
                if (est$automatic) "automatic" else "chosen",
                format(est$region[1], digits = digits), format(est$region[2], digits = digits),
                length(est$points)))
  }
  if (!is.na(est$saturated)) {
    cat(sprintf("saturation across embedding dimensions: %s\n", if (est$saturated) "yes" else "no"))
  }
  if (!is.null(est$note)) cat(est$note, "\n", sep = "")
  if (!is.null(x$details)) {
    cat("\n")
    print(x$details, digits = digits, row.names = FALSE)
  }
  invisible(x)
}

# Saturation across embedding dimensions: the slopes of the last three (or
# all, when fewer) dimensions agree within `tolerance` of their mean (at least
# 1 in absolute terms). Returns TRUE, FALSE, or NA when fewer than two
# dimensions have a slope.
saturation_test <- function(slopes, tolerance = 0.1) {
  s <- slopes[is.finite(slopes)]
  if (length(slopes) < 2 || length(s) < length(slopes)) return(if (length(s) < 2) NA else FALSE)
  last <- utils::tail(s, 3)
  (max(last) - min(last)) <= tolerance * max(abs(mean(last)), 1)
}

no_saturation_note <- function(slopes, what) {
  sprintf(paste0("no saturation: the %s kept growing with the embedding dimension (slopes %s); ",
                 "the data show no low-dimensional attractor at these dimensions"),
          what, paste(format(round(slopes, 2)), collapse = ", "))
}
