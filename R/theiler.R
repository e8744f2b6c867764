# The Theiler window (Theiler 1986): pairs of vectors closer in time than the
# window are left out of every count, and its one default rule.
#
# `theiler_window = w` (whole number >= 0): a pair of vectors (i, j) is used
# only when |i - j| >= w, and never i = j, so w = 0 and w = 1 both exclude
# only the self pair. Each native routine has its own test; theiler_ge and
# theiler_gt0 translate w for it.

check_theiler <- function(w, arg = "theiler_window") {
  w <- check_count(w, arg, min = 0)
  if (w == 0L && isTRUE(getOption("chaosbox.warn_theiler", TRUE))) {
    warning("`", arg, "` is 0: pairs of vectors close in time are counted, which biases ",
            "estimates on flows and oversampled series; choose a window of about one ",
            "autocorrelation time (set options(chaosbox.warn_theiler = FALSE) to silence this)",
            call. = FALSE)
  }
  w
}

# The default window: the first lag at which the autocorrelation of the whole
# series (the first coordinate of a phase space) falls below 1/e, computed
# natively (native_autocorrelation(), R/delay.R), looked for within 100 lags
# first and then up to lag 2000 (the last lag searched when it never falls that
# far), 1 for a constant series, and kept at most max_window so that pairs
# remain.
default_theiler <- function(x, max_window, threads = 1L) {
  v <- as.double(if (is.matrix(x)) x[, 1] else x)
  lag_max <- as.integer(min(length(v) - 1, 2000))
  auto <- 1L
  if (lag_max >= 1 && max(v) > min(v)) {
    first <- min(lag_max, 100L)
    below <- which(native_autocorrelation(v, first, threads)[-1] < exp(-1))
    if (!length(below) && first < lag_max) {
      below <- which(native_autocorrelation(v, lag_max, threads)[-1] < exp(-1))
    }
    auto <- if (length(below)) below[1] else lag_max
  }
  as.integer(max(0, min(auto, max_window)))
}

# The correlation time of a series (or of a phase space's first coordinate), in
# samples, at least 1: default_theiler()'s lag without the cap that keeps pairs.
correlation_time <- function(x) max(1L, default_theiler(x, .Machine$integer.max))

# The saturation rule's `beyond` for a sweep of dimensions a delay apart:
# consecutive dimensions share all but one coordinate, so for a finely sampled
# flow agreement over a few of them says little; the converged run must span
# the correlation time, ceiling(tau / delay) dimensions beyond its start, and
# never fewer than `beyond`. Unknown delay or time: `beyond` as given.
covering_beyond <- function(beyond, tau, delay) {
  ok <- function(v) is.numeric(v) && length(v) == 1 && is.finite(v) && v > 0
  if (!ok(tau) || !ok(delay)) return(as.integer(beyond))
  as.integer(max(beyond, ceiling(tau / delay)))
}

# The Theiler window of an analysis, the one resolver every analysis uses: the
# user's value (warned about when 0, unless the method itself defines a window
# of 0, warn_zero = FALSE) or default_theiler(); a window that leaves no pair
# is refused.
resolve_theiler <- function(w, x, max_window, arg = "theiler_window", threads = 1L, warn_zero = TRUE) {
  if (is.null(w)) return(default_theiler(x, max_window, threads))
  w <- if (warn_zero) check_theiler(w, arg) else check_count(w, arg, min = 0)
  if (w > max_window) {
    stop_arg(arg, sprintf("(%d) leaves no pair of vectors to count: with these data it must be at most %s",
                          w, format(max_window, scientific = FALSE)))
  }
  w
}

# Theiler window translations: the package's |i - j| >= w into each routine's
# own test. The self pair is never listed by the neighbour search.
theiler_ge <- function(w) as.integer(w)                # routine tests >= w
theiler_gt0 <- function(w) as.integer(max(w - 1L, 0L)) # tests > w and needs w >= 0
