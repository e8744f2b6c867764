# Nonlinear noise reduction in delay space (delay 1).
#
# method "average": locally averaging noise reduction (Schreiber 1993): the
# middle coordinate of every delay vector is replaced by its mean over the
# vector and all vectors within the radius, in the maximum norm. The result
# is the series with x's attributes (a ts keeps its time axis).
#
# method "projective": local projective noise reduction (Grassberger, Hegger,
# Kantz, Schaffrath & Schreiber 1993): every delay vector is projected onto
# the local manifold of `manifold_dimension` dimensions spanned by its
# neighbourhood's principal directions. The result is a
# chaosbox_noise_reduction object holding the noisy and the cleaned series.

noise_reduction <- function(x, dimension = NULL, radius = NULL, passes = 1, boxes = NULL,
                            threads = getOption("chaosbox.threads", 2L),
                            method = c("average", "projective"), manifold_dimension = 2,
                            neighbours = 30, weighting = c("standard", "euclidean")) progress_shown({
  # The methods embed with delay 1 (their definition): a suggestion gives its
  # series and, unless `dimension` is given, its dimension.
  input <- analysis_input(x, dimension, NULL, !missing(dimension))
  x <- input$x
  dimension <- input$dimension
  method <- check_choice(method, "method", c("average", "projective"))
  if (method == "projective") {
    if (!is.null(boxes)) stop_arg("boxes", "applies to method = \"average\" only: the projective method sizes its own grids")
    return(projective_reduction(x, if (is.null(dimension)) 5 else dimension, radius, passes, threads,
                                manifold_dimension, neighbours, weighting))
  }
  given <- c(manifold_dimension = !missing(manifold_dimension), neighbours = !missing(neighbours),
             weighting = !missing(weighting))
  if (any(given)) stop_arg(names(given)[given][1], "applies to method = \"projective\" only")
  if (is.null(dimension)) dimension <- 3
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

projective_reduction <- function(x, dimension, radius, passes, threads, manifold_dimension,
                                 neighbours, weighting) {
  threads <- check_threads(threads)
  series <- check_series(x, "x")
  dimension <- check_count(dimension, "dimension", min = 2)
  manifold_dimension <- check_count(manifold_dimension, "manifold_dimension", min = 1)
  if (manifold_dimension >= dimension) {
    stop_arg("manifold_dimension", sprintf("(%d) must be below `dimension` (%d): the directions projected out are the other %s",
                                           manifold_dimension, dimension, "dimension - manifold_dimension"))
  }
  neighbours <- check_count(neighbours, "neighbours", min = 1)
  passes <- check_count(passes, "passes", min = 1, max = 1000)
  weighting <- check_choice(weighting, "weighting", c("standard", "euclidean"))
  span <- data_span(series)
  require_spread(span, "x")
  radius <- if (is.null(radius)) span / 1000 else check_positive(radius, "radius")
  check_quotients(series, radius, "x", "radius")
  plan <- .Call(C_chaosbox_projective_plan, as.double(length(series)), as.integer(dimension),
                as.integer(manifold_dimension), as.integer(neighbours), as.double(radius),
                as.integer(weighting == "standard"), as.integer(threads))
  if (plan[2] == 0) {
    check_embeddable(length(series), dimension, 1L, "x", min_vectors = 2)
    if (dimension > plan[3]) {
      stop_arg("dimension", sprintf("(%d) is above %d, the largest the projection handles", dimension, plan[3]))
    }
    if (neighbours > length(series) - dimension) {
      stop_arg("neighbours", sprintf("(%d) is more than the %d other delay vectors of `x` at dimension %d: lower it or use a longer series",
                                     neighbours, length(series) - dimension, dimension))
    }
    stop_arg("radius", sprintf("(%s) is too small to be used as a neighbourhood radius: give a larger one", format(radius)))
  }
  limit <- getOption("chaosbox.max_memory", 4e9)
  if (plan[1] > limit) {
    stop_arg("x", sprintf("needs about %.1f GB of working memory for dimension %d, more than the limit of %.1f GB; ",
                          plan[1] / 1e9, dimension, limit / 1e9),
             "use a shorter series, a lower `dimension` or raise options(chaosbox.max_memory)")
  }
  bar <- native_progress(passes > 1)
  on.exit(native_progress_close(bar))
  # The method commutes with scaling by a power of two exactly (every sum,
  # product and ratio scales without rounding), so the data are brought to a
  # span near 1 first: the same bits for ordinary data, and no overflow of the
  # covariances for values near 1e300 nor underflow near 1e-300.
  scale <- 2^round(log2(span))
  res <- .Call(C_chaosbox_projective_noise_reduction, as.double(series) / scale, as.integer(dimension),
               as.integer(manifold_dimension), as.integer(neighbours), as.double(radius) / scale,
               as.integer(weighting == "standard"), as.integer(passes), as.integer(threads), bar)
  res[[1]] <- res[[1]] * scale
  res[[2]] <- res[[2]] * scale^2
  cleaned <- like_series(res[[1]], x)
  noisy <- like_series(as.double(series), x)
  rms <- sqrt(res[[2]])
  structure(list(method = "projective", label = "Local projective noise reduction",
                 cleaned = cleaned, noisy = noisy,
                 correction = stats::setNames(rms, paste0("pass", seq_len(passes))),
                 estimate = c(rms_correction = sqrt(mean((res[[1]] - series)^2))),
                 relative_correction = sqrt(mean((res[[1]] - series)^2)) / stats::sd(series),
                 dimension = dimension, manifold_dimension = manifold_dimension,
                 neighbours = neighbours, radius = radius, passes = passes, weighting = weighting,
                 dt = sampling_step(x), verdict = "ok", note = NULL),
            class = "chaosbox_noise_reduction")
}

# ---------------------------------------------------------------------------
# Methods

print.chaosbox_noise_reduction <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("%s: dimension %d, manifold dimension %d, at least %d neighbours (radius from %s), %d %s, %s weighting",
                      x$label, x$dimension, x$manifold_dimension, x$neighbours, format(signif(x$radius, 4)),
                      x$passes, if (x$passes == 1) "pass" else "passes", x$weighting))
  cat_wrapped(sprintf("%d samples; root-mean-square correction %s (%s of the series' standard deviation)",
                      length(x$noisy), format(signif(x$estimate[[1]], digits)),
                      format(signif(x$relative_correction, digits))))
  cat_wrapped(sprintf("per pass: %s", paste(format(signif(x$correction, digits)), collapse = ", ")))
  cat_wrapped("the cleaned series: $cleaned (as.data.frame() for both)")
  invisible(x)
}

summary.chaosbox_noise_reduction <- function(object, ...) {
  d <- as.numeric(object$cleaned) - as.numeric(object$noisy)
  structure(list(label = object$label, verdict = object$verdict,
                 table = data.frame(pass = seq_along(object$correction), rms_correction = unname(object$correction)),
                 correction = summary(d), relative_correction = object$relative_correction,
                 note = object$note),
            class = "summary.chaosbox_noise_reduction")
}

print.summary.chaosbox_noise_reduction <- function(x, digits = 4, ...) {
  cat_wrapped(c(x$label, sprintf("verdict: %s", x$verdict)))
  cat_wrapped("Root-mean-square correction of each pass:")
  print(x$table, row.names = FALSE, digits = digits)
  cat_wrapped("Corrections (cleaned minus noisy):")
  print(x$correction, digits = digits)
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

coef.chaosbox_noise_reduction <- function(object, ...) object$estimate

as.data.frame.chaosbox_noise_reduction <- function(x, row.names = NULL, optional = FALSE, ...) {
  noisy <- as.numeric(x$noisy)
  time <- if (stats::is.ts(x$noisy)) as.numeric(stats::time(x$noisy)) else
    (seq_along(noisy) - 1) * (if (is.null(x$dt)) 1 else x$dt)
  out <- data.frame(time = time, noisy = noisy, cleaned = as.numeric(x$cleaned))
  out$correction <- out$cleaned - out$noisy
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

# The noisy series in grey and the cleaned one in black: over time (at most
# `samples` of them) and as a delay plot (x[t], x[t + 1]).
plot.chaosbox_noise_reduction <- function(x, which = c("series", "delay"), samples = 200, ...) {
  which <- check_choice(which, "which", c("series", "delay"), several_ok = TRUE)
  samples <- check_count(samples, "samples", min = 2)
  d <- as.data.frame(x)
  op <- graphics::par(mfrow = c(1, length(which)), mar = c(4.5, 4.5, 2, 1))
  on.exit(graphics::par(op))
  if ("series" %in% which) {
    k <- seq_len(min(samples, nrow(d)))
    graphics::plot(d$time[k], d$noisy[k], type = "l", col = "grey60", xlab = "time", ylab = "value",
                   main = x$label, ...)
    graphics::lines(d$time[k], d$cleaned[k], col = "black")
    graphics::legend("topright", legend = c("noisy", "cleaned"), col = c("grey60", "black"), lty = 1,
                     bty = "n", cex = 0.8)
  }
  if ("delay" %in% which) {
    n <- nrow(d)
    graphics::plot(d$noisy[-n], d$noisy[-1], pch = ".", col = "grey60", xlab = "x[t]", ylab = "x[t + 1]",
                   main = "delay plot", ...)
    graphics::points(d$cleaned[-n], d$cleaned[-1], pch = ".", col = "black")
  }
  invisible(x)
}
