# Neighbour lists through the library's box-assisted search (boxAssistant and
# neighbourSearchFromBoxes), one search per reference vector.
#
# .C copies every argument on every call, so searching the whole matrix once per
# vector costs a copy of the whole phase space per vector. The search therefore
# runs tile by tile: the vectors are sorted into cells of side `radius` keyed by
# the first and last coordinate (the two coordinates the library grids by); for
# each occupied cell, the vectors of that cell and of its eight surrounding
# cells (every possible neighbour lies there, since a neighbour differs by less
# than the radius in every coordinate) form a small matrix, which gets its own
# grid, and each vector of the cell is searched in it. The lists are exactly
# those of a search over the whole matrix.

find_neighbours <- function(x, radius, indices = NULL) {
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
  lists <- search_tiles(ps, radius, unique(indices), progress = FALSE)
  out <- lists[indices]
  names(out) <- NULL
  out
}

# Neighbour lists (1-based, ascending) of the vectors `refs` of the checked
# matrix ps; a list of length nrow(ps) whose entries outside refs are NULL.
search_tiles <- function(ps, radius, refs = seq_len(nrow(ps)), progress = FALSE) {
  n <- nrow(ps)
  m <- ncol(ps)
  # Cells are a little wider than the radius: two values closer than the radius
  # then fall into the same or adjacent cells even after the rounding of the
  # quotients (coordinates / radius are below 2^31 in magnitude).
  side <- radius * (1 + 1e-6)
  cx <- floor(ps[, 1] / side)
  cy <- floor(ps[, m] / side)
  ux <- sort(unique(cx))
  uy <- sort(unique(cy))
  rx <- match(cx, ux)
  ry <- match(cy, uy)
  # One exact key per cell from the ranks of its two cell coordinates.
  exact <- as.double(length(ux)) * (length(uy) + 1) < 2^52
  key <- function(a, b) if (exact) a * (length(uy) + 1) + b else paste(a, b)
  cell <- key(rx, ry)
  ucell <- unique(cell)
  cell_id <- match(cell, ucell)
  members <- split(seq_len(n), factor(cell_id, levels = seq_along(ucell)))
  ref_cells <- unique(cell_id[refs])
  ref_by_cell <- split(refs, factor(cell_id[refs], levels = ref_cells))
  out <- vector("list", n)
  bar <- progress_start(progress, length(refs))
  done <- 0L
  m_int <- as.integer(m)
  # The tile spans at most four boxes of side `radius` along each gridded
  # coordinate, so seven boxes per side avoid most wrap-around sharing.
  nb <- 7L
  for (t in seq_along(ref_cells)) {
    first <- members[[ref_cells[t]]][1]
    near_x <- match(cx[first] + (-1:1), ux)
    near_y <- match(cy[first] + (-1:1), uy)
    near_x <- near_x[!is.na(near_x)]
    near_y <- near_y[!is.na(near_y)]
    around <- match(key(rep(near_x, each = length(near_y)), rep(near_y, length(near_x))), ucell)
    sub_idx <- sort.int(unlist(members[around[!is.na(around)]], use.names = FALSE))
    ns <- length(sub_idx)
    sub <- as.double(ps[sub_idx, , drop = FALSE])
    grid <- .C("boxAssistant", sub, ns, m_int, radius, nb,
               boxStart = integer(nb * nb + 1L), boxedPoints = integer(ns),
               PACKAGE = "chaosbox")
    box_start <- grid$boxStart
    boxed <- grid$boxedPoints
    these <- ref_by_cell[[t]]
    local <- match(these, sub_idx) - 1L
    for (k in seq_along(these)) {
      r <- .C("neighbourSearchFromBoxes", sub, local[k], ns, m_int, radius, nb,
              box_start, boxed, neighbours = integer(ns), neighbourCount = integer(1),
              PACKAGE = "chaosbox")
      # sub_idx is ascending, so sorting the local indices sorts the global ones.
      out[[these[k]]] <- sub_idx[sort.int(r$neighbours[seq_len(r$neighbourCount)], method = "quick") + 1L]
    }
    done <- done + length(these)
    progress_step(bar, done)
  }
  progress_end(bar)
  out
}

# The plain way, kept for comparison: one grid over the whole matrix and one
# search per vector, each .C call copying the whole matrix.
search_whole <- function(ps, radius, refs = seq_len(nrow(ps)), boxes = NULL) {
  n <- nrow(ps)
  m <- ncol(ps)
  x <- as.double(ps)
  nb <- if (is.null(boxes)) default_boxes(n, data_span(ps), radius) else boxes
  grid <- .C("boxAssistant", x, as.integer(n), as.integer(m), radius, nb,
             boxStart = integer(nb * nb + 1L), boxedPoints = integer(n), PACKAGE = "chaosbox")
  out <- vector("list", n)
  for (i in refs) {
    r <- .C("neighbourSearchFromBoxes", x, i - 1L, as.integer(n), as.integer(m), radius, nb,
            grid$boxStart, grid$boxedPoints, neighbours = integer(n), neighbourCount = integer(1),
            PACKAGE = "chaosbox")
    out[[i]] <- sort.int(r$neighbours[seq_len(r$neighbourCount)], method = "quick") + 1L
  }
  out
}

# Progress bars only in interactive sessions (or when asked for with
# options(chaosbox.progress = TRUE)); silent otherwise.
show_progress <- function() {
  isTRUE(getOption("chaosbox.progress", interactive()))
}

progress_start <- function(progress, total) {
  if (!isTRUE(progress) || !show_progress() || total < 1) return(NULL)
  utils::txtProgressBar(min = 0, max = total, style = 3)
}

progress_step <- function(bar, value) {
  if (!is.null(bar)) utils::setTxtProgressBar(bar, value)
}

progress_end <- function(bar) {
  if (!is.null(bar)) close(bar)
}
