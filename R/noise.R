# Locally averaging nonlinear noise reduction (Schreiber 1993): the middle
# coordinate of every delay vector (delay 1) is replaced by its mean over the
# vector and all vectors within the radius, in the maximum norm. The result
# is the series with x's attributes (a ts keeps its time axis).

noise_reduction <- function(x, dimension = 3, radius = NULL, passes = 1, boxes = NULL,
                            threads = getOption("chaosbox.threads", 2L)) progress_shown({
  # The method embeds with delay 1 (its definition): a suggestion gives its
  # series and, unless `dimension` is given, its dimension.
  input <- analysis_input(x, dimension, NULL, !missing(dimension))
  if (!identical(input$x, x)) {
    x <- input$x
    if (!is.null(input$dimension)) dimension <- input$dimension
  }
  threads <- check_threads(threads)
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
  # One pass shows the native progress between blocks; several passes one
  # bar over the passes.
  bar <- progress_start(passes > 1, passes)
  for (p in seq_len(passes)) {
    ps <- embed_checked(series, dimension, 1L)
    # A corrected copy, bit for bit nonlinearNoiseReduction's; the caller's
    # vector is never changed.
    series <- native_noise_reduction(series, ps, radius, boxes = nb, threads = threads,
                                     progress = passes == 1)
    progress_step(bar, p)
  }
  progress_end(bar)
  like_series(series, x)
})
