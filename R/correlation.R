# Correlation sums (Grassberger & Procaccia 1983) over a list of radii, for a
# range of embedding dimensions of a series (corrDim) or for one given phase
# space (corrDimFromTakens), and the correlation dimension read from them.
# The routine's sums (whose normaliser differs from the pair count) are kept as
# `raw_sums`; the native count gives the exact integer pair counts beside them,
# and the sums reported are those counts divided once by the number of pairs
# the window leaves: C(r) = 1 exactly above the span, the same value for the
# same vectors whether they come as a series or as a matrix.

correlation_sums <- function(x, dimensions = NULL, delay = NULL, radii = NULL,
                             theiler_window = NULL, boxes = NULL,
                             threads = getOption("chaosbox.threads", 2L)) progress_shown({
  input <- analysis_input(x, dimensions, delay, !missing(dimensions), "dimensions", needs_dimension = TRUE)
  x <- input$x
  dimensions <- input$dimension
  delay <- input$delay
  threads <- check_threads(threads)
  if (!is_series(x)) {
    refuse_embedding_args(dimensions, NULL, x, dimension_arg = "dimensions")
    return(phase_space_correlation_sums(x, delay = delay, radii = radii,
                                        theiler_window = theiler_window, boxes = boxes,
                                        threads = threads))
  }
  dt <- sampling_step(x)
  x <- check_series(x, "x")
  if (is.null(dimensions)) series_needs_dimension(dimension_arg = "dimensions")
  dimensions <- check_dimensions(dimensions, rule = "consecutive")
  delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
  d_min <- dimensions[1]
  d_max <- dimensions[length(dimensions)]
  n <- check_embeddable(length(x), d_max, delay, "x", min_vectors = 2)
  rows <- vector_count(length(x), d_min, delay)
  # Pairs i < j < n with j - i >= max(w, 1): some pair remains while w < n.
  w <- resolve_theiler(theiler_window, x, max_window = n - 1)
  grid <- sweep_grid(x, dimensions, radii, boxes, rows)
  radii <- grid$radii
  nb <- grid$boxes
  rw <- theiler_ge(w)  # corrDim counts j - i >= w
  # Threaded in the glue, bit for bit corrDim.
  raw <- native_correlation_sums(x, radii, theiler_window = rw, dimensions = dimensions,
                                 delay = delay, boxes = nb, threads = threads, progress = TRUE,
                                 counts = TRUE)
  new_correlation_sums(raw$sums, dimensions, radii, delay = delay, theiler_window = w, vectors = n,
                       counts = raw$counts, pairs = eligible_pairs(n, w), source = "series", dt = dt,
                       ties = data_ties(embed_checked(x, d_max, delay), w),
                       correlation_time = correlation_time(x), spectrum = spectral_exponent(x))
})

# The power-law exponent alpha of the series' spectrum, P(f) ~ f^-alpha: the
# least-squares line through the log periodogram averaged over 30 bins
# evenly spread in log frequency (one FFT, O(n log n)), with the share of
# the variance of those bins it explains (r2). Power-law noise with 1 <
# alpha < 3 has correlation sums whose slopes settle near the finite value
# 2 / (alpha - 1) although it has no attractor (Osborne & Provenzale 1989,
# Physica D 35, 357); the verdict uses alpha to say so when it refuses. A
# spectrum counts as a power law when r2 >= 0.9 (power-law noise of 4,000
# samples: 0.94-0.99; the Lorenz flow's x, whose spectrum is flat below its
# orbit frequency: 0.84; maps, AR processes and white noise: below 0.4).
# NULL for series shorter than 64 samples or without spread.
spectral_exponent <- function(x) {
  v <- as.double(x)
  n <- length(v)
  if (n < 64 || !(stats::sd(v) > 0)) return(NULL)
  v <- v - mean(v)
  p <- Mod(stats::fft(v))[2:(n %/% 2 + 1)]^2
  f <- seq_len(n %/% 2) / n
  ok <- p > 0
  if (sum(ok) < 16) return(NULL)
  lf <- log(f[ok])
  lp <- log(p[ok])
  breaks <- seq(min(lf), max(lf), length.out = 31)
  bin <- findInterval(lf, breaks, all.inside = TRUE)
  bx <- as.vector(tapply(lf, bin, mean))
  by <- as.vector(tapply(lp, bin, mean))
  if (length(bx) < 5) return(NULL)
  k <- bx - mean(bx)
  slope <- sum(k * (by - mean(by))) / sum(k * k)
  r2 <- 1 - sum((by - mean(by) - slope * k)^2) / sum((by - mean(by))^2)
  list(alpha = -slope, r2 = r2, power_law = is.finite(r2) && r2 >= 0.9 && -slope > 1 && -slope < 3)
}

# The advice of a refused dimension estimate (D2, D_q, D1) or K2 for
# power-law noise (above): no extension of the dimensions settles it, since
# its slopes saturate near 2 / (alpha - 1) as an attractor's would; only a
# test against linear surrogates (which keep the spectrum) can tell it from a
# low-dimensional system (Theiler et al. 1992). `sat` is a saturation record
# (verdict, note, advice); `values` and `dims` the values per dimension that
# it judged. A refusal that would ask for more dimensions ("needs more
# dimensions": the values agree over too few of them) reads "not saturated"
# instead, since no extension will settle it: the verdict and its advice
# agree.
power_law_advice <- function(sat, spectrum, values = NULL, dims = NULL, what = "slope", unit = "",
                             symbol = "D2") {
  if (is.null(spectrum) || !isTRUE(spectrum$power_law) || is.null(sat$note) ||
      sat$verdict %in% c("saturated", "not tested")) return(sat)
  text <- sprintf(paste0("the spectrum is a power law f^-%.2f (r2 %.2f over the frequencies): such noise has ",
                         "an apparent, finite D2 near 2 / (alpha - 1) = %s without any attractor (Osborne & ",
                         "Provenzale 1989)%s, so extending the dimensions will not settle it; test the series ",
                         "against linear surrogates, e.g. surrogate_test(x, statistic, method = \"iaaft\") ",
                         "or method = \"phase\""),
                  spectrum$alpha, spectrum$r2, format(signif(2 / (spectrum$alpha - 1), 3)),
                  if (identical(symbol, "D2")) "" else sprintf(" and a %s that looks finite", symbol))
  if (identical(sat$verdict, "needs more dimensions") && length(sat$run) && !is.null(values)) {
    run <- match(sat$run, dims)
    sat$verdict <- "not saturated"
    sat$saturated <- FALSE
    note <- sprintf(paste0("not saturated: the %ss agree within their scatter only over m = %s (%s%s), fewer ",
                           "dimensions than the rule asks for"),
                    what, dim_text(sat$run), paste(format(round(values[run], 3)), collapse = ", "), unit)
  } else {
    old <- sat$advice$text
    note <- sat$note
    if (!is.null(old) && endsWith(note, old)) note <- sub("[;:] *$", "", substr(note, 1, nchar(note) - nchar(old)))
  }
  sat$note <- paste0(note, "; ", text)
  sat$advice <- list(extend_to = NA_integer_, text = text, surrogates = TRUE, alpha = spectrum$alpha)
  sat
}

phase_space_correlation_sums <- function(x, radii = NULL, theiler_window = NULL, boxes = NULL,
                                         dimension = NULL, delay = NULL,
                                         threads = getOption("chaosbox.threads", 2L)) progress_shown({
  threads <- check_threads(threads)
  ps <- phase_space_of(x, dimension, delay, min_rows = 2)
  n <- nrow(ps)
  w <- resolve_theiler(theiler_window, ps, max_window = n - 1)
  radii <- if (is.null(radii)) log_radii(ps) else check_radii(radii)
  check_quotients(ps, radii[1], "x", "radii")
  nb <- if (is.null(boxes)) default_boxes(n, data_span(ps), radii[1]) else check_boxes(boxes)
  # corrDimFromTakens counts j - i > w; w = 0 and w = 1 both leave every pair
  # but the self pair, which j - i > 0 expresses.
  rw <- theiler_gt0(w)
  # Threaded in the glue, bit for bit corrDimFromTakens.
  raw <- native_correlation_sums(strip_matrix(ps), radii, theiler_window = rw, boxes = nb,
                                 threads = threads, progress = TRUE, counts = TRUE)
  new_correlation_sums(raw$sums, ncol(ps), radii, delay = attr(ps, "delay"), theiler_window = w,
                       vectors = n, counts = raw$counts,
                       pairs = eligible_pairs(n, w), source = "phase space", dt = attr(ps, "dt"),
                       ties = data_ties(ps, w), correlation_time = correlation_time(ps))
})

# Pairs i < j among n vectors with j - i >= max(w, 1).
eligible_pairs <- function(n, w) {
  k <- as.double(n) - max(w, 1)
  0.5 * k * (k + 1)
}

new_correlation_sums <- function(raw, dimensions, radii, delay, theiler_window, vectors,
                                 counts = NULL, pairs = NA_real_, source,
                                 order = NULL, dt = NULL, class = "chaosbox_correlation_sums",
                                 ties = NULL, correlation_time = NULL, spectrum = NULL) {
  dn <- list(dimension = dimensions, radius = signif(radii, 4))
  raw <- matrix(raw, length(dimensions), length(radii), dimnames = dn)
  # Generalized sums are normalised by the routine already (per reference
  # vector, by the M - 1 partners each one has); plain sums are the exact pair
  # counts divided once by the pair count.
  if (is.null(order)) {
    counts <- matrix(counts, length(dimensions), length(radii), dimnames = dn)
    sums <- counts / pairs
  } else {
    counts <- NULL
    sums <- raw
  }
  x <- structure(list(sums = sums, raw_sums = raw, counts = counts, radii = radii,
                      dimensions = dimensions, delay = delay, dt = dt,
                      theiler_window = theiler_window, vectors = vectors, pairs = pairs,
                      order = order, source = source,
                      ties = ties, correlation_time = correlation_time, spectrum = spectrum),
                 class = unique(c(class, "chaosbox_correlation_sums")))
  estimate(x)
}

# log10 of the sums (as the scale of a dimension estimate: divided by q - 1
# for order-q sums), one row per dimension. For an automatic region the cells
# that cannot show the scaling law are left out (Kantz & Schreiber 2004, sec.
# 6.3; Theiler 1990): sums that are not positive or hold fewer than 50 pairs
# (their log has a relative error of 1 / sqrt(50) = 14% and more); sums at or
# above 0.2 (for order q the typical mass C_q^(1 / (q - 1))), where the radius
# approaches the attractor's size and the curve bends toward C = 1; radii at or below the data's resolution, and radii
# where identical vectors make up half of the pairs counted (ties then govern
# the sum, not the geometry).
scaled_log_sums <- function(x, for_search = FALSE) {
  y <- suppressWarnings(log10(x$sums))
  y[!is.finite(y)] <- NA
  if (!is.null(x$order)) y <- y / (x$order - 1)
  if (for_search) {
    if (!is.null(x$counts)) y[x$counts < 50] <- NA
    # The typical mass C_q^(1 / (q - 1)) (C itself for q = 2) at or above 0.2.
    y[is.finite(y) & y >= log10(0.2)] <- NA
    res <- x$ties$resolution
    if (!is.null(res) && is.finite(res)) y[, x$radii <= res] <- NA
    tied <- x$ties$identical_pairs
    if (!is.null(x$counts) && !is.null(tied) && tied > 0) {
      y[x$counts <= 2 * tied] <- NA
    }
  }
  y
}

estimate.chaosbox_correlation_sums <- function(x, region = NULL, tolerance = 0.1,
                                               min_points = 4, saturation_tolerance = 0.1,
                                               beyond = 2, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  saturation_tolerance <- check_positive(saturation_tolerance, "saturation_tolerance")
  beyond <- check_count(beyond, "beyond", min = 0, max = 10000)
  lr <- log10(x$radii)
  y <- scaled_log_sums(x)
  top <- nrow(y)
  if (is.null(region)) {
    ys <- scaled_log_sums(x, for_search = TRUE)[top, ]
    idx <- find_scaling_region(lr, ys, min_points, tolerance, positive = TRUE)
    if (is.null(idx)) idx <- integer(0)
    auto <- TRUE
  } else {
    idx <- region_points(x$radii, region)
    auto <- FALSE
  }
  fits <- t(vapply(seq_len(top), function(k) fit_line(lr, y[k, ], idx), numeric(4)))
  rownames(fits) <- x$dimensions
  # The standard error of each slope, with what the region's choice changes:
  # the tolerances of the saturation rule.
  se <- vapply(seq_len(top), function(k) slope_se(lr, y[k, ], idx, fits[k, ]), 0)
  symbol <- if (is.null(x$order)) "D2" else paste0("D", x$order)
  quantity <- if (is.null(x$order)) "correlation dimension" else sprintf("generalized dimension D%d", x$order)
  value <- fits[top, "slope"]
  sat <- NULL
  ties <- x$ties
  if (!is.null(ties) && !is.null(x$counts) && length(idx)) {
    ties$share <- ties$identical_pairs / max(x$counts[top, max(idx)], 1)
  }
  if (length(idx) < 2 || !is.finite(value)) {
    res <- x$ties$resolution
    below <- auto && !is.null(res) && is.finite(res) && any(x$radii <= res)
    note <- paste0("no usable scaling region: the sums are zero, too few pairs are counted there, or they ",
                   "approach 1 (radii near the attractor's size)",
                   if (below) sprintf("; radii at or below the data's resolution (%s) count only identical vectors and are left out",
                                      format(res, digits = 3)) else "",
                   ": try more radii, a longer series or fewer dimensions")
    value <- NA_real_
    saturated <- NA
    verdict <- "no scaling region"
  } else {
    beyond <- covering_beyond(beyond, x$correlation_time, x$delay)
    sat <- dimension_verdict(fits[, "slope"], se, x$dimensions, saturation_tolerance, beyond,
                             bound = eckmann_ruelle_bound(x$vectors),
                             plateau = region_plateau(lr, y[top, ], idx, 2 * saturation_tolerance),
                             tie_share = if (is.null(ties)) NA_real_ else ties$share,
                             max_dimension = resolvable_embedding(x$vectors), spectrum = x$spectrum,
                             symbol = symbol)
    saturated <- sat$saturated
    verdict <- sat$verdict
    note <- sat$note
    if (!(verdict %in% c("saturated", "not tested"))) value <- NA_real_
  }
  fits <- cbind(fits, slope_se = se)
  if (!is.null(ties)) ties$warning <- ties_warning(ties, value, ties$share)
  reg <- if (length(idx)) range(x$radii[idx]) else NULL
  x$estimate <- new_estimate(quantity, value, reg, idx, auto, fits[top, ], fits, note,
                             saturated = saturated, symbol = symbol, verdict = verdict,
                             saturation = sat, ties = ties, warning = ties$warning)
  x
}

sums_label <- function(x) {
  if (is.null(x$order)) "Correlation sums" else sprintf("Generalized correlation sums of order %d", x$order)
}

print.chaosbox_correlation_sums <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("%s of a %s: %d vectors, dimensions %s, %d radii %s .. %s, Theiler window %d%s",
                      sums_label(x), x$source, x$vectors, dim_text(x$dimensions), length(x$radii),
                      format(min(x$radii), digits = digits), format(max(x$radii), digits = digits),
                      x$theiler_window, if (is.null(x$delay)) "" else sprintf(", delay %d", x$delay)))
  print(x$estimate, digits = digits)
  fits <- x$estimate$fits
  if (!is.null(fits) && nrow(fits) > 1 && any(is.finite(fits[, "slope"]))) {
    cat_wrapped(paste0("slope by dimension: ", paste0("m=", rownames(fits), ": ",
                                                      format(round(fits[, "slope"], 3)), collapse = ", ")),
                2, 4)
  }
  invisible(x)
}

dim_text <- function(d) if (length(d) == 1) format(d) else sprintf("%d-%d", d[1], d[length(d)])

summary.chaosbox_correlation_sums <- function(object, ...) {
  fits <- object$estimate$fits
  details <- data.frame(dimension = object$dimensions, slope = fits[, "slope"],
                        std_error = fits[, "se"])
  estimate_summary(object, sprintf("%s of a %s: %d vectors, Theiler window %d", sums_label(object),
                                   object$source, object$vectors, object$theiler_window), details)
}

coef.chaosbox_correlation_sums <- function(object, ...) estimate_coef(object)

confint.chaosbox_correlation_sums <- function(object, parm, level = 0.95, ...) {
  estimate_confint(object, parm, level)
}

as.data.frame.chaosbox_correlation_sums <- function(x, row.names = NULL, optional = FALSE, ...) {
  nd <- length(x$dimensions)
  nr <- length(x$radii)
  in_region <- seq_len(nr) %in% x$estimate$points
  data.frame(dimension = rep(x$dimensions, times = nr), radius = rep(x$radii, each = nd),
             sum = as.vector(x$sums), raw_sum = as.vector(x$raw_sums),
             in_region = rep(in_region, each = nd), row.names = row.names)
}

plot.chaosbox_correlation_sums <- function(x, which = c("sums", "slopes"), ...) {
  which <- check_choice(which, "which", c("sums", "slopes"), several_ok = TRUE)
  if (length(x$radii) < 2) which <- setdiff(which, "slopes")
  if (length(which) > 1) {
    old <- panel_layout(1, length(which))
    on.exit(graphics::par(old))
  }
  y <- scaled_log_sums(x)
  nd <- nrow(y)
  cols <- grDevices::hcl.colors(max(nd, 2), "Dark 3")[seq_len(nd)]
  est <- x$estimate
  if ("sums" %in% which) {
    ylab <- if (is.null(x$order)) expression(log[10] ~ C(r)) else
      bquote(log[10] ~ C[.(x$order)](r) / .(x$order - 1))
    finite <- y[is.finite(y)]
    # The frame from the radii alone: all-missing sums draw an empty panel.
    graphics::plot(range(x$radii), if (length(finite)) range(finite) else c(-1, 0), type = "n",
                   log = "x", xlab = "radius r", ylab = ylab,
                   main = if (is.null(x$order)) "Correlation sums" else sprintf("Order-%d sums", x$order), ...)
    if (!length(finite)) empty_message("no radius holds a counted pair")
    shade_region(est$region)
    estimate_subtitle(est$value, est$verdict, est$symbol)
    if (length(finite)) graphics::matlines(x$radii, t(y), type = "o", pch = 20, lty = 1, col = cols)
    if (is.finite(est$fit[["slope"]]) && !is.null(est$region)) {
      rr <- est$region
      graphics::lines(rr, est$fit[["intercept"]] + est$fit[["slope"]] * log10(rr), lwd = 2.5)
    }
    graphics::legend("bottomright", legend = paste0("m=", x$dimensions), col = cols, lty = 1,
                     pch = 20, bty = "n", cex = 0.8)
  }
  if ("slopes" %in% which) {
    lr <- log10(x$radii)
    sl <- matrix(apply(y, 1, function(v) local_slopes(lr, v)), ncol = nd)
    mids <- sqrt(x$radii[-1] * x$radii[-length(x$radii)])
    fin <- sl[is.finite(sl)]
    graphics::plot(range(mids), if (length(fin)) range(fin) else c(0, 1), type = "n", log = "x",
                   xlab = "radius r", ylab = "local slope", main = "Local slopes")
    if (!length(fin)) empty_message("no finite local slope")
    shade_region(est$region)
    estimate_subtitle(est$value, est$verdict, est$symbol)
    if (length(fin)) graphics::matlines(mids, sl, type = "o", pch = 20, lty = 1, col = cols)
    if (is.finite(est$value)) graphics::abline(h = est$value, lty = 2)
  }
  invisible(x)
}

empty_message <- function(text) {
  usr <- graphics::par("usr")
  xm <- mean(usr[1:2]); ym <- mean(usr[3:4])
  if (graphics::par("xlog")) xm <- 10^xm
  if (graphics::par("ylog")) ym <- 10^ym
  graphics::text(xm, ym, text, col = "grey40")
}

shade_region <- function(region) {
  if (is.null(region)) return(invisible())
  usr <- graphics::par("usr")
  yr <- if (graphics::par("ylog")) 10^usr[3:4] else usr[3:4]
  graphics::rect(region[1], yr[1], region[2], yr[2],
                 col = grDevices::adjustcolor("grey60", 0.3), border = NA)
  invisible()
}
