# Fixed-mass information dimension (Badii & Politi 1985; Grassberger 1985): for
# each mass p, the mean log10 distance from a reference vector to its k-th
# nearest eligible vector, k = floor(p N') + 1 of the N' = N - (2w + 1)
# candidates. D1 is the slope of log10 mass against that mean.

information_dimension <- function(x, masses = 10^seq(-3, -1, length.out = 9),
                                  reference_count = NULL, theiler_window = NULL,
                                  max_neighbours = 100, initial_radius = NULL,
                                  radius_factor = 1.2, boxes = NULL) {
  ps <- check_phase_space(x, "x", min_rows = 2)
  n <- nrow(ps)
  masses <- check_masses(masses)
  # Every vector needs eligible partners: N >= 2w + 2.
  w <- resolve_theiler(theiler_window, ps, max_window = floor((n - 2) / 2))
  reference_count <- if (is.null(reference_count)) as.integer(min(n, 1000L)) else
    check_count(reference_count, "reference_count", min = 1, max = n)
  max_neighbours <- check_count(max_neighbours, "max_neighbours", min = 1)
  span <- data_span(ps)
  if (is.null(initial_radius)) {
    require_spread(span, "x")
    initial_radius <- span / 1000
  } else {
    initial_radius <- check_positive(initial_radius, "initial_radius")
  }
  radius_factor <- check_number(radius_factor, "radius_factor")
  if (radius_factor <= 1) stop_arg("radius_factor", "must be a number > 1 (the radius grows by it after each pass); got ",
                                   format(radius_factor))
  check_quotients(ps, initial_radius, "x", "initial_radius")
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
  m <- ncol(ps)
  box_start <- integer(nb * nb + 1L)
  if (show_progress() && length(masses) > 1) {
    # One d1 call per mass, so that a progress bar can follow the masses.
    bar <- progress_start(TRUE, length(masses))
    values <- numeric(length(masses))
    for (t in seq_along(masses)) {
      values[t] <- .C("d1", as.double(ps), as.integer(n), as.integer(m), masses[t],
                      initial_radius, radius_factor, nb, box_start, reference_count, w,
                      max_neighbours, meanLogRadius = double(1), PACKAGE = "chaosbox")$meanLogRadius
      progress_step(bar, t)
    }
    progress_end(bar)
  } else {
    values <- .C("informationDimension", as.double(ps), as.integer(n), as.integer(m), masses,
                 length(masses), initial_radius, radius_factor, nb, box_start, reference_count,
                 w, max_neighbours, meanLogRadii = double(length(masses)),
                 PACKAGE = "chaosbox")$meanLogRadii
  }
  candidates <- n - (2 * w + 1)
  k <- floor(masses * candidates) + 1
  res <- structure(list(masses = masses, neighbours = k, candidates = candidates,
                        mean_log_radius = values, vectors = n, dimension = m,
                        theiler_window = w, reference_count = reference_count,
                        max_neighbours = max_neighbours),
                   class = "chaosbox_information")
  estimate(res)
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

# D1: slope of log10 mass against the mean log10 radius. By default the mass of
# the k-th neighbour's ball is taken as exp(digamma(k)) / N', the unbiased form
# of k / N' for the logarithm of a k-th neighbour distance (Grassberger 1985),
# which matters where k is small; with bias_correction = FALSE it is the
# nominal mass as given.
log10_mass <- function(x, bias_correction = TRUE) {
  if (bias_correction) {
    (digamma(x$neighbours) - log(x$candidates)) / log(10)
  } else {
    log10(x$masses)
  }
}

estimate.chaosbox_information <- function(x, region = NULL, tolerance = 0.15, min_points = 3,
                                          bias_correction = TRUE, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  bias_correction <- check_flag(bias_correction, "bias_correction")
  y <- log10_mass(x, bias_correction)
  o <- order(x$mean_log_radius)
  if (is.null(region)) {
    idx <- find_scaling_region(x$mean_log_radius[o], y[o], min_points, tolerance)
    idx <- if (is.null(idx)) integer(0) else o[seq(idx[1], idx[2])]
    auto <- TRUE
  } else {
    idx <- region_points(x$masses, region)
    auto <- FALSE
  }
  f <- fit_line(x$mean_log_radius, y, idx)
  note <- NULL
  value <- f["slope"]
  if (length(idx) < 2 || !is.finite(value)) {
    value <- NA_real_
    note <- "fewer than two usable masses: give more masses (or a wider region)"
  }
  reg <- if (length(idx)) range(x$masses[idx]) else NULL
  x$estimate <- new_estimate("information dimension", value, reg, sort(idx), auto,
                             rbind(f), note)
  x$estimate$bias_correction <- bias_correction
  x
}

print.chaosbox_information <- function(x, ...) {
  cat(sprintf("Fixed-mass information dimension data: %d vectors of dimension %d, %d reference vectors, Theiler window %d\n",
              x$vectors, x$dimension, x$reference_count, x$theiler_window))
  tab <- data.frame(mass = signif(x$masses, 4), k = x$neighbours,
                    mean_log10_radius = round(x$mean_log_radius, 4))
  print(tab, row.names = FALSE)
  cat("\n")
  print(x$estimate)
  invisible(x)
}

plot.chaosbox_information <- function(x, ...) {
  y <- log10_mass(x, isTRUE(x$estimate$bias_correction))
  graphics::plot(x$mean_log_radius, y, pch = 19, xlab = expression("mean" ~ log[10] ~ r[k]),
                 ylab = expression(log[10] ~ "mass"), main = "Fixed-mass information dimension", ...)
  est <- x$estimate
  if (length(est$points)) {
    graphics::points(x$mean_log_radius[est$points], y[est$points], pch = 19, col = "firebrick", cex = 1.3)
  }
  if (is.finite(est$value)) {
    f <- est$fits[1, ]
    graphics::abline(f["intercept"], f["slope"], col = "firebrick", lwd = 2)
    graphics::legend("topleft", bty = "n",
                     legend = sprintf("D1 = %.3f (fitted points in red)", est$value))
  }
  invisible(x)
}
