# The package's own native glue (src/r/): every .Call of the package goes
# through the internal functions of this file, which own the argument lists and
# validate everything that reaches native code. None of them is exported; the
# analysis functions call them.
#
# Common arguments:
#   threads   number of threads the native code may use (whole number >= 1);
#             results are bit-identical for every value. The analysis functions
#             pass getOption("chaosbox.threads", 2L).
#   progress  TRUE to show a progress bar between blocks of work (only when
#             progress bars are shown at all, see show_progress()).
# Long calls check for a user interrupt between blocks of work (Ctrl-C stops
# them within about a second and frees everything).

check_threads <- function(threads, arg = "threads") {
  check_count(threads, arg, min = 1, max = 1024)
}

# A numeric matrix of finite values, as doubles, with at least min_rows rows.
native_matrix <- function(ps, arg = "ps", min_rows = 1) {
  if (!is.matrix(ps) || !(is.double(ps) || is.integer(ps))) {
    stop_arg(arg, "must be a numeric matrix (rows = vectors, columns = coordinates); got ", describe(ps))
  }
  if (ncol(ps) < 1) stop_arg(arg, "must have at least one column (coordinate)")
  if (nrow(ps) < min_rows) {
    stop_arg(arg, sprintf("has %d rows; at least %d are needed", nrow(ps), min_rows))
  }
  if (as.double(nrow(ps)) * ncol(ps) > .int_max) {
    stop_arg(arg, "is too large: rows x columns must be at most ", .int_max)
  }
  check_finite_values(ps, arg)
  storage.mode(ps) <- "double"
  attributes(ps) <- list(dim = dim(ps))
  ps
}

# A progress callback for the native code (a function of the fraction done),
# or NULL when no bar is shown.
native_progress <- function(progress) {
  if (!isTRUE(progress) || !show_progress()) return(NULL)
  bar <- utils::txtProgressBar(min = 0, max = 1, style = 3)
  update <- function(fraction) utils::setTxtProgressBar(bar, fraction)
  attr(update, "close") <- function() close(bar)
  update
}

native_progress_close <- function(callback) {
  if (!is.null(callback)) attr(callback, "close")()
}

# The k nearest neighbours of every row of ps under the maximum norm, among
# the rows j with |i - j| >= max(theiler_window, 1) (the self pair never);
# ties in distance are ordered by ascending index j. Exact: equal to a
# brute-force search. Returns list(index = N x k integer matrix of 1-based
# row indices, distance = N x k double matrix), NA where fewer than k
# eligible rows exist.
native_nearest <- function(ps, k = 1L, theiler_window = 0L, threads = 1L) {
  ps <- native_matrix(ps)
  k <- check_count(k, "k", min = 1)
  theiler_window <- check_count(theiler_window, "theiler_window", min = 0)
  threads <- check_threads(threads)
  n <- nrow(ps)
  if (as.double(n) * k > .int_max) {
    stop_arg("k", sprintf("(%d) times the %d rows gives more than 2^31 - 1 results", k, n))
  }
  r <- .Call("chaosbox_nearest", ps, n, k, theiler_window, threads, PACKAGE = "chaosbox")
  list(index = matrix(r[[1]], n, k), distance = matrix(r[[2]], n, k))
}
