# Choosing the embedding dimension: false nearest neighbours (Kennel, Brown &
# Abarbanel 1992) and Cao's averaged ratios E1, E2 (Cao 1997), both in the
# maximum norm with a Theiler window, on exact nearest neighbours from the
# package's native engine (src/embedding/false_neighbours.hpp); and suggest_embedding(), which combines
# them with the delay choice of R/delay.R.

# Checks shared by both methods: the series, the dimensions (the method looks
# one dimension beyond each), the delay, the window and the thread count.
# `delay = NULL` is the input's own delay (that of an embedding suggestion),
# else 1. `lower` names the arguments a too-short series asks the caller to
# lower: those of the function called.
dimension_setup <- function(x, dimensions, delay, theiler_window, threads, extra,
                            lower = "`dimensions` or `delay`") {
  input <- analysis_input(x, NULL, delay, TRUE)
  x <- input$x
  delay <- input$delay
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 3)
  dimensions <- check_dimensions(dimensions, "dimensions", rule = "increasing")
  delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
  threads <- check_threads(threads)
  top <- max(dimensions) + extra  # the largest dimension whose coordinates are read
  n <- length(x)
  rows <- vector_count(n, top, delay)
  if (rows < 3) {
    stop_arg("x", sprintf("is too short for dimension %d and delay %d: its %d samples give %s delay vector%s ",
                          top, delay, n, format(max(rows, 0)), if (rows == 1) "" else "s"),
             sprintf("in dimension %d, at least 3 are needed (length >= %s); lower %s",
                     top, format((top - 1) * as.double(delay) + 3, scientific = FALSE), lower))
  }
  w <- resolve_theiler(theiler_window, x, max_window = as.integer(rows) - 2L, threads = threads)
  list(x = x, dimensions = dimensions, delay = delay, threads = threads, w = w, dt = dt,
       sd = stats::sd(x))
}

# The nearest-neighbour sums of both methods at every dimension m of `dims`,
# from one native call: for each delay vector i = 1 .. N - m delay (those that
# also exist in dimension m + 1) its nearest neighbour j among them (maximum
# norm, |i - j| >= max(w, 1), ties by the smaller j), the distance d and the
# distance a = |x[i + m delay] - x[j + m delay]| in the added coordinate; with
# cao = TRUE also the nearest neighbour at a distance above zero (the rule of
# Cao 1997 for repeated vectors: exact, however many copies a vector has).
# Rows without an eligible neighbour are left out of the sums.
false_neighbour_sums <- function(s, dims, rtol = 10, atol = 2, cao = TRUE) {
  r <- .Call(C_chaosbox_false_neighbours, s$x, as.integer(dims), as.integer(s$delay),
             as.integer(s$w), as.double(rtol), as.double(atol), as.double(s$sd),
             as.integer(cao), as.integer(s$threads),
             as.double(getOption("chaosbox.max_memory", 4e9)))
  names(r) <- c("rows", "vectors", "false_distance", "false_size", "false_either",
                "positive", "ratio_sum", "added_mean", "added_squares")
  r$dimensions <- as.integer(dims)
  r
}

# ---------------------------------------------------------------------------
# False nearest neighbours

false_nearest_neighbours <- function(x, dimensions = 1:10, delay = NULL, rtol = 10, atol = 2,
                                     theiler_window = NULL, fnn_threshold = 0.01,
                                     threads = getOption("chaosbox.threads", 2L), threshold) {
  if (!missing(threshold)) {
    fnn_threshold <- renamed_argument(threshold, "threshold", "fnn_threshold", missing(fnn_threshold))
  }
  s <- dimension_setup(x, dimensions, delay, theiler_window, threads, extra = 1L)
  rtol <- check_positive(rtol, "rtol")
  atol <- check_positive(atol, "atol")
  fnn_threshold <- check_fraction(fnn_threshold, "fnn_threshold", "a fraction of false neighbours",
                                  allow_zero = TRUE)
  fnn_compute(s, rtol, atol, fnn_threshold)
}

check_fraction <- function(v, arg, what, allow_zero = FALSE) {
  v <- check_positive(v, arg, allow_zero = allow_zero)
  if (v >= 1) stop_arg(arg, sprintf("must be below 1 (%s); got ", what), describe(v))
  v
}

# Criterion 1: the added coordinate stretches the distance by more than rtol,
# a > rtol d (written without a division, so that a neighbour at distance 0
# with a different added coordinate is false and one with the same is not).
# Criterion 2: the distance in dimension m + 1 (maximum norm), max(d, a),
# exceeds atol times the size of the attractor, the standard deviation of the
# series. `sums` (of false_neighbour_sums() with these rtol and atol) may be
# given when they were found already.
fnn_compute <- function(s, rtol, atol, threshold, sums = NULL) {
  if (is.null(sums)) sums <- false_neighbour_sums(s, s$dimensions, rtol, atol, cao = FALSE)
  at <- match(s$dimensions, sums$dimensions)
  used <- as.integer(sums$vectors[at])
  f1 <- sums$false_distance[at] / used
  f2 <- sums$false_size[at] / used
  both <- sums$false_either[at] / used
  below <- which(both <= threshold)
  structure(list(dimensions = s$dimensions, fraction = both, fraction_distance = f1,
                 fraction_size = f2, vectors = used, rtol = rtol, atol = atol,
                 threshold = threshold,
                 dimension = if (length(below)) s$dimensions[below[1]] else NA_integer_,
                 delay = s$delay, theiler_window = s$w, length = length(s$x), dt = s$dt),
            class = "chaosbox_fnn")
}

print.chaosbox_fnn <- function(x, digits = 3, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("False nearest neighbours: %d samples, delay %d, Theiler window %d, rtol %s, atol %s",
                      x$length, x$delay, x$theiler_window, format(x$rtol), format(x$atol)), 0, 2)
  cat_wrapped(paste0("fraction false: ", paste0("m=", x$dimensions, ": ", format(round(x$fraction, digits)),
                                                collapse = ", ")), 2)
  cat_wrapped(sprintf("%s", if (is.na(x$dimension))
    sprintf("the fraction never falls to %s: no dimension suggested (noise, or raise `dimensions`)", format(x$threshold))
    else sprintf("first dimension with at most %s false: %d", format(x$threshold), x$dimension)), 2)
  invisible(x)
}

summary.chaosbox_fnn <- function(object, ...) {
  structure(list(method = "false nearest neighbours", dimension = object$dimension,
                 delay = object$delay, theiler_window = object$theiler_window,
                 table = data.frame(dimension = object$dimensions, fraction = object$fraction,
                                    distance_ratio = object$fraction_distance,
                                    attractor_size = object$fraction_size, vectors = object$vectors),
                 note = sprintf("rtol %s, atol %s, fnn_threshold %s", format(object$rtol),
                                format(object$atol), format(object$threshold))),
            class = "summary.chaosbox_dimension_choice")
}

print.summary.chaosbox_dimension_choice <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("%s (delay %d, Theiler window %d; %s)", x$method, x$delay, x$theiler_window, x$note), 0, 2)
  print(format(x$table, digits = digits), row.names = FALSE)
  cat_wrapped(sprintf("suggested dimension: %s", if (is.na(x$dimension)) "none" else x$dimension))
  if (!is.null(x$remark)) cat_wrapped(x$remark, 0, 2)
  invisible(x)
}

as.data.frame.chaosbox_fnn <- function(x, row.names = NULL, optional = FALSE, ...) {
  nd <- length(x$dimensions)
  data.frame(dimension = rep(x$dimensions, 3),
             criterion = rep(c("combined", "distance_ratio", "attractor_size"), each = nd),
             fraction = c(x$fraction, x$fraction_distance, x$fraction_size),
             vectors = rep(x$vectors, 3), row.names = row.names)
}

plot.chaosbox_fnn <- function(x, which = "fraction", ...) {
  check_choice(which, "which", "fraction")
  yl <- c(0, max(c(x$fraction, x$fraction_distance, x$fraction_size, 0.05)))
  graphics::matplot(x$dimensions, cbind(x$fraction, x$fraction_distance, x$fraction_size),
                    type = "o", pch = c(19, 1, 2), lty = c(1, 2, 3), col = c("black", "steelblue", "darkorange"),
                    xlab = "embedding dimension m", ylab = "fraction of false neighbours", ylim = yl,
                    main = "False nearest neighbours", ...)
  graphics::abline(h = x$threshold, lty = 3, col = "grey50")
  if (!is.na(x$dimension)) graphics::abline(v = x$dimension, lty = 2, col = "firebrick")
  graphics::legend("topright", c("either criterion", "distance ratio > rtol", "size > atol"),
                   pch = c(19, 1, 2), lty = c(1, 2, 3), col = c("black", "steelblue", "darkorange"), bty = "n")
  invisible(x)
}

# ---------------------------------------------------------------------------
# Cao's method

# E(m) = mean over i of a(i, m) = ||y_i(m+1) - y_j(m+1)|| / ||y_i(m) - y_j(m)|| with
# j the nearest neighbour of i in dimension m (maximum norm, so the numerator is
# max(distance, added)); E1(m) = E(m+1) / E(m). E*(m) = mean of the added
# coordinate's distance, E2(m) = E*(m+1) / E*(m). Each m uses the N - m delay
# vectors that exist in dimension m + 1.
cao_embedding <- function(x, dimensions = 1:10, delay = NULL, theiler_window = NULL,
                          cao_threshold = 0.9, threads = getOption("chaosbox.threads", 2L), threshold) {
  if (!missing(threshold)) {
    cao_threshold <- renamed_argument(threshold, "threshold", "cao_threshold", missing(cao_threshold))
  }
  s <- dimension_setup(x, dimensions, delay, theiler_window, threads, extra = 2L)
  cao_threshold <- check_fraction(cao_threshold, "cao_threshold", "a value E1 approaches")
  cao_compute(s, cao_threshold)
}

cao_compute <- function(s, threshold, sums = NULL) {
  need <- sort(unique(c(s$dimensions, s$dimensions + 1L)))
  if (is.null(sums)) sums <- false_neighbour_sums(s, need, cao = TRUE)
  k <- match(need, sums$dimensions)
  used <- sums$positive[k]
  if (any(used == 0)) {
    stop_arg("x", sprintf("has no vector with a neighbour at a positive distance in dimension %d: ",
                          need[used == 0][1]),
             "the series repeats itself; Cao's ratios are undefined")
  }
  e <- sums$ratio_sum[k] / used
  estar <- sums$added_mean[k]
  estar_se <- ifelse(used > 1, sqrt(sums$added_squares[k] / pmax(used - 1, 1)) / sqrt(used), NA_real_)
  dropped <- as.integer(sums$rows[k] - used)
  at <- match(s$dimensions, need)
  up <- match(s$dimensions + 1L, need)
  e1 <- e[up] / e[at]
  e2 <- estar[up] / estar[at]
  # Standard error of E2 from those of the two means (taken as independent,
  # which overstates it a little: both means share most of their vectors).
  e2_se <- e2 * sqrt((estar_se[up] / estar[up])^2 + (estar_se[at] / estar[at])^2)
  band <- .cao_e2_band + .cao_e2_se * e2_se
  tested <- s$dimensions >= 2L & is.finite(e2) & is.finite(band)
  # E* against the mean absolute difference of two samples: how well the
  # nearest neighbour predicts the added coordinate.
  relative <- estar[at] / gini_mean_difference(s$x)
  stochastic <- if (!any(tested)) NA else
    all(abs(e2[tested] - 1) <= band[tested]) && all(relative[tested] >= .cao_predicted)
  reached <- which(e1 >= threshold)
  e1_dimension <- if (length(reached)) s$dimensions[reached[1]] else NA_integer_
  verdict <- if (is.na(stochastic)) "undecided" else if (stochastic) "stochastic" else "deterministic"
  structure(list(dimensions = s$dimensions, E1 = e1, E2 = e2, E = e[at], Estar = estar[at],
                 threshold = threshold,
                 dimension = if (isTRUE(stochastic)) NA_integer_ else e1_dimension,
                 E1_dimension = e1_dimension,
                 stochastic = stochastic, verdict = verdict, E2_se = e2_se, E2_band = band,
                 E2_tested = tested, Estar_relative = relative, dropped = dropped[at],
                 delay = s$delay, theiler_window = s$w, length = length(s$x), dt = s$dt),
            class = "chaosbox_cao")
}

# The E2 test for stochastic data: E2(m) must stay within 0.05 + 3 standard
# errors of 1 at every tested m >= 2. E2(1) is left out: a linearly
# correlated process makes the first added coordinate predictable from the
# first, so E2(1) < 1 for every AR process with memory at that delay. The
# 0.05 covers the departures of linear AR(2) series at their mutual-information
# delay (at most 0.04 over the test table); 3 standard errors the finite-N
# fluctuation of the ratio of two means.
.cao_e2_band <- 0.05
.cao_e2_se <- 3
# A series whose added coordinate the nearest neighbour predicts to within 1%
# of the mean absolute difference of two samples is not called stochastic,
# however flat E2 is: a periodic signal has E* at its floor in every dimension
# from its embedding on, so E2 = 1 there as for noise. (A stationary linear
# process keeps E* near its innovations' share of the spread: at least 0.09 over
# a table of 12 AR(2) processes, at delay 1 or their suggested delay.)
.cao_predicted <- 0.01

# Gini's mean difference, the mean of |x_i - x_j| over all pairs i != j, from
# the sorted sample: 2 sum_k (2k - n - 1) x_(k) / (n (n - 1)).
gini_mean_difference <- function(x) {
  n <- length(x)
  2 * sum((2 * seq_len(n) - n - 1) * sort(x)) / (n * (n - 1))
}

cao_remark <- function(x) {
  if (is.null(x$verdict)) x$verdict <- if (isTRUE(x$stochastic)) "stochastic" else "deterministic"
  switch(x$verdict,
         stochastic = "E2 stays within its band around 1 at every m >= 2: the data look stochastic, not deterministic; no dimension suggested",
         deterministic = "E2 departs from 1: the data look deterministic",
         "E2 needs a dimension m >= 2 to tell stochastic from deterministic data: undecided")
}

print.chaosbox_cao <- function(x, digits = 3, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Cao's method: %d samples, delay %d, Theiler window %d", x$length, x$delay, x$theiler_window), 0, 2)
  cat_wrapped(paste0("E1: ", paste0("m=", x$dimensions, ": ", format(round(x$E1, digits)), collapse = ", ")), 2)
  cat_wrapped(paste0("E2: ", paste0("m=", x$dimensions, ": ", format(round(x$E2, digits)), collapse = ", ")), 2)
  e1_dim <- if (is.null(x$E1_dimension)) x$dimension else x$E1_dimension
  cat_wrapped(sprintf("%s; %s", if (is.na(e1_dim))
    sprintf("E1 never reaches %s: no dimension suggested", format(x$threshold))
    else sprintf("first dimension with E1 >= %s: %d", format(x$threshold), e1_dim), cao_remark(x)), 2)
  if (any(x$dropped > 0)) {
    cat_wrapped(sprintf("left out: up to %d vectors whose every neighbour outside the Theiler window is a copy of them (no neighbour at a positive distance)",
                        max(x$dropped)), 2)
  }
  invisible(x)
}

summary.chaosbox_cao <- function(object, ...) {
  structure(list(method = "Cao's method", dimension = object$dimension, delay = object$delay,
                 theiler_window = object$theiler_window,
                 table = data.frame(dimension = object$dimensions, E1 = object$E1, E2 = object$E2,
                                    E = object$E, Estar = object$Estar),
                 note = sprintf("cao_threshold for E1 %s", format(object$threshold)),
                 remark = cao_remark(object)),
            class = "summary.chaosbox_dimension_choice")
}

as.data.frame.chaosbox_cao <- function(x, row.names = NULL, optional = FALSE, ...) {
  nd <- length(x$dimensions)
  data.frame(dimension = rep(x$dimensions, 2), quantity = rep(c("E1", "E2"), each = nd),
             value = c(x$E1, x$E2), row.names = row.names)
}

plot.chaosbox_cao <- function(x, which = "ratios", ...) {
  check_choice(which, "which", "ratios")
  yl <- range(c(0, 1.1, x$E1, x$E2), finite = TRUE)
  graphics::matplot(x$dimensions, cbind(x$E1, x$E2), type = "o", pch = c(19, 2), lty = c(1, 2),
                    col = c("black", "steelblue"), ylim = yl, xlab = "embedding dimension m",
                    ylab = "E1, E2", main = "Cao's method", ...)
  graphics::abline(h = c(1, x$threshold), lty = 3, col = "grey50")
  if (!is.na(x$dimension)) graphics::abline(v = x$dimension, lty = 2, col = "firebrick")
  graphics::legend("bottomright", c("E1", "E2"), pch = c(19, 2), lty = c(1, 2),
                   col = c("black", "steelblue"), bty = "n")
  invisible(x)
}

# ---------------------------------------------------------------------------
# The suggestion

suggest_embedding <- function(x, max_dimension = 10, max_lag = NULL,
                              delay_method = c("mutual_information", "autocorrelation"),
                              dimension_method = c("fnn", "cao"), bins = 16,
                              theiler_window = NULL, fnn_threshold = 0.01, cao_threshold = 0.9,
                              threads = getOption("chaosbox.threads", 2L)) {
  dt <- sampling_step(x)
  series <- check_analysis_series(x, "x", min_length = 4)
  delay_method <- check_choice(delay_method, "delay_method", c("mutual_information", "autocorrelation"))
  dimension_method <- check_choice(dimension_method, "dimension_method", c("fnn", "cao"))
  max_dimension <- check_count(max_dimension, "max_dimension", min = 1, max = 10000)
  threads <- check_threads(threads)
  ami <- mutual_information(series, max_lag = max_lag, bins = bins, threads = threads)
  ac <- autocorrelation(series, max_lag = max(ami$lags), threads = threads)
  notes <- character(0)
  choice <- choose_delay(ami, ac, delay_method)
  notes <- c(notes, choice$note)
  delay <- as.integer(max(1L, choice$delay))
  fnn_threshold <- check_fraction(fnn_threshold, "fnn_threshold", "a fraction of false neighbours",
                                  allow_zero = TRUE)
  cao_threshold <- check_fraction(cao_threshold, "cao_threshold", "a value E1 approaches")
  # Cao's method compares each dimension m with m + 1 and reads m + 2, so
  # dimensions up to max_dimension need (max_dimension + 1) delay + 3 samples.
  need <- (max_dimension + 1) * as.double(delay) + 3
  if (length(series) < need) {
    fits <- floor((length(series) - 3) / delay) - 1
    stop_arg("x", sprintf("has %d samples: testing embedding dimensions up to `max_dimension` = %d with delay %d ",
                          length(series), max_dimension, delay),
             sprintf("needs at least %s samples (each dimension is compared with the next two)",
                     format(need, scientific = FALSE)),
             if (fits >= 1) sprintf("; give a longer series or lower `max_dimension` to %d", as.integer(fits))
             else "; give a longer series")
  }
  s <- dimension_setup(series, 1:max_dimension, delay, theiler_window, threads, extra = 2L,
                       lower = sprintf("`max_dimension` (Cao's method reads dimension %d)%s", max_dimension + 2L,
                                       if (delay > 1L) sprintf(" or `max_lag`, which bounds the chosen delay %d", delay) else ""))
  s$dt <- dt
  w <- s$w
  # One neighbour search per dimension serves both methods.
  sums <- false_neighbour_sums(s, seq_len(max_dimension + 1L), rtol = 10, atol = 2, cao = TRUE)
  fnn <- fnn_compute(s, rtol = 10, atol = 2, threshold = fnn_threshold, sums = sums)
  cao <- cao_compute(s, cao_threshold, sums = sums)
  dimension <- if (dimension_method == "fnn") fnn$dimension else cao$dimension
  agreement <- dimension_agreement(fnn, cao)
  if (isTRUE(cao$stochastic) && !is.na(dimension)) {
    # A dimension for data that Cao's E2 finds stochastic would be a number
    # without an attractor behind it.
    notes <- c(notes, sprintf("false nearest neighbours suggest dimension %d, but Cao's E2 finds the data stochastic: no dimension suggested",
                              dimension))
    dimension <- NA_integer_
  } else if (is.na(dimension)) {
    notes <- c(notes, sprintf("%s suggests no dimension up to %d (raise `max_dimension`); an analysis given this suggestion needs the dimension stated",
                              if (dimension_method == "fnn") "false nearest neighbours" else "Cao's method",
                              max_dimension))
  }
  if (!(agreement$verdict %in% c("agree", "neither")) && !isTRUE(cao$stochastic)) {
    notes <- c(notes, agreement$text)
  }
  if (isTRUE(cao$stochastic)) notes <- c(notes, cao_remark(cao))
  structure(list(delay = delay, dimension = dimension, delay_method = delay_method,
                 delay_rule = choice$rule, delay_criterion = choice$criterion,
                 dimension_method = dimension_method,
                 dimension_agreement = agreement$verdict,
                 theiler_window = w, mutual_information = ami, autocorrelation = ac,
                 fnn = fnn, cao = cao, notes = notes, series = series, dt = dt),
            class = "chaosbox_embedding_choice")
}

# The delay and the criterion that decided it. With the mutual information:
# its first clear minimum; without one, delay 1 when the autocorrelation falls
# below 1/e within two lags (a map, or noise: successive samples are already
# nearly independent), else the autocorrelation's 1/e lag. With the
# autocorrelation: its 1/e lag.
choose_delay <- function(ami, ac, method) {
  if (method == "mutual_information" && !is.na(ami$clear_minimum)) {
    return(list(delay = ami$clear_minimum, criterion = "mutual_information_minimum",
                rule = "first clear minimum of the mutual information", note = character(0)))
  }
  if (is.na(ac$one_over_e)) {
    stop_arg("max_lag", sprintf("(%d) is too small: %sthe autocorrelation does not fall below 1/e up to it; raise it",
                                max(ami$lags),
                                if (method == "mutual_information") "the mutual information has no clear minimum and " else ""))
  }
  if (method == "autocorrelation") {
    return(list(delay = ac$one_over_e, criterion = "autocorrelation_one_over_e",
                rule = "first fall of the autocorrelation below 1/e", note = character(0)))
  }
  why <- if (is.na(ami$first_minimum)) "the mutual information has no minimum up to the largest lag"
         else sprintf("the mutual information has no minimum clear of the estimator's noise (its first local minimum, lag %d, is not)",
                      ami$first_minimum)
  if (ac$one_over_e <= .fast_decay_lags) {
    return(list(delay = 1L, criterion = "autocorrelation_fast_decay",
                rule = sprintf("no clear minimum of the mutual information and the autocorrelation below 1/e at lag %d",
                               ac$one_over_e),
                note = sprintf("%s and the autocorrelation falls below 1/e at lag %d: delay 1 (a map or noise)",
                               why, ac$one_over_e)))
  }
  list(delay = ac$one_over_e, criterion = "autocorrelation_one_over_e",
       rule = "first fall of the autocorrelation below 1/e",
       note = sprintf("%s: the delay is the 1/e lag of the autocorrelation", why))
}

# The autocorrelation falling below 1/e within this many lags counts as
# immediate decay.
.fast_decay_lags <- 2L

# Whether false nearest neighbours and Cao's method agree on the dimension.
dimension_agreement <- function(fnn, cao) {
  f <- fnn$dimension
  c1 <- cao$dimension
  if (is.na(f) && is.na(c1)) {
    return(list(verdict = "neither", text = "neither method suggests a dimension"))
  }
  if (!is.na(f) && !is.na(c1) && f == c1) {
    return(list(verdict = "agree", text = sprintf("both methods suggest dimension %d", f)))
  }
  if (!is.na(f) && !is.na(c1)) {
    return(list(verdict = "differ",
                text = sprintf("the methods disagree: false nearest neighbours suggest dimension %d, Cao's E1 %d", f, c1)))
  }
  if (is.na(c1)) {
    why <- if (isTRUE(cao$stochastic)) "Cao's E2 finds the data stochastic" else "Cao's E1 suggests none"
    return(list(verdict = "fnn_only",
                text = sprintf("the methods disagree: false nearest neighbours suggest dimension %d, %s", f, why)))
  }
  list(verdict = "cao_only",
       text = sprintf("the methods disagree: Cao's E1 suggests dimension %d, false nearest neighbours none", c1))
}

print.chaosbox_embedding_choice <- function(x, ...) {
  cat_wrapped(sprintf("Suggested embedding of a series of %d samples: delay %s, dimension %s",
                      length(x$series), x$delay, if (is.na(x$dimension)) "none" else x$dimension), 0, 2)
  cat_wrapped(sprintf("delay: %s", x$delay_rule), 2)
  method <- if (x$dimension_method == "fnn") "false nearest neighbours" else "Cao's E1"
  cat_wrapped(if (is.na(x$dimension)) sprintf("dimension: none found by %s", method)
              else sprintf("dimension: %s", method), 2)
  if (!is.null(x$dimension_agreement) && x$dimension_agreement == "agree") {
    cat_wrapped("false nearest neighbours and Cao's method agree", 2)
  }
  for (n in x$notes) cat_wrapped(paste0("note: ", n), 2)
  invisible(x)
}

summary.chaosbox_embedding_choice <- function(object, ...) {
  structure(list(delay = object$delay, dimension = object$dimension, delay_rule = object$delay_rule,
                 delay_criterion = object$delay_criterion, dimension_agreement = object$dimension_agreement,
                 theiler_window = object$theiler_window,
                 mutual_information_minimum = object$mutual_information$first_minimum,
                 autocorrelation_one_over_e = object$autocorrelation$one_over_e,
                 autocorrelation_zero = object$autocorrelation$first_zero,
                 fnn = summary(object$fnn), cao = summary(object$cao), notes = object$notes,
                 dt = object$dt),
            class = "summary.chaosbox_embedding_choice")
}

print.summary.chaosbox_embedding_choice <- function(x, ...) {
  cat_wrapped(sprintf("Suggested delay %d (%s)", x$delay, x$delay_rule), 0, 2)
  cat_wrapped(sprintf("mutual information first minimum: %s; autocorrelation below 1/e: %s, zero: %s",
                      lag_text(x$mutual_information_minimum, x$dt), lag_text(x$autocorrelation_one_over_e, x$dt),
                      lag_text(x$autocorrelation_zero, x$dt)), 2)
  cat_wrapped(sprintf("Suggested dimension %s", if (is.na(x$dimension)) "none" else x$dimension))
  cat("\n")
  print(x$fnn)
  cat("\n")
  print(x$cao)
  for (n in x$notes) cat_wrapped(paste0("note: ", n), 0, 2)
  invisible(x)
}

as.data.frame.chaosbox_embedding_choice <- function(x, row.names = NULL, optional = FALSE, ...) {
  mi <- as.data.frame(x$mutual_information)
  ac <- as.data.frame(x$autocorrelation)
  fnn <- as.data.frame(x$fnn)
  cao <- as.data.frame(x$cao)
  out <- rbind(
    data.frame(evidence = "delay", quantity = mi$quantity, at = mi$lag, value = mi$value),
    data.frame(evidence = "delay", quantity = ac$quantity, at = ac$lag, value = ac$value),
    data.frame(evidence = "dimension", quantity = paste0("fnn_", fnn$criterion), at = fnn$dimension,
               value = fnn$fraction),
    data.frame(evidence = "dimension", quantity = paste0("cao_", cao$quantity), at = cao$dimension,
               value = cao$value))
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

plot.chaosbox_embedding_choice <- function(x, which = c("mutual_information", "autocorrelation", "fnn", "cao"), ...) {
  which <- check_choice(which, "which", c("mutual_information", "autocorrelation", "fnn", "cao"),
                        several_ok = TRUE)
  if (length(which) > 1) {
    old <- panel_layout(ceiling(length(which) / 2), min(2, length(which)))
    on.exit(graphics::par(old))
  }
  # Each panel marks what the suggestion chose: its delay on the delay curves,
  # its dimension (or that none was found) on the dimension criteria.
  chosen <- "darkgreen"
  for (w in which) {
    plot(x[[w]], ...)
    if (w %in% c("mutual_information", "autocorrelation")) {
      graphics::abline(v = x$delay, col = chosen, lwd = 2)
      graphics::legend("right", legend = sprintf("suggested delay %d", x$delay), text.col = chosen,
                       col = chosen, lwd = 2, bty = "n")
    } else {
      if (!is.na(x$dimension)) graphics::abline(v = x$dimension, col = chosen, lwd = 2)
      graphics::legend("right", legend = if (is.na(x$dimension)) "no dimension suggested" else
                       sprintf("suggested dimension %d", x$dimension), text.col = chosen,
                       col = chosen, lwd = if (is.na(x$dimension)) NA else 2, bty = "n")
    }
  }
  invisible(x)
}

# The suggestion as a phase space: the delay embedding of its series with its
# delay and dimension (either may be overridden).
as_phase_space.chaosbox_embedding_choice <- function(x, dimension = NULL, delay = NULL, ...) {
  input <- analysis_input(x, dimension, delay, needs_dimension = TRUE)
  delay_embed(input$x, input$dimension, input$delay)
}
