# Recurrence plots (Eckmann et al. 1987) as neighbour lists from the library's
# box-assisted search, their line-length and recurrence histograms, and the
# usual recurrence quantification measures (Zbilut & Webber 1992; Marwan et
# al. 2002) computed from those histograms.

recurrence_plot <- function(x, radius = NULL, rate = 0.05) {
  ps <- check_phase_space(x, "x", min_rows = 2)
  n <- nrow(ps)
  if (n > 9e7) stop_arg("x", "has too many vectors for a recurrence plot (at most 9e7)")
  if (is.null(radius)) {
    if (!is_plain_numeric(rate) || length(rate) != 1 || !is.finite(rate) || rate <= 0 || rate >= 1) {
      stop_arg("rate", "must be a single number in (0, 1), the wanted fraction of recurrence points; got ",
               describe(rate))
    }
    radius <- radius_for_rate(ps, rate)
  } else {
    radius <- check_positive(radius, "radius")
  }
  check_quotients(ps, radius, "x", "radius")
  lists <- search_tiles(ps, radius, progress = TRUE)
  structure(list(neighbours = lists, radius = radius, vectors = n,
                 rate = sum(as.double(lengths(lists))) / (as.double(n) * (n - 1))),
            class = "chaosbox_recurrence_plot")
}

# The radius at which about `rate` of the pairs recur: a quantile of the
# max-norm distances among up to 2000 evenly spaced vectors (no random numbers,
# so the caller's random stream is left alone).
radius_for_rate <- function(ps, rate) {
  n <- nrow(ps)
  pick <- unique(round(seq(1, n, length.out = min(n, 2000))))
  d <- stats::dist(ps[pick, , drop = FALSE], method = "maximum")
  r <- unname(stats::quantile(d, rate, names = FALSE))
  # The test is strict (distance < radius): step just above the quantile.
  r <- r * (1 + 1e-9)
  if (!is.finite(r) || r <= 0) {
    positive <- d[d > 0]
    if (!length(positive)) {
      stop_arg("x", "has no two distinct vectors: a recurrence radius cannot be derived; give `radius`")
    }
    r <- min(positive)
  }
  r
}

# Neighbour lists given by the caller: a list with one vector of row indices
# (1-based) per vector. Checked for everything the histograms rely on: indices
# in range, no vector in its own list, strictly ascending lists and, unless the
# lists come from recurrence_plot() (symmetric by construction), symmetry.
check_neighbour_lists <- function(lists, arg = "x", symmetric = TRUE) {
  if (!is.list(lists) || is.data.frame(lists)) {
    stop_arg(arg, "must be a recurrence_plot() result or a list of neighbour index vectors; got ",
             describe(lists))
  }
  n <- length(lists)
  if (n < 1) stop_arg(arg, "must hold at least one neighbour list")
  if (n > 9e7) stop_arg(arg, "has too many lists (at most 9e7)")
  ok <- vapply(lists, function(v) is.null(v) || (is_plain_numeric(v) && is.null(dim(v))), logical(1))
  if (!all(ok)) {
    stop_arg(arg, sprintf("must hold numeric vectors of row indices; list %d is %s", which(!ok)[1],
                          describe(lists[[which(!ok)[1]]])))
  }
  lens <- lengths(lists)
  if (sum(as.double(lens)) > .int_max) stop_arg(arg, "holds more than 2^31 - 1 entries")
  v <- unlist(lists, use.names = FALSE)
  if (is.null(v)) v <- integer(0)
  owner <- rep.int(seq_len(n), lens)
  # Cheap whole-vector tests first; positions are looked up only on failure.
  in_range <- !anyNA(v) && (!length(v) || (min(v) >= 1 && max(v) <= n))
  whole <- is.integer(v) || (in_range && all(v == round(v)))
  if (!in_range || !whole) {
    vd <- as.double(v)
    bad <- which(is.na(vd) | !is.finite(vd) | vd != round(vd) | vd < 1 | vd > n)[1]
    stop_arg(arg, sprintf("list %d holds %s: entries must be row indices between 1 and %d",
                          owner[bad], format(v[bad]), n))
  }
  v <- as.integer(v)
  if (any(v == owner)) {
    stop_arg(arg, sprintf("list %d contains its own index: a vector is not its own neighbour (the main diagonal is implied)",
                          owner[which(v == owner)[1]]))
  }
  # Lists are strictly ascending exactly when the key (list, entry) rises
  # strictly along the concatenation, entries being below n + 1.
  key <- as.double(owner) * (n + 1) + v
  if (is.unsorted(key, strictly = TRUE)) {
    k <- which(diff(key) <= 0)[1]
    stop_arg(arg, sprintf("list %d is not strictly increasing: each list must hold distinct indices in ascending order (use sort(unique(.)))",
                          owner[k + 1]))
  }
  if (symmetric && length(v)) {
    # The pairs (i, j) are in (i, j) order; sorting the mirrored pairs (j, i)
    # the same way must give the same sequence.
    o <- order(v, owner, method = "radix")
    mismatch <- which(v[o] != owner | owner[o] != v)
    if (length(mismatch)) {
      i <- owner[mismatch[1]]
      j <- v[mismatch[1]]
      stop_arg(arg, sprintf("is not symmetric: list %d contains %d but list %d does not contain %d (or the reverse); ",
                            i, j, j, i),
               "recurrence is mutual, so j in list i requires i in list j")
    }
  }
  list(lists = lists, lengths = lens, values = v, owner = owner)
}

recurrence_histograms <- function(x, min_vertical = 2, min_diagonal = 2,
                                  which = c("both", "vertical", "diagonal")) {
  which <- check_choice(which[1], "which", c("both", "vertical", "diagonal"))
  if (inherits(x, "chaosbox_recurrence_plot")) {
    lists <- check_neighbour_lists(x$neighbours, symmetric = FALSE)
    radius <- x$radius
  } else {
    lists <- check_neighbour_lists(x)
    radius <- NA_real_
  }
  min_vertical <- check_count(min_vertical, "min_vertical", min = 1)
  min_diagonal <- check_count(min_diagonal, "min_diagonal", min = 1)
  n <- length(lists$lists)
  width <- max(1L, max(lists$lengths))
  if (as.double(n) * width > .int_max) {
    stop_arg("x", sprintf("gives a neighbour matrix of %d x %d entries, more than 2^31 - 1", n, width))
  }
  check_memory(4 * as.double(n) * width, "x", "a neighbour matrix")
  # Column-major N x C matrix, list i in row i, 0-based entries from column 1.
  mat <- integer(n * width)
  if (length(lists$values)) {
    col <- sequence(lists$lengths)
    mat[lists$owner + (col - 1L) * n] <- lists$values - 1L
  }
  counts <- as.integer(lists$lengths)
  vertical <- diagonal <- recurrence <- NULL
  if (which == "both") {
    r <- .C("getHistograms", mat, counts, n, min_vertical, min_diagonal,
            verticalHistogram = integer(n), diagonalHistogram = integer(n),
            recurrenceHistogram = integer(n), PACKAGE = "chaosbox")
    vertical <- r$verticalHistogram
    diagonal <- r$diagonalHistogram
    recurrence <- r$recurrenceHistogram
  } else if (which == "vertical") {
    vertical <- .C("getVerticalHistogram", mat, counts, n, min_vertical,
                   verticalHistogram = integer(n), PACKAGE = "chaosbox")$verticalHistogram
  } else {
    r <- .C("getDiagonalHistogramRecurrenceHistogram", mat, counts, n, min_diagonal,
            diagonalHistogram = integer(n), recurrenceHistogram = integer(n),
            PACKAGE = "chaosbox")
    diagonal <- r$diagonalHistogram
    recurrence <- r$recurrenceHistogram
  }
  res <- structure(list(vertical = vertical, diagonal = diagonal, recurrence = recurrence,
                        vectors = n, min_vertical = min_vertical, min_diagonal = min_diagonal,
                        radius = radius, points = sum(as.double(counts))),
                   class = "chaosbox_recurrence_histograms")
  res$measures <- recurrence_measures(res)
  res
}

# Measures from the histograms; entry L of a line histogram counts the lines
# of length L. The main diagonal (the one line of length N) is left out, and
# recurrence points are the off-diagonal ones.
recurrence_measures <- function(x) {
  if (!inherits(x, "chaosbox_recurrence_histograms")) {
    stop_arg("x", "must be a result of recurrence_histograms(); got ", describe(x))
  }
  n <- x$vectors
  points <- x$points
  len <- seq_len(n)
  out <- c(recurrence_rate = if (n > 1) points / (as.double(n) * (n - 1)) else NaN,
           determinism = NA_real_, mean_diagonal_length = NA_real_,
           max_diagonal_length = NA_real_, diagonal_entropy = NA_real_,
           laminarity = NA_real_, trapping_time = NA_real_, max_vertical_length = NA_real_)
  if (!is.null(x$diagonal)) {
    d <- as.double(x$diagonal)
    d[n] <- d[n] - 1  # the main diagonal
    on_lines <- sum(len * d)
    lines <- sum(d)
    out["determinism"] <- on_lines / points
    out["mean_diagonal_length"] <- on_lines / lines
    out["max_diagonal_length"] <- if (lines > 0) max(len[d > 0]) else 0
    p <- d[d > 0] / lines
    out["diagonal_entropy"] <- if (lines > 0) -sum(p * log(p)) else NaN
  }
  if (!is.null(x$vertical)) {
    v <- as.double(x$vertical)
    on_lines <- sum(len * v)
    lines <- sum(v)
    out["laminarity"] <- on_lines / points
    out["trapping_time"] <- on_lines / lines
    out["max_vertical_length"] <- if (lines > 0) max(len[v > 0]) else 0
  }
  out
}

print.chaosbox_recurrence_plot <- function(x, ...) {
  cat(sprintf("Recurrence plot of %d vectors: radius %s, recurrence rate %.4f (%s recurrence points off the main diagonal)\n",
              x$vectors, format(x$radius, digits = 4), x$rate,
              format(sum(as.double(lengths(x$neighbours))), big.mark = ",")))
  invisible(x)
}

plot.chaosbox_recurrence_plot <- function(x, max_vectors = 2000, ...) {
  k <- min(x$vectors, max_vectors)
  lists <- lapply(x$neighbours[seq_len(k)], function(v) v[v <= k])
  i <- rep.int(seq_len(k), lengths(lists))
  j <- unlist(lists, use.names = FALSE)
  graphics::plot(c(i, seq_len(k)), c(j, seq_len(k)), pch = ".", asp = 1,
                 xlab = "vector i", ylab = "vector j",
                 main = if (k < x$vectors) sprintf("Recurrence plot (first %d vectors)", k) else "Recurrence plot",
                 ...)
  invisible(x)
}

print.chaosbox_recurrence_histograms <- function(x, ...) {
  cat(sprintf("Recurrence histograms of %d vectors (%s recurrence points; shortest lines counted: diagonal %d, vertical %d)\n",
              x$vectors, format(x$points, big.mark = ","), x$min_diagonal, x$min_vertical))
  m <- x$measures
  show <- m[!is.na(m)]
  print(round(show, 4))
  invisible(x)
}

plot.chaosbox_recurrence_histograms <- function(x, ...) {
  panels <- Filter(Negate(is.null), list(
    "diagonal lines" = if (!is.null(x$diagonal)) { d <- x$diagonal; d[x$vectors] <- d[x$vectors] - 1L; d },
    "vertical lines" = x$vertical,
    "recurrence points by time separation" = x$recurrence))
  old <- graphics::par(mfrow = c(1, length(panels)), mar = c(4.2, 4.2, 2.5, 1))
  on.exit(graphics::par(old))
  for (nm in names(panels)) {
    h <- panels[[nm]]
    last <- max(c(which(h > 0), 2L))
    graphics::plot(seq_len(last), h[seq_len(last)], type = "h", lwd = 2,
                   xlab = if (nm == "recurrence points by time separation") "separation |i - j|" else "length",
                   ylab = "count", main = nm, ...)
  }
  invisible(x)
}
