# Space-time separation plot (Provenzale et al. 1992): for each time separation
# dt, the distance below which a given fraction of the pairs of vectors dt
# apart in time lie, read from a histogram of B equal bins up to the top level.
# The routine reports the level whose index is the number of bins summed; the
# value returned here is the tight one, the upper edge of the bin in which the
# running count reaches the target, so it lies less than one bin above the
# exact quantile of the distances.

space_time_separation <- function(x, separations = 100, step = 1, fractions = 10, levels = NULL,
                                  dimension = NULL, delay = NULL) {
  ps <- phase_space_of(x, dimension, delay, min_rows = 2)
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
    # Slightly above the span, so that the largest distance falls in the last bin.
    levels <- span * (1 + 1e-9) * seq_len(1000) / 1000
  } else {
    levels <- check_levels(levels)
  }
  B <- length(levels)
  top <- levels[B]
  if (B + 2 > .int_max) stop_arg("levels", "has too many entries")
  # Two more bins of the same width above the top, and levels that encode the
  # number k of bins summed: -(k + 1) for k <= B; the extended top (B + 1 or
  # B + 2 bins) means the count was reached only beyond the top level.
  code <- c(-seq_len(B + 1), top * (B + 2) / B)
  # The routine's own histogram must be obtainable: refuse here rather than
  # let it return untouched contours.
  native_check_scratch("spaceTimePlot", "levels", n = n, m = ncol(ps), levels = B + 2)
  out <- .C(C_spaceTimePlot, as.double(ps), as.integer(n), as.integer(ncol(ps)), code,
            as.integer(B + 2), separations, step, fractions,
            contourValues = double(as.double(separations) * fractions))$contourValues
  bins <- ifelse(out < 0, -out - 1, B + 1)
  # k bins summed: the upper edge of the k-th bin is levels[k]; none (a target
  # of zero pairs) gives 0.
  value <- rep(Inf, length(bins))
  value[bins == 0] <- 0
  inside <- bins >= 1 & bins <= B
  value[inside] <- levels[bins[inside]]
  seps <- (seq_len(separations) - 1L) * step
  dn <- list(separation = seps, fraction = signif(seq_len(fractions) / fractions, 3))
  contours <- matrix(value, separations, fractions, byrow = TRUE, dimnames = dn)
  structure(list(contours = contours,
                 bins = matrix(as.integer(bins), separations, fractions, byrow = TRUE, dimnames = dn),
                 separations = seps, fractions = seq_len(fractions) / fractions, levels = levels,
                 pairs = as.integer(pairs), vectors = n, dt = attr(ps, "dt")),
            class = "chaosbox_space_time")
}

# Levels: positive, evenly spaced from one spacing up to the top (the
# histogram's bins are equal, so only such levels are their upper edges).
check_levels <- function(levels) {
  if (!is_plain_numeric(levels) || length(levels) < 1 || !is.null(dim(levels))) {
    stop_arg("levels", "must be a numeric vector of distance levels; got ", describe(levels))
  }
  if (length(levels) > .int_max - 1) stop_arg("levels", "has too many entries")
  check_finite_values(levels, "levels")
  if (any(levels <= 0) || (length(levels) > 1 && any(diff(levels) <= 0))) {
    stop_arg("levels", "must be positive and strictly increasing (the last level is the top of the distance scale)")
  }
  B <- length(levels)
  # The histogram scale reaches two bins above the top level: it must stay finite.
  if (levels[B] > .Machine$double.xmax / 4) {
    stop_arg("levels", sprintf("reach %s: the top level must stay below %s", format(levels[B]),
                               format(.Machine$double.xmax / 4, digits = 3)))
  }
  edges <- levels[B] * seq_len(B) / B
  if (any(abs(levels - edges) > 1e-8 * levels[B])) {
    stop_arg("levels", "must be evenly spaced from one spacing up to the top, like (1:B) * top / B: ",
             "the histogram has B equal bins up to the last level, whose upper edges they are")
  }
  as.double(levels)
}

print.chaosbox_space_time <- function(x, rows = 8, digits = 4, ...) {
  rows <- check_count(rows, "rows", min = 0)
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Space-time separation plot: %d vectors, %d separations (%d pairs each), %d fractions, bin width %s",
                      x$vectors, length(x$separations), x$pairs, length(x$fractions),
                      format(x$levels[1], digits = digits)))
  if (rows > 0) {
    k <- unique(round(seq(1, length(x$separations), length.out = min(rows, length(x$separations)))))
    print(signif(x$contours[k, , drop = FALSE], digits))
  }
  invisible(x)
}

summary.chaosbox_space_time <- function(object, ...) {
  c10 <- apply(object$contours, 2, function(v) stats::median(v[is.finite(v)]))
  structure(list(title = sprintf("Space-time separation plot: %d vectors, separations %d .. %d",
                                 object$vectors, min(object$separations), max(object$separations)),
                 median = data.frame(fraction = object$fractions, median_distance = unname(c10))),
            class = "summary.chaosbox_table")
}

print.summary.chaosbox_table <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(x$title)
  for (nm in setdiff(names(x), "title")) {
    cat(gsub("_", " ", nm), ":\n", sep = "")
    if (is.data.frame(x[[nm]])) print(x[[nm]], digits = digits, row.names = FALSE)
    else print(x[[nm]], digits = digits)
  }
  invisible(x)
}

as.data.frame.chaosbox_space_time <- function(x, row.names = NULL, optional = FALSE, ...) {
  ns <- length(x$separations)
  nf <- length(x$fractions)
  data.frame(separation = rep(x$separations, times = nf), fraction = rep(x$fractions, each = ns),
             distance = as.vector(x$contours), row.names = row.names)
}

plot.chaosbox_space_time <- function(x, which = "contours", ...) {
  which <- check_choice(which, "which", "contours", several_ok = TRUE)
  nf <- length(x$fractions)
  cols <- grDevices::hcl.colors(max(nf, 2), "Viridis")[seq_len(nf)]
  fin <- x$contours[is.finite(x$contours)]
  top <- max(fin, 0)
  graphics::matplot(x$separations, x$contours, type = "l", lty = 1, col = cols,
                    xlab = "time separation", ylab = "distance", ylim = c(0, 1.3 * max(top, 1e-300)),
                    main = "Space-time separation plot", ...)
  graphics::legend("top", bty = "n", lty = 1, col = cols, cex = 0.75, ncol = min(nf, 5),
                   legend = paste0(round(100 * x$fractions), "% of pairs"))
  invisible(x)
}
