# Correlation sums (Grassberger & Procaccia 1983) over a list of radii, for a
# range of embedding dimensions of a series (corrDim) or for one given phase
# space (corrDimFromTakens), and the correlation dimension read from them.

correlation_sums <- function(x, dimensions = 1:5, delay = 1, radii = NULL,
                             theiler_window = NULL, boxes = NULL) {
  x <- check_series(x, "x")
  dimensions <- check_dimensions(dimensions)
  delay <- check_count(delay, "delay", min = 1)
  d_min <- dimensions[1]
  d_max <- dimensions[length(dimensions)]
  n <- check_embeddable(length(x), d_max, delay, "x", min_vectors = 2)
  rows <- vector_count(length(x), d_min, delay)
  # A pair i < j counts when j - i >= w and j < n: some pair remains while w < n.
  w <- resolve_theiler(theiler_window, x, max_window = n - 1)
  grid <- sweep_grid(x, dimensions, radii, boxes, rows)
  radii <- grid$radii
  nb <- grid$boxes
  ps <- embed_checked(x, d_min, delay)
  out <- .C("corrDim", x, length(x), as.double(ps), delay, as.integer(rows), d_min, d_max,
            radii, length(radii), nb, w,
            correlationSums = double(length(dimensions) * length(radii)),
            PACKAGE = "chaosbox")$correlationSums
  new_correlation_sums(out, dimensions, radii, delay = delay, theiler_window = w,
                       vectors = n, normaliser = 0.5 * (n - w) * (n - w + 1),
                       source = "series")
}

phase_space_correlation_sums <- function(x, radii = NULL, theiler_window = NULL, boxes = NULL) {
  ps <- check_phase_space(x, "x", min_rows = 2)
  n <- nrow(ps)
  # A pair i < j counts when j - i > w: some pair remains while w < n - 1.
  w <- resolve_theiler(theiler_window, ps, max_window = n - 2)
  radii <- if (is.null(radii)) log_radii(ps) else check_radii(radii)
  check_quotients(ps, radii[1], "x", "radii")
  nb <- if (is.null(boxes)) default_boxes(n, data_span(ps), radii[1]) else check_boxes(boxes)
  out <- .C("corrDimFromTakens", as.double(ps), as.integer(n), as.integer(ncol(ps)),
            radii, length(radii), nb, w, correlationSums = double(length(radii)),
            PACKAGE = "chaosbox")$correlationSums
  new_correlation_sums(out, ncol(ps), radii, delay = attr(x, "delay"), theiler_window = w,
                       vectors = n, normaliser = 0.5 * (n - w) * (n - w + 1),
                       source = "phase space")
}

new_correlation_sums <- function(values, dimensions, radii, delay, theiler_window, vectors,
                                 normaliser = NA_real_, source, order = NULL,
                                 class = "chaosbox_correlation_sums") {
  sums <- matrix(values, length(dimensions), length(radii),
                 dimnames = list(dimension = dimensions, radius = signif(radii, 4)))
  x <- structure(list(sums = sums, radii = radii, dimensions = dimensions,
                      delay = delay, theiler_window = theiler_window, vectors = vectors,
                      normaliser = normaliser, order = order, source = source),
                 class = unique(c(class, "chaosbox_correlation_sums")))
  estimate(x)
}

# log10 of the sums (as the scale of a dimension estimate: divided by q - 1
# for order-q sums), one row per dimension; cells that are not positive, or that
# hold fewer than 10 pairs, are not usable for an automatic region.
scaled_log_sums <- function(x, for_search = FALSE) {
  y <- suppressWarnings(log10(x$sums))
  y[!is.finite(y)] <- NA
  if (!is.null(x$order)) y <- y / (x$order - 1)
  if (for_search && is.finite(x$normaliser)) y[x$sums * x$normaliser < 10] <- NA
  y
}

estimate.chaosbox_correlation_sums <- function(x, region = NULL, tolerance = 0.1,
                                               min_points = 4, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  lr <- log10(x$radii)
  y <- scaled_log_sums(x)
  top <- nrow(y)
  if (is.null(region)) {
    ys <- scaled_log_sums(x, for_search = TRUE)[top, ]
    ys[is.na(ys)] <- -Inf
    idx <- find_scaling_region(lr, ys, min_points, tolerance)
    idx <- if (is.null(idx)) integer(0) else seq(idx[1], idx[2])
    auto <- TRUE
  } else {
    idx <- region_points(x$radii, region)
    auto <- FALSE
  }
  fits <- t(vapply(seq_len(top), function(k) fit_line(lr, y[k, ], idx), numeric(2)))
  rownames(fits) <- x$dimensions
  quantity <- if (is.null(x$order)) "correlation dimension" else sprintf("generalized dimension D%d", x$order)
  value <- fits[top, "slope"]
  note <- NULL
  if (length(idx) < 2 || !is.finite(value)) {
    note <- "no usable scaling region: the sums are zero or too few pairs are counted there"
    value <- NA_real_
  }
  reg <- if (length(idx)) range(x$radii[idx]) else NULL
  x$estimate <- new_estimate(quantity, value, reg, idx, auto, fits, note)
  x
}

print.chaosbox_correlation_sums <- function(x, digits = 4, ...) {
  label <- if (is.null(x$order)) "Correlation sums" else sprintf("Generalized correlation sums of order %d", x$order)
  cat(sprintf("%s of a %s: %d vectors, Theiler window %d%s\n", label, x$source, x$vectors,
              x$theiler_window, if (is.null(x$delay)) "" else sprintf(", delay %d", x$delay)))
  tab <- t(x$sums)
  colnames(tab) <- paste0("m=", x$dimensions)
  rownames(tab) <- format(signif(x$radii, 4))
  print(signif(tab, digits))
  y <- scaled_log_sums(x)
  if (ncol(y) > 1) {
    cat("\nLocal slopes", if (!is.null(x$order)) sprintf("(divided by q - 1 = %d)", x$order - 1), "\n")
    lr <- log10(x$radii)
    sl <- t(apply(y, 1, function(v) local_slopes(lr, v)))
    if (nrow(y) == 1) sl <- matrix(sl, 1)
    mids <- sqrt(x$radii[-1] * x$radii[-length(x$radii)])
    sl <- t(sl)
    colnames(sl) <- paste0("m=", x$dimensions)
    rownames(sl) <- format(signif(mids, 4))
    print(round(sl, 3))
  }
  cat("\n")
  print(x$estimate)
  fits <- x$estimate$fits
  if (!is.null(fits) && nrow(fits) > 1) {
    cat("  slope by dimension:", paste0("m=", rownames(fits), ": ", format(round(fits[, "slope"], 3)),
                                       collapse = ", "), "\n")
  }
  invisible(x)
}

plot.chaosbox_correlation_sums <- function(x, ...) {
  old <- graphics::par(mfrow = c(1, 2), mar = c(4.2, 4.2, 2.5, 1))
  on.exit(graphics::par(old))
  y <- scaled_log_sums(x)
  nd <- nrow(y)
  cols <- grDevices::hcl.colors(max(nd, 2), "Dark 3")[seq_len(nd)]
  est <- x$estimate
  ylab <- if (is.null(x$order)) expression(log[10] ~ C(r)) else
    bquote(log[10] ~ C[.(x$order)](r) / .(x$order - 1))
  finite <- y[is.finite(y)]
  yl <- if (length(finite)) range(finite) else c(-1, 0)
  graphics::matplot(x$radii, t(y), type = "n", log = "x", xlab = "radius r", ylab = ylab, ylim = yl,
                    main = if (is.null(x$order)) "Correlation sums" else sprintf("Order-%d sums", x$order), ...)
  shade_region(est$region)
  graphics::matlines(x$radii, t(y), type = "o", pch = 20, lty = 1, col = cols)
  if (is.finite(est$value)) {
    f <- est$fits[nd, ]
    rr <- est$region
    graphics::lines(rr, f["intercept"] + f["slope"] * log10(rr), lwd = 2.5, col = "black")
  }
  graphics::legend("bottomright", legend = paste0("m=", x$dimensions), col = cols, lty = 1,
                   pch = 20, bty = "n", cex = 0.8)
  if (ncol(y) > 1) {
    lr <- log10(x$radii)
    sl <- apply(y, 1, function(v) local_slopes(lr, v))
    if (!is.matrix(sl)) sl <- matrix(sl, ncol = nd)
    mids <- sqrt(x$radii[-1] * x$radii[-length(x$radii)])
    fin <- sl[is.finite(sl)]
    graphics::matplot(mids, sl, type = "n", log = "x", xlab = "radius r", ylab = "local slope",
                      ylim = if (length(fin)) range(fin) else c(0, 1), main = "Local slopes")
    shade_region(est$region)
    graphics::matlines(mids, sl, type = "o", pch = 20, lty = 1, col = cols)
    if (is.finite(est$value)) graphics::abline(h = est$value, lty = 2)
  }
  invisible(x)
}

shade_region <- function(region) {
  if (is.null(region)) return(invisible())
  usr <- graphics::par("usr")
  yr <- if (graphics::par("ylog")) 10^usr[3:4] else usr[3:4]
  graphics::rect(region[1], yr[1], region[2], yr[2],
                 col = grDevices::adjustcolor("grey60", 0.3), border = NA)
  invisible()
}
