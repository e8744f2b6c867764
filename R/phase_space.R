# Input forms: a scalar series, a phase space, and the one rule that turns any
# accepted input into a checked phase space, the S3 generic
# as_phase_space(x, dimension, delay).
#
# A numeric series (vector, univariate ts, or a data frame of one column)
# needs `dimension` (and `delay`, default 1) and is delay-embedded; a matrix
# or a data frame of several columns is taken as a phase space (delay
# unknown); a delay_embed() result (class "chaosbox_embedding") carries its
# delay. All return a "chaosbox_embedding": an N x m double matrix with
# attributes `delay` (NULL when unknown) and `dt`, the sampling step
# (sampling_step(): deltat of a ts, else the `dt` attribute, else NULL).

# A data frame of one column stands for that column.
one_column_frame <- function(x) is.data.frame(x) && ncol(x) == 1

# A scalar time series: a numeric vector (or ts, one-column matrix or
# one-column data frame) of finite values with at least min_length samples.
# Returned as a plain double.
check_series <- function(x, arg, min_length = 2) {
  if (one_column_frame(x)) x <- x[[1]]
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
  if (inherits(x, "chaosbox_embedding_choice")) return(x$dt)
  if (one_column_frame(x)) return(sampling_step(x[[1]]))
  dt <- attr(x, "dt", exact = TRUE)
  if (is.numeric(dt) && length(dt) == 1 && is.finite(dt) && dt > 0) return(as.double(dt))
  NULL
}

# A series computed from the series x, with x's attributes: a vector keeps its
# names and any `dt`, a ts (univariate, or a one-column ts matrix) its time
# axis; other forms give a plain vector.
like_series <- function(out, x) {
  if (is.null(dim(x)) && !is.list(x)) {
    attributes(out) <- attributes(x)
    return(out)
  }
  if (stats::is.ts(x)) return(stats::ts(out, start = stats::tsp(x)[1], frequency = stats::tsp(x)[3]))
  out
}

new_embedding <- function(ps, delay, dt) {
  attr(ps, "delay") <- delay
  attr(ps, "dt") <- dt
  class(ps) <- c("chaosbox_embedding", "matrix", "array")
  ps
}

# A single series: a vector or univariate ts, or a data frame of one column;
# not a matrix and not any other list. Lists (such as the suggest_embedding()
# result) and data frames of several columns go through as_phase_space() like
# every other phase space.
is_series <- function(x) {
  (is.null(dim(x)) && !is.list(x)) || one_column_frame(x)
}

series_needs_dimension <- function(arg = "x", dimension_arg = "dimension") {
  stop_arg(arg, sprintf("is a single series: pass `%s` and `delay` to embed it, ", dimension_arg),
           "or pass a phase space (a matrix, or the result of delay_embed())")
}

# The one preamble of every analysis, before any other check: a
# suggest_embedding() result stands for its series (with its sampling step),
# its delay where `delay` is NULL, and its dimension where the caller gave
# none and it found one. A suggestion without a dimension is completed by the
# caller's `dimension`/`dimensions` (or the function's own default, when it has
# one); with neither, the error names that argument. Series and phase spaces
# pass through unchanged: each analysis then takes a series with its
# dimension(s) and delay, or a phase space, by the rules of as_phase_space().
# Returns list(x, dimension, delay).
analysis_input <- function(x, dimension = NULL, delay = NULL, dimension_given = !is.null(dimension),
                           dimension_arg = "dimension", needs_dimension = FALSE) {
  if (inherits(x, "chaosbox_embedding_choice")) {
    if (is.null(delay)) delay <- x$delay
    if (!dimension_given && !is.na(x$dimension)) dimension <- x$dimension
    if (needs_dimension && is.null(dimension)) {
      stop_arg(dimension_arg, sprintf("is needed: the embedding suggestion found no dimension; pass `%s` ",
                                      dimension_arg),
               sprintf("(its delay, %d, is used)", x$delay))
    }
    x <- structure(x$series, dt = x$dt)
  }
  list(x = x, dimension = dimension, delay = delay)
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
    refuse_embedding_args(dimension, delay, x)
    dt <- sampling_step(x)
    return(new_embedding(check_phase_space(strip_matrix(x), "x", min_rows = 1), NULL, dt))
  }
  as_phase_space.numeric(x, dimension, delay, ...)
}

as_phase_space.matrix <- function(x, dimension = NULL, delay = NULL, ...) {
  refuse_embedding_args(dimension, delay, x)
  dt <- sampling_step(x)
  new_embedding(check_phase_space(x, "x", min_rows = 1), NULL, dt)
}

# A data frame of one column is its column: embedded when `dimension` is
# given, else the one-dimensional phase space it already is.
as_phase_space.data.frame <- function(x, dimension = NULL, delay = NULL, ...) {
  if (one_column_frame(x) && is.numeric(x[[1]]) && !is.null(dimension)) {
    return(delay_embed(x[[1]], dimension, if (is.null(delay)) 1L else delay))
  }
  refuse_embedding_args(dimension, delay, x)
  new_embedding(check_phase_space(x, "x", min_rows = 1), NULL, NULL)
}

as_phase_space.chaosbox_embedding <- function(x, dimension = NULL, delay = NULL, ...) {
  refuse_embedding_args(dimension, delay, x)
  ps <- check_phase_space(strip_matrix(x), "x", min_rows = 1)
  new_embedding(ps, attr(x, "delay", exact = TRUE), sampling_step(x))
}

# `dimension` or `delay` given with a phase space: refused with the way to
# pass one of its columns as the series to embed.
refuse_embedding_args <- function(dimension, delay, x = NULL, dimension_arg = "dimension") {
  if (is.null(dimension) && is.null(delay)) return(invisible())
  arg <- if (!is.null(dimension)) dimension_arg else "delay"
  what <- if (inherits(x, "chaosbox_embedding")) {
    "a delay embedding"
  } else if (is.data.frame(x)) {
    sprintf("a data frame of %d columns", ncol(x))
  } else if (is.matrix(x)) {
    sprintf("a matrix of %d column%s", ncol(x), if (ncol(x) == 1) "" else "s")
  } else {
    "a phase space"
  }
  column <- if (is.data.frame(x)) "x[[1]]" else "x[, 1]"
  stop_arg(arg, sprintf("applies to a series only: `x` is already a phase space (%s); ", what),
           sprintf("to embed one of its columns, pass that column as a vector (such as %s)", column))
}

# The phase space of an analysis: analysis_input(), as_phase_space() and a
# least row count;
# returns the bare matrix with attributes delay and dt.
phase_space_of <- function(x, dimension = NULL, delay = NULL, min_rows = 2) {
  input <- analysis_input(x, dimension, delay, needs_dimension = TRUE)
  ps <- as_phase_space(input$x, input$dimension, input$delay)
  if (nrow(ps) < min_rows) {
    stop_arg("x", sprintf("has %d row%s (vectors); at least %d are needed",
                          nrow(ps), if (nrow(ps) == 1) "" else "s", min_rows))
  }
  out <- strip_matrix(ps)
  attr(out, "delay") <- attr(ps, "delay", exact = TRUE)
  attr(out, "dt") <- attr(ps, "dt", exact = TRUE)
  out
}
