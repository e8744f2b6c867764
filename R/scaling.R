# Estimators: the slope of a curve over a scaling region, chosen by the user or
# found automatically, returned with the region so that plots can draw it. The
# native routines fit nothing; every estimate is made here.

# Local slopes between consecutive points of a curve (x need not be sorted).
local_slopes <- function(x, y) {
  diff(y) / diff(x)
}

# The automatically found scaling region: the longest run of consecutive usable
# points whose local slopes agree within `tolerance` (their spread relative to
# their median), the smallest spread breaking ties; with no such run of
# min_points, the run of min_points points with the smallest spread. Returns
# the index range c(first, last), or NULL when fewer than 2 points are usable.
find_scaling_region <- function(x, y, min_points = 4L, tolerance = 0.15,
                                first_start = length(x)) {
  usable <- is.finite(x) & is.finite(y)
  n <- length(x)
  if (sum(usable) < 2) return(NULL)
  min_points <- max(2L, min(as.integer(min_points), sum(usable)))
  s <- local_slopes(x, y)
  best <- NULL
  best_len <- 0L
  best_spread <- Inf
  fallback <- NULL
  fallback_spread <- Inf
  for (a in seq_len(min(n, first_start))) {
    if (!usable[a]) next
    for (b in seq(a + 1L, length.out = max(0L, n - a))) {
      if (!usable[b]) break
      len <- b - a + 1L
      if (len < min_points) next
      sl <- s[a:(b - 1L)]
      if (any(!is.finite(sl))) break
      med <- stats::median(sl)
      spread <- if (len == 2L) 0 else (max(sl) - min(sl)) / max(abs(med), 1e-12)
      if (len == min_points && spread < fallback_spread) {
        fallback <- c(a, b)
        fallback_spread <- spread
      }
      if (spread <= tolerance && (len > best_len || (len == best_len && spread < best_spread))) {
        best <- c(a, b)
        best_len <- len
        best_spread <- spread
      }
    }
  }
  if (is.null(best)) best <- fallback
  if (is.null(best)) {
    ok <- which(usable)
    best <- c(ok[1], ok[2])
  }
  best
}

# Least-squares line through the points idx of (x, y).
fit_line <- function(x, y, idx) {
  xs <- x[idx]
  ys <- y[idx]
  ok <- is.finite(xs) & is.finite(ys)
  xs <- xs[ok]
  ys <- ys[ok]
  if (length(xs) < 2 || diff(range(xs)) == 0) return(c(intercept = NA_real_, slope = NA_real_))
  coef <- stats::lm.fit(cbind(1, xs), ys)$coefficients
  c(intercept = unname(coef[1]), slope = unname(coef[2]))
}

# Indices of the points whose x lies in the user's region (both ends included).
region_points <- function(values, region, arg = "region") {
  if (!is_plain_numeric(region) || length(region) != 2 || any(!is.finite(region)) ||
      region[1] > region[2]) {
    stop_arg(arg, "must be two finite numbers c(lower, upper) with lower <= upper; got ", describe(region))
  }
  idx <- which(values >= region[1] & values <= region[2])
  idx
}

new_estimate <- function(quantity, value, region, idx, auto, fits = NULL, note = NULL) {
  structure(list(quantity = quantity, value = unname(value), region = region,
                 points = idx, automatic = auto, fits = fits, note = note),
            class = "chaosbox_estimate")
}

estimate <- function(x, region = NULL, ...) {
  UseMethod("estimate")
}

estimate.default <- function(x, region = NULL, ...) {
  stop("estimate() needs a result of correlation_sums(), phase_space_correlation_sums(), ",
       "generalized_correlation_sums(), phase_space_generalized_correlation_sums(), ",
       "information_dimension() or lyapunov_divergence(); got ", describe(x), call. = FALSE)
}

print.chaosbox_estimate <- function(x, ...) {
  cat(sprintf("%s: %s\n", x$quantity, format(x$value, digits = 4)))
  if (!is.null(x$region)) {
    cat(sprintf("  %s scaling region: %s .. %s (%d points)\n",
                if (x$automatic) "automatic" else "chosen",
                format(x$region[1], digits = 4), format(x$region[2], digits = 4),
                length(x$points)))
  }
  if (!is.null(x$note)) cat("  ", x$note, "\n", sep = "")
  invisible(x)
}
