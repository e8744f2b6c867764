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
  # The pairs a <= b - len + 1, b ascending and a ascending within each b
  # (the order of which(..., arr.ind = TRUE) over the matrix of pairs, on
  # which ties between equal stretches are broken).
  if (len > n) return(list(a = integer(0), b = integer(0), slope = double(0), rmse = double(0),
                           rise = double(0), length = integer(0)))
  ends <- max(len, 1L):n
  b <- rep.int(ends, ends - len + 1L)
  a <- sequence(ends - len + 1L)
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
# `saturated` TRUE / FALSE / NA (not tested) for dimension estimates, with the
# `verdict` of saturation_verdict() and its evidence in `saturation`; `ties`
# the data's resolution and duplicated vectors, `warning` a caveat that holds
# even when there is a value.
new_estimate <- function(quantity, value, region, idx, auto, fit, fits = NULL, note = NULL,
                         unit = NULL, scale = 1, saturated = NA, symbol = quantity,
                         verdict = NULL, saturation = NULL, ties = NULL, warning = NULL) {
  structure(list(quantity = quantity, symbol = symbol, value = unname(value), unit = unit,
                 region = region, points = idx, automatic = auto, fit = fit, fits = fits,
                 scale = scale, saturated = saturated, note = note, verdict = verdict,
                 saturation = saturation, ties = ties, warning = warning),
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
  if (is.null(x$verdict)) {
    cat_wrapped(sprintf("%s: %s", x$quantity, format_value(x, digits)))
  } else {
    cat_wrapped(sprintf("%s: %s, %s", x$quantity, x$verdict, format_value(x, digits)))
  }
  if (!is.null(x$warning)) cat_wrapped(paste0("warning: ", x$warning), 2)
  if (!is.null(x$region)) {
    cat_wrapped(sprintf("%s scaling region: %s .. %s (%d points)",
                        if (x$automatic) "automatic" else "chosen",
                        format(x$region[1], digits = digits), format(x$region[2], digits = digits),
                        length(x$points)), 2)
  }
  if (!is.null(x$note)) cat_wrapped(x$note, 2)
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
  cat_wrapped(x$title)
  est <- x$estimate
  ci <- x$confint
  cat_wrapped(paste0(sprintf("%s: %s%s", est$quantity, if (is.null(est$verdict)) "" else paste0(est$verdict, ", "),
                             format_value(est, digits)),
                     if (all(is.finite(ci))) sprintf("  (95%% interval %s .. %s)", format(ci[1], digits = digits),
                                                     format(ci[2], digits = digits))))
  if (!is.null(est$region)) {
    cat_wrapped(sprintf("%s scaling region: %s .. %s (%d points)",
                        if (est$automatic) "automatic" else "chosen",
                        format(est$region[1], digits = digits), format(est$region[2], digits = digits),
                        length(est$points)))
  }
  if (!is.na(est$saturated)) {
    cat_wrapped(sprintf("saturation across embedding dimensions: %s", if (est$saturated) "yes" else "no"))
  }
  if (!is.null(est$warning)) cat_wrapped(paste0("warning: ", est$warning))
  if (!is.null(est$note)) cat_wrapped(est$note)
  if (!is.null(x$details)) {
    cat("\n")
    print(x$details, digits = digits, row.names = FALSE)
  }
  invisible(x)
}

# Saturation across embedding dimensions, the one rule for D2, D_q, D1 and K2
# (Grassberger & Procaccia 1983; Theiler 1986; Kantz & Schreiber 2004, ch. 6),
# with tolerances from the standard error of the values: `values` holds one
# estimate per embedding dimension (consecutive dimensions `dims`), each read
# over the same scaling region, `se` their standard errors. A value is given
# only when the last dimensions agree within their scatter; a steady climb
# or fall that the scatter cannot explain is growth. With ref = max(|last
# value|, floor) and s_m = max(se_m, 0.005 ref) (a resolution floor, so that
# an exact fit does not make the rule arbitrarily strict; without `se`,
# s_m = tolerance / 30 ref):
# 1. the converged run is the longest run of the last dimensions whose values
#    lie within z sqrt(2) max(s) of each other (z = 2, two standard errors of
#    a difference), and never more than `tolerance` * ref apart;
# 2. the values still move (verdict "not saturated") when that run is the last
#    dimension alone, when the last increment exceeds z sqrt(s_L^2 + s_L-1^2),
#    or when the values creep: the least-squares trend over the last
#    max(beyond + 1, 4) dimensions of the run exceeds z times its standard
#    error from the scatter of those values about the trend (and 1% of ref
#    per dimension), unless the increments shrink geometrically and what
#    remains of them is within z s_L (a converging approach, such as the slow
#    edge bias of the logistic map's D2);
#    Nor may the upper half of the run (its last max(4, half) dimensions)
#    climb or fall steadily: a steady change is a least-squares trend above
#    z times its standard error from the scatter about it whose change over
#    those dimensions exceeds z times the median standard error of their
#    values (a plateau within its scatter moves less than that; an approach
#    that levels off, as Lorenz's D2 does, has little trend left in the upper
#    half). The 1% floor of the test over the last dimensions lets a slow
#    steady climb through (Henon, 3,000 points, m 2-12: 1.22 .. 1.33, about
#    0.9% per dimension and faster at larger m, from the ever fewer close
#    pairs there); the change over the upper half of the run does not;
# 3. a converged run needs the dimension where it starts and `beyond` more,
#    else "needs more dimensions" (the dimension to extend to is stated);
# 4. a saturated value above `bound` (the Eckmann & Ruelle 1992 limit 2 log10 N
#    for dimensions) is refused with "above the Eckmann-Ruelle bound".
# Every refusal says what to try: from the increments of the last dimensions,
# the dimension where they would fall inside the scatter (when they shrink),
# or that no extension will help (when they do not, or the value would pass
# the bound). No advice names a dimension above `max_dimension`, the largest
# embedding the series' length can resolve (resolvable_embedding()): beyond
# it the note says that no extension will help. Where the values climb at
# the larger dimensions but the lower ones alone saturate, the note names
# those dimensions; `offset` is what a value at m reads beyond m (1 for K2,
# from the sums at m and m + 1), so that the dimensions the advice names
# (and advice$extend_to) are those of the `dimensions` argument to pass.
# Returns the verdict, TRUE / FALSE / NA for `saturated`,
# a note, the run and the evidence. One dimension gives "not tested"
# (saturated NA).
saturation_verdict <- function(values, dims, tolerance = 0.1, beyond = 2L, floor = 1,
                               bound = Inf, bound_name = "the Eckmann-Ruelle bound",
                               what = "slope", unit = "", se = NULL, z = 2, max_dimension = Inf,
                               offset = 0L) {
  L <- length(values)
  shown <- paste(format(round(values, 3)), collapse = ", ")
  out <- list(verdict = "not tested", saturated = NA, note = NULL, converged_at = NA_integer_,
              run = integer(0), trend = NA_real_, last_increment = NA_real_, beyond = as.integer(beyond),
              tolerance = tolerance, bound = bound, se = se, advice = NULL)
  if (L < 2 || !is.finite(values[L])) {
    if (L >= 2) {
      out$verdict <- "not saturated"
      out$saturated <- FALSE
      out$note <- sprintf(paste0("not saturated: the %s at the largest dimension could not be read (%ss %s): ",
                                 "try fewer dimensions, larger radii or a longer series"),
                          what, what, shown)
      return(out)
    }
    if (is.finite(values[L]) && values[L] > bound) {
      out$verdict <- "above bound"
      out$saturated <- FALSE
      out$note <- sprintf("refused: %s %s is above %s (%s) for this number of vectors",
                          what, format(round(values[L], 3)), bound_name, format(round(bound, 2)))
      return(out)
    }
    out$note <- "one embedding dimension only: saturation was not tested"
    return(out)
  }
  ref <- max(abs(values[L]), floor)
  sig <- if (is.null(se)) rep(tolerance / 30 * ref, L) else
    pmax(ifelse(is.finite(se), se, tolerance * ref), 0.005 * ref)
  out$scatter <- sig
  j <- L
  while (j > 1 && is.finite(values[j - 1]) &&
         diff(range(values[(j - 1):L])) <= min(tolerance * ref, z * sqrt(2) * max(sig[(j - 1):L]))) j <- j - 1L
  run <- j:L
  out$run <- dims[run]
  inc <- values[L] - values[L - 1]
  out$last_increment <- inc
  inc_limit <- z * sqrt(sig[L]^2 + sig[L - 1]^2)
  # The trend is read over the last beyond + 1 dimensions of the run (the ones
  # that must have converged), not over the approach to it.
  # The steady-creep test reads the last max(beyond + 1, 4) dimensions of the
  # run (of all dimensions when the run is shorter than 3): their
  # least-squares trend against the scatter of the values about it. The
  # values of neighbouring dimensions share their radii and most of their
  # pairs, so their differences are far more precise than each value: a climb
  # by steps each within the values' standard errors is still a climb.
  pool <- if (length(run) >= 3) run else seq_len(L)
  tail_run <- utils::tail(pool, max(beyond + 1L, 4L))
  tail_run <- tail_run[is.finite(values[tail_run])]
  trend <- inc
  trend_se <- Inf
  if (length(tail_run) >= 3) {
    k <- dims[tail_run] - mean(dims[tail_run])
    trend <- sum(k * values[tail_run]) / sum(k * k)
    resid <- values[tail_run] - mean(values[tail_run]) - trend * k
    scatter <- max(sqrt(sum(resid^2) / (length(tail_run) - 2)), 0.002 * ref)
    trend_se <- scatter / sqrt(sum(k * k))
  }
  out$trend <- trend
  creeping <- is.finite(trend) && abs(trend) > z * trend_se && abs(trend) > 0.01 * ref
  # A creep that slows down geometrically (increments shrinking by rho < 0.8
  # per dimension) converges: it is accepted when what remains of it,
  # |last increment| rho / (1 - rho), lies within the value's own scatter.
  conv <- converging_remainder(values)
  out$remainder <- conv
  # The steady change over the upper half of the run (see 2. above).
  upper <- utils::tail(run, max(4L, ceiling(length(run) / 2)))
  climb <- run_climb(values[upper], dims[upper], sig[upper], ref, z)
  out$climb <- climb
  climbing <- !creeping && isTRUE(climb$steady)
  if (creeping && is.finite(conv) && conv <= z * sig[L]) creeping <- FALSE
  if (climbing && is.finite(conv) && conv <= z * sig[L]) climbing <- FALSE
  direction <- if (trend >= 0) "growing" else "falling"
  if (length(run) == 1 || !is.finite(inc) || abs(inc) > inc_limit || creeping || climbing) {
    out$verdict <- "not saturated"
    out$saturated <- FALSE
    out$advice <- extension_advice(values, dims, inc_limit, beyond, bound, what, ref, max_dimension, offset)
    lower <- lower_saturation(values, dims, tolerance, beyond, floor, bound, se, z, max_dimension)
    if (!is.null(lower)) {
      out$advice$lower_dimensions <- lower
      out$advice$text <- sprintf(paste0("the %ss over m = %s alone level off: try dimensions = %d:%d, below ",
                                        "where the change sets in%s, or a longer series"),
                                 what, dim_text(lower), lower[1], lower[length(lower)] + offset,
                                 if (is.finite(bound) && trend > 0) sprintf(paste0(
                                   " (slopes that grow at large m come from the ever fewer close pairs ",
                                   "there; this number of vectors resolves dimensions up to 2 log10 N = ",
                                   "%.1f, Eckmann & Ruelle 1992)"), bound) else "")
    }
    out$note <- if (climbing) {
      sprintf(paste0("not saturated: the %ss %s steadily across m = %s (%ss %s%s), by about %s per dimension, ",
                     "%s in all, beyond their scatter of about %s; %s"),
              what, if (climb$trend >= 0) "climb" else "fall", dim_text(dims[upper]), what,
              paste(format(round(values[upper], 3)), collapse = ", "), unit,
              format(signif(abs(climb$trend), 2)), format(signif(abs(climb$change), 2)),
              format(signif(climb$scatter, 2)), out$advice$text)
    } else {
      sprintf(paste0("not saturated: the %s kept %s with the embedding dimension ",
                     "(%ss %s%s at m = %s, beyond their scatter of about %s); %s"),
              what, direction, what, shown, unit, dim_text(dims),
              format(signif(max(sig[max(1, L - 2):L]), 2)), out$advice$text)
    }
    return(out)
  }
  out$converged_at <- dims[j]
  missing <- beyond + 1L - length(run)
  if (missing > 0 && dims[L] + missing + offset > max_dimension) {
    # The run the rule asks for reaches past what the series can resolve: no
    # dimension worth naming would settle it.
    out$verdict <- "needs more dimensions"
    out$saturated <- FALSE
    out$advice <- list(extend_to = NA_integer_, text = beyond_resolvable_text(max_dimension))
    out$note <- sprintf(paste0("needs more dimensions: the %ss converge from m = %d (%s%s) but only %d ",
                               "dimension%s beyond it, fewer than the rule asks for; %s"),
                        what, dims[j], paste(format(round(values[run], 3)), collapse = ", "), unit,
                        length(run) - 1L, if (length(run) == 2) "" else "s", out$advice$text)
    return(out)
  }
  if (missing > 0) {
    out$verdict <- "needs more dimensions"
    out$saturated <- FALSE
    to <- as.integer(dims[L] + missing + offset)
    out$advice <- list(extend_to = to, text = extend_text(to, dims[1], what, offset))
    out$note <- sprintf(paste0("needs more dimensions: the %ss converge from m = %d (%s%s) but only %d ",
                               "dimension%s beyond it; the rule asks for %d: %s"),
                        what, dims[j], paste(format(round(values[run], 3)), collapse = ", "), unit,
                        length(run) - 1L, if (length(run) == 2) "" else "s", beyond, out$advice$text)
    return(out)
  }
  if (values[L] > bound) {
    out$verdict <- "above bound"
    out$saturated <- FALSE
    out$note <- sprintf("refused: the saturated %s %s is above %s (%s) for this number of vectors",
                        what, format(round(values[L], 3)), bound_name, format(round(bound, 2)))
    return(out)
  }
  out$verdict <- "saturated"
  out$saturated <- TRUE
  out
}

# The change still to come when the increments of the last (up to six)
# dimensions keep one sign, none is above 1.2 times the one before, and they
# shrink geometrically, rho < 0.8 per dimension:
# |last increment| rho / (1 - rho); NA otherwise.
converging_remainder <- function(values) {
  d <- shrink_rate(values)
  if (is.null(d) || d$rho >= 0.8) return(NA_real_)
  abs(d$last) * d$rho / (1 - d$rho)
}

# The rate is read over the last (up to six) increments: over four, the
# scatter of nearly equal small steps hides a slow approach (the logistic
# map's D2 at m 1-8: increments 0.047, 0.025, 0.016, 0.016, 0.014, 0.013
# shrink by 0.77 per dimension over six, by 0.93 over the last four).
shrink_rate <- function(values) {
  L <- length(values)
  d <- diff(values[max(1, L - 6):L])
  if (length(d) < 2 || any(!is.finite(d)) || any(d == 0) || length(unique(sign(d))) > 1) return(NULL)
  ratios <- d[-1] / d[-length(d)]
  rho <- exp(mean(log(ratios)))
  if (!is.finite(rho)) return(NULL)
  # Shrinking means no increment much above the one before it (1.2 times,
  # for the scatter of the increments themselves).
  list(rho = if (all(ratios <= 1.2)) rho else max(rho, 1), last = d[length(d)], mean = mean(d))
}

# What to try when the values have not settled: if the increments over the
# last dimensions keep one sign and shrink (rho < 0.8 per dimension), the
# dimension where the next increment falls below `limit`, plus `beyond` to
# confirm it, as long as the value it tends to stays below `bound`; if they
# creep by less than 5% of the value per dimension without slowing, five
# more dimensions to see whether they level off; else (steps of 5% and more,
# as noise gives, or wandering values) no extension will help.
extension_advice <- function(values, dims, limit, beyond, bound, what, ref = max(abs(values[length(values)]), 1),
                             max_dimension = Inf, offset = 0L) {
  advice <- extension_advice_uncapped(values, dims, limit, beyond, bound, what, ref, offset)
  if (is.finite(advice$extend_to) && advice$extend_to > max_dimension) {
    advice <- list(extend_to = NA_integer_, text = beyond_resolvable_text(max_dimension))
  }
  advice
}

extension_advice_uncapped <- function(values, dims, limit, beyond, bound, what, ref, offset = 0L) {
  L <- length(values)
  none <- function(why) list(extend_to = NA_integer_,
                              text = paste0("no extension of the dimensions is likely to help: ", why))
  d <- shrink_rate(values)
  if (is.null(d)) {
    return(none(sprintf(paste0("the %ss wander rather than converge; try a longer series, another delay or a ",
                               "region chosen by hand"), what)))
  }
  if (d$rho >= 0.8) {
    if (abs(d$mean) < 0.05 * ref) {
      to <- as.integer(dims[L] + 5L + offset)
      return(list(extend_to = to, text = sprintf("the %ss creep by about %s per dimension: %s to see whether they level off",
                                                 what, format(signif(d$mean, 2)), extend_text(to, dims[1], what, offset))))
    }
    return(none(sprintf(paste0("the %ss change by about %s per dimension without slowing down, as for noise or ",
                               "data too short for their dimension"), what, format(signif(d$mean, 2)))))
  }
  k <- max(1L, as.integer(ceiling(log(limit / abs(d$last)) / log(d$rho))))
  limit_value <- values[L] + d$last * d$rho / (1 - d$rho)
  if (is.finite(bound) && limit_value > bound) {
    return(none(sprintf("the %ss would converge near %s, above the bound %s", what,
                        format(signif(limit_value, 3)), format(round(bound, 2)))))
  }
  to <- as.integer(dims[L] + k + beyond + offset)
  list(extend_to = to, limit = limit_value,
       text = sprintf(paste0("the increments shrink by a factor %.2g per dimension: extend the dimensions to ",
                             "about %d%s (the %s tends to about %s)"), d$rho, to, offset_text(to, dims[1], what, offset),
                      what, format(signif(limit_value, 3))))
}

# The advice to extend a sweep names the `dimensions` to pass. A value at
# dimension m that reads the sums at m + offset as well (K2 compares m and
# m + 1: offset 1) needs dimensions up to `to` = its own last m + offset;
# the note then shows the whole argument.
extend_text <- function(to, first, what, offset) {
  sprintf("extend the dimensions to %d%s", to, offset_text(to, first, what, offset))
}

offset_text <- function(to, first, what, offset) {
  if (offset <= 0) return("")
  sprintf(" (dimensions = %d:%d: the %s at m compares the sums at m and m + %d)", first, to, what, offset)
}

# The one verdict pipeline of the dimension estimates (D2, D_q, D1) and K2:
# saturation across the dimensions (saturation_verdict(), tolerances from
# the standard errors `se`), then, for a value that passes, a plateau in r
# over the scaling region (`plateau`, from region_plateau(); NULL where the
# region was chosen flat already) and a region not dominated by identical
# vectors (`tie_share`, the share of identical pairs at its smallest radius,
# refused from 0.5); a refusal of a series whose spectrum is a power law
# (`spectrum`, from spectral_exponent()) gets the advice of a surrogate test
# (power_law_advice()). `offset` is what the values read beyond their own
# dimension (1 for K2), so that advice names the `dimensions` to pass.
# Returns the saturation record with its verdict and note.
dimension_verdict <- function(values, se, dims, tolerance, beyond, floor = 1, bound = Inf,
                              bound_name = "the Eckmann-Ruelle bound 2 log10 N", what = "slope",
                              unit = "", plateau = NULL, tie_share = NA_real_, max_dimension = Inf,
                              offset = 0L, spectrum = NULL, symbol = "D2") {
  sat <- saturation_verdict(values, dims, tolerance, beyond, floor = floor, bound = bound,
                            bound_name = bound_name, what = what, unit = unit, se = se,
                            max_dimension = max_dimension, offset = offset)
  passes <- function() sat$verdict %in% c("saturated", "not tested")
  if (!is.null(plateau)) {
    sat$plateau <- plateau
    if (passes() && !plateau$ok) sat <- no_plateau(sat, plateau)
  }
  if (passes() && isTRUE(tie_share >= 0.5)) sat <- tie_dominated(sat, tie_share)
  power_law_advice(sat, spectrum, values, dims, what, unit, symbol)
}

# Standard error of the slope over the region idx of (x, y): the fit's own
# error combined with half the difference between the slopes over the lower
# and the upper half of the region, what the choice of the region changes
# (local slopes that drift across the region, as the edge singularities of
# the logistic map's density make them, widen it).
slope_se <- function(x, y, idx, fit = fit_line(x, y, idx)) {
  se <- fit[["se"]]
  idx <- idx[order(x[idx])]
  k <- length(idx)
  if (k >= 6) {
    lo <- fit_line(x, y, idx[seq_len(ceiling(k / 2))])[["slope"]]
    hi <- fit_line(x, y, idx[seq(floor(k / 2) + 1, k)])[["slope"]]
    if (is.finite(lo) && is.finite(hi)) se <- sqrt((if (is.finite(se)) se^2 else 0) + ((hi - lo) / 2)^2)
  }
  se
}

# Whether the local slopes of (x, y) form a plateau over the region idx: the
# least-squares slopes over its lower and its upper half differ by at most
# tolerance * max(|slope over the whole region|, floor). Regions of fewer than
# four points are not split (TRUE).
region_plateau <- function(x, y, idx, tolerance, floor = 1) {
  idx <- idx[order(x[idx])]
  k <- length(idx)
  out <- list(ok = TRUE, lower = NA_real_, upper = NA_real_)
  if (k < 4) return(out)
  lo <- fit_line(x, y, idx[seq_len(ceiling(k / 2))])[["slope"]]
  hi <- fit_line(x, y, idx[seq(floor(k / 2) + 1, k)])[["slope"]]
  whole <- fit_line(x, y, idx)[["slope"]]
  out$lower <- lo
  out$upper <- hi
  out$ok <- is.finite(lo) && is.finite(hi) && abs(lo - hi) <= tolerance * max(abs(whole), floor)
  out
}

# Refuses a value whose region shows no plateau in r (or in mass).
no_plateau <- function(sat, plateau, what = "slope") {
  sat$verdict <- "no plateau"
  sat$saturated <- FALSE
  sat$note <- sprintf(paste0("no plateau: the %s over the lower half of the scaling region (%s) and over ",
                             "its upper half (%s) differ by more than twice the saturation tolerance"),
                      what, format(round(plateau$lower, 3)), format(round(plateau$upper, 3)))
  sat
}

# Refuses a value read where identical vectors carry most of the pairs.
tie_dominated <- function(sat, share) {
  sat$verdict <- "dominated by ties"
  sat$saturated <- FALSE
  sat$note <- sprintf(paste0("refused: identical vectors make up %.3g%% of the pairs at the smallest radius ",
                             "of the region: the slope there measures the ties, not the dynamics"),
                      100 * min(share, 1))
  sat
}

# The largest dimension N points can resolve (Eckmann & Ruelle 1992): the
# correlation sum cannot fall below about 1 / N^2, so a slope over a decade
# of radii is at most 2 log10 N.
eckmann_ruelle_bound <- function(vectors) 2 * log10(max(vectors, 2))

# The largest embedding dimension worth asking of N vectors: an attractor of
# dimension D needs m up to 2D + 1 (Takens 1981; Sauer, Yorke & Casdagli
# 1991), and N vectors resolve D up to 2 log10 N (Eckmann & Ruelle 1992), so
# m = floor(2 * 2 log10 N) + 1 (15 for 4,000 vectors, 14 for 3,000). Advice
# to extend the dimensions never names more.
resolvable_embedding <- function(vectors) as.integer(floor(2 * eckmann_ruelle_bound(vectors)) + 1)

beyond_resolvable_text <- function(max_dimension) {
  sprintf(paste0("no extension of the dimensions will settle it within what the series can resolve: the ",
                 "rule would need dimensions above m = %d, the largest this number of vectors can resolve ",
                 "(2D + 1 for dimensions D up to 2 log10 N, Eckmann & Ruelle 1992); try a longer series ",
                 "or a larger delay"), max_dimension)
}

# The steady change of the values over the dimensions dims (consecutive, at
# least four): the least-squares trend, its standard error
# from the scatter about it (at least 0.002 ref), the change it makes over
# the run and the median standard error `sig` of the values; `steady` when the
# trend exceeds z standard errors and the change z median standard errors.
run_climb <- function(values, dims, sig, ref, z = 2) {
  out <- list(steady = FALSE, trend = NA_real_, change = NA_real_, scatter = NA_real_)
  ok <- is.finite(values) & is.finite(sig)
  values <- values[ok]; dims <- dims[ok]; sig <- sig[ok]
  if (length(values) < 4) return(out)
  k <- dims - mean(dims)
  trend <- sum(k * values) / sum(k * k)
  resid <- values - mean(values) - trend * k
  spread <- max(sqrt(sum(resid^2) / (length(values) - 2)), 0.002 * ref)
  change <- trend * (max(dims) - min(dims))
  scatter <- stats::median(sig)
  out$trend <- trend
  out$change <- change
  out$scatter <- scatter
  out$steady <- abs(trend) > z * spread / sqrt(sum(k * k)) && abs(change) > z * scatter
  out
}

# The dimensions 1..k of a sweep, the largest k below the last, over which
# the values saturate on their own (at least beyond + 2 of them), or NULL.
lower_saturation <- function(values, dims, tolerance, beyond, floor, bound, se, z, max_dimension) {
  L <- length(values)
  k <- L - 1L
  while (k >= beyond + 2L) {
    s <- saturation_verdict(values[seq_len(k)], dims[seq_len(k)], tolerance, beyond, floor = floor,
                            bound = bound, se = if (is.null(se)) NULL else se[seq_len(k)], z = z,
                            max_dimension = max_dimension)
    if (identical(s$verdict, "saturated")) return(dims[seq_len(k)])
    k <- k - 1L
  }
  NULL
}

# The data's resolution and its ties: the smallest non-zero difference between
# two values (in the maximum norm no two distinct vectors are closer), the
# fraction of the vectors of `ps` that equal another one, and the pairs of
# identical vectors i < j with j - i >= max(window, 1), the pairs the sums count.
data_ties <- function(ps, window = 1) {
  ps <- as.matrix(ps)
  v <- sort(unique(as.vector(ps)))
  resolution <- if (length(v) > 1) min(diff(v)) else NA_real_
  n <- nrow(ps)
  dup_vectors <- 0
  dup_pairs <- 0
  if (n > 1 && length(v) < length(ps)) {
    o <- do.call(order, unname(lapply(seq_len(ncol(ps)), function(k) ps[, k])))
    s <- ps[o, , drop = FALSE]
    same <- rowSums(s[-1, , drop = FALSE] != s[-n, , drop = FALSE]) == 0
    group <- cumsum(c(TRUE, !same))
    size <- tabulate(group)
    dup_vectors <- sum(size[size > 1])
    if (dup_vectors > 0) {
      # Within each group of identical vectors (indices ascending), the
      # partners at least `gap` later: keys group * (2n + 2) + index are exact
      # doubles and sorted, so one findInterval counts them all.
      keep <- size[group] > 1
      idx <- o[keep]
      g <- group[keep]
      key <- g * (2 * as.double(n) + 2) + idx
      ord <- order(key)
      key <- key[ord]
      g <- g[ord]
      last <- cumsum(as.double(tabulate(g, nbins = max(g))))[g]
      gap <- max(as.double(window), 1)
      dup_pairs <- sum(last - findInterval(key + gap - 0.5, key))  # doubles: may pass 2^31
    }
  }
  list(resolution = resolution, duplicated_vectors = dup_vectors / n, identical_pairs = dup_pairs,
       vectors = n, share = NA_real_, warning = NULL)
}

# The warning about ties, NULL when there is none to give: identical vectors
# carry at least `share_limit` of the pairs counted at the smallest radius of
# the region (where that share is known; else at least 1% of the vectors are
# duplicated), or the value is below 0.5 while any vectors are duplicated.
ties_warning <- function(ties, value, share = NA_real_, share_limit = 0.05) {
  if (is.null(ties) || ties$identical_pairs == 0) return(NULL)
  heavy <- (if (is.finite(share)) share >= share_limit else ties$duplicated_vectors >= 0.01) ||
    (is.finite(value) && value < 0.5)
  if (!heavy) return(NULL)
  sprintf(paste0("ties: %.3g%% of the vectors duplicate another%s; identical vectors sit at distance 0 ",
                 "at every radius and pull the slope toward 0"),
          100 * ties$duplicated_vectors,
          if (is.finite(share)) sprintf(" and make up %.3g%% of the pairs at the smallest radius of the region",
                                        100 * min(share, 1)) else "")
}

