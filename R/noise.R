# Locally averaging nonlinear noise reduction (Schreiber 1993): the middle
# coordinate of every delay vector (delay 1) is replaced by its mean over the
# vector and all vectors within the radius, in the maximum norm.

noise_reduction <- function(x, dimension = 3, radius = NULL, passes = 1, boxes = NULL) {
  series <- check_series(x, "x")
  dimension <- check_count(dimension, "dimension", min = 1)
  passes <- check_count(passes, "passes", min = 1, max = 1000)
  check_embeddable(length(series), dimension, 1L, "x", min_vectors = 1)
  span <- data_span(series)
  if (is.null(radius)) {
    require_spread(span, "x")
    radius <- span / 20
  } else {
    radius <- check_positive(radius, "radius")
  }
  check_quotients(series, radius, "x", "radius")
  n <- as.integer(length(series) - dimension + 1)
  nb <- if (is.null(boxes)) default_boxes(n, span, radius) else check_boxes(boxes)
  for (p in seq_len(passes)) {
    ps <- embed_checked(series, dimension, 1L)
    # .C works on a copy: the caller's vector is never changed.
    series <- .C("nonlinearNoiseReduction", series = series, as.double(ps), n,
                 dimension, radius, nb, PACKAGE = "chaosbox")$series
  }
  series
}
