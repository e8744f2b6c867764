# Average logarithmic divergence of neighbouring trajectories (Kantz 1994;
# Rosenstein et al. 1993): the maximal Lyapunov exponent is the slope of the
# linear part of the curve between the initial alignment and saturation, in
# nats per time unit when the sampling step is known, per step otherwise.
# Following Kantz, the curve is computed for a family of radii and the
# exponent is given only where the linear parts of those curves agree.

lyapunov_divergence <- function(x, dimension = NULL, delay = NULL, radius = NULL,
                                time_steps = NULL, max_references = 2000,
                                min_neighbours = 5, theiler_window = NULL, boxes = NULL,
                                separation = c("last_coordinate", "max_norm"),
                                threads = getOption("chaosbox.threads", 2L)) progress_shown({
  input <- analysis_input(x, dimension, delay, needs_dimension = TRUE)
  x <- input$x
  dimension <- input$dimension
  delay <- input$delay
  threads <- check_threads(threads)
  series_input <- is_series(x)
  separation <- if (missing(separation)) {
    if (series_input) "last_coordinate" else "max_norm"
  } else {
    check_choice(separation, "separation", c("last_coordinate", "max_norm"))
  }
  dt <- sampling_step(x)
  if (series_input) {
    series <- check_series(x, "x")
    if (is.null(dimension)) series_needs_dimension()
    dimension <- check_count(dimension, "dimension", min = 1)
    delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
    check_embeddable(length(series), dimension, delay, "x", min_vectors = 2)
    ps <- embed_checked(series, dimension, delay)
  } else {
    ps <- phase_space_of(x, dimension, delay, min_rows = 2)
    delay <- attr(ps, "delay")
    series <- NULL
    if (separation == "last_coordinate") {
      series <- embedded_series(ps, delay)
      if (is.null(series)) {
        stop_arg("separation", "\"last_coordinate\" needs the series: pass `x` as a series with `dimension` ",
                 "and `delay` (or a delay_embed() result), or use separation = \"max_norm\"")
      }
    }
  }
  n <- nrow(ps)
  m <- ncol(ps)
  # Time scales of the data: the autocorrelation time (the package's Theiler
  # rule, about one step for a map, many for a finely sampled flow) and the
  # time spanned by one delay vector.
  tau <- correlation_time(if (is.null(series)) ps else series)
  window <- if (is.null(delay)) 0L else as.integer((m - 1) * delay)
  # The period of the data's oscillation (a flow's orbit), when there is one.
  period <- oscillation_period(if (is.null(series)) ps[, 1] else series)
  if (is.null(time_steps)) {
    time_steps <- default_time_steps(tau, window, n, period)
  } else {
    time_steps <- check_count(time_steps, "time_steps", min = 1)
    if (as.double(time_steps) + 2 > n) {
      stop_arg("time_steps", sprintf("(%d) is too large for %d vectors: trajectories are followed inside the data, ",
                                     time_steps, n),
               sprintf("so it must be at most %d", n - 2))
    }
  }
  last <- n - time_steps - 1  # last usable vector, 0-based
  # The routine tests |i - j| >= w, the package's own convention.
  # The default window is the autocorrelation time found above (the same rule).
  w <- if (is.null(theiler_window)) as.integer(max(0, min(tau, last))) else
    resolve_theiler(theiler_window, if (is.null(series)) ps else series, max_window = last)
  max_references <- check_count(max_references, "max_references", min = 1)
  min_neighbours <- check_count(min_neighbours, "min_neighbours", min = 1)
  span <- data_span(ps)
  radius_rule <- NULL
  local_d <- NULL
  if (is.null(radius)) {
    require_spread(span, "x")
    radii <- default_radii(ps, last, min_neighbours, w, span, threads)
    radius_rule <- attr(radii, "rule")
    local_d <- attr(radii, "local_dimension")
    radii <- as.vector(radii)
  } else {
    radii <- check_divergence_radii(radius)
  }
  for (r in radii) check_quotients(ps, r, "x", "radius")
  nb <- if (is.null(boxes)) NULL else check_boxes(boxes)
  bar <- progress_start(TRUE, length(radii))
  on.exit(progress_end(bar))
  # One curve per radius, each threaded in the glue and bit for bit
  # maxLyapunov (series given: separation on the last coordinate) or
  # maxLyapunovFromTakens (max-norm separation).
  curve_at <- function(r) {
    check_quotients(ps, r, "x", "radius")
    native_lyapunov(ps, series = if (separation == "last_coordinate") series else NULL,
                    delay = if (is.null(delay)) 1L else delay, radius = r,
                    time_steps = time_steps, max_references = max_references,
                    min_neighbours = min_neighbours, theiler_window = theiler_ge(w),
                    boxes = if (is.null(nb)) default_boxes(n, span, r) else nb,
                    threads = threads, progress = FALSE)
  }
  curves <- matrix(0, time_steps + 1, length(radii))
  for (c in seq_along(radii)) {
    curves[, c] <- curve_at(radii[c])
    progress_step(bar, c)
  }
  colnames(curves) <- format(radii, digits = 4)
  # Whether the embedding unfolds the attractor: false nearest neighbours at
  # this dimension and the next (series input, from its first 20,000 samples).
  fnn <- if (!is.null(series) && series_input) embedding_unfolding(series, m, delay, threads) else NULL
  transient <- if (!is.null(series)) leading_transient(series, period) else NULL
  build <- function(radii, curves, search = NULL) {
    structure(list(steps = 0:time_steps, divergence = curves[, 1], separation = separation,
                   radius = radii[1], vectors = n, dimension = m, delay = delay, dt = dt,
                   theiler_window = w, max_references = max_references,
                   min_neighbours = min_neighbours, radii = radii, curves = curves,
                   radius_rule = radius_rule, correlation_time = tau,
                   embedding_window = window, period = period, fnn = fnn, radius_search = search,
                   local_dimension = local_d, transient = transient, cache = cache),
              class = "chaosbox_divergence")
  }
  cache <- new.env(parent = emptyenv())
  res <- estimate(build(radii, curves))
  if (is.null(radius)) res <- lower_radii(res, build, curve_at)
  res$cache <- NULL
  res
})

# Following Kantz (1994), the linear region is the one of small distances,
# where the slope no longer depends on the radius; larger radii bias the
# slope low (nonlinear folding sets in before the divergence has grown).
# The default family r0, sqrt(2) r0, 2 r0 moves down by a factor sqrt(2), a
# radius at a time, to at most 8 times below r0, while it gives no value for
# a reason that smaller radii may remove: the slope falls steadily with the
# radius ("depends on the radius"), or the largest radius's curve bends
# before the smaller ones have a common straight stretch ("regions
# disjoint", "one radius left"; a map at a large embedding dimension, whose
# curves saturate within a few steps). The search stops at the first
# family with a value, and at the first one whose smallest radius has no
# neighbours or whose verdict is another refusal (the neighbours run out):
# then the family before it is kept. The radii tried and their verdicts are
# kept in `radius_search`; the note says when the family was lowered, and
# when it could not be lowered far enough, how long a series would let it
# (length_for_radius()).
lower_radii <- function(res, build, curve_at) {
  est <- res$estimate
  radii <- res$radii
  curves <- res$curves
  if (length(radii) < 3) return(res)
  falling <- function(e) identical(e$verdict, "depends on the radius") && isTRUE(e$radius_drift < 0)
  lowerable <- function(e) falling(e) || e$verdict %in% c("regions disjoint", "one radius left")
  tried <- data.frame(smallest = radii[1], verdict = est$verdict, value = est$value, accepted = TRUE)
  start <- radii[1]
  best <- res
  exhausted <- FALSE
  repeat {
    if (!(if (radii[1] == start) lowerable(est) else falling(est)) ||
        radii[1] / sqrt(2) < start / 8 * (1 - 1e-9)) break
    r <- radii[1] / sqrt(2)
    y <- curve_at(r)
    if (!isTRUE(any(y != 0, na.rm = TRUE))) {
      exhausted <- TRUE
      tried <- rbind(tried, data.frame(smallest = r, verdict = "no neighbours", value = NA_real_, accepted = FALSE))
      break
    }
    r3 <- c(r, radii[1:2])
    c3 <- cbind(y, curves[, 1:2, drop = FALSE])
    colnames(c3) <- format(r3, digits = 4)
    cand <- estimate(build(r3, c3))
    # A family whose curves agree gives a verdict on its value (a number,
    # or a refusal for the embedding, the orbits or the interval): the
    # search ends there.
    accept <- is.finite(cand$estimate$value) || falling(cand$estimate) ||
      cand$estimate$verdict %in% c("too few orbits", "uncertain", "embedding too low", "no exponential divergence",
                                   "consistent across radii")
    tried <- rbind(tried, data.frame(smallest = r, verdict = cand$estimate$verdict,
                                     value = cand$estimate$value, accepted = accept))
    if (!accept) {
      exhausted <- TRUE
      break
    }
    radii <- r3
    curves <- c3
    est <- cand$estimate
    best <- cand
  }
  best$radius_search <- tried
  if (radii[1] < start) {
    best$estimate$note <- paste(c(best$estimate$note,
      sprintf(paste0("radii lowered from %s to %s: at the larger radii %s ",
                     "(Kantz 1994: the linear region is the one of small distances)"),
              format(signif(start, 3)), format(signif(radii[1], 3)),
              if (identical(res$estimate$verdict, "depends on the radius")) "the slope fell with the radius" else
                "the curves had no common straight stretch")), collapse = "; ")
  }
  if (!is.finite(best$estimate$value) && lowerable(best$estimate) && exhausted) {
    need <- length_for_radius(best, sqrt(2))
    best$estimate$note <- paste(c(best$estimate$note,
      sprintf(paste0("too short for smaller radii: below radius %s the curves of %d vectors are too noisy for ",
                     "a linear region; the family needs to move down further, which takes a longer series: ",
                     "at least about %s samples"),
              format(signif(radii[1], 3)), as.integer(best$vectors),
              format(need, big.mark = ","))), collapse = "; ")
  }
  best
}

# Length of series at which radii `factor` times smaller have as many
# neighbours as the present ones: the number of neighbours within a radius
# r grows as N r^D, with D the local dimension read from the neighbour
# distances (local_dimension()), so N factor^D samples (the embedding
# dimension when D is unknown), rounded up to two significant digits. A
# lower bound: the slope may still fall at the smaller radii.
length_for_radius <- function(res, factor) {
  d <- res$local_dimension
  if (is.null(d) || !is.finite(d) || !(d > 0)) d <- res$dimension
  n <- (res$vectors + length(res$steps)) * factor^d
  signif(ceiling(n), 2)
}

# Radii of the curves: one or more positive numbers, returned ascending.
check_divergence_radii <- function(radius) {
  if (length(radius) == 1) return(check_positive(radius, "radius"))
  if (!is_plain_numeric(radius) || length(radius) < 1 || !is.null(dim(radius))) {
    stop_arg("radius", "must be a positive number or a vector of them; got ", describe(radius))
  }
  check_finite_values(radius, "radius")
  if (any(radius <= 0)) {
    stop_arg("radius", sprintf("must be positive; radius %d is %s", which(radius <= 0)[1],
                               format(radius[which(radius <= 0)[1]])))
  }
  if (anyDuplicated(radius)) stop_arg("radius", "must not repeat a radius")
  sort(as.double(radius))
}

# Steps the trajectories are followed by default: eight autocorrelation times
# beyond the embedding window, twelve periods of the data's oscillation when
# it has one, and never fewer than 20. A map (one step) gets 20, enough for
# its rise and its saturation; a flow sampled finely gets enough steps to show
# its linear rise past the alignment transient: for a slow flow such as
# Rossler's (exponent 0.07 per time unit, period about 6) the divergence from
# a typical radius needs some ten orbits to saturate, which eight
# autocorrelation times do not reach. At most a third of the vectors.
default_time_steps <- function(tau, window, n, period = NA) {
  steps <- max(20, 8 * tau + window, if (is.finite(period)) 12 * period else 0)
  as.integer(max(1, min(steps, floor(n / 3), n - 2)))
}

# The period of an oscillating series, in steps: the lag of the first maximum
# of its autocorrelation after its first minimum, when that maximum is
# positive, rises at least 0.005 above the minimum (the Lorenz flow's
# autocorrelation, blurred by the switches between its lobes, rises by 0.01
# at its orbit's period of about 0.77 time units) and lies at least 4 lags
# after it, and the period is at least 10 steps (a flow sampled finely); NA
# otherwise: maps (whose autocorrelation may wiggle with a few steps) and
# white noise (whose autocorrelation wiggles from lag to lag). The autocorrelation comes from one FFT, O(n log n), up to lag
# n / 4 (at most 20,000).
oscillation_period <- function(v) {
  v <- as.double(v)
  v <- v[is.finite(v)]
  n <- length(v)
  if (n < 40 || !(stats::sd(v) > 0)) return(NA_integer_)
  v <- v - mean(v)
  N <- stats::nextn(2 * n)
  f <- stats::fft(c(v, double(N - n)))
  a <- Re(stats::fft(Mod(f)^2, inverse = TRUE))[seq_len(min(n %/% 4, 20000) + 1)]
  a <- a / a[1]
  turn <- diff(sign(diff(a)))
  low <- which(turn == 2)[1] + 1
  if (is.na(low)) return(NA_integer_)
  high <- which(turn == -2 & seq_along(turn) + 1 > low)[1] + 1
  if (is.na(high) || a[high] <= 0 || a[high] - a[low] < 0.005 || high - low < 4) return(NA_integer_)
  lag <- high - 1L  # a[1] is lag 0
  if (lag < 10) return(NA_integer_)
  as.integer(lag)
}

# A transient at the start of the record: the series cut into 20 blocks (of
# at least two periods of an oscillation), the leading blocks whose standard
# deviation is below half the median block's, when the first is below a
# quarter of it (records of 100 samples at least). Such a start (the spiral of a flow out of an unstable fixed
# point, as in a simulation begun at the origin) is another dynamics: its
# points crowd together, so at small radii they are each other's neighbours
# and the divergence measures the fixed point's instability, not the
# attractor's (a Rossler flow with a = 0.15, b = 0.2, c = 10 begun at the
# origin: 0.074, the real part a / 2 of the focus's eigenvalues, against the
# attractor's 0.086). Returns the number of samples to drop, or NULL.
leading_transient <- function(series, period = NA) {
  v <- as.double(series)
  n <- length(v)
  if (n < 100) return(NULL)
  len <- max(floor(n / 20), if (is.finite(period)) 2L * period else 0L)
  blocks <- floor(n / len)
  if (blocks < 5) return(NULL)
  sds <- vapply(seq_len(blocks), function(b) stats::sd(v[((b - 1) * len + 1):(b * len)]), 0)
  mid <- stats::median(sds)
  if (!is.finite(mid) || !(mid > 0) || !(sds[1] < mid / 4)) return(NULL)
  k <- which(!(sds < mid / 2))[1] - 1L
  if (is.na(k) || k < 1) return(NULL)
  as.integer(k * len)
}

# False nearest neighbours (Kennel et al. 1992; rtol 10, atol 2) at dimension
# m and m + 1 of the series, for the verdict on the embedding, from its first
# 20,000 samples at most: the fraction is a mean over the vectors, which a
# contiguous part of the record estimates well (the Ikeda map at m = 3: 2.6%
# false from 20,000 samples, 1.6% from 10^5, either way above 1% and halving
# at m = 4), and the check then costs a bounded few milliseconds (10^5
# samples of the Lorenz flow: a quarter of the call before). NULL for a
# series too short to embed in m + 2.
embedding_unfolding <- function(series, m, delay, threads) {
  series <- series[seq_len(min(length(series), 20000L))]
  s <- tryCatch(dimension_setup(series, c(m, m + 1L), delay, NULL, threads, extra = 1L),
                error = function(e) NULL)
  if (is.null(s)) return(NULL)
  s$cache <- new.env(parent = emptyenv())
  f <- fnn_compute(s, rtol = 10, atol = 2, threshold = 0.01)
  list(dimension = m, fraction = f$fraction[1], next_fraction = f$fraction[2])
}

# The default family of radii: r0, sqrt(2) r0 and 2 r0, where r0 is the median
# over the usable vectors of the distance to their `k`-th counted neighbour
# (maximum norm, outside the Theiler window), slightly enlarged since a
# neighbour counts when strictly inside the radius. So at r0 about half of the
# reference vectors have their `k` neighbours, and more at the larger radii.
# Tied data whose median is 0 take the smallest positive such distance; r0 is
# never below 10^-5 of the span.
default_radii <- function(ps, last, k, w, span, threads) {
  rows <- last + 1
  r0 <- NA_real_
  local_d <- NA_real_
  if (rows > k) {
    nn <- native_nearest(ps[seq_len(rows), , drop = FALSE], k = k, theiler_window = w, threads = threads)
    local_d <- local_dimension(nn$distance)
    dk <- nn$distance[, k]
    dk <- dk[is.finite(dk)]
    if (length(dk)) {
      r0 <- stats::median(dk)
      if (!(r0 > 0) && any(dk > 0)) r0 <- min(dk[dk > 0])
    }
  }
  rule <- "median distance to the min_neighbours-th neighbour"
  if (!is.finite(r0) || !(r0 > 0)) {
    r0 <- span / 100
    rule <- "a hundredth of the data's span (too few vectors for the neighbour rule)"
  }
  # Distances of repeated vectors (a periodic signal, rounded data) are
  # rounding noise: never below a 10^-5 of the span, nor so small that the
  # grid's quotients leave the integer range.
  floor <- max(span * 1e-5, max(abs(range(ps))) * 1e-9)
  if (r0 < floor) {
    r0 <- floor
    rule <- "10^-5 of the data's span (the neighbours are repeated vectors)"
  }
  structure(r0 * (1 + 1e-6) * c(1, sqrt(2), 2), rule = rule, local_dimension = local_d)
}

# The local dimension D of the vectors from the distances to their k nearest
# neighbours (a matrix, one row per vector): the maximum-likelihood estimate
# of Levina & Bickel (2005), 1 / D = mean over the vectors of
# mean_j<k ln(d_k / d_j), over the vectors whose distances are all positive;
# NA for k < 2 or when no vector qualifies.
local_dimension <- function(d) {
  d <- as.matrix(d)
  k <- ncol(d)
  if (k < 2) return(NA_real_)
  ok <- rowSums(!is.finite(d) | d <= 0) == 0
  if (!any(ok)) return(NA_real_)
  d <- d[ok, , drop = FALSE]
  inv <- mean(rowMeans(log(d[, k] / d[, -k, drop = FALSE])))
  if (!(inv > 0)) return(NA_real_)
  1 / inv
}

# The series a delay embedding was built from (sample i + c tau is
# coordinate c of vector i), or NULL when the matrix is not one.
embedded_series <- function(ps, delay) {
  if (is.null(delay)) return(NULL)
  n <- nrow(ps)
  m <- ncol(ps)
  if (m > 1 && delay > n) return(NULL)
  tail_idx <- if (m > 1) (n - delay + 1):n else integer(0)
  series <- c(ps[, 1], unlist(lapply(seq_len(m - 1) + 1, function(c) ps[tail_idx, c])))
  rebuilt <- embed_checked(series, m, delay)
  if (!identical(as.vector(rebuilt), as.vector(ps))) return(NULL)
  series
}

# The linear part of one divergence curve (indices into `steps`), or a reason
# why there is none. The curve is searched between the end of the alignment
# transient (`start`, a step) and the onset of saturation, the first point
# that has risen by 90% of the curve's whole rise: a plateau is never fitted,
# and a map whose curve saturates within a few steps is fitted on its rise.
# Inside that range the region is the longest stretch of at least `min_len`
# steps whose least-squares line leaves residuals (root mean square) of at
# most `straightness` times the rise of the line over the stretch; for a flow
# `min_len` covers its oscillation, so that one swing of the curve is not
# taken for its slope.
divergence_region <- function(steps, y, start, min_len, straightness = 0.1) {
  ok <- is.finite(y)
  if (sum(ok) < 2) return(list(idx = NULL, reason = "no_linear_region"))
  y0 <- y[ok][1]
  top <- y0 + 0.9 * (max(y[ok]) - y0)
  sat <- which(ok & y >= top & seq_along(y) > 1)[1]
  hi <- if (is.na(sat)) length(y) else sat - 1
  lo <- which(steps >= start)[1]
  if (is.na(lo) || hi - lo + 1 < min_len) {
    # The curve ends too soon, or (long enough) it has saturated too soon.
    # A curve shorter than the transient and one region cannot show either.
    rising <- max(steps) < start + min_len - 1 || is.na(sat)
    return(list(idx = NULL, reason = if (rising) "too_few_steps" else "saturates_early",
                saturation = if (is.na(sat)) NA else steps[sat]))
  }
  bad <- which(!ok[lo:hi])
  if (length(bad)) hi <- lo + bad[1] - 2
  if (hi - lo + 1 < min_len) return(list(idx = NULL, reason = "too_few_steps"))
  cand <- lo:hi
  # Long ranges are searched on at most 300 evenly spread points (the
  # stretches cost the square of the count).
  keep <- if (length(cand) > 300) unique(round(seq(1, length(cand), length.out = 300))) else seq_along(cand)
  pts <- cand[keep]
  len <- max(2L, which(steps[pts] - steps[pts[1]] >= min_len - 1)[1], na.rm = TRUE)
  if (length(pts) < len) return(list(idx = NULL, reason = "too_few_steps"))
  f <- stretch_fits(steps[pts], y[pts], len)
  good <- is.finite(f$slope) & f$slope > 0 & f$rmse <= straightness * f$rise &
    (steps[pts][f$b] - steps[pts][f$a]) >= min_len - 1
  if (!any(good)) return(list(idx = NULL, reason = "no_linear_region"))
  g <- which(good)
  best <- g[order(-(f$b[g] - f$a[g]), f$rmse[g] / f$rise[g])[1]]
  list(idx = seq(pts[f$a[best]], pts[f$b[best]]), reason = NULL)
}

# The exponent over the common linear region of the curves of all radii (the
# automatic region), or over `region` steps; divided by the sampling step when
# it is known. The verdict checks agreement and bias (Kantz 1994; Rosenstein
# et al. 1993; Kantz & Schreiber 2004, sec. 11.4: in the linear region the
# curves of different radii are parallel, and the slope does not depend on
# the radius):
# - with several radii the slopes over that region must agree: their range at
#   most `tolerance` times their mean, else NA ("radii disagree");
# - slopes that rise or fall monotonically with the radius over three or more
#   radii by more than tolerance / 2 of their mean are not radius-independent:
#   NA ("depends on the radius"); a smaller monotonic drift is noted;
# - one radius is "one radius (agreement not checked)": the value stands with
#   that note;
# - an embedding dimension at which false nearest neighbours are still above
#   1% and at least halve at the next dimension has not unfolded the attractor:
#   NA ("embedding too low");
# - a value whose interval (below) reaches more than 1.5 `tolerance` of the
#   value away from it is "uncertain": NA;
# - where the data oscillate with a period P (oscillation_period()), a curve
#   without a straight stretch is searched again after a moving average over
#   P, and the region is cut to a whole number of periods, so that the slope
#   is not that of part of a swing;
# - an oscillating flow recorded over fewer than 100 periods is "too few
#   orbits" (NA): the neighbours of a reference at a relative distance rho
#   across the flow come from about rho^-(D - 1) passes of the orbit (the
#   Eckmann & Ruelle 1992 count of points needed, for an attractor of
#   dimension D near 2 seen across the flow), so resolving rho of 1% takes
#   some 100 orbits; shorter records give radii at which the divergence is
#   biased, yet consistent across radii (8,000 samples of Rossler's flow at
#   0.05, 68 orbits: 0.047 for 0.0714; 5,000 of Lorenz's at 0.01: 1.4-1.5);
# - a series whose record starts with a transient (leading_transient()) is
#   "transient at the start" (NA), before the verdicts on the curves;
# - a fitted line that rises by less than half a nat over the region (the
#   divergence grows by less than a factor 1.65) shows no exponential
#   divergence (Kantz & Schreiber 2004, sec. 11.4: the linear part spans
#   the growth from the radius to the attractor's size): NA ("no exponential
#   divergence"), as for a limit cycle whose neighbours drift apart slowly.
# A radius whose curve has no linear region is left out (and named in the
# note) as long as two radii remain. The interval spans the fits over the
# region and over its first and last parts (a period, or a third, shorter)
# for every radius used: what the choice of radius and region changes.
estimate.chaosbox_divergence <- function(x, region = NULL, tolerance = 0.2, min_points = 3, ...) {
  tolerance <- check_positive(tolerance, "tolerance")
  min_points <- check_count(min_points, "min_points", min = 2)
  curves <- if (is.null(x$curves)) matrix(x$divergence, ncol = 1) else x$curves
  radii <- if (is.null(x$radii)) x$radius else x$radii
  steps <- x$steps
  tau <- if (is.null(x$correlation_time)) 1L else x$correlation_time
  window <- if (is.null(x$embedding_window)) 0L else x$embedding_window
  period <- if (is.null(x$period) || !is.finite(x$period)) NA_integer_ else as.integer(x$period)
  if (is.finite(period) && period >= length(steps) / 3) period <- NA_integer_
  scale <- if (is.null(x$dt)) 1 else 1 / x$dt
  unit <- if (is.null(x$dt)) "per step" else "per time unit"
  # For a flow the alignment transient lasts about two autocorrelation times
  # and at least the embedding window. A map (autocorrelation time of a step
  # or two, no oscillation) aligns in one step: the neighbours agree in all
  # m coordinates, so the first step only adds the one unconstrained new
  # coordinate (a jump of about a nat), and from then on the separation
  # grows at the exponent until it saturates a few steps later (the Ikeda
  # map at m = 6 saturates by step 5: waiting for the embedding window of 5
  # steps left it no linear part). A region spans at least two
  # autocorrelation times, two periods of an oscillating flow (over one
  # period the slope depends on where the swing is cut: Lorenz x from 20,000
  # samples gives 1.16 to 1.29 over single periods), and min_points points.
  map <- !is.finite(period) && tau <= 2
  start <- if (map) 1 else max(2 * tau, window)
  min_len <- max(min_points, 2 * tau, if (is.finite(period)) 2 * period else 0)
  # A map (autocorrelation time of a step or two, no oscillation) saturates
  # within a few steps and bends toward it at once: its straight stretch must
  # be straighter (residuals at most 3% of the rise rather than 10%), or the
  # bend lowers the slope (the Ikeda map: 0.45 instead of 0.508 per step).
  straightness <- if (map) 0.03 else 0.1
  used <- apply(curves, 2, function(y) isTRUE(any(y != 0, na.rm = TRUE)))
  note <- NULL
  verdict <- NULL
  dropped <- NULL
  idx <- integer(0)
  regions <- rep(list(NULL), length(radii))
  # A curve that swings with the period so that no straight stretch is found
  # is searched again after averaging out the swing (a centred moving
  # average over one period).
  search_curve <- function(y) {
    if (!is.finite(period) || period < 2) return(y)
    as.vector(stats::filter(y, rep(1 / period, period), sides = 2))
  }
  if (!any(used)) {
    verdict <- "no neighbours"
    note <- "no reference vector had enough neighbours: increase `radius` or lower `min_neighbours`"
  } else if (!is.null(region)) {
    idx <- region_points(steps, region)
  } else {
    reasons <- rep(NA_character_, length(radii))
    saturation <- rep(NA_real_, length(radii))
    # The region of a radius's curve depends on that curve alone: the radius
    # search, which re-estimates families that share two curves, keeps them
    # in `x$cache` (an environment, dropped from the result).
    region_of <- function(c) {
      key <- if (is.environment(x$cache)) sprintf("%.17g", radii[c]) else NULL
      if (!is.null(key) && !is.null(x$cache[[key]])) return(x$cache[[key]])
      r <- divergence_region(steps, curves[, c], start, min_len, straightness)
      if (is.null(r$idx) && is.finite(period)) {
        smooth <- divergence_region(steps, search_curve(curves[, c]), start, min_len)
        if (!is.null(smooth$idx)) r <- smooth
      }
      if (!is.null(key)) assign(key, r, envir = x$cache)
      r
    }
    for (c in which(used)) {
      r <- region_of(c)
      if (is.null(r$idx)) {
        reasons[c] <- r$reason
        if (length(r$saturation)) saturation[c] <- r$saturation
      } else {
        regions[[c]] <- r$idx
      }
    }
    found <- !vapply(regions, is.null, TRUE)
    why <- function(c) {
      switch(reasons[c], saturates_early = sprintf("its curve saturates by step %s", format(saturation[c])),
             too_few_steps = "its curve ends too soon", "no straight stretch in its curve")
    }
    if (!any(found)) {
      fails <- reasons[used]
      if ("saturates_early" %in% fails) {
        verdict <- "saturates early"
        note <- sprintf(paste0("the curve saturates by step %s, before the alignment transient (%d steps) and a ",
                               "linear rise of %d steps: no exponential divergence is resolved at radius %s ",
                               "(noise, or a radius too large for the data)"),
                        format(min(saturation, na.rm = TRUE)), as.integer(start), as.integer(min_len),
                        paste(signif(radii[used], 3), collapse = ", "))
      } else if ("too_few_steps" %in% fails) {
        verdict <- "too few steps"
        note <- sprintf(paste0("the curve saturates or ends before it rises linearly for %d steps after the ",
                               "first %d (the alignment transient): increase `time_steps` to at least %d, ",
                               "or lower `radius`"),
                        as.integer(min_len), as.integer(start), as.integer(3 * min_len + start))
      } else {
        verdict <- "no linear region"
        note <- paste0("no straight stretch between the alignment transient and saturation: try more ",
                       "`time_steps`, smaller radii (a longer series) or another embedding")
      }
    } else if (length(radii) > 1 && sum(found) < 2) {
      # Agreement needs two curves at least.
      verdict <- "one radius left"
      note <- sprintf("only radius %s has a linear region; the others: %s", format(radii[found], digits = 3),
                      paste(vapply(which(!found), function(c) {
                        sprintf("radius %s: %s", format(radii[c], digits = 3),
                                if (used[c]) why(c) else "no reference vector had enough neighbours")
                      }, ""), collapse = "; "))
    } else {
      # Radii without a linear region are left out, and said so.
      out <- which(!found)
      if (length(out)) {
        dropped <- paste0("left out: ", paste(vapply(out, function(c) {
          sprintf("radius %s (%s)", format(radii[c], digits = 3),
                  if (used[c]) why(c) else "no reference vector had enough neighbours")
        }, ""), collapse = ", "))
      }
      used <- found
      common <- function(cols) {
        c(max(vapply(regions[cols], function(i) steps[min(i)], 0)),
          min(vapply(regions[cols], function(i) steps[max(i)], 0)))
      }
      cols <- which(used)
      lohi <- common(cols)
      # When the regions of all radii do not overlap but those of the
      # smaller ones do, the region is theirs (Kantz 1994: the linear region
      # is the one of small distances; a larger radius's curve bends sooner
      # and its straight stretch may lie past the bend), and the larger radii
      # are fitted over it too, so that their bias shows in the drift check.
      k <- length(cols)
      while (lohi[2] - lohi[1] + 1 < min_len && k > 2) {
        k <- k - 1L
        lohi <- common(cols[seq_len(k)])
      }
      lo <- lohi[1]
      hi <- lohi[2]
      # Whole periods of the swing.
      if (is.finite(period) && hi - lo >= period) hi <- lo + ((hi - lo) %/% period) * period
      idx <- which(steps >= lo & steps <= hi)
      if (hi - lo + 1 < min_len) {
        verdict <- "regions disjoint"
        note <- "the linear regions of the curves for the different radii do not overlap"
        idx <- integer(0)
      }
    }
  }
  fits <- lapply(seq_along(radii), function(c) fit_line(steps, curves[, c], if (used[c]) idx else integer(0)))
  fit_table <- data.frame(radius = radii, slope = vapply(fits, `[[`, 0, "slope") * scale,
                          se = vapply(fits, `[[`, 0, "se") * abs(scale),
                          df = vapply(fits, `[[`, 0, "df"), used = used)
  ok <- used & is.finite(fit_table$slope)
  value <- NA_real_
  caveat <- NULL
  drift <- NA_real_
  if (is.null(verdict)) {
    if (length(idx) < 2 || !any(ok)) {
      verdict <- "no linear region"
      note <- "no usable linear region"
    } else {
      s <- fit_table$slope[ok]
      value <- mean(s)
      spread <- if (length(s) > 1) (max(s) - min(s)) / abs(value) else 0
      d <- diff(s)
      monotone <- length(s) >= 3 && (all(d < 0) || all(d > 0))
      drift <- if (monotone) (s[length(s)] - s[1]) / abs(value) else 0
      if (monotone && abs(drift) > tolerance / 2) {
        verdict <- "depends on the radius"
        note <- sprintf(paste0("the slope %s steadily with the radius (%s %s at radii %s, %.0f%% of their mean, ",
                               "more than %.0f%%): the divergence is not yet independent of the radius (Kantz 1994), ",
                               "so the region is not the linear one of small distances; try smaller radii (a longer ",
                               "series) or a larger embedding dimension"),
                        if (drift < 0) "falls" else "rises", paste(signif(s, 3), collapse = ", "), unit,
                        paste(signif(radii[ok], 3), collapse = ", "), 100 * abs(drift), 100 * tolerance / 2)
        value <- NA_real_
      } else if (length(s) > 1 && !(spread <= tolerance)) {
        verdict <- "radii disagree"
        note <- sprintf("the slopes for radii %s disagree (%s %s; range %.0f%% of their mean, more than %.0f%%)",
                        paste(signif(radii[ok], 3), collapse = ", "),
                        paste(signif(s, 3), collapse = ", "), unit, 100 * spread, 100 * tolerance)
        value <- NA_real_
      } else if (sum(ok) > 1) {
        verdict <- "consistent across radii"
        if (monotone && drift != 0) {
          caveat <- sprintf(paste0("the slope %s monotonically with the radius by %.0f%% of its mean ",
                                   "(within the %.0f%% allowed); the interval covers it"),
                            if (drift < 0) "falls" else "rises", 100 * abs(drift), 100 * tolerance / 2)
        }
      } else {
        verdict <- "one radius (agreement not checked)"
        caveat <- sprintf(paste0("one radius only: whether the slope is independent of the radius was not checked; ",
                                 "give a family such as radius = %s * c(0.5, 1, 2), or leave the default"),
                          format(signif(radii[ok][1], 3)))
      }
    }
  }
  # The embedding: a dimension that false nearest neighbours find too low.
  fnn <- x$fnn
  low <- !is.null(fnn) && is.finite(fnn$fraction) && fnn$fraction > 0.01 &&
    is.finite(fnn$next_fraction) && fnn$next_fraction < fnn$fraction / 2
  if (low) {
    msg <- sprintf(paste0("false nearest neighbours: %.1f%% of the neighbours at m = %d are false, %.1f%% at m = %d ",
                          "(Kennel et al. 1992): the attractor is not unfolded at this dimension and the slope is ",
                          "biased; embed in dimension %d or more"),
                   100 * fnn$fraction, fnn$dimension, 100 * fnn$next_fraction, fnn$dimension + 1L,
                   fnn$dimension + 1L)
    # The embedding comes before the verdicts on the curves' agreement (at
    # too low a dimension they judge curves of a projection); a curve that
    # shows no divergence at all keeps that more basic reason.
    if (is.finite(value) || verdict %in% c("regions disjoint", "radii disagree", "depends on the radius",
                                           "uncertain", "one radius left")) {
      verdict <- "embedding too low"
      value <- NA_real_
      caveat <- NULL
    }
    note <- c(msg, note)
  }
  if (is.finite(value) && length(idx) >= 2) {
    rise <- value / scale * (max(steps[idx]) - min(steps[idx]))
    if (rise < 0.5) {
      verdict <- "no exponential divergence"
      note <- c(sprintf(paste0("no exponential divergence: over the region (steps %s .. %s) the fitted line rises by ",
                               "%.2f nats, less than 0.5 (a factor 1.65): the neighbours drift apart too slowly for chaos ",
                               "(a limit cycle, or rounding noise at radius %s)"),
                        format(min(steps[idx])), format(max(steps[idx])), rise,
                        format(signif(radii[ok][1], 3))), note)
      value <- NA_real_
      caveat <- NULL
    }
  }
  # A record that starts with a transient: its first samples are another
  # dynamics (leading_transient()).
  # It comes before the verdicts on the curves, which judge a mixture.
  if (length(x$transient) && !identical(verdict, "no neighbours")) {
    verdict <- "transient at the start"
    note <- c(sprintf(paste0("transient at the start: the first %d samples have less than half the amplitude of the ",
                             "rest (the record begins off the attractor, e.g. spiralling out of a fixed point); ",
                             "their neighbours measure that start, not the attractor%s: drop them, x[-(1:%d)]"),
                      x$transient, if (is.finite(value)) sprintf(" (slope %s %s, not reported)",
                                                                  format(signif(value, 3)), unit) else "",
                      x$transient), note)
    value <- NA_real_
    caveat <- NULL
  }
  # An oscillating flow needs many passes of its orbit near every reference.
  orbits <- if (is.finite(period) && !is.null(x$vectors)) x$vectors / period else Inf
  if (is.finite(value) && orbits < 100) {
    verdict <- "too few orbits"
    note <- c(sprintf(paste0("too few orbits: the %d vectors span %.0f periods of the oscillation (%d steps); the ",
                             "neighbours of a reference come from other passes of the orbit, and fewer than 100 ",
                             "passes leave the radii too large for the linear region (slope %s %s, not reported): ",
                             "give a longer series"),
                      as.integer(x$vectors), orbits, period, format(signif(value, 3)), unit), note)
    value <- NA_real_
    caveat <- NULL
  }
  if (!is.finite(value)) value <- NA_real_
  note <- c(note, caveat, dropped)
  if (is.null(x$dt)) note <- c(note, "sampling step unknown: the exponent is per step (pass a ts or set a `dt` attribute for time units)")
  note <- if (length(note)) paste(note, collapse = "; ") else NULL
  main <- which(ok)[1]
  f <- if (is.na(main)) fit_line(steps, curves[, 1], integer(0)) else fits[[main]]
  reg <- if (length(idx)) range(steps[idx]) else NULL
  est <- new_estimate("maximal Lyapunov exponent", value, reg, idx, is.null(region),
                      f, fits = fit_table, note = note, unit = unit, scale = scale, symbol = "lambda")
  est$verdict <- verdict
  est$tolerance <- tolerance
  est$period <- period
  est$radius_drift <- drift
  est$variants <- if (is.finite(value)) region_variants(steps, curves, idx, which(ok), radii, period, min_len, scale) else NULL
  # A value whose interval (radius and region choices included) spans more
  # than 1.5 tolerances on either side is not known to that tolerance.
  if (is.finite(value) && sum(ok) > 1) {
    ci <- divergence_interval(est, 0.95)
    width <- max(abs(ci - value)) / abs(value)
    if (is.finite(width) && width > 1.5 * tolerance) {
      est$verdict <- "uncertain"
      est$note <- paste(c(sprintf(paste0("uncertain: with the choice of radius and of the part of the region the ",
                                         "slope ranges over %s .. %s %s (up to %.0f%% from the mean %s, more than ",
                                         "%.0f%%): no value to that tolerance; try a longer series (smaller radii) ",
                                         "or a region chosen by hand"),
                                  format(signif(ci[1], 3)), format(signif(ci[2], 3)), unit, 100 * width,
                                  format(signif(value, 3)), 150 * tolerance), est$note), collapse = "; ")
      est$value <- NA_real_
      est$variants <- NULL
      est$uncertain_interval <- ci
    }
  }
  x$estimate <- est
  x
}

# Slopes of each radius used over the region and over its first and last
# parts: one period shorter when the curve swings with a period and the
# region spans two or more, else a third shorter (at least min_len steps).
region_variants <- function(steps, curves, idx, cols, radii, period, min_len, scale) {
  if (length(idx) < 2) return(NULL)
  lo <- min(steps[idx])
  hi <- max(steps[idx])
  len <- hi - lo
  cut <- if (is.finite(period) && len >= 2 * period) period else floor(len / 3)
  parts <- list(whole = c(lo, hi))
  if (cut >= 1 && len - cut + 1 >= min(min_len, len)) {
    parts$first <- c(lo, hi - cut)
    parts$last <- c(lo + cut, hi)
  }
  rows <- lapply(cols, function(c) {
    do.call(rbind, lapply(names(parts), function(p) {
      f <- fit_line(steps, curves[, c], which(steps >= parts[[p]][1] & steps <= parts[[p]][2]))
      data.frame(radius = radii[c], part = p, from = parts[[p]][1], to = parts[[p]][2],
                 slope = f[["slope"]] * scale, se = f[["se"]] * abs(scale), df = f[["df"]])
    }))
  })
  do.call(rbind, rows)
}

# Interval of the exponent: over the radii used, the slopes over the region
# and over its parts (region_variants()), widened on each side by the fit's
# own interval over the whole region of that radius: it covers what the
# choice of radius and region changes as well as the residuals.
divergence_interval <- function(est, level) {
  ft <- est$fits
  if (!is.finite(est$value) || is.null(ft)) return(c(NA_real_, NA_real_))
  ft <- ft[ft$used & is.finite(ft$slope), , drop = FALSE]
  if (!nrow(ft)) return(c(NA_real_, NA_real_))
  half <- ifelse(is.finite(ft$se) & ft$df > 0, stats::qt(0.5 + level / 2, pmax(ft$df, 1)) * ft$se, 0)
  if (nrow(ft) == 1 && !(half > 0)) return(c(NA_real_, NA_real_))
  v <- est$variants
  lo <- ft$slope
  hi <- ft$slope
  if (!is.null(v)) {
    for (i in seq_len(nrow(ft))) {
      s <- v$slope[v$radius == ft$radius[i] & is.finite(v$slope)]
      if (length(s)) {
        lo[i] <- min(lo[i], s)
        hi[i] <- max(hi[i], s)
      }
    }
  }
  c(min(lo - half), max(hi + half))
}

print.chaosbox_divergence <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  radii <- if (is.null(x$radii)) x$radius else x$radii
  cat_wrapped(sprintf("Divergence curves (%s separation): %d vectors of dimension %d, radius %s, %d steps%s, Theiler window %d",
              sub("_", " ", x$separation), x$vectors, x$dimension,
              paste(format(radii, digits = digits), collapse = ", "),
              length(x$steps) - 1, if (is.null(x$dt)) "" else sprintf(" of %s", format(x$dt)),
              x$theiler_window))
  if (!is.null(x$estimate$verdict)) cat_wrapped(sprintf("verdict: %s", x$estimate$verdict))
  print(x$estimate, digits = digits)
  invisible(x)
}

summary.chaosbox_divergence <- function(object, ...) {
  radii <- if (is.null(object$radii)) object$radius else object$radii
  s <- estimate_summary(object, sprintf("Divergence curves: %d vectors of dimension %d, radius %s, Theiler window %d%s",
                                        object$vectors, object$dimension,
                                        paste(format(radii, digits = 4), collapse = ", "),
                                        object$theiler_window,
                                        if (is.null(object$estimate$verdict)) "" else
                                          paste0("\nverdict: ", object$estimate$verdict)),
                        details = object$estimate$fits)
  s$confint <- confint(object)
  s
}

coef.chaosbox_divergence <- function(object, ...) estimate_coef(object)

confint.chaosbox_divergence <- function(object, parm, level = 0.95, ...) {
  out <- estimate_confint(object, parm, level)
  if (!is.null(object$estimate$fits)) out[1, ] <- divergence_interval(object$estimate, level)
  out
}

as.data.frame.chaosbox_divergence <- function(x, row.names = NULL, optional = FALSE, ...) {
  curves <- if (is.null(x$curves)) matrix(x$divergence, ncol = 1) else x$curves
  radii <- if (is.null(x$radii)) x$radius else x$radii
  k <- length(x$steps)
  data.frame(step = rep(x$steps, length(radii)),
             time = rep(if (is.null(x$dt)) x$steps else x$steps * x$dt, length(radii)),
             divergence = as.vector(curves),
             in_region = rep(seq_along(x$steps) %in% x$estimate$points, length(radii)),
             radius = rep(radii, each = k), row.names = row.names)
}

plot.chaosbox_divergence <- function(x, which = "divergence", ...) {
  which <- check_choice(which, "which", "divergence", several_ok = TRUE)
  curves <- if (is.null(x$curves)) matrix(x$divergence, ncol = 1) else x$curves
  radii <- if (is.null(x$radii)) x$radius else x$radii
  scale <- if (is.null(x$dt)) 1 else x$dt
  tm <- x$steps * scale
  fin <- curves[is.finite(curves)]
  graphics::plot(range(tm), if (length(fin)) range(fin) else c(-1, 1), type = "n",
                 xlab = if (is.null(x$dt)) "time step k" else sprintf("time (k steps of %s)", format(signif(x$dt, 3))),
                 ylab = "average log divergence",
                 main = "Divergence of neighbouring trajectories", ...)
  if (!length(fin)) {
    empty_message("no finite point: every counted neighbour started at distance 0")
    return(invisible(x))
  }
  est <- x$estimate
  if (!is.null(est$region)) shade_region(est$region * scale)
  estimate_subtitle(est$value, est$verdict, "lambda", est$unit)
  cols <- grDevices::hcl.colors(max(2, length(radii)), "Dark 3")[seq_along(radii)]
  for (c in seq_along(radii)) {
    graphics::lines(tm, curves[, c], type = "o", pch = 20, col = cols[c],
                    cex = if (length(tm) > 60) 0.4 else 1)
  }
  if (is.finite(est$value) && !is.null(est$fits)) {
    # Each radius's line over the region, in the plot's time unit.
    for (c in which(est$fits$used & is.finite(est$fits$slope))) {
      f <- fit_line(x$steps, curves[, c], est$points)
      graphics::segments(min(tm[est$points]), f[["intercept"]] + f[["slope"]] * min(x$steps[est$points]),
                         max(tm[est$points]), f[["intercept"]] + f[["slope"]] * max(x$steps[est$points]),
                         col = "firebrick", lwd = 2)
    }
  }
  leg <- paste("radius", format(radii, digits = 3))
  col <- cols
  lty <- rep(1, length(radii))
  extra <- if (is.finite(est$value)) sprintf("lambda = %.3f %s", est$value, est$unit) else est$verdict
  if (length(extra)) {
    leg <- c(leg, extra)
    col <- c(col, "firebrick")
    lty <- c(lty, if (is.finite(est$value)) 1 else 0)
  }
  graphics::legend("bottomright", bty = "n", legend = leg, col = col, lty = lty)
  invisible(x)
}
