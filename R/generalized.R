# Generalized correlation sums of integer order q (Grassberger 1983; Pawelzik &
# Schuster 1987): C_q(r) = (1/M) sum_i [n_i(r) / (M - 1)]^(q - 1), over a range of
# embedding dimensions (generalizedCorrDim) or one phase space
# (generalizedCorrDimFromTakens). The generalized dimension D_q is the slope of
# log C_q against log r divided by q - 1. Every reference vector has M - 1
# partners outside the window, so C_q(r) = 1 above the span of the data.

generalized_correlation_sums <- function(x, order = 2, dimensions = NULL, delay = NULL,
                                         radii = NULL, theiler_window = NULL, boxes = NULL,
                                         threads = getOption("chaosbox.threads", 2L)) progress_shown({
  input <- analysis_input(x, dimensions, delay, !missing(dimensions), "dimensions", needs_dimension = TRUE)
  x <- input$x
  dimensions <- input$dimension
  delay <- input$delay
  threads <- check_threads(threads)
  if (!is_series(x)) {
    refuse_embedding_args(dimensions, NULL, x, dimension_arg = "dimensions")
    return(phase_space_generalized_correlation_sums(x, order = order, delay = delay, radii = radii,
                                                    theiler_window = theiler_window, boxes = boxes,
                                                    threads = threads))
  }
  dt <- sampling_step(x)
  x <- check_series(x, "x")
  if (is.null(dimensions)) series_needs_dimension(dimension_arg = "dimensions")
  order <- check_order(order)
  dimensions <- check_dimensions(dimensions, rule = "consecutive")
  delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
  d_min <- dimensions[1]
  d_max <- dimensions[length(dimensions)]
  n <- check_embeddable(length(x), d_max, delay, "x", min_vectors = 3)
  rows <- vector_count(length(x), d_min, delay)
  # The routine's window w' = max(w - 1, 0): references w' .. n - w' - 1 and
  # M = n - 2w' >= 2 (the native rules; w counts |i - j| >= w, so w = w' + 1).
  w <- resolve_theiler(theiler_window, x, max_window = native_sum_rules(n, 0L)$max_window + 1)
  rw <- theiler_gt0(w)
  rules <- native_sum_rules(n, rw)
  check_order_range(order, rules, n)
  grid <- sweep_grid(x, dimensions, radii, boxes, rows)
  radii <- grid$radii
  nb <- grid$boxes
  # Threaded in the glue, bit for bit generalizedCorrDim.
  out <- native_generalized_sums(x, order, radii, theiler_window = rw, dimensions = dimensions,
                                 delay = delay, boxes = nb, threads = threads, progress = TRUE)
  new_correlation_sums(out, dimensions, radii, delay = delay, theiler_window = w,
                       vectors = n, source = "series", order = order, dt = dt,
                       pairs = rules$pairs, class = "chaosbox_generalized_sums",
                       correlation_time = correlation_time(x))
})

phase_space_generalized_correlation_sums <- function(x, order = 2, radii = NULL,
                                                     theiler_window = NULL, boxes = NULL,
                                                     dimension = NULL, delay = NULL,
                                                     threads = getOption("chaosbox.threads", 2L)) progress_shown({
  threads <- check_threads(threads)
  ps <- phase_space_of(x, dimension, delay, min_rows = 3)
  order <- check_order(order)
  n <- nrow(ps)
  w <- resolve_theiler(theiler_window, ps, max_window = native_sum_rules(n, 0L)$max_window + 1)
  rw <- theiler_gt0(w)
  rules <- native_sum_rules(n, rw)
  check_order_range(order, rules, n)
  radii <- if (is.null(radii)) log_radii(ps) else check_radii(radii)
  check_quotients(ps, radii[1], "x", "radii")
  nb <- if (is.null(boxes)) default_boxes(n, data_span(ps), radii[1]) else check_boxes(boxes)
  # Threaded in the glue, bit for bit generalizedCorrDimFromTakens.
  out <- native_generalized_sums(strip_matrix(ps), order, radii, theiler_window = rw, boxes = nb,
                                 threads = threads, progress = TRUE)
  new_correlation_sums(out, ncol(ps), radii, delay = attr(ps, "delay"), theiler_window = w,
                       vectors = n, source = "phase space", order = order, dt = attr(ps, "dt"),
                       pairs = rules$pairs, class = "chaosbox_generalized_sums",
                       correlation_time = correlation_time(ps))
})

check_order <- function(order) {
  limit <- native_limits()$order
  q <- check_count(order, "order", min = -limit, max = limit)
  if (q == 1L) {
    stop_arg("order", "must not be 1: the order-1 (information) dimension is not a slope of these sums; ",
             "use information_dimension()")
  }
  q
}

# The sums are powers (count / (M - 1))^(q - 1) of counts up to M - 1 averaged
# over M references; with the normaliser M (M - 1)^(q - 1) every intermediate
# stays finite and nonzero only while M (M - 1)^|q - 1| is below the largest
# double. Orders beyond that would return Inf, 0 or NaN. The range is the
# native rule's (rules = native_sum_rules(n, rw)).
check_order_range <- function(q, rules, n) {
  M <- rules$references
  lo <- rules$order_range[1]
  hi <- rules$order_range[2]
  if (q < lo || q > hi) {
    stop_arg("order", sprintf("(%d) is out of range for N = %d vectors (M = %d reference vectors): ",
                              q, n, M),
             sprintf("the powers and the normaliser M (M - 1)^(q - 1) stay finite only for orders %d .. %d (not 1)",
                     as.integer(lo), as.integer(hi)))
  }
  invisible(q)
}


