# Recurrence plots (Eckmann et al. 1987) as neighbour lists from the box-assisted
# neighbour search, their line-length and recurrence histograms, and the usual
# recurrence quantification measures (Zbilut & Webber 1992; Marwan et al. 2002)
# computed from those histograms. The lists of a whole phase space come from
# one native call; the histograms of a phase space at a radius are counted
# natively without building the lists in R.

recurrence_plot <- function(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL,
                            threads = getOption("chaosbox.threads", 2L)) {
  threads <- check_threads(threads)
  ps <- recurrence_space(x, dimension, delay)
  radius <- recurrence_radius(ps, radius, rate)
  n <- nrow(ps)
  lists <- native_recurrence_lists(ps, radius, theiler_window = 0L, threads = threads,
                                   form = "list", progress = TRUE)
  structure(list(neighbours = lists, radius = radius, vectors = n,
                 rate = sum(as.double(lengths(lists))) / (as.double(n) * (n - 1))),
            class = "chaosbox_recurrence_plot")
}

# The phase space of a recurrence plot: at least two vectors, at most 9e7.
recurrence_space <- function(x, dimension, delay) {
  ps <- phase_space_of(x, dimension, delay, min_rows = 2)
  if (nrow(ps) > 9e7) stop_arg("x", "has too many vectors for a recurrence plot (at most 9e7)")
  ps
}

# The recurrence radius: the caller's, or the one at which about `rate` of the
# pairs recur. `rate` is checked even when a radius is given.
recurrence_radius <- function(ps, radius, rate) {
  if (!is_plain_numeric(rate) || length(rate) != 1 || !is.finite(rate) || rate <= 0 || rate >= 1) {
    stop_arg("rate", "must be a single number in (0, 1), the wanted fraction of recurrence points; got ",
             describe(rate))
  }
  radius <- if (is.null(radius)) radius_for_rate(ps, rate) else check_positive(radius, "radius")
  check_quotients(ps, radius, "x", "radius")
  radius
}

# The radius at which about `rate` of the pairs recur: a quantile of the
# max-norm distances among up to 2000 evenly spaced vectors (no random numbers,
# so the caller's random stream is left alone).
radius_for_rate <- function(ps, rate) {
  n <- nrow(ps)
  pick <- unique(round(seq(1, n, length.out = min(n, 2000))))
  # As a plain vector: quantile() of the "dist" object itself is several
  # times slower for the same value.
  d <- as.vector(stats::dist(ps[pick, , drop = FALSE], method = "maximum"))
  r <- stats::quantile(d, rate, names = FALSE)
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
                                  which = c("both", "vertical", "diagonal"), radius = NULL,
                                  rate = 0.05, dimension = NULL, delay = NULL,
                                  threads = getOption("chaosbox.threads", 2L)) {
  which <- if (missing(which)) "both" else choice(which, c("both", "vertical", "diagonal"), "which")
  min_vertical <- check_count(min_vertical, "min_vertical", min = 1)
  min_diagonal <- check_count(min_diagonal, "min_diagonal", min = 1)
  threads <- check_threads(threads)
  # Neighbour lists: a recurrence_plot() result or a plain (unclassed) list;
  # any other object (a data frame, an embedding suggestion) is a phase space.
  from_lists <- inherits(x, "chaosbox_recurrence_plot") || (is.list(x) && !is.object(x))
  if (from_lists) {
    for (a in c("radius", "dimension", "delay")) {
      if (!is.null(get(a))) stop_arg(a, "applies to a phase space or series only: `x` holds neighbour lists")
    }
    if (!missing(rate)) stop_arg("rate", "applies to a phase space or series only: `x` holds neighbour lists")
    if (inherits(x, "chaosbox_recurrence_plot")) {
      lists <- check_neighbour_lists(x$neighbours, symmetric = FALSE)
      radius <- x$radius
    } else {
      lists <- check_neighbour_lists(x)
      radius <- NA_real_
    }
    n <- length(lists$lists)
    check_memory(4 * as.double(length(lists$values)), "x", "the neighbour lists")
    h <- native_list_histograms(lists$lengths, lists$values, min_vertical = min_vertical,
                                min_diagonal = min_diagonal, threads = threads)
  } else {
    # Straight from the phase space: the lists are never built in R.
    ps <- recurrence_space(x, dimension, delay)
    radius <- recurrence_radius(ps, radius, rate)
    n <- nrow(ps)
    h <- native_recurrence_histograms(ps, radius, theiler_window = 0L,
                                      min_vertical = min_vertical, min_diagonal = min_diagonal,
                                      threads = threads, progress = TRUE)
  }
  keep <- function(part, wanted) if (wanted) h[[part]] else NULL
  res <- structure(list(vertical = keep("vertical", which != "diagonal"),
                        diagonal = keep("diagonal", which != "vertical"),
                        recurrence = keep("recurrence", which != "vertical"),
                        vectors = n, min_vertical = min_vertical, min_diagonal = min_diagonal,
                        radius = radius, points = as.double(h$points)),
                   class = "chaosbox_recurrence_histograms")
  res$measures <- recurrence_measures(res)
  res
}

# Measures from the histograms; entry L of a line histogram counts the lines
# of length L. The main diagonal (the one line of length N) is left out, and
# recurrence points are the off-diagonal ones. Given anything but a
# recurrence_histograms() result, the histograms are computed first (with the
# arguments in `...`).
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

# A recurrence_histograms() result with the fields the measures read.
check_histograms_object <- function(x, arg = "x") {
  bad <- function() stop_arg(arg, "must be a result of recurrence_histograms(); got ", describe(x))
  if (!inherits(x, "chaosbox_recurrence_histograms") || !is.list(x)) bad()
  n <- x$vectors
  if (!is_plain_numeric(n) || length(n) != 1 || !is.finite(n) || n < 1 || n != round(n)) bad()
  if (!is_plain_numeric(x$points) || length(x$points) != 1 || !is.finite(x$points) || x$points < 0) bad()
  for (h in list(x$vertical, x$diagonal, x$recurrence)) {
    if (!is.null(h) && (!is_plain_numeric(h) || length(h) != n || anyNA(h))) bad()
  }
  if (is.null(x$vertical) && is.null(x$diagonal)) bad()
  invisible(x)
}

print.chaosbox_recurrence_plot <- function(x, ...) {
  cat(sprintf("Recurrence plot of %d vectors: radius %s, recurrence rate %.4f (%s recurrence points off the main diagonal)\n",
              x$vectors, format(x$radius, digits = 4), x$rate,
              format(sum(as.double(lengths(x$neighbours))), big.mark = ",")))
  invisible(x)
}

summary.chaosbox_recurrence_plot <- function(object, ...) {
  structure(list(title = sprintf("Recurrence plot of %d vectors, radius %s", object$vectors,
                                 format(object$radius, digits = 4)),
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
plot.chaosbox_recurrence_plot <- function(x, max_vectors = 2000, pixels = 500, which = "plot", ...) {
  which <- match_which(which, "plot")
  max_vectors <- check_count(max_vectors, "max_vectors", min = 2)
  pixels <- check_count(pixels, "pixels", min = 10, max = 5000)
  k <- min(x$vectors, max_vectors)
  lists <- lapply(x$neighbours[seq_len(k)], function(v) v[v <= k])
  i <- c(rep.int(seq_len(k), lengths(lists)), seq_len(k))
  j <- c(unlist(lists, use.names = FALSE), seq_len(k))
  p <- min(k, pixels)
  cell <- k / p
  bi <- pmin(p, floor((i - 1) / cell) + 1)
  bj <- pmin(p, floor((j - 1) / cell) + 1)
  counts <- tabulate((bj - 1) * p + bi, nbins = p * p)
  dens <- matrix(counts / (cell * cell), p, p)
  graphics::image(seq(0.5, k + 0.5, length.out = p + 1), seq(0.5, k + 0.5, length.out = p + 1),
                  sqrt(pmin(dens, 1)), col = grDevices::grey(seq(1, 0, length.out = 64)),
                  zlim = c(0, 1), useRaster = TRUE, asp = 1, xlab = "vector i", ylab = "vector j",
                  main = if (k < x$vectors) sprintf("Recurrence plot (first %d vectors)", k) else "Recurrence plot",
                  ...)
  invisible(x)
}

print.chaosbox_recurrence_histograms <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat(sprintf("Recurrence histograms of %d vectors (%s recurrence points; shortest lines counted: diagonal %d, vertical %d)\n",
              x$vectors, format(x$points, big.mark = ","), x$min_diagonal, x$min_vertical))
  m <- x$measures
  show <- m[!is.na(m)]
  print(signif(show, digits))
  invisible(x)
}

summary.chaosbox_recurrence_histograms <- function(object, ...) {
  structure(list(title = sprintf("Recurrence quantification of %d vectors", object$vectors),
                 measures = object$measures),
            class = "summary.chaosbox_table")
}

coef.chaosbox_recurrence_histograms <- function(object, ...) object$measures

as.data.frame.chaosbox_recurrence_histograms <- function(x, row.names = NULL, optional = FALSE, ...) {
  parts <- list()
  d <- x$diagonal
  if (!is.null(d)) { d[x$vectors] <- d[x$vectors] - 1L; parts$diagonal <- d }
  if (!is.null(x$vertical)) parts$vertical <- x$vertical
  if (!is.null(x$recurrence)) parts$recurrence <- x$recurrence
  do.call(rbind, c(lapply(names(parts), function(nm)
    data.frame(histogram = nm, length = seq_len(x$vectors), count = parts[[nm]])),
    list(make.row.names = FALSE)))
}

plot.chaosbox_recurrence_histograms <- function(x, which = c("diagonal", "vertical", "recurrence"),
                                               log = TRUE, ...) {
  which <- match_which(which, c("diagonal", "vertical", "recurrence"))
  log <- check_flag(log, "log")
  panels <- list(
    diagonal = if (!is.null(x$diagonal)) { d <- x$diagonal; d[x$vectors] <- d[x$vectors] - 1L; d },
    vertical = x$vertical, recurrence = x$recurrence)
  titles <- c(diagonal = "diagonal lines", vertical = "vertical lines",
              recurrence = "recurrence points by time separation")
  which <- which[!vapply(panels[which], is.null, logical(1))]
  if (!length(which)) stop_arg("which", "names no histogram this result holds")
  if (length(which) > 1) {
    old <- graphics::par(mfrow = c(1, length(which)))
    on.exit(graphics::par(old))
  }
  for (nm in which) {
    h <- panels[[nm]]
    last <- max(c(which(h > 0), 2L))
    v <- h[seq_len(last)]
    positive <- v > 0
    use_log <- log && nm != "recurrence" && any(positive)
    graphics::plot(seq_len(last)[if (use_log) positive else TRUE], v[if (use_log) positive else TRUE],
                   type = if (nm == "recurrence") "l" else "h", lwd = if (nm == "recurrence") 1 else 2,
                   log = if (use_log) "y" else "",
                   xlab = if (nm == "recurrence") "separation |i - j|" else "length",
                   ylab = if (use_log) "count (log scale)" else "count", main = titles[[nm]], ...)
    if (!any(positive)) empty_message("no line")
  }
  invisible(x)
}
