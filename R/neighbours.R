# Neighbour lists: one grid over the whole phase space and one search per
# requested vector, in a single native call (threaded over the vectors).

find_neighbours <- function(x, radius, indices = NULL, threads = getOption("chaosbox.threads", 2L)) {
  threads <- check_threads(threads)
  ps <- check_phase_space(x, "x", min_rows = 1)
  radius <- check_positive(radius, "radius")
  check_quotients(ps, radius, "x", "radius")
  n <- nrow(ps)
  if (is.null(indices)) {
    indices <- seq_len(n)
  } else {
    if (!is_plain_numeric(indices) || length(indices) < 1 || any(!is.finite(indices)) ||
        any(indices != round(indices)) || any(indices < 1) || any(indices > n)) {
      stop_arg("indices", sprintf("must be whole numbers between 1 and %d (rows of `x`); got ", n),
               describe(indices))
    }
    indices <- as.integer(indices)
  }
  refs <- unique(indices)
  x <- as.double(ps)
  dim(x) <- dim(ps)
  lists <- .Call(C_chaosbox_neighbour_lists, x, n, radius, refs,
                 default_boxes(n, data_span(ps), radius), threads)
  lists[match(indices, refs)]
}
