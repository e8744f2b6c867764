# Choosing the embedding delay: the average mutual information between x(t)
# and x(t + lag) (Fraser & Swinney 1986) with its first minimum, and the
# autocorrelation function with its first zero and its 1/e crossing.

# A scalar series for the analyses of this file: finite, long enough and not
# constant (a constant series carries no information about any delay).
check_analysis_series <- function(x, arg = "x", min_length = 2) {
  x <- analysis_input(x)$x  # a suggestion stands for its series
  x <- check_series(x, arg, min_length = min_length)
  if (max(x) == min(x)) {
    stop_arg(arg, sprintf("is constant (every sample equals %s): it carries no dynamics to analyse",
                          format(x[1])))
  }
  x
}

# The largest lag: by default min(100, a quarter of the series); an explicit
# value must leave at least `min_pairs` pairs at that lag.
resolve_max_lag <- function(max_lag, n, min_pairs, arg = "max_lag") {
  if (is.null(max_lag)) return(as.integer(max(1, min(100, floor(n / 4)))))
  max_lag <- check_count(max_lag, arg, min = 1)
  if (n - max_lag < min_pairs) {
    stop_arg("x", sprintf("is too short for the largest lag %d: its %d samples leave %s pair%s at that lag, ",
                          max_lag, n, format(max(n - max_lag, 0)), if (n - max_lag == 1) "" else "s"),
             sprintf("at least %d are needed (length >= %s); lower `%s`", min_pairs,
                     format(max_lag + min_pairs, scientific = FALSE), arg))
  }
  max_lag
}

# ---------------------------------------------------------------------------
# Mutual information

# Histogram estimator. The range of the series is cut into `bins` bins of equal
# width (bin k holds min + k w <= x < min + (k + 1) w, the maximum in the last
# bin); for each lag the pairs (x[t], x[t + lag]), t = 1 .. N - lag, are counted
# in the bins x bins table, and I = sum p_ab log(p_ab / (p_a p_b)) with the
# marginals of that table, in nats. The tables of many lags are counted in one
# native sweep over the series, the lags split over `threads`.
mutual_information <- function(x, max_lag = NULL, bins = 16, threads = getOption("chaosbox.threads", 2L)) {
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  n <- length(x)
  bins <- check_count(bins, "bins", min = 2, max = native_limits()$bins)
  max_lag <- resolve_max_lag(max_lag, n, min_pairs = 2 * bins)
  threads <- check_threads(threads)
  native <- native_mutual_information(x, max_lag, bins, threads)
  mi <- native[[1]]
  lags <- 0:max_lag
  first <- first_local_minimum(mi)
  occupied <- native[[2]]
  level <- mi_independence_level(occupied, n - lags)
  clear <- first_clear_minimum(mi, level$mean, level$sd)
  structure(list(lags = lags, mi = mi, bins = bins, first_minimum = if (is.na(first)) NA_integer_ else lags[first],
                 clear_minimum = if (is.na(clear)) NA_integer_ else lags[clear],
                 independence_level = level$mean, independence_sd = level$sd, occupied_bins = occupied,
                 length = n, dt = dt),
            class = "chaosbox_mutual_information")
}

# The native sweeps, on a checked double series with 0 <= max_lag < length:
# list(I(0 .. max_lag), occupied bins) and r(0 .. max_lag).
native_mutual_information <- function(x, max_lag, bins, threads) {
  .Call(C_chaosbox_mutual_information, as.double(x), as.integer(max_lag), as.integer(bins),
        as.integer(threads))
}

native_autocorrelation <- function(x, max_lag, threads) {
  .Call(C_chaosbox_autocorrelation, as.double(x), as.integer(max_lag), as.integer(threads))
}

# What the histogram estimator gives for independent pairs. With k occupied
# bins and T pairs, 2 T I is asymptotically chi-squared with (k - 1)^2 degrees
# of freedom under independence (the G test; Roulston 1999 for the bias of the
# mutual information): mean (k - 1)^2 / (2 T) nats, standard deviation
# (k - 1) / (sqrt(2) T).
mi_independence_level <- function(occupied, pairs) {
  k1 <- max(occupied - 1, 1)
  list(mean = k1^2 / (2 * pairs), sd = k1 / (sqrt(2) * pairs))
}

# How many standard deviations of the independence level separate a clear
# minimum from the estimator's noise (both its height above that level and the
# rise after it).
.mi_clear_sd <- 3

# Index of the first clear minimum of the mutual information: a local minimum
# (first_local_minimum's rule) that lies more than 3 sd above the independence
# level and after which the curve rises by more than 3 sd before it falls
# below the minimum again. The search ends where the curve first comes within
# 3 sd of the independence level: from there on the pairs look independent and
# any dip is the estimator's noise. NA when there is none.
first_clear_minimum <- function(y, level, sd, k = .mi_clear_sd) {
  n <- length(y)
  if (n < 3) return(NA_integer_)
  floor_hit <- which(y <= level + k * sd)
  end <- if (length(floor_hit)) floor_hit[1] - 1L else n
  last <- min(end, n - 1L)
  if (last < 2) return(NA_integer_)
  for (i in 2:last) {
    if (!(y[i] < y[i - 1] && y[i] <= y[i + 1])) next
    after <- y[(i + 1):n]
    stop <- which(after < y[i])[1]
    if (!is.na(stop)) after <- after[seq_len(stop - 1)]
    if (length(after) && max(after) - y[i] > k * sd[i]) return(i)
  }
  NA_integer_
}

# Equal-width bins 0 .. bins - 1 of the samples (the maximum in the top bin),
# as the native mutual information bins them (transfer_entropy's binning).
mi_bins <- function(x, bins) {
  lo <- min(x)
  width <- (max(x) - lo) / bins
  b <- as.integer((x - lo) / width)
  b[b >= bins] <- bins - 1L  # the maximum, and rounding at the top edge
  b[b < 0L] <- 0L
  b
}

# Index of the first strict local minimum (a value below its predecessor and
# not above its successor), NA when the curve has none before its end.
first_local_minimum <- function(y) {
  n <- length(y)
  if (n < 3) return(NA_integer_)
  i <- 2:(n - 1)
  hit <- which(y[i] < y[i - 1] & y[i] <= y[i + 1])
  if (length(hit)) i[hit[1]] else NA_integer_
}

lag_text <- function(lag, dt) {
  if (is.na(lag)) return("none")
  if (is.null(dt)) sprintf("lag %d", lag) else sprintf("lag %d (%s time units)", lag, format(lag * dt, digits = 4))
}

print.chaosbox_mutual_information <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Average mutual information of a series of %d samples: lags 0..%d, %d equal-width bins (nats)",
                      x$length, max(x$lags), x$bins), 0, 2)
  if (is.na(x$first_minimum)) {
    cat_wrapped("no local minimum up to the largest lag: raise `max_lag` or use the autocorrelation", 2)
  } else {
    cat_wrapped(sprintf("first minimum at %s: %s", lag_text(x$first_minimum, x$dt),
                        format(x$mi[x$lags == x$first_minimum], digits = digits)), 2)
  }
  if (!is.null(x$clear_minimum)) cat_wrapped(clear_minimum_text(x), 2)
  invisible(x)
}

clear_minimum_text <- function(x) {
  if (!is.na(x$clear_minimum)) {
    if (identical(x$clear_minimum, x$first_minimum)) return("the first minimum is clear of the estimator's noise")
    return(sprintf("first minimum clear of the estimator's noise: %s", lag_text(x$clear_minimum, x$dt)))
  }
  sprintf("no minimum clear of the estimator's noise (independence level %s nats at lag 1)",
          format(x$independence_level[min(2, length(x$independence_level))], digits = 3))
}

summary.chaosbox_mutual_information <- function(object, ...) {
  structure(list(length = object$length, bins = object$bins, max_lag = max(object$lags),
                 first_minimum = object$first_minimum, clear_minimum = object$clear_minimum,
                 dt = object$dt,
                 mi_at_zero = object$mi[1],
                 mi_at_minimum = if (is.na(object$first_minimum)) NA_real_ else
                   object$mi[object$lags == object$first_minimum],
                 table = data.frame(lag = object$lags, mi = object$mi)),
            class = "summary.chaosbox_mutual_information")
}

# The first 12 rows of a per-lag table, and how many more there are.
print_lag_table <- function(table, digits, rows = 12) {
  print(format(table[seq_len(min(nrow(table), rows)), ], digits = digits), row.names = FALSE)
  if (nrow(table) > rows) cat_wrapped(sprintf("... %d more lags", nrow(table) - rows), 2)
}

print.summary.chaosbox_mutual_information <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Average mutual information: %d samples, %d bins, lags 0..%d", x$length, x$bins, x$max_lag))
  cat_wrapped(sprintf("I(0) = %s nats (the entropy of the binned series)", format(x$mi_at_zero, digits = digits)), 2)
  cat_wrapped(sprintf("first minimum: %s%s", lag_text(x$first_minimum, x$dt),
                      if (is.na(x$first_minimum)) "" else sprintf(", I = %s nats", format(x$mi_at_minimum, digits = digits))), 2)
  if (!is.null(x$clear_minimum)) cat_wrapped(sprintf("first clear minimum: %s", lag_text(x$clear_minimum, x$dt)), 2)
  print_lag_table(x$table, digits)
  invisible(x)
}

as.data.frame.chaosbox_mutual_information <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(lag = x$lags, time = if (is.null(x$dt)) NA_real_ else x$lags * x$dt,
             quantity = "mutual_information", value = x$mi,
             chosen = x$lags %in% x$first_minimum, row.names = row.names)
}

plot.chaosbox_mutual_information <- function(x, which = "mutual_information", ...) {
  check_choice(which, "which", "mutual_information")
  graphics::plot(x$lags, x$mi, type = "l", xlab = steps_label("lag", x$dt), ylab = "mutual information (nats)",
                 main = "Average mutual information", ...)
  # What independent pairs would give, and the noise band a clear minimum must leave.
  if (!is.null(x$independence_level)) {
    graphics::lines(x$lags, x$independence_level + .mi_clear_sd * x$independence_sd, lty = 3, col = "grey50")
  }
  if (!is.na(x$first_minimum)) {
    graphics::abline(v = x$first_minimum, lty = 2, col = "firebrick")
    graphics::points(x$first_minimum, x$mi[x$lags == x$first_minimum], pch = 19, col = "firebrick")
    graphics::legend("topright", legend = sprintf("first minimum: lag %d", x$first_minimum),
                     bty = "n", text.col = "firebrick")
  }
  invisible(x)
}

# ---------------------------------------------------------------------------
# Autocorrelation

# r(k) = sum_{t <= N - k} (x_t - m)(x_{t+k} - m) / sum_t (x_t - m)^2, the usual
# (biased) estimator, summed directly in one native sweep over many lags.
autocorrelation <- function(x, max_lag = NULL, threads = getOption("chaosbox.threads", 2L)) {
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 3)
  n <- length(x)
  max_lag <- resolve_max_lag(max_lag, n, min_pairs = 2)
  threads <- check_threads(threads)
  r <- native_autocorrelation(x, max_lag, threads)
  lags <- 0:max_lag
  zero <- which(r <= 0)[1]
  below <- which(r < exp(-1))[1]
  structure(list(lags = lags, acf = r,
                 first_zero = if (is.na(zero)) NA_integer_ else lags[zero],
                 one_over_e = if (is.na(below)) NA_integer_ else lags[below],
                 length = n, dt = dt),
            class = "chaosbox_autocorrelation")
}

print.chaosbox_autocorrelation <- function(x, ...) {
  cat_wrapped(sprintf("Autocorrelation of a series of %d samples: lags 0..%d", x$length, max(x$lags)))
  cat_wrapped(sprintf("first fall below 1/e: %s; first zero: %s",
                      lag_text(x$one_over_e, x$dt), lag_text(x$first_zero, x$dt)), 2)
  invisible(x)
}

summary.chaosbox_autocorrelation <- function(object, ...) {
  structure(list(length = object$length, max_lag = max(object$lags), first_zero = object$first_zero,
                 one_over_e = object$one_over_e, dt = object$dt,
                 table = data.frame(lag = object$lags, acf = object$acf)),
            class = "summary.chaosbox_autocorrelation")
}

print.summary.chaosbox_autocorrelation <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Autocorrelation: %d samples, lags 0..%d", x$length, x$max_lag))
  cat_wrapped(c(sprintf("first fall below 1/e: %s", lag_text(x$one_over_e, x$dt)),
                sprintf("first zero or negative value: %s", lag_text(x$first_zero, x$dt))), 2)
  print_lag_table(x$table, digits)
  invisible(x)
}

as.data.frame.chaosbox_autocorrelation <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(lag = x$lags, time = if (is.null(x$dt)) NA_real_ else x$lags * x$dt,
             quantity = "autocorrelation", value = x$acf, row.names = row.names)
}

plot.chaosbox_autocorrelation <- function(x, which = "autocorrelation", ...) {
  check_choice(which, "which", "autocorrelation")
  graphics::plot(x$lags, x$acf, type = "l", xlab = steps_label("lag", x$dt), ylab = "autocorrelation",
                 main = "Autocorrelation", ...)
  graphics::abline(h = c(0, exp(-1)), lty = 3, col = "grey50")
  marks <- c("1/e" = x$one_over_e, "zero" = x$first_zero)
  marks <- marks[!is.na(marks)]
  if (length(marks)) {
    cols <- c("1/e" = "firebrick", "zero" = "steelblue")[names(marks)]
    graphics::abline(v = marks, lty = 2, col = cols)
    graphics::legend("topright", legend = sprintf("%s at lag %d", names(marks), marks),
                     text.col = cols, bty = "n")
  }
  invisible(x)
}
