# Recurrence plots (Eckmann et al. 1987) as neighbour lists from the box-assisted
# neighbour search, their line-length and recurrence histograms, and the usual
# recurrence quantification measures (Zbilut & Webber 1992; Marwan et al. 2002)
# computed from those histograms. The lists of a whole phase space come from
# one native call; the histograms of a phase space at a radius are counted
# natively without building the lists in R.

recurrence_plot <- function(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL,
                            norm = c("max", "euclidean", "manhattan"), theiler_window = NULL,
                            y = NULL, joint = FALSE,
                            threads = getOption("chaosbox.threads", 2L)) progress_shown({
  norm <- recurrence_norm(norm, missing(norm))
  threads <- check_threads(threads)
  sp <- recurrence_spaces(x, y, joint, dimension, delay)
  ps <- sp$x
  w <- recurrence_theiler(theiler_window, ps, kind = sp$kind, ny = nrow_or0(sp$y))
  if (is.null(radius)) native_check_lists(check_rate(rate) * eligible_pairs_of(sp, w), nrow(ps), "rate")
  r <- recurrence_radius(ps, radius, rate, norm, w, threads, sp = sp)
  n <- nrow(ps)
  bar <- native_progress(TRUE)
  on.exit(native_progress_close(bar))
  lists <- .Call(C_chaosbox_recurrence_plot_lists, ps, n, r$radius[1], norm_code(norm), w,
                 recurrence_boxes(grid_space(sp), r$radius[1]), threads, 0L, bar,
                 kind_code(sp$kind), sp$y, nrow_or0(sp$y),
                 if (length(r$radius) > 1) r$radius[2] else NA_real_)
  points <- sum(as.double(lengths(lists)))
  structure(list(neighbours = lists, radius = r$radius, vectors = n, norm = norm,
                 theiler_window = w, kind = sp$kind, columns = columns_of(sp),
                 rate = points / eligible_pairs_of(sp, w),
                 requested_rate = r$requested_rate,
                 # The vectors themselves, from which plot() streams its picture.
                 spaces = list(x = strip_matrix(ps), y = sp$y, kind = sp$kind)),
            class = "chaosbox_recurrence_plot")
})

# x and the second space y of a cross or joint plot (a series embedded with
# the same dimension and delay, or a phase space): list(x, y, kind) with kind
# "recurrence", "cross" or "joint". A cross plot compares vectors of x and y,
# which need the same dimension; a joint plot compares times, which needs
# the same number of vectors.
recurrence_spaces <- function(x, y, joint, dimension, delay) {
  joint <- check_flag(joint, "joint")
  ps <- recurrence_space(x, dimension, delay)
  if (is.null(y)) {
    if (joint) stop_arg("joint", "needs a second series or phase space `y`")
    return(list(x = ps, y = NULL, kind = "recurrence"))
  }
  # The checks of x, applied to y, speak of y.
  py <- tryCatch(recurrence_space(y, dimension, delay), error = function(e)
    stop(gsub("`x`", "`y`", conditionMessage(e), fixed = TRUE), call. = FALSE))
  if (joint) {
    if (nrow(py) != nrow(ps)) {
      stop_arg("y", sprintf("has %d vectors, `x` %d: a joint recurrence plot compares the two at the same times",
                            nrow(py), nrow(ps)))
    }
    return(list(x = ps, y = strip_matrix(py), kind = "joint"))
  }
  if (ncol(py) != ncol(ps)) {
    stop_arg("y", sprintf("has dimension %d, `x` %d: a cross-recurrence plot compares vectors of one space",
                          ncol(py), ncol(ps)))
  }
  list(x = ps, y = strip_matrix(py), kind = "cross")
}
nrow_or0 <- function(m) if (is.null(m)) 0L else nrow(m)
kind_code <- function(kind) match(kind, c("recurrence", "cross", "joint")) - 1L
columns_of <- function(sp) if (sp$kind == "cross") nrow(sp$y) else nrow(sp$x)
# The space the grid is built over: y for a cross plot.
grid_space <- function(sp) if (sp$kind == "cross") rbind(sp$x, sp$y) else sp$x

# The pairs a plot's recurrence rate is counted over: ordered pairs with
# |i - j| >= max(w, 1) of a recurrence or joint plot, or all Nx x Ny pairs of
# a cross plot but those with |i - j| < w.
eligible_pairs_of <- function(sp, w) {
  if (sp$kind != "cross") return(ordered_pairs(nrow(sp$x), w))
  nx <- as.double(nrow(sp$x)); ny <- as.double(nrow(sp$y))
  if (w <= 0) return(nx * ny)
  d <- seq.int(-(w - 1), w - 1)
  nx * ny - sum(pmax(0, pmin(nx, ny - d) - pmax(0, -d)))
}

# The norms of a recurrence plot; the maximum norm is the default.
recurrence_norm <- function(norm, is_default = FALSE) {
  if (is_default) return("max")
  check_choice(norm, "norm", c("max", "euclidean", "manhattan"))
}
norm_code <- function(norm) match(norm, c("max", "euclidean", "manhattan")) - 1L

# Ordered pairs (i, j), i != j, with |i - j| >= max(w, 1) among n vectors:
# the denominator of the recurrence rate.
ordered_pairs <- function(n, w) {
  w <- max(w, 1)
  if (w >= n) return(0)
  (as.double(n) - w) * (as.double(n) - w + 1)
}

# The Theiler window of a recurrence plot: the caller's, or the package's
# default (the first lag at which the autocorrelation of the first coordinate
# falls below 1/e), so that the line beside the main diagonal, which only
# says that consecutive vectors are close, is not counted. A pair i, j is a
# recurrence point only when |i - j| >= w.
recurrence_theiler <- function(w, ps, max_window = nrow(ps) - 1L, kind = "recurrence", ny = 0L) {
  if (kind == "cross") {
    # The main diagonal of a cross plot is not special: nothing is left out
    # unless asked.
    if (is.null(w)) return(0L)
    return(check_count(w, "theiler_window", min = 0, max = max(nrow(ps), ny) - 1L))
  }
  w <- resolve_theiler(w, ps, max_window = max(1L, max_window))
  max(as.integer(w), 1L)
}

# The phase space of a recurrence plot: at least two vectors, at most 9e7.
recurrence_space <- function(x, dimension, delay) {
  ps <- phase_space_of(x, dimension, delay, min_rows = 2)  # analysis_input() first
  if (nrow(ps) > 9e7) stop_arg("x", "has too many vectors for a recurrence plot (at most 9e7)")
  ps
}

check_rate <- function(rate) {
  if (!is_plain_numeric(rate) || length(rate) != 1 || !is.finite(rate) || rate <= 0 || rate >= 1) {
    stop_arg("rate", "must be a single number in (0, 1), the wanted fraction of recurrence points; got ",
             describe(rate))
  }
  as.double(rate)
}

# An upper bound of the distance between two vectors of ps in the norm.
norm_span <- function(ps, norm) {
  ranges <- apply(ps, 2, function(col) diff(range(col)))
  switch(norm, max = max(ranges), euclidean = sqrt(sum(ranges^2)), manhattan = sum(ranges))
}

# The recurrence radius: the caller's, or the one whose recurrence rate over
# the whole plot is the closest achievable to `rate` (recurrence_rate_radius).
# `rate` is checked even when a radius is given. Returns list(radius,
# requested_rate), the latter NA when the radius was given.
recurrence_radius <- function(ps, radius, rate, norm, w, threads, rate_given = TRUE, sp = NULL) {
  rate <- check_rate(rate)
  if (is.null(sp)) sp <- list(x = ps, y = NULL, kind = "recurrence")
  joint <- sp$kind == "joint"
  if (!is.null(radius)) {
    if (!is_plain_numeric(radius) || !(length(radius) == 1 || (joint && length(radius) == 2))) {
      stop_arg("radius", if (joint) "must be one radius, or two (for `x` and for `y`)" else "must be a single number",
               "; got ", describe(radius))
    }
    radius <- vapply(radius, check_positive, numeric(1), arg = "radius")
    spaces <- if (joint) list(sp$x, sp$y) else if (sp$kind == "cross") list(grid_space(sp)) else list(ps)
    if (joint && length(radius) == 1) radius <- c(radius, radius)
    for (k in seq_along(spaces)) {
      check_quotients(spaces[[k]], radius[k], "x", "radius")
      span <- norm_span(spaces[[k]], norm)
      if (radius[k] > span * (1 + 1e-9) && nrow(spaces[[k]]) > 2) {
        stop_arg("radius", sprintf("(%s) is beyond the largest distance between vectors (at most %s in the %s norm): every pair would recur",
                                   format(radius[k]), format(span, digits = 4), norm))
      }
    }
    return(list(radius = radius, requested_rate = NA_real_))
  }
  if (joint) {
    # Each system at its own radius for the wanted rate.
    rx <- recurrence_rate_radius(sp$x, rate, norm, w, threads)
    ry <- recurrence_rate_radius(sp$y, rate, norm, w, threads)
    return(list(radius = c(rx, ry), requested_rate = rate))
  }
  list(radius = recurrence_rate_radius(ps, rate, norm, w, threads, sp = sp), requested_rate = rate)
}

# The sweep's grid has boxes of a fraction of the radius (a row scans as many
# boxes to each side as the native subdivision says), so the data's span takes
# that many times as many boxes as radii before the grid wraps around and every
# row meets the vectors of far boxes as candidates.
recurrence_boxes <- function(ps, radius) {
  default_boxes(nrow(ps), data_span(ps), radius / native_limits()$subdivision)
}

# The smallest double above v > 0.
next_double <- function(v) {
  e <- floor(log2(v))
  if (2^e > v) e <- e - 1
  if (2^(e + 1) <= v) e <- e + 1
  v + 2^(max(e, -1022) - 52)
}

# The radius whose recurrence rate over the whole plot (pairs |i - j| >= w)
# is the closest achievable to `rate`. The rate is a step function of the
# radius that rises at each distinct pair distance, so the answer is found by
# counting pairs exactly: a sweep at a trial radius counts the pairs in 16384
# even distance cells (with the smallest and largest distance of each); the
# cell in which the wanted count is reached is swept again, finer, until it
# holds a single distance value v. The closer of "below v" (radius v) and "up
# to v" (the next double above v) is taken. A sample of up to 2000 vectors
# gives the first trial radius only.
recurrence_rate_radius <- function(ps, rate, norm, w, threads, sp = NULL) {
  n <- nrow(ps)
  cross <- !is.null(sp) && sp$kind == "cross"
  # The upper half of a symmetric plot; every pair of a cross plot.
  pairs <- if (cross) eligible_pairs_of(sp, w) else ordered_pairs(n, w) / 2
  if (pairs < 1) stop_arg("theiler_window", "leaves no pair of vectors")
  target <- rate * pairs
  span <- norm_span(if (cross) grid_space(sp) else ps, norm)
  if (!(span > 0)) {
    stop_arg("x", "has no two distinct vectors: a recurrence radius cannot be derived; give `radius`")
  }
  top <- span * (1 + 1e-9) + .Machine$double.xmin
  cells <- 16384L
  count_cells <- function(lo, hi) {
    check_quotients(if (cross) grid_space(sp) else ps, hi, "x", "rate")
    r <- .Call(C_chaosbox_recurrence_cells, ps, n, lo, hi, cells, norm_code(norm), w,
               recurrence_boxes(if (cross) grid_space(sp) else ps, hi), threads, NULL,
               if (cross) 1L else 0L, if (cross) sp$y else NULL, if (cross) nrow(sp$y) else 0L)
    names(r) <- c("edges", "counts", "lowest", "highest")
    r
  }
  hi <- min(top, 1.25 * sampled_radius(if (cross) grid_space(sp) else ps, rate, norm))
  if (!(hi > 0)) hi <- top
  lo <- 0
  repeat {
    tally <- count_cells(lo, hi)
    if (sum(tally$counts) >= target || hi >= top) break
    hi <- min(top, hi * 2)
  }
  for (pass in 1:64) {
    cum <- cumsum(tally$counts)
    k <- which(cum >= target)[1]
    if (is.na(k)) k <- length(cum)  # every pair counted: the largest distance
    if (tally$lowest[k] == tally$highest[k] || pass == 64) break
    lo <- tally$lowest[k]
    hi <- next_double(tally$highest[k])
    tally <- count_cells(lo, hi)
  }
  v <- tally$highest[k]
  below <- if (k > 1) cum[k - 1] else 0
  upto <- cum[k]
  if (below >= 1 && abs(below - target) <= abs(upto - target)) return(v)
  if (v > 0) return(next_double(v))
  # Only identical vectors are to recur: any radius up to the smallest
  # positive distance (the next one counted, or the sweep's radius) will do.
  later <- tally$lowest[seq_along(cum) > k & tally$counts > 0]
  if (length(later)) min(later) else tally$edges[length(tally$edges)]
}

# A first guess of the radius for `rate`: a quantile of the distances among
# up to 2000 evenly spaced vectors (no random numbers, so the caller's random
# stream is left alone).
sampled_radius <- function(ps, rate, norm = "max") {
  n <- nrow(ps)
  pick <- unique(round(seq(1, n, length.out = min(n, 2000))))
  d <- as.vector(stats::dist(ps[pick, , drop = FALSE],
                             method = switch(norm, max = "maximum", norm)))
  r <- stats::quantile(d, rate, names = FALSE)
  if (!is.finite(r) || r <= 0) {
    positive <- d[d > 0]
    r <- if (length(positive)) min(positive) else 0
  }
  r
}

# The radius at which about `rate` of the pairs recur, from a sample (the
# quick guess other analyses use when they need one radius for many windows).
radius_for_rate <- function(ps, rate, norm = "max") {
  r <- sampled_radius(ps, rate, norm) * (1 + 1e-9)
  if (!(r > 0)) {
    stop_arg("x", "has no two distinct vectors: a recurrence radius cannot be derived; give `radius`")
  }
  r
}

# The factor by which the achieved recurrence rate may miss the requested one
# before a warning: the closest achievable rate of data with ties (counts,
# rounded values) can lie far from any wanted value.
.rate_tolerance <- 1.5

warn_rate_miss <- function(achieved, requested) {
  if (is.na(requested) || !is.finite(achieved)) return(invisible())
  if (achieved > requested * .rate_tolerance || achieved < requested / .rate_tolerance) {
    warning(sprintf("the recurrence rate reached is %s, not the requested %s (the closest achievable: the data have ties, so the rate jumps between radii); give `radius` to choose one yourself",
                    format(achieved, digits = 4), format(requested, digits = 4)), call. = FALSE)
  }
  invisible()
}

# The streamed histograms of the plot of ps: list(vertical, diagonal,
# recurrence, points, white).
recurrence_stream <- function(ps, radius, norm, w, min_vertical, min_diagonal, threads,
                              sp = NULL, chunks = 1L) {
  if (is.null(sp)) sp <- list(x = ps, y = NULL, kind = "recurrence")
  boxes <- recurrence_boxes(grid_space(sp), radius[1])
  radius_y <- if (length(radius) > 1) radius[2] else NA_real_
  n <- nrow(ps)
  chunks <- min(chunks, n)
  # The sweep's scratch, as the native side counts it (a part in another
  # process takes one worker's); check_memory() triples what it is given.
  bytes <- .Call(C_chaosbox_stream_bytes, n, columns_of(sp), ncol(ps), kind_code(sp$kind), boxes,
                 if (chunks > 1) 1L else as.integer(threads))
  check_memory(bytes / 3, "x", "the scratch of the recurrence sweep")
  if (chunks > 1) return(recurrence_stream_parts(ps, radius, norm, w, min_vertical, min_diagonal,
                                                 sp, chunks, boxes, radius_y))
  bar <- native_progress(TRUE)
  on.exit(native_progress_close(bar))
  h <- .Call(C_chaosbox_recurrence_stream, ps, n, radius[1], norm_code(norm), w,
             boxes, min_vertical, min_diagonal, threads, bar,
             kind_code(sp$kind), sp$y, nrow_or0(sp$y), radius_y)
  names(h) <- c("vertical", "diagonal", "recurrence", "points", "white")
  h
}

# The same histograms with the rows cut into `chunks` contiguous parts, each
# swept as one band in a future (any future::plan(): other processes, other
# machines), their edge runs joined in row order in the calling session: the
# result is identical to one process's.
recurrence_stream_parts <- function(ps, radius, norm, w, min_vertical, min_diagonal, sp, chunks,
                                    boxes, radius_y) {
  n <- nrow(ps)
  cuts <- unique(as.integer(round(seq(0, n, length.out = chunks + 1))))
  y <- sp$y
  ny <- nrow_or0(y)
  kind <- kind_code(sp$kind)
  part <- function(k) {
    .Call(C_chaosbox_recurrence_part, ps, n, radius[1], norm_code(norm), w, boxes, min_vertical,
          min_diagonal, kind, y, ny, radius_y, cuts[k], cuts[k + 1])
  }
  parts <- chaosbox_lapply(seq_len(length(cuts) - 1L), function(k) internal("catch_call")(part, k),
                           seed = FALSE)
  stop_on_failure(parts, "part")
  cross <- sp$kind == "cross"
  h <- .Call(C_chaosbox_recurrence_merge, parts, n, if (cross) ny else n,
             if (cross) max(n, ny) else n, if (cross) n + ny - 1L else n, min_vertical,
             min_diagonal, as.integer(!cross))
  names(h) <- c("vertical", "diagonal", "recurrence", "points", "white")
  h
}

# White vertical lines of neighbour lists (compact values and owners): the
# gaps between consecutive recurrences of a column.
white_lines <- function(values, owner, n) {
  if (length(values) < 2) return(integer(n))
  same <- owner[-1] == owner[-length(owner)]
  gaps <- diff(values)[same] - 1L
  tabulate(gaps[gaps > 0], nbins = n)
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

recurrence_histograms <- function(x, min_diagonal = 2, min_vertical = 2,
                                  lines = c("both", "vertical", "diagonal"), radius = NULL,
                                  rate = 0.05, dimension = NULL, delay = NULL,
                                  norm = c("max", "euclidean", "manhattan"), theiler_window = NULL,
                                  y = NULL, joint = FALSE, chunks = 1,
                                  threads = getOption("chaosbox.threads", 2L), which) progress_shown({
  if (!missing(which)) lines <- renamed_argument(which, "which", "lines", missing(lines))
  chunks <- check_count(chunks, "chunks", min = 1, max = 1e6)
  lines <- check_choice(lines, "lines", c("both", "vertical", "diagonal"))
  min_diagonal <- check_count(min_diagonal, "min_diagonal", min = 1)
  min_vertical <- check_count(min_vertical, "min_vertical", min = 1)
  threads <- check_threads(threads)
  # Neighbour lists: a recurrence_plot() result or a plain (unclassed) list;
  # any other object (a data frame, an embedding suggestion) is a phase space.
  from_lists <- inherits(x, "chaosbox_recurrence_plot") || (is.list(x) && !is.object(x))
  requested <- NA_real_
  kind <- "recurrence"
  columns <- NULL
  if (from_lists) {
    if (chunks != 1L) stop_arg("chunks", "applies to a phase space or series only: `x` holds neighbour lists")
    for (a in c("radius", "dimension", "delay", "theiler_window", "y")) {
      if (!is.null(get(a))) stop_arg(a, "applies to a phase space or series only: `x` holds neighbour lists")
    }
    if (!missing(rate)) stop_arg("rate", "applies to a phase space or series only: `x` holds neighbour lists")
    if (!missing(norm)) stop_arg("norm", "applies to a phase space or series only: `x` holds neighbour lists")
    if (inherits(x, "chaosbox_recurrence_plot") && identical(x$kind, "cross")) {
      stop_arg("x", "is a cross-recurrence plot: give the two phase spaces (`x` and `y`) instead, ",
               "whose histograms are streamed")
    }
    if (inherits(x, "chaosbox_recurrence_plot")) {
      if (!is.null(x$kind)) kind <- x$kind
      lists <- check_neighbour_lists(x$neighbours, symmetric = FALSE)
      radius <- x$radius
      norm <- if (is.null(x$norm)) "max" else x$norm
      w <- if (is.null(x$theiler_window)) 1L else x$theiler_window
      requested <- if (is.null(x$requested_rate)) NA_real_ else x$requested_rate
    } else {
      lists <- check_neighbour_lists(x)
      radius <- NA_real_
      norm <- NA_character_
      w <- 1L
    }
    n <- length(lists$lists)
    check_memory(4 * as.double(length(lists$values)), "x", "the neighbour lists")
    h <- native_list_histograms(lists$lengths, lists$values, min_vertical = min_vertical,
                                min_diagonal = min_diagonal, threads = threads)
    h$white <- white_lines(lists$values, lists$owner, n)
  } else {
    # Straight from the phase space: the plot is streamed, never held.
    norm <- recurrence_norm(norm, missing(norm))
    sp <- recurrence_spaces(x, y, joint, dimension, delay)
    ps <- sp$x
    kind <- sp$kind
    w <- recurrence_theiler(theiler_window, ps, kind = kind, ny = nrow_or0(sp$y))
    r <- recurrence_radius(ps, radius, rate, norm, w, threads, sp = sp)
    radius <- r$radius
    requested <- r$requested_rate
    n <- nrow(ps)
    if (kind == "cross") columns <- nrow(sp$y)
    h <- recurrence_stream(ps, radius, norm, w, min_vertical, min_diagonal, threads, sp = sp,
                           chunks = chunks)
  }
  keep <- function(part, wanted) if (wanted) h[[part]] else NULL
  res <- structure(list(vertical = keep("vertical", lines != "diagonal"),
                        diagonal = keep("diagonal", lines != "vertical"),
                        recurrence = keep("recurrence", lines != "vertical"),
                        white = keep("white", lines != "diagonal"),
                        vectors = n, min_vertical = min_vertical, min_diagonal = min_diagonal,
                        radius = radius, points = as.double(h$points), norm = norm,
                        theiler_window = w, requested_rate = requested, kind = kind,
                        columns = columns),
                   class = "chaosbox_recurrence_histograms")
  res$measures <- recurrence_measures(res)
  warn_rate_miss(res$measures[["recurrence_rate"]], requested)
  res
})

# Measures from the histograms; entry L of a line histogram counts the lines
# of length L. The main diagonal (the one line of length N) is left out, and
# recurrence points are the off-diagonal ones outside the Theiler window.
# Given anything but a recurrence_histograms() result, the histograms are
# computed first (with the arguments in `...`).
recurrence_measures <- function(x, ...) {
  if (!inherits(x, "chaosbox_recurrence_histograms")) {
    return(recurrence_histograms(x, ...)$measures)
  }
  if (...length()) {
    nm <- names(list(...))
    stop_arg(if (length(nm) && nzchar(nm[1])) nm[1] else "...",
             "applies only when the histograms are computed: `x` is already a recurrence_histograms() result")
  }
  check_histograms_object(x)
  n <- x$vectors
  w <- if (is.null(x$theiler_window)) 1L else x$theiler_window
  cross <- identical(x$kind, "cross")
  points <- x$points
  len <- seq_len(if (cross) max(n, x$columns) else n)
  entropy <- function(h) {
    total <- sum(h)
    if (total <= 0) return(NaN)
    p <- h[h > 0] / total
    -sum(p * log(p))
  }
  pairs <- if (cross) eligible_pairs_of(list(x = matrix(0, n, 0), y = matrix(0, x$columns, 0), kind = "cross"), w) else ordered_pairs(n, w)
  out <- c(recurrence_rate = if (pairs > 0) points / pairs else NaN,
           determinism = NA_real_, mean_diagonal_length = NA_real_,
           max_diagonal_length = NA_real_, divergence = NA_real_, diagonal_entropy = NA_real_,
           normalised_entropy = NA_real_, determinism_ratio = NA_real_, trend = NA_real_,
           laminarity = NA_real_, trapping_time = NA_real_, max_vertical_length = NA_real_,
           mean_recurrence_time = NA_real_, recurrence_time_entropy = NA_real_)
  if (!is.null(x$diagonal)) {
    d <- as.double(x$diagonal)
    if (!cross) d[n] <- d[n] - 1  # the main diagonal
    on_lines <- sum(len * d)
    lines <- sum(d)
    out["determinism"] <- on_lines / points
    out["mean_diagonal_length"] <- on_lines / lines
    lmax <- if (lines > 0) max(len[d > 0]) else 0
    out["max_diagonal_length"] <- lmax
    out["divergence"] <- if (lmax > 0) 1 / lmax else NaN
    out["diagonal_entropy"] <- entropy(d)
    # Normalised by the entropy of lines spread evenly over every length from
    # the shortest counted to the longest found.
    span <- lmax - x$min_diagonal + 1
    out["normalised_entropy"] <- if (lines > 0 && span > 1) out[["diagonal_entropy"]] / log(span) else NaN
    out["determinism_ratio"] <- out[["determinism"]] / out[["recurrence_rate"]]
  }
  if (!is.null(x$recurrence)) out["trend"] <- recurrence_trend(x$recurrence, n, w, if (cross) x$columns)
  if (!is.null(x$vertical)) {
    v <- as.double(x$vertical)
    on_lines <- sum(len * v)
    lines <- sum(v)
    out["laminarity"] <- on_lines / points
    out["trapping_time"] <- on_lines / lines
    out["max_vertical_length"] <- if (lines > 0) max(len[v > 0]) else 0
  }
  if (!is.null(x$white)) {
    wl <- as.double(x$white)
    lines <- sum(wl)
    out["mean_recurrence_time"] <- if (lines > 0) sum(len * wl) / lines else NaN
    out["recurrence_time_entropy"] <- entropy(wl)
  }
  out
}

# The names of every measure recurrence_measures() gives.
rqa_measure_names <- function() {
  h <- structure(list(vertical = 0L, diagonal = 1L, recurrence = 0L, white = 0L, vectors = 1L,
                      min_vertical = 2L, min_diagonal = 2L, radius = 1, points = 0),
                 class = "chaosbox_recurrence_histograms")
  recurrence_measures(h)
}

# TREND (Webber and Zbilut 1994; Marwan et al. 2007): the least-squares slope
# of the recurrence rate of the diagonals at separation k = |j - i| against k,
# in rate per unit of separation, over k = w .. N - 10 (the last diagonals, of
# fewer than ten points, left out). A cross plot (`columns` given, counts by
# offset j - i at index j - i + N) joins the diagonals k and -k, and its
# separations start at w itself (0 when nothing is excluded); a cross plot of
# a space with itself has the plot's own TREND.
recurrence_trend <- function(recurrence, n, w, columns = NULL) {
  if (is.null(columns)) {
    if (n - 10L < max(w, 1L) + 2L) return(NaN)
    k <- seq.int(max(w, 1L), n - 10L)
    rr <- recurrence[k] / (2 * (n - k))
  } else {
    diagonal <- function(d) pmax(0, pmin(n, columns - d) - pmax(0, -d))  # its pairs
    k <- seq.int(max(w, 0L), max(n, columns) - 1L)
    above <- diagonal(k)
    below <- ifelse(k > 0, diagonal(-k), 0)
    k <- k[pmax(above, below) >= 10]
    if (length(k) < 3) return(NaN)
    above <- diagonal(k)
    below <- ifelse(k > 0, diagonal(-k), 0)
    points <- ifelse(above > 0, recurrence[pmin(k + n, n + columns - 1L)], 0) +
      ifelse(below > 0, recurrence[pmax(n - k, 1L)], 0)
    rr <- points / (above + below)
  }
  kc <- k - mean(k)
  sum(kc * (rr - mean(rr))) / sum(kc^2)
}

# The diagonal recurrence profile: the recurrence rate of each diagonal at
# offset k (the fraction of the N - k pairs i, i + k that recur).
diagonal_profile <- function(x, offsets = NULL, ...) {
  h <- if (inherits(x, "chaosbox_recurrence_histograms")) x else recurrence_histograms(x, ...)
  n <- h$vectors
  if (is.null(h$recurrence)) stop_arg("x", "holds no recurrence counts (computed with lines = \"vertical\")")
  cross <- identical(h$kind, "cross")
  ny <- if (cross) h$columns else n
  lo <- if (cross) -(n - 1L) else 0L
  if (is.null(offsets)) offsets <- if (cross) max(lo, -1000L):min(ny - 1L, 1000L) else seq_len(max(0L, min(n - 1L, 1000L)))
  if (!is_plain_numeric(offsets) || !length(offsets) || anyNA(offsets) || any(offsets != round(offsets)) ||
      any(offsets < lo) || any(offsets > ny - 1)) {
    stop_arg("offsets", sprintf("must be whole numbers between %d and %d (the diagonal offsets j - i); got %s",
                                lo, ny - 1, describe(offsets)))
  }
  k <- as.integer(offsets)
  w <- if (is.null(h$theiler_window)) 1L else h$theiler_window
  if (cross) {
    # Diagonal k holds the points (i, i + k) with 0 <= i < Nx and 0 <= i + k < Ny.
    len <- pmin(n, ny - k) - pmax(0, -k)
    rate <- h$recurrence[k + n] / len
  } else {
    rate <- ifelse(k == 0, if (w <= 1) 1 else 0, h$recurrence[pmax(k, 1L)] / (2 * (n - k)))
    rate[k > 0 & k < w] <- 0
  }
  # A data frame (as before) that knows its plot: the kind of recurrence and
  # the Theiler window travel as attributes.
  structure(data.frame(offset = k, rate = rate), kind = if (is.null(h$kind)) "recurrence" else h$kind,
            theiler_window = w, radius = h$radius,
            class = c("chaosbox_diagonal_profile", "data.frame"))
}

# The recurrence rate of each diagonal against its offset (the diagonal-wise
# recurrence rate, Marwan et al. 2007), the Theiler window shaded.
plot.chaosbox_diagonal_profile <- function(x, ...) {
  kind <- attr(x, "kind", exact = TRUE)
  w <- attr(x, "theiler_window", exact = TRUE)
  rate <- x$rate
  graphics::plot(x$offset, if (any(is.finite(rate))) rate else rep(0, length(rate)), type = "h",
                 xlab = if (identical(kind, "cross")) "diagonal offset j - i (vector of y minus vector of x)"
                        else "diagonal offset j - i",
                 ylab = "recurrence rate of the diagonal",
                 main = sprintf("Diagonal profile of the %s",
                                switch(if (is.null(kind)) "recurrence" else kind,
                                       cross = "cross-recurrence plot", joint = "joint recurrence plot",
                                       "recurrence plot")), las = 1, ...)
  if (!is.null(w) && w > 1 && !identical(kind, "cross")) {
    usr <- graphics::par("usr")
    graphics::rect(usr[1], usr[3], w - 0.5, usr[4], col = grDevices::adjustcolor("grey60", 0.3), border = NA)
    graphics::mtext(sprintf("Theiler window %d (shaded) not counted", w), side = 3, line = 0.25, cex = 0.8)
  }
  invisible(x)
}

# A recurrence_histograms() result with the fields the measures read.
check_histograms_object <- function(x, arg = "x") {
  bad <- function() stop_arg(arg, "must be a result of recurrence_histograms(); got ", describe(x))
  if (!inherits(x, "chaosbox_recurrence_histograms") || !is.list(x)) bad()
  n <- x$vectors
  if (!is_plain_numeric(n) || length(n) != 1 || !is.finite(n) || n < 1 || n != round(n)) bad()
  if (!is_plain_numeric(x$points) || length(x$points) != 1 || !is.finite(x$points) || x$points < 0) bad()
  if (identical(x$kind, "cross")) {
    lines <- max(n, x$columns)
    sizes <- c(lines, lines, n + x$columns - 1, lines)
  } else {
    sizes <- rep(n, 4)
  }
  hs <- list(x$vertical, x$diagonal, x$recurrence, x$white)
  for (k in seq_along(hs)) {
    h <- hs[[k]]
    if (!is.null(h) && (!is_plain_numeric(h) || length(h) != sizes[k] || anyNA(h))) bad()
  }
  if (is.null(x$vertical) && is.null(x$diagonal)) bad()
  invisible(x)
}

# "radius 1.2 (max norm), Theiler window 5": the settings every printed
# recurrence result names.
recurrence_settings_text <- function(x) {
  norm <- if (is.null(x$norm) || is.na(x$norm)) "norm not known" else paste(x$norm, "norm")
  w <- if (is.null(x$theiler_window)) 1L else x$theiler_window
  kind <- switch(if (is.null(x$kind)) "recurrence" else x$kind,
                 cross = sprintf("cross-recurrence against %d vectors of `y`, ", x$columns),
                 joint = "joint recurrence with `y` (radii for x and y), ", "")
  sprintf("%sradius %s (%s), Theiler window %d", kind,
          paste(format(x$radius, digits = 4), collapse = " and "), norm, w)
}

recurrence_rate_text <- function(rate, requested) {
  if (is.null(requested) || is.na(requested)) return(sprintf("recurrence rate %.4g", rate))
  sprintf("recurrence rate %.4g (requested %.4g)", rate, requested)
}

print.chaosbox_recurrence_plot <- function(x, ...) {
  cat_wrapped(sprintf("Recurrence plot of %d vectors: %s", x$vectors, recurrence_settings_text(x)))
  cat_wrapped(sprintf("%s, %s recurrence points", recurrence_rate_text(x$rate, x$requested_rate),
                      format(sum(as.double(lengths(x$neighbours))), big.mark = ",")), 2)
  invisible(x)
}

summary.chaosbox_recurrence_plot <- function(object, ...) {
  structure(list(title = sprintf("Recurrence plot of %d vectors, %s", object$vectors,
                                 recurrence_settings_text(object)),
                 neighbours_per_vector = summary(lengths(object$neighbours)),
                 recurrence_rate = object$rate),
            class = "summary.chaosbox_table")
}

as.data.frame.chaosbox_recurrence_plot <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(i = rep.int(seq_len(x$vectors), lengths(x$neighbours)),
             j = as.integer(unlist(x$neighbours, use.names = FALSE)), row.names = row.names)
}

# The plot as a raster image: each pixel a block of vectors, shaded by the
# fraction of its pairs that recur, so structure stays visible at any size.
# The picture of a recurrence plot is streamed from its vectors (as
# recurrence_image() draws it), never gathered from the lists; a plot object
# without its vectors (made by an older version) is drawn from its lists.
plot.chaosbox_recurrence_plot <- function(x, max_vectors = NULL, pixels = 500, which = "plot", ...) {
  which <- check_choice(which, "which", "plot", several_ok = TRUE)
  if (!is.null(max_vectors)) max_vectors <- check_count(max_vectors, "max_vectors", min = 2)
  pixels <- check_count(pixels, "pixels", min = 10, max = native_limits()$pixels)
  k <- min(x$vectors, if (is.null(max_vectors)) x$vectors else max_vectors)
  main <- recurrence_title(x$kind, if (k < x$vectors) k)
  sp <- x$spaces
  if (!is.null(sp)) {
    if (k < x$vectors) {
      sp$x <- sp$x[seq_len(k), , drop = FALSE]
      if (!is.null(sp$y)) sp$y <- sp$y[seq_len(min(k, nrow(sp$y))), , drop = FALSE]
    }
    img <- density_image(sp, x$radius, x$norm, x$theiler_window, pixels,
                         getOption("chaosbox.threads", 2L), x$requested_rate)
    plot(img, main = main, ...)
    return(invisible(x))
  }
  lists <- lapply(x$neighbours[seq_len(k)], function(v) v[v <= k])
  i <- c(rep.int(seq_len(k), lengths(lists)), seq_len(k))
  j <- c(unlist(lists, use.names = FALSE), seq_len(k))
  p <- min(k, pixels)
  cell <- k / p
  bi <- pmin(p, floor((i - 1) / cell) + 1)
  bj <- pmin(p, floor((j - 1) / cell) + 1)
  counts <- tabulate((bj - 1) * p + bi, nbins = p * p)
  dens <- matrix(counts / (cell * cell), p, p)
  op <- graphics::par(pty = "s")
  on.exit(graphics::par(op))
  graphics::image(seq(0.5, k + 0.5, length.out = p + 1), seq(0.5, k + 0.5, length.out = p + 1),
                  sqrt(pmin(dens, 1)), col = grDevices::grey(seq(1, 0, length.out = 64)),
                  zlim = c(0, 1), useRaster = TRUE, asp = 1, xlab = "vector i", ylab = "vector j",
                  main = main, ...)
  invisible(x)
}

print.chaosbox_recurrence_histograms <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  m <- x$measures
  cat_wrapped(sprintf("Recurrence histograms of %d vectors: %s", x$vectors, recurrence_settings_text(x)))
  cat_wrapped(sprintf("%s; %s recurrence points; shortest lines counted: diagonal %d, vertical %d",
                      recurrence_rate_text(m[["recurrence_rate"]], x$requested_rate),
                      format(x$points, big.mark = ","), x$min_diagonal, x$min_vertical), 2)
  show <- m[!is.na(m)]
  print(signif(show, digits))
  invisible(x)
}

summary.chaosbox_recurrence_histograms <- function(object, ...) {
  structure(list(title = sprintf("Recurrence quantification of %d vectors, %s", object$vectors,
                                 recurrence_settings_text(object)),
                 measures = object$measures),
            class = "summary.chaosbox_table")
}

coef.chaosbox_recurrence_histograms <- function(object, ...) object$measures

as.data.frame.chaosbox_recurrence_histograms <- function(x, row.names = NULL, optional = FALSE, ...) {
  parts <- list()
  d <- x$diagonal
  cross <- identical(x$kind, "cross")
  if (!is.null(d)) { if (!cross) d[x$vectors] <- d[x$vectors] - 1L; parts$diagonal <- d }
  if (!is.null(x$vertical)) parts$vertical <- x$vertical
  if (!is.null(x$recurrence)) parts$recurrence <- x$recurrence
  if (!is.null(x$white)) parts$white <- x$white
  do.call(rbind, c(lapply(names(parts), function(nm)
    data.frame(histogram = nm, length = if (cross && nm == "recurrence") seq_along(parts[[nm]]) - x$vectors
                                        else seq_along(parts[[nm]]), count = parts[[nm]])),
    list(make.row.names = FALSE)))
}

plot.chaosbox_recurrence_histograms <- function(x, which = c("diagonal", "vertical", "recurrence"),
                                               log = TRUE, ...) {
  which <- check_choice(which, "which", c("diagonal", "vertical", "recurrence", "white"), several_ok = TRUE)
  log <- check_flag(log, "log")
  panels <- list(
    diagonal = if (!is.null(x$diagonal)) {
      d <- x$diagonal
      if (!identical(x$kind, "cross")) d[x$vectors] <- d[x$vectors] - 1L
      d
    },
    vertical = x$vertical, recurrence = x$recurrence, white = x$white)
  prefix <- switch(if (is.null(x$kind)) "recurrence" else x$kind, cross = "cross: ", joint = "joint: ", "")
  titles <- paste0(prefix, c(diagonal = "diagonal lines", vertical = "vertical lines",
                             recurrence = "points by separation", white = "recurrence times"))
  names(titles) <- c("diagonal", "vertical", "recurrence", "white")
  which <- which[!vapply(panels[which], is.null, logical(1))]
  if (!length(which)) stop_arg("which", "names no histogram this result holds")
  if (length(which) > 1) {
    old <- panel_layout(1, length(which))
    on.exit(graphics::par(old))
  }
  for (nm in which) {
    h <- panels[[nm]]
    last <- max(c(which(h > 0), 2L))
    v <- as.double(h)[seq_len(min(last, length(h)))]
    positive <- v > 0
    if (!any(positive)) {
      # Nothing to draw (no lines, or a plot of fewer than two vectors): an
      # empty frame with the message.
      graphics::plot(c(1, 2), c(0, 1), type = "n",
                     xlab = if (nm == "recurrence") "separation |i - j|" else "length",
                     ylab = "count", main = titles[[nm]], ...)
      empty_message(if (nm == "recurrence") "no recurrence point" else "no line")
      next
    }
    use_log <- log && nm != "recurrence"
    keep <- if (use_log) positive else rep(TRUE, length(v))
    graphics::plot(seq_along(v)[keep], v[keep],
                   type = if (nm == "recurrence") "l" else "h", lwd = if (nm == "recurrence") 1 else 2,
                   log = if (use_log) "y" else "",
                   xlab = if (nm == "recurrence") "separation |i - j|" else if (nm == "white") "white line length" else "line length",
                   ylab = if (use_log) "count (log scale)" else "count", main = titles[[nm]], ...)
  }
  invisible(x)
}

# Windowed recurrence measures: the settings every window shares, then the
# table's summary.
print.chaosbox_recurrence_windows <- function(x, ...) {
  st <- x$settings
  cat_wrapped(sprintf("Every window: %s%s", recurrence_settings_text(st),
              if (!is.null(st$requested_rate) && !is.na(st$requested_rate))
                sprintf(" (radius of the closest achievable rate to %s over the whole record)",
                        format(st$requested_rate)) else ""))
  NextMethod()
}

# A picture of the recurrence plot of a long series, streamed: the fraction of
# recurrence points in each of (at most) pixels x pixels blocks of the plot,
# counted as the rows are swept, so that neither the plot nor its lists are
# ever held.
recurrence_image <- function(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL,
                             norm = c("max", "euclidean", "manhattan"), theiler_window = NULL,
                             y = NULL, joint = FALSE, pixels = 500,
                             threads = getOption("chaosbox.threads", 2L)) progress_shown({
  norm <- recurrence_norm(norm, missing(norm))
  threads <- check_threads(threads)
  pixels <- check_count(pixels, "pixels", min = 10, max = native_limits()$pixels)
  sp <- recurrence_spaces(x, y, joint, dimension, delay)
  ps <- sp$x
  w <- recurrence_theiler(theiler_window, ps, kind = sp$kind, ny = nrow_or0(sp$y))
  r <- recurrence_radius(ps, radius, rate, norm, w, threads, sp = sp)
  density_image(sp, r$radius, norm, w, pixels, threads, r$requested_rate)
})

# The streamed block density of the plot of the spaces sp at a radius.
density_image <- function(sp, radius, norm, w, pixels, threads, requested_rate) {
  ps <- sp$x
  n <- nrow(ps)
  cols <- columns_of(sp)
  bar <- native_progress(TRUE)
  on.exit(native_progress_close(bar))
  counts <- .Call(C_chaosbox_recurrence_density, ps, n, radius[1], norm_code(norm), w,
                  recurrence_boxes(grid_space(sp), radius[1]), threads, bar, kind_code(sp$kind),
                  sp$y, nrow_or0(sp$y), if (length(radius) > 1) radius[2] else NA_real_,
                  pixels)
  # The native block map: how many rows (columns) each block holds.
  row_sizes <- attr(counts, "row_sizes")
  column_sizes <- attr(counts, "column_sizes")
  counts <- matrix(as.vector(counts), length(row_sizes), length(column_sizes))
  cells <- outer(as.double(row_sizes), as.double(column_sizes))
  structure(list(density = counts / cells, counts = counts, rows = n, columns = cols,
                 radius = radius, norm = norm, theiler_window = w, kind = sp$kind,
                 requested_rate = requested_rate, rate = sum(counts) / eligible_pairs_of(sp, w)),
            class = "chaosbox_recurrence_image")
}

print.chaosbox_recurrence_image <- function(x, ...) {
  cat_wrapped(sprintf("Recurrence plot picture of %d x %d vectors in %d x %d blocks: %s",
                      x$rows, x$columns, nrow(x$density), ncol(x$density), recurrence_settings_text(x)))
  cat_wrapped(recurrence_rate_text(x$rate, x$requested_rate), 2)
  invisible(x)
}

# The title of a recurrence picture by its kind.
recurrence_title <- function(kind, first = NULL) {
  base <- switch(if (is.null(kind)) "recurrence" else kind,
                 cross = "Cross-recurrence plot of x and y", joint = "Joint recurrence plot of x and y",
                 "Recurrence plot")
  if (is.null(first)) base else sprintf("%s (first %s vectors)", base, format(first, big.mark = ","))
}

# Square (one vector per unit on both axes, the plot region square when the
# two sides hold as many vectors), titled by the kind of plot, with its radius
# and recurrence rate under the title.
plot.chaosbox_recurrence_image <- function(x, main = NULL, ...) {
  if (is.null(main)) main <- recurrence_title(x$kind)
  op <- graphics::par(pty = if (x$rows == x$columns) "s" else "m")
  on.exit(graphics::par(op))
  graphics::image(seq(0.5, x$rows + 0.5, length.out = nrow(x$density) + 1),
                  seq(0.5, x$columns + 0.5, length.out = ncol(x$density) + 1),
                  sqrt(pmin(x$density, 1)), col = grDevices::grey(seq(1, 0, length.out = 64)),
                  zlim = c(0, 1), useRaster = TRUE, asp = 1, xlab = if (identical(x$kind, "cross")) "vector i of x" else "vector i",
                  ylab = if (identical(x$kind, "cross")) "vector j of y" else "vector j",
                  main = main, ...)
  r <- x$radius
  graphics::mtext(sprintf("radius %s, recurrence rate %s%%, Theiler window %d",
                          paste(format(signif(r, 3)), collapse = " / "), format(signif(100 * x$rate, 3)),
                          as.integer(x$theiler_window)), side = 3, line = 0.25, cex = 0.8)
  invisible(x)
}
