# Radii and grids: the data's span, log-spaced default radii, checks of user
# radii, and the boxes per side of the box-assisted neighbour search.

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

# The largest number of boxes per side (the box table holds boxes^2 + 1 32-bit
# counts) comes from the native code, native_max_boxes().
check_boxes <- function(boxes, arg = "boxes") {
  nb <- check_count(boxes, arg, min = 3, max = native_max_boxes())
  check_memory(4 * (as.double(nb) * nb + 1), arg, "the box table")
  nb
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
