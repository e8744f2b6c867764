# Argument checks shared by every user-facing function. The native routines
# validate nothing, so every value is checked here before any .C call: each
# error names the argument, says what is wrong and what is allowed.
#
# Conventions every analysis function of the package follows:
# - Input: one rule, the S3 generic as_phase_space(x, dimension, delay). A
#   numeric series (vector or ts) needs `dimension` (and `delay`, default 1)
#   and is delay-embedded; a matrix or data frame is taken as a phase space
#   (delay unknown); a delay_embed() result (class "chaosbox_embedding")
#   carries its delay. All return a "chaosbox_embedding": an N x m double
#   matrix with attributes `delay` (NULL when unknown) and `dt`, the sampling
#   step (sampling_step(): deltat of a ts, else the `dt` attribute, else NULL).
# - Theiler window `theiler_window = w` (whole number >= 0): a pair of
#   vectors (i, j) is used only when |i - j| >= w, and never i = j, so w = 0
#   and w = 1 both exclude only the self pair. Each routine has its own test;
#   theiler_ge / theiler_gt / theiler_gt0 below translate w for it.
# - Results: a list with a class "chaosbox_<name>"; numbers read off a curve
#   live in its `estimate` element (a "chaosbox_estimate", R/scaling.R).
#   Every result class answers print() (a few lines, returns invisible(x)),
#   summary() (an object with its own print), coef() and confint() (from the
#   least-squares fit over the scaling region), as.data.frame() (long format,
#   one row per point), and plot(x, which = ...) (restores par()). Choices go
#   through match.arg(); estimate() re-estimates over another region.

.int_max <- .Machine$integer.max  # 2^31 - 1, the largest count the library takes

stop_arg <- function(arg, ...) {
  stop(sprintf("`%s` %s", arg, paste0(...)), call. = FALSE)
}

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.matrix(x)) return(sprintf("a %d x %d %s matrix", nrow(x), ncol(x), typeof(x)))
  if (is.data.frame(x)) return("a data frame")
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (is.factor(x)) return("a factor")
  if (length(x) == 1) {
    if (is.character(x)) return(sprintf("\"%s\"", x))
    return(format(x))
  }
  sprintf("a %s vector of length %d", typeof(x), length(x))
}

is_plain_numeric <- function(x) {
  (is.double(x) || is.integer(x)) &&
    (!is.object(x) || stats::is.ts(x) || inherits(x, "chaosbox_embedding"))
}

# A single whole number in [min, max], returned as an R integer.
check_count <- function(x, arg, min = 0, max = .int_max) {
  max <- min(max, .int_max)
  range_text <- if (is.finite(max) && max < .int_max) {
    sprintf("between %s and %s", format(min, scientific = FALSE), format(max, scientific = FALSE))
  } else {
    sprintf("at least %s (and at most %d)", format(min, scientific = FALSE), .int_max)
  }
  if (!is_plain_numeric(x) || length(x) != 1 || is.na(x) || !is.finite(x) ||
      x != round(x) || x < min || x > max) {
    stop_arg(arg, "must be a single whole number ", range_text, "; got ", describe(x))
  }
  as.integer(x)
}

# A single finite number > 0 (or >= 0 with allow_zero).
check_positive <- function(x, arg, allow_zero = FALSE) {
  ok <- is_plain_numeric(x) && length(x) == 1 && !is.na(x) && is.finite(x) &&
    (if (allow_zero) x >= 0 else x > 0)
  if (!ok) {
    stop_arg(arg, "must be a single finite number ", if (allow_zero) ">= 0" else "> 0",
             "; got ", describe(x))
  }
  as.double(x)
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) {
    stop_arg(arg, "must be TRUE or FALSE; got ", describe(x))
  }
  x
}

check_finite_values <- function(v, arg) {
  bad <- which(!is.finite(v))
  if (length(bad)) {
    stop_arg(arg, sprintf("contains %d missing or non-finite value%s (NA, NaN or Inf; first at position %d); ",
                          length(bad), if (length(bad) > 1) "s" else "", bad[1]),
             "only finite values are allowed: remove or impute them")
  }
}

# A scalar time series: a numeric vector (or ts, or one-column matrix) of
# finite values with at least min_length samples. Returned as a plain double.
check_series <- function(x, arg, min_length = 2) {
  if (is.matrix(x) && ncol(x) == 1) x <- x[, 1]
  if (stats::is.ts(x) && !is.matrix(x)) x <- as.vector(x)
  if (!is_plain_numeric(x) || !is.null(dim(x))) {
    stop_arg(arg, "must be a numeric vector holding one time series; got ", describe(x))
  }
  if (length(x) > .int_max) stop_arg(arg, "is too long: at most ", .int_max, " samples are allowed")
  check_finite_values(x, arg)
  if (length(x) < min_length) {
    stop_arg(arg, sprintf("is too short: it has %d sample%s, at least %d are needed",
                          length(x), if (length(x) == 1) "" else "s", min_length))
  }
  as.double(x)
}

# A phase-space matrix: rows are vectors in time order, columns coordinates.
# A numeric vector is one column; a data frame must have numeric columns.
check_phase_space <- function(x, arg, min_rows = 2) {
  if (is.data.frame(x)) {
    if (!all(vapply(x, is.numeric, logical(1)))) {
      stop_arg(arg, "must be a numeric matrix (rows = vectors, columns = coordinates); ",
               "the data frame has non-numeric columns")
    }
    x <- as.matrix(x)
  }
  if (stats::is.ts(x) || inherits(x, "chaosbox_embedding")) x <- strip_matrix(x)
  if (is.null(dim(x)) && is_plain_numeric(x)) x <- matrix(x, ncol = 1)
  if (!is.matrix(x) || !(is.double(x) || is.integer(x))) {
    stop_arg(arg, "must be a numeric matrix (rows = vectors, columns = coordinates); got ", describe(x))
  }
  if (ncol(x) < 1) stop_arg(arg, "must have at least one column (coordinate)")
  if (as.double(nrow(x)) * ncol(x) > .int_max) {
    stop_arg(arg, "is too large: rows x columns must be at most ", .int_max)
  }
  check_finite_values(x, arg)
  if (nrow(x) < min_rows) {
    stop_arg(arg, sprintf("has %d row%s (vectors); at least %d are needed",
                          nrow(x), if (nrow(x) == 1) "" else "s", min_rows))
  }
  storage.mode(x) <- "double"
  x
}

# Radii: positive, finite, strictly decreasing (the first radius is the
# largest: it sizes the grid and the one neighbour search per vector).
check_radii <- function(radii, arg = "radii") {
  if (!is_plain_numeric(radii) || length(radii) < 1 || !is.null(dim(radii))) {
    stop_arg(arg, "must be a numeric vector of at least one radius; got ", describe(radii))
  }
  if (length(radii) > .int_max) stop_arg(arg, "has too many radii")
  check_finite_values(radii, arg)
  if (any(radii <= 0)) {
    k <- which(radii <= 0)[1]
    stop_arg(arg, sprintf("must be positive; radius %d is %s", k, format(radii[k])))
  }
  if (length(radii) > 1 && any(diff(radii) >= 0)) {
    k <- which(diff(radii) >= 0)[1]
    stop_arg(arg, sprintf("must be strictly decreasing (largest first); radius %d (%s) is not below radius %d (%s): ",
                          k + 1, format(radii[k + 1]), k, format(radii[k])),
             "use sort(unique(radii), decreasing = TRUE)")
  }
  as.double(radii)
}

# Largest number of boxes per side: the box table holds boxes^2 + 1 32-bit counts.
.max_boxes <- 46340L

check_boxes <- function(boxes, arg = "boxes") {
  nb <- check_count(boxes, arg, min = 3, max = .max_boxes)
  check_memory(4 * (as.double(nb) * nb + 1), arg, "the box table")
  nb
}

# Arrays passed through .C are copied on the way in and out, so an array of
# `bytes` costs about three times that. Refuse what would exhaust the memory
# instead of letting the session be killed; the limit is an option.
check_memory <- function(bytes, arg, what) {
  limit <- getOption("chaosbox.max_memory", 4e9)
  if (3 * bytes > limit) {
    stop_arg(arg, sprintf("asks for %s of about %.1f GB (%.1f GB with the copies .C makes), more than the limit of %.1f GB; ",
                          what, bytes / 1e9, 3 * bytes / 1e9, limit / 1e9),
             "raise options(chaosbox.max_memory) to allow it")
  }
  invisible(TRUE)
}

# The grid keys vectors by their coordinates divided by the radius; those
# quotients must be 32-bit box coordinates.
check_quotients <- function(x, radius, arg, radius_arg) {
  big <- max(abs(range(x)))
  if (big / radius >= 2^31 - 2) {
    stop_arg(radius_arg, sprintf("(%s) is too small for the data in `%s` (largest magnitude %s): ",
                                 format(radius), arg, format(big)),
             "values divided by the radius must stay below 2^31 in magnitude; rescale or centre the data")
  }
}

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

check_choice <- function(x, arg, choices) {
  if (!is.character(x) || length(x) != 1 || is.na(x) || !(x %in% choices)) {
    stop_arg(arg, "must be one of ", paste0("\"", choices, "\"", collapse = ", "),
             "; got ", describe(x))
  }
  x
}

# Span of the data: the largest coordinate range, an upper bound of every
# max-norm distance. Used for default radii and levels.
data_span <- function(x) {
  x <- as.matrix(x)
  span <- max(apply(x, 2, function(col) diff(range(col))))
  if (is.na(span) || span <= 0) return(0)
  min(span, .Machine$double.xmax)  # a range beyond the largest double is infinite
}

require_spread <- function(span, arg) {
  if (span <= 0) {
    stop_arg(arg, "has no spread (all values are equal); a default radius cannot be derived: ",
             "give the radius explicitly")
  }
}

# Boxes per side from the vector count: about one box per vector when the data
# need it, never more boxes along a side than the radius fits into the span
# (plus the wrap-around margin), and at least the 3 the search needs.
default_boxes <- function(n, span = NA, radius = NA) {
  nb <- ceiling(sqrt(max(n, 1)))
  if (is.finite(span) && is.finite(radius) && radius > 0) {
    nb <- min(nb, ceiling(span / radius) + 2)
  }
  as.integer(min(max(nb, 3), 4096))
}

# The Theiler window: the user's value (warned about when 0), or by default the
# first lag at which the autocorrelation of the series (the first coordinate of
# a phase space) falls below 1/e, at least 1, kept below max_window so that
# pairs remain.
resolve_theiler <- function(w, x, max_window, arg = "theiler_window") {
  if (is.null(w)) {
    v <- if (is.matrix(x)) x[, 1] else x
    v <- v[seq_len(min(length(v), 100000))]  # enough for the autocorrelation time
    lag_max <- as.integer(min(length(v) - 1, 2000))
    auto <- 1L
    if (lag_max >= 1 && stats::var(v) > 0) {
      r <- stats::acf(v, lag.max = lag_max, plot = FALSE, demean = TRUE)$acf[-1]
      below <- which(r < exp(-1))
      auto <- if (length(below)) below[1] else lag_max
    }
    return(as.integer(max(0, min(auto, max_window))))
  }
  w <- check_theiler(w, arg)
  if (w > max_window) {
    stop_arg(arg, sprintf("(%d) leaves no pair of vectors to count: with these data it must be at most %s",
                          w, format(max_window, scientific = FALSE)))
  }
  w
}

check_number <- function(x, arg) {
  if (!is_plain_numeric(x) || length(x) != 1 || !is.finite(x)) {
    stop_arg(arg, "must be a single finite number; got ", describe(x))
  }
  as.double(x)
}

# Consecutive embedding dimensions in increasing order, such as 1:5.
check_dimensions <- function(d, arg = "dimensions") {
  if (!is_plain_numeric(d) || length(d) < 1 || any(!is.finite(d)) || any(d != round(d)) ||
      any(d < 1) || any(d > 10000) || (length(d) > 1 && any(diff(d) != 1))) {
    stop_arg(arg, "must be consecutive whole numbers in increasing order between 1 and 10000, ",
             "such as 1:5; got ", describe(d))
  }
  as.integer(d)
}

# Log-spaced radii from the spread of the data, largest first.
log_radii <- function(x, count = 20, largest = 0.2, smallest = 0.002) {
  if (is.data.frame(x)) x <- as.matrix(x)
  if (!is_plain_numeric(x) || length(x) < 2) {
    stop_arg("x", "must be numeric data (a series or a phase-space matrix) with at least 2 values; got ",
             describe(x))
  }
  check_finite_values(x, "x")
  count <- check_count(count, "count", min = 1, max = 10000)
  largest <- check_positive(largest, "largest")
  smallest <- check_positive(smallest, "smallest")
  if (smallest >= largest && count > 1) {
    stop_arg("smallest", sprintf("(%s) must be below `largest` (%s)", format(smallest), format(largest)))
  }
  span <- data_span(x)
  require_spread(span, "x")
  radii <- span * 10^seq(log10(largest), log10(smallest), length.out = count)
  if (!is.finite(radii[1])) {
    stop_arg("largest", sprintf("(%s) times the data's span (%s) is not a finite radius; ",
                                format(largest), format(span)),
             "it is a fraction of the span, usually at most 1")
  }
  if (any(radii <= 0) || (count > 1 && any(diff(radii) >= 0))) {
    stop_arg("count", sprintf("(%d) radii between %s and %s are not strictly decreasing in double precision; ",
                              count, format(radii[1]), format(span * smallest)),
             "use fewer radii or a wider range")
  }
  radii
}

# Radii (the default log-spaced list or the checked user list), boxes per side
# and the output size of a correlation-sum sweep over `dimensions` of series x
# whose smallest embedding has `rows` vectors.
sweep_grid <- function(x, dimensions, radii, boxes, rows) {
  radii <- if (is.null(radii)) log_radii(x) else check_radii(radii)
  check_quotients(x, radii[1], "x", "radii")
  nb <- if (is.null(boxes)) default_boxes(rows, data_span(x), radii[1]) else check_boxes(boxes)
  if (as.double(length(dimensions)) * length(radii) > .int_max) {
    stop_arg("radii", "times `dimensions` gives more than 2^31 - 1 output cells")
  }
  check_memory(8 * as.double(length(dimensions)) * length(radii), "radii", "the output")
  list(radii = radii, boxes = nb)
}

# A matrix with only its dim and dimnames: the numbers of a phase space
# without ts or embedding attributes.
strip_matrix <- function(x) {
  dn <- dimnames(x)
  x <- unclass(x)
  attributes(x) <- list(dim = dim(x))
  if (!is.null(dn)) dimnames(x) <- dn
  x
}

# The sampling step of a series or phase space: deltat of a ts, else a
# positive `dt` attribute (set by lorenz_system() and delay_embed()), else NULL.
sampling_step <- function(x) {
  if (stats::is.ts(x)) return(as.double(stats::deltat(x)))
  dt <- attr(x, "dt", exact = TRUE)
  if (is.numeric(dt) && length(dt) == 1 && is.finite(dt) && dt > 0) return(as.double(dt))
  NULL
}

new_embedding <- function(ps, delay, dt) {
  attr(ps, "delay") <- delay
  attr(ps, "dt") <- dt
  class(ps) <- c("chaosbox_embedding", "matrix", "array")
  ps
}

# A single series: a vector or univariate ts, not a matrix and not a list.
# Lists (such as the suggest_embedding() result) and data frames go through
# as_phase_space() like every other phase space.
is_series <- function(x) {
  is.null(dim(x)) && !is.list(x)
}

series_needs_dimension <- function(arg = "x", dimension_arg = "dimension") {
  stop_arg(arg, sprintf("is a single series: pass `%s` and `delay` to embed it, ", dimension_arg),
           "or pass a phase space (a matrix, or the result of delay_embed())")
}

# Any accepted input as a checked phase space of class "chaosbox_embedding".
as_phase_space <- function(x, dimension = NULL, delay = NULL, ...) {
  UseMethod("as_phase_space")
}

as_phase_space.default <- function(x, dimension = NULL, delay = NULL, ...) {
  stop_arg("x", "must be a numeric series (with `dimension` and `delay`), a phase-space matrix ",
           "or a delay_embed() result; got ", describe(x))
}

as_phase_space.numeric <- function(x, dimension = NULL, delay = NULL, ...) {
  if (!is.null(dim(x))) return(as_phase_space.matrix(x, dimension, delay, ...))
  if (is.null(dimension)) series_needs_dimension()
  delay_embed(x, dimension, if (is.null(delay)) 1L else delay)
}

as_phase_space.ts <- function(x, dimension = NULL, delay = NULL, ...) {
  if (is.matrix(x)) {
    refuse_embedding_args(dimension, delay)
    dt <- sampling_step(x)
    return(new_embedding(check_phase_space(strip_matrix(x), "x", min_rows = 1), NULL, dt))
  }
  as_phase_space.numeric(x, dimension, delay, ...)
}

as_phase_space.matrix <- function(x, dimension = NULL, delay = NULL, ...) {
  refuse_embedding_args(dimension, delay)
  dt <- sampling_step(x)
  new_embedding(check_phase_space(x, "x", min_rows = 1), NULL, dt)
}

as_phase_space.data.frame <- function(x, dimension = NULL, delay = NULL, ...) {
  refuse_embedding_args(dimension, delay)
  new_embedding(check_phase_space(x, "x", min_rows = 1), NULL, NULL)
}

as_phase_space.chaosbox_embedding <- function(x, dimension = NULL, delay = NULL, ...) {
  refuse_embedding_args(dimension, delay)
  ps <- check_phase_space(strip_matrix(x), "x", min_rows = 1)
  new_embedding(ps, attr(x, "delay", exact = TRUE), sampling_step(x))
}

refuse_embedding_args <- function(dimension, delay) {
  if (!is.null(dimension) || !is.null(delay)) {
    stop_arg(if (!is.null(dimension)) "dimension" else "delay",
             "applies to a series only: `x` is already a phase space")
  }
}

# The phase space of an analysis: as_phase_space() plus a least row count;
# returns the bare matrix with attributes delay and dt.
phase_space_of <- function(x, dimension = NULL, delay = NULL, min_rows = 2) {
  ps <- as_phase_space(x, dimension, delay)
  if (nrow(ps) < min_rows) {
    stop_arg("x", sprintf("has %d row%s (vectors); at least %d are needed",
                          nrow(ps), if (nrow(ps) == 1) "" else "s", min_rows))
  }
  out <- strip_matrix(ps)
  attr(out, "delay") <- attr(ps, "delay", exact = TRUE)
  attr(out, "dt") <- attr(ps, "dt", exact = TRUE)
  out
}

# Theiler window translations: the package's |i - j| >= w into each routine's
# own test. The self pair is never listed by the neighbour search.
theiler_ge <- function(w) as.integer(w)                # routine tests >= w
theiler_gt <- function(w) as.integer(w - 1L)           # routine tests > w (w = 0: -1)
theiler_gt0 <- function(w) as.integer(max(w - 1L, 0L)) # tests > w and needs w >= 0

# Print and plot arguments.
check_digits <- function(digits, arg = "digits") check_count(digits, arg, min = 1, max = 15)
