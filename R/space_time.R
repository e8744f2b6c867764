# Space-time separation plot (Provenzale et al. 1992): for each time separation
# dt, the distance below which a given fraction of the pairs of vectors dt
# apart in time lie, read from a histogram over distance levels.

space_time_separation <- function(x, separations = 100, step = 1, fractions = 10, levels = NULL) {
  ps <- check_phase_space(x, "x", min_rows = 2)
  n <- nrow(ps)
  separations <- check_count(separations, "separations", min = 1)
  step <- check_count(step, "step", min = 1)
  fractions <- check_count(fractions, "fractions", min = 1)
  # Every separation uses the vectors T*s .. N-1 as the later vector of a pair.
  first <- as.double(separations) * step
  if (first >= n) {
    stop_arg("separations", sprintf("times `step` (%s) must be below the number of vectors (%d), so that pairs remain",
                                    format(first, scientific = FALSE), n))
  }
  pairs <- n - first
  if (as.double(fractions) * pairs > .int_max) {
    stop_arg("fractions", sprintf("times the %s pairs per separation must be at most %d", format(pairs), .int_max))
  }
  if (as.double(fractions) * separations > .int_max) {
    stop_arg("fractions", "times `separations` gives more than 2^31 - 1 contour values")
  }
  check_memory(8 * as.double(fractions) * separations, "fractions", "contour values")
  if (is.null(levels)) {
    span <- data_span(ps)
    require_spread(span, "x")
    levels <- span * seq_len(1000) / 1000
  } else {
    if (!is_plain_numeric(levels) || length(levels) < 1 || !is.null(dim(levels))) {
      stop_arg("levels", "must be a numeric vector of distance levels; got ", describe(levels))
    }
    if (length(levels) > .int_max) stop_arg("levels", "has too many entries")
    check_finite_values(levels, "levels")
    if (any(levels <= 0) || (length(levels) > 1 && any(diff(levels) <= 0))) {
      stop_arg("levels", "must be positive and strictly increasing (the last level is the top of the distance scale)")
    }
    levels <- as.double(levels)
  }
  out <- .C("spaceTimePlot", as.double(ps), as.integer(n), as.integer(ncol(ps)), levels,
            length(levels), separations, step, fractions,
            contourValues = double(as.double(separations) * fractions),
            PACKAGE = "chaosbox")$contourValues
  # Block t of the output holds the F fractions of separation t*s.
  contours <- matrix(out, separations, fractions, byrow = TRUE,
                     dimnames = list(separation = (seq_len(separations) - 1) * step,
                                     fraction = signif(seq_len(fractions) / fractions, 3)))
  structure(list(contours = contours, separations = (seq_len(separations) - 1L) * step,
                 fractions = seq_len(fractions) / fractions, levels = levels,
                 pairs = as.integer(pairs), vectors = n),
            class = "chaosbox_space_time")
}

print.chaosbox_space_time <- function(x, rows = 8, ...) {
  cat(sprintf("Space-time separation plot: %d vectors, %d separations (%d pairs each), %d fractions\n",
              x$vectors, length(x$separations), x$pairs, length(x$fractions)))
  k <- unique(round(seq(1, length(x$separations), length.out = min(rows, length(x$separations)))))
  print(signif(x$contours[k, , drop = FALSE], 4))
  invisible(x)
}

plot.chaosbox_space_time <- function(x, ...) {
  nf <- length(x$fractions)
  cols <- grDevices::hcl.colors(max(nf, 2), "Viridis")[seq_len(nf)]
  top <- max(x$contours[is.finite(x$contours)], 0)
  graphics::matplot(x$separations, x$contours, type = "l", lty = 1, col = cols,
                    xlab = "time separation", ylab = "distance", ylim = c(0, 1.3 * top),
                    main = "Space-time separation plot", ...)
  graphics::legend("top", bty = "n", lty = 1, col = cols, cex = 0.75, ncol = min(nf, 5),
                   legend = paste0(round(100 * x$fractions), "% of pairs"))
  invisible(x)
}
