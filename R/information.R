# Fixed-mass information dimension (Badii & Politi 1985; Grassberger 1985): for
# each mass p, the mean log10 distance from a reference vector to its k-th
# nearest eligible vector, k = floor(p N') + 1 of the N' = N - (2w' + 1)
# candidates (capped at max_neighbours, which shrinks the candidates in
# proportion). D1 is the slope of log10 mass against that mean; over a range
# of embedding dimensions it must saturate to mean an attractor.

information_dimension <- function(x, masses = 10^seq(-3, -1, length.out = 9),
                                  max_references = NULL, theiler_window = NULL,
                                  max_neighbours = 100, initial_radius = NULL,
                                  radius_factor = 1.2, boxes = NULL,
                                  dimensions = NULL, delay = NULL,
                                  threads = getOption("chaosbox.threads", 2L), dimension = NULL,
                                  reference_count = NULL) progress_shown({
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  if (!missing(reference_count)) {
    max_references <- renamed_argument(reference_count, "reference_count", "max_references", missing(max_references))
  }
  input <- analysis_input(x, dimensions, delay, !missing(dimensions) || !missing(dimension), "dimensions",
                          needs_dimension = TRUE)
  x <- input$x
  dimensions <- input$dimension
  delay <- input$delay
  threads_given <- !missing(threads)
  threads <- check_threads(threads)
  if (is_series(x)) {
    if (is.null(dimensions)) {
      check_series(x, "x")
      series_needs_dimension("x", "dimensions")
    }
    dims <- check_dimensions(dimensions, "dimensions", rule = "consecutive")
    delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
    dt <- sampling_step(x)
    series <- check_series(x, "x")
    n <- check_embeddable(length(series), dims[length(dims)], delay, "x", min_vectors = 2)
    # Every dimension uses the vectors that exist at the largest one.
    spaces <- lapply(dims, function(m) embed_checked(series, m, delay)[seq_len(n), , drop = FALSE])
  } else {
    if (!is.list(x) || is.data.frame(x)) refuse_embedding_args(dimensions, delay, x, dimension_arg = "dimensions")
    ps <- phase_space_of(x, dimensions, delay, min_rows = 2)
    dims <- ncol(ps)
    delay <- attr(ps, "delay")
    dt <- attr(ps, "dt")
    spaces <- list(ps)
  }
  first <- spaces[[1]]
  top <- spaces[[length(spaces)]]
  n <- nrow(first)
  masses <- check_masses(masses)
  # d1 takes |i - j| > w'; every vector needs eligible partners: N >= 2w' + 2.
  w <- resolve_theiler(theiler_window, first, max_window = native_sum_rules(n, 0L)$max_window + 1)
  rw <- theiler_gt0(w)
  # The references are the first vectors in time: by default enough of them to
  # span 50 Theiler windows of the trajectory (at least 1,000, at most all).
  reference_count <- if (is.null(max_references)) as.integer(min(n, max(1000, 50 * w))) else
    check_count(max_references, "max_references", min = 1, max = n)
  max_neighbours <- check_count(max_neighbours, "max_neighbours", min = 1)
  span <- data_span(top)
  if (is.null(initial_radius)) {
    require_spread(span, "x")
    initial_radius <- data_span(first) / 1000
  } else {
    initial_radius <- check_positive(initial_radius, "initial_radius")
  }
  radius_factor <- check_number(radius_factor, "radius_factor")
  if (radius_factor <= 1) stop_arg("radius_factor", "must be a number > 1 (the radius grows by it after each pass); got ",
                                   format(radius_factor))
  for (s in spaces) check_quotients(s, initial_radius, "x", "initial_radius")
  # The passes end at the latest once the radius exceeds the data's span;
  # refuse a growth so slow that this takes an unreasonable number of passes.
  passes <- if (span > initial_radius) ceiling(log(span / initial_radius) / log(radius_factor)) + 1 else 1
  if (!is.finite(passes) || passes > 10000) {
    stop_arg("radius_factor", sprintf("(%s) grows the radius too slowly: reaching the data's span from ",
                                      format(radius_factor)),
             sprintf("`initial_radius` %s would take %s passes (at most 10000 are allowed); ",
                     format(initial_radius), format(passes)),
             "use a larger factor or initial radius")
  }
  nb <- if (is.null(boxes)) default_boxes(n) else check_boxes(boxes)
  # One native call per dimension, threaded over the reference vectors and
  # bit for bit informationDimension. One dimension runs here with the native
  # progress report; several go through the user's future plan, one step of
  # progress each, with the workers' own thread default unless `threads` was
  # given. The routine is looked up in the worker's namespace, not shipped.
  values <- if (length(spaces) > 1) {
    chaosbox_lapply(spaces, function(ps) {
      internal("native_information_dimension")(ps, masses, initial_radius, radius_factor,
                                               references = reference_count, theiler_window = rw,
                                               max_neighbours = max_neighbours, boxes = nb,
                                               threads = internal("worker_threads")(threads, threads_given),
                                               progress = FALSE)
    }, seed = FALSE)  # nothing random: the caller's stream stays as it was
  } else {
    list(native_information_dimension(first, masses, initial_radius, radius_factor,
                                      references = reference_count, theiler_window = rw,
                                      max_neighbours = max_neighbours, boxes = nb, threads = threads,
                                      progress = TRUE))
  }
  mlr <- matrix(unlist(values), length(dims), length(masses), byrow = TRUE,
                dimnames = list(dimension = dims, mass = signif(masses, 4)))
  used <- neighbour_order(masses, n, rw, max_neighbours)
  res <- structure(list(masses = masses, neighbours = used$k, candidates = used$candidates,
                        mean_log_radius = mlr, dimensions = dims, delay = delay, dt = dt,
                        vectors = n, theiler_window = w, reference_count = reference_count,
                        max_references = reference_count,
                        max_neighbours = max_neighbours, ties = data_ties(top, w),
                        correlation_time = correlation_time(first),
                        spectrum = if (is_series(x)) spectral_exponent(series) else NULL,
                        size = max(apply(top, 2, stats::sd))),
                   class = "chaosbox_information")
  estimate(res)
})

# The neighbour order k and candidate count that d1 uses for each mass: k =
# trunc(p N') + 1 of N' = N - (2w' + 1) candidates; above the cap, k = cap and
# the candidates shrink to N'' = trunc(N' cap / k), the vectors 0 .. 2w' + 1 + N''.
neighbour_order <- function(masses, n, rw, cap) {
  native_fixed_mass_order(masses, n, rw, cap)
}

check_masses <- function(masses) {
  if (!is_plain_numeric(masses) || length(masses) < 1 || !is.null(dim(masses))) {
    stop_arg("masses", "must be a numeric vector of masses in [0, 1); got ", describe(masses))
  }
  if (length(masses) > .int_max) stop_arg("masses", "has too many entries")
  check_finite_values(masses, "masses")
  bad <- which(masses < 0 | masses >= 1)
  if (length(bad)) {
    stop_arg("masses", sprintf("must lie in [0, 1) (a fraction of the data); mass %d is %s",
                               bad[1], format(masses[bad[1]])))
  }
  as.double(masses)
}

# log10 of the mass of each k-th neighbour ball. By default exp(digamma(k)) /
# N', the unbiased form of k / N' for the logarithm of a k-th neighbour
# distance (Grassberger 1985), with the k and N' the routine used; with
# bias_correction = FALSE the nominal mass as given.
log10_mass <- function(x, bias_correction = TRUE) {
  if (bias_correction) {
    (digamma(x$neighbours) - log(x$candidates)) / log(10)
  } else {
    log10(x$masses)
  }
}

estimate.chaosbox_information <- function(x, region = NULL, tolerance = 0.15, min_points = 3,
                                          bias_correction = TRUE, saturation_tolerance = 0.1,
                                          beyond = 2, max_radius = 0.5, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  if (!is_plain_numeric(max_radius) || length(max_radius) != 1 || is.na(max_radius) || max_radius <= 0) {
    stop_arg("max_radius", "must be a single positive number (Inf for no limit); got ", describe(max_radius))
  }
  min_points <- check_count(min_points, "min_points", min = 2)
  bias_correction <- check_flag(bias_correction, "bias_correction")
  saturation_tolerance <- check_positive(saturation_tolerance, "saturation_tolerance")
  beyond <- check_count(beyond, "beyond", min = 0, max = 10000)
  y <- log10_mass(x, bias_correction)
  mlr <- x$mean_log_radius
  top <- nrow(mlr)
  res <- x$ties$resolution
  if (is.null(region)) {
    # Masses whose mean neighbour distance is at or below the data's
    # resolution are read from identical vectors: out of an automatic region.
    search <- mlr[top, ]
    if (!is.null(res) && is.finite(res)) search[search <= log10(res)] <- NA
    # The fixed-mass radii grow with the embedding dimension; where the mean
    # neighbour distance at the largest dimension reaches the attractor's size
    # (max_radius standard deviations of a coordinate) the log mass bends up
    # against it and the slope keeps growing with m. Those masses are out.
    too_large <- if (is.null(x$size) || !is.finite(x$size) || x$size <= 0) logical(length(search)) else
      is.finite(search) & search > log10(max_radius * x$size)
    search[too_large] <- NA
    idx <- find_scaling_region(search, y, min_points, tolerance, positive = TRUE)
    if (is.null(idx)) idx <- integer(0)
    auto <- TRUE
  } else {
    idx <- region_points(x$masses, region)
    auto <- FALSE
  }
  fits <- t(vapply(seq_len(top), function(d) fit_line(mlr[d, ], y, idx), numeric(4)))
  rownames(fits) <- x$dimensions
  se <- vapply(seq_len(top), function(d) slope_se(mlr[d, ], y, idx, fits[d, ]), 0)
  value <- fits[top, "slope"]
  sat <- NULL
  # The references are the first vectors in time; fewer than 30 Theiler
  # windows of them sample a flow's attractor too unevenly for a dimension.
  short <- x$reference_count < min(x$vectors, 30 * max(x$theiler_window, 1))
  if (short && length(idx) >= 2 && is.finite(value)) {
    value <- NA_real_
    note <- sprintf(paste0("too few references: the %d reference vectors are the first %d in time, %.3g Theiler ",
                           "windows of the trajectory; at least %d (30 windows) are needed to sample the ",
                           "attractor: give a larger `max_references` (or leave the default)"),
                    x$reference_count, x$reference_count, x$reference_count / max(x$theiler_window, 1),
                    as.integer(min(x$vectors, 30 * max(x$theiler_window, 1))))
    saturated <- NA
    verdict <- "too few references"
  } else if (length(idx) < 2 || !is.finite(value)) {
    value <- NA_real_
    note <- if (auto && any(too_large)) {
      sprintf(paste0("no scaling region: at m = %d the mean neighbour distance exceeds %s standard deviations ",
                     "of the data (the scale of the whole attractor) at %d of the %d masses, too few are left below it ",
                     "(min_points = %d): give smaller masses, fewer dimensions or a longer series"),
              x$dimensions[top], format(max_radius), sum(too_large), length(too_large), min_points)
    } else "fewer than two usable masses: give more masses (or a wider region)"
    saturated <- NA
    verdict <- "no scaling region"
  } else {
    # Consecutive dimensions a delay apart share all but one coordinate: for a
    # finely sampled flow the slopes creep up slowly over many dimensions, so
    # the converged run must span the correlation time (covering_beyond()).
    beyond <- covering_beyond(beyond, x$correlation_time, x$delay)
    sat <- dimension_verdict(fits[, "slope"], se, x$dimensions, saturation_tolerance, beyond,
                             bound = eckmann_ruelle_bound(x$vectors),
                             plateau = region_plateau(mlr[top, ], y, idx, 2 * saturation_tolerance),
                             max_dimension = resolvable_embedding(x$vectors), spectrum = x$spectrum,
                             symbol = "D1")
    saturated <- sat$saturated
    verdict <- sat$verdict
    note <- sat$note
    if (!(verdict %in% c("saturated", "not tested"))) value <- NA_real_
  }
  fits <- cbind(fits, slope_se = se)
  ties <- x$ties
  if (!is.null(ties)) ties$warning <- ties_warning(ties, value)
  reg <- if (length(idx)) range(x$masses[idx]) else NULL
  x$estimate <- new_estimate("information dimension", value, reg, idx, auto, fits[top, ], fits,
                             note, saturated = saturated, symbol = "D1", verdict = verdict,
                             saturation = sat, ties = ties, warning = ties$warning)
  x$estimate$bias_correction <- bias_correction
  x$estimate$beyond <- beyond
  x
}

print.chaosbox_information <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Fixed-mass information dimension data: %d vectors, dimensions %s, %d masses, %d reference vectors, Theiler window %d",
              x$vectors, dim_text(x$dimensions), length(x$masses), x$reference_count, x$theiler_window))
  k <- x$neighbours
  cat_wrapped(sprintf("neighbour order k %s .. %s of %s candidates%s", format(min(k)), format(max(k)),
              paste(unique(format(x$candidates, trim = TRUE)), collapse = "/"),
              if (any(k == x$max_neighbours & x$candidates < max(x$candidates))) " (capped by max_neighbours)" else ""), 2)
  print(x$estimate, digits = digits)
  fits <- x$estimate$fits
  if (nrow(fits) > 1 && any(is.finite(fits[, "slope"]))) {
    cat_wrapped(paste0("slope by dimension: ", paste0("m=", rownames(fits), ": ", format(round(fits[, "slope"], 3)),
                                                      collapse = ", ")), 2)
  }
  invisible(x)
}

summary.chaosbox_information <- function(object, ...) {
  details <- data.frame(mass = object$masses, k = object$neighbours, candidates = object$candidates,
                        t(object$mean_log_radius), check.names = FALSE)
  names(details)[-(1:3)] <- paste0("mean_log10_r_m", object$dimensions)
  estimate_summary(object, sprintf("Fixed-mass information dimension: %d vectors, Theiler window %d",
                                   object$vectors, object$theiler_window), details)
}

coef.chaosbox_information <- function(object, ...) estimate_coef(object)

confint.chaosbox_information <- function(object, parm, level = 0.95, ...) {
  estimate_confint(object, parm, level)
}

as.data.frame.chaosbox_information <- function(x, row.names = NULL, optional = FALSE, ...) {
  nd <- length(x$dimensions)
  nm <- length(x$masses)
  y <- log10_mass(x, isTRUE(x$estimate$bias_correction))
  data.frame(dimension = rep(x$dimensions, times = nm), mass = rep(x$masses, each = nd),
             k = rep(x$neighbours, each = nd), candidates = rep(x$candidates, each = nd),
             log10_mass = rep(y, each = nd), mean_log10_radius = as.vector(x$mean_log_radius),
             in_region = rep(seq_len(nm) %in% x$estimate$points, each = nd), row.names = row.names)
}

plot.chaosbox_information <- function(x, which = "mass", ...) {
  which <- check_choice(which, "which", "mass", several_ok = TRUE)
  y <- log10_mass(x, isTRUE(x$estimate$bias_correction))
  mlr <- x$mean_log_radius
  nd <- nrow(mlr)
  cols <- grDevices::hcl.colors(max(nd, 2), "Dark 3")[seq_len(nd)]
  fin <- mlr[is.finite(mlr)]
  finy <- y[is.finite(y)]
  graphics::plot(if (length(fin)) range(fin) else c(-1, 0), if (length(finy)) range(finy) else c(-1, 0),
                 type = "n",
                 xlab = expression("mean" ~ log[10] ~ r[k]), ylab = expression(log[10] ~ "mass"),
                 main = "Fixed-mass information dimension", ...)
  estimate_subtitle(x$estimate$value, x$estimate$verdict, "D1")
  if (!length(fin)) {
    empty_message("no finite mean log radius (identical vectors)")
    return(invisible(x))
  }
  for (d in seq_len(nd)) graphics::lines(mlr[d, ], y, type = "o", pch = 20, col = cols[d])
  est <- x$estimate
  if (length(est$points)) {
    graphics::points(mlr[nd, est$points], y[est$points], pch = 19, col = "firebrick", cex = 1.3)
  }
  if (is.finite(est$fit[["slope"]])) {
    graphics::abline(est$fit[["intercept"]], est$fit[["slope"]], col = "firebrick", lwd = 2)
  }
  graphics::legend("topleft", bty = "n", legend = c(paste0("m=", x$dimensions),
                   if (is.finite(est$value)) sprintf("D1 = %.3f", est$value) else "D1: NA"),
                   col = c(cols, NA), lty = c(rep(1, nd), NA), pch = c(rep(20, nd), NA))
  invisible(x)
}
