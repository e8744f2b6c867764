# Generalized correlation sums of integer order q (Grassberger 1983; Pawelzik &
# Schuster 1987): C_q(r) = (1/M) sum_i [n_i(r) / (M - 1)]^(q - 1), over a range of
# embedding dimensions (generalizedCorrDim) or one phase space
# (generalizedCorrDimFromTakens). The generalized dimension D_q is the slope of
# log C_q against log r divided by q - 1.

generalized_correlation_sums <- function(x, order = 2, dimensions = 1:5, delay = 1,
                                         radii = NULL, theiler_window = NULL, boxes = NULL) {
  x <- check_series(x, "x")
  order <- check_order(order)
  dimensions <- check_dimensions(dimensions)
  delay <- check_count(delay, "delay", min = 1)
  d_min <- dimensions[1]
  d_max <- dimensions[length(dimensions)]
  n <- check_embeddable(length(x), d_max, delay, "x", min_vectors = 3)
  rows <- vector_count(length(x), d_min, delay)
  # Reference vectors are w .. n - w - 1 and partners lie more than w away:
  # M = n - 2w must be at least 2.
  w <- resolve_theiler(theiler_window, x, max_window = floor((n - 2) / 2))
  grid <- sweep_grid(x, dimensions, radii, boxes, rows)
  radii <- grid$radii
  nb <- grid$boxes
  ps <- embed_checked(x, d_min, delay)
  out <- .C("generalizedCorrDim", x, length(x), as.double(ps), delay, as.integer(rows),
            d_min, d_max, order, radii, length(radii), nb, w,
            generalizedSums = double(length(dimensions) * length(radii)),
            PACKAGE = "chaosbox")$generalizedSums
  new_correlation_sums(out, dimensions, radii, delay = delay, theiler_window = w,
                       vectors = n, source = "series", order = order,
                       class = "chaosbox_generalized_sums")
}

phase_space_generalized_correlation_sums <- function(x, order = 2, radii = NULL,
                                                     theiler_window = NULL, boxes = NULL) {
  ps <- check_phase_space(x, "x", min_rows = 3)
  order <- check_order(order)
  n <- nrow(ps)
  w <- resolve_theiler(theiler_window, ps, max_window = floor((n - 2) / 2))
  radii <- if (is.null(radii)) log_radii(ps) else check_radii(radii)
  check_quotients(ps, radii[1], "x", "radii")
  nb <- if (is.null(boxes)) default_boxes(n, data_span(ps), radii[1]) else check_boxes(boxes)
  out <- .C("generalizedCorrDimFromTakens", as.double(ps), as.integer(n), as.integer(ncol(ps)),
            order, radii, length(radii), nb, w, generalizedSums = double(length(radii)),
            PACKAGE = "chaosbox")$generalizedSums
  new_correlation_sums(out, ncol(ps), radii, delay = attr(x, "delay"), theiler_window = w,
                       vectors = n, source = "phase space", order = order,
                       class = "chaosbox_generalized_sums")
}

check_order <- function(order) {
  q <- check_count(order, "order", min = -1000, max = 1000)
  if (q == 1L) {
    stop_arg("order", "must not be 1: the order-1 (information) dimension is not a slope of these sums; ",
             "use information_dimension()")
  }
  q
}
