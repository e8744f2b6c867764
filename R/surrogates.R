# Surrogate data for tests of nonlinearity (Theiler et al. 1992): random
# shuffles, phase-randomised series, amplitude-adjusted Fourier transform (AAFT)
# surrogates, and iteratively refined AAFT surrogates (Schreiber & Schmitz
# 1996), and the rank-based surrogate test of a statistic. The surrogates are
# made natively (src/surrogates/surrogates.cpp), each from its own seed.

surrogate_methods <- c("iaaft", "aaft", "phase", "shuffle")
surrogate_ends <- c("values", "spectrum")

check_surrogate_args <- function(method, tolerance, max_iter, exact = "values") {
  list(method = check_choice(method, "method", surrogate_methods),
       tolerance = check_positive(tolerance, "tolerance", allow_zero = TRUE),
       max_iter = check_count(max_iter, "max_iter", min = 1, max = 1e6),
       exact = if (identical(exact, surrogate_ends)) "values" else check_choice(exact, "exact", surrogate_ends))
}

# One integer seed per surrogate, drawn from `seed`'s own stream (the caller's
# stream restored afterwards) or, for seed TRUE, from the session's stream.
surrogate_seeds <- function(count, seed) {
  with_seed(seed, function() sample.int(.int_max, count, replace = TRUE))
}

# `count` surrogates of x (checked, double) from the given seeds, on `threads`
# native threads; each surrogate depends only on x, the settings and its seed.
native_surrogates <- function(x, a, seeds, threads, progress = TRUE) {
  # Progress through progressr, one step per surrogate: the native code reports
  # the fraction done every so often, turned here into the steps since the last
  # report.
  total <- length(seeds)
  step <- if (progress) progressr::progressor(steps = total)
  reported <- 0L
  bar <- if (progress) function(fraction) {
    done <- min(total, as.integer(floor(fraction * total + 1e-9)))
    while (reported < done) {
      reported <<- reported + 1L
      step()
    }
  }
  r <- .Call(C_chaosbox_surrogates, x, match(a$method, c("shuffle", "phase", "aaft", "iaaft")) - 1L,
             as.integer(seeds), as.double(a$tolerance), as.integer(a$max_iter),
             as.integer(a$exact == "spectrum"), check_threads(threads), bar)
  series <- r[[1]]
  dim(series) <- c(length(x), length(seeds))  # no copy of the values
  list(series = series, iterations = r[[2]], deviation = r[[3]],
       value_deviation = r[[4]],
       stopped = c(NA_character_, "tolerance", "fixed point", "max_iter")[r[[5]] + 1L])
}

surrogates <- function(x, n_surrogates = 1, method = c("iaaft", "aaft", "phase", "shuffle"), seed = NULL,
                       tolerance = 0, max_iter = 1000, exact = c("values", "spectrum"),
                       threads = getOption("chaosbox.threads", 2L), n) progress_shown({
  if (!missing(n)) n_surrogates <- renamed_argument(n, "n", "n_surrogates", missing(n_surrogates))
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  n_surrogates <- check_count(n_surrogates, "n_surrogates", min = 1, max = 1e6)
  a <- check_surrogate_args(check_choice(method, "method", surrogate_methods), tolerance, max_iter, exact)
  seed <- check_seed(seed)
  threads <- check_threads(threads)
  check_memory(8 * as.double(length(x)) * n_surrogates, "n_surrogates", "the surrogates")
  seeds <- surrogate_seeds(n_surrogates, seed)
  res <- native_surrogates(x, a, seeds, threads)
  structure(list(series = res$series, original = x, method = a$method, tolerance = a$tolerance,
                 max_iter = a$max_iter, iterations = res$iterations, deviation = res$deviation,
                 stopped = res$stopped, value_deviation = res$value_deviation, exact = a$exact,
                 seeds = seeds, dt = dt),
            class = "chaosbox_surrogates")
})

method_label <- function(method) {
  switch(method, iaaft = "iterative AAFT", aaft = "AAFT", phase = "phase-randomised",
         shuffle = "random shuffle")
}

print.chaosbox_surrogates <- function(x, ...) {
  cat_wrapped(sprintf("%d %s surrogate%s of a series of %d samples", ncol(x$series), method_label(x$method),
              if (ncol(x$series) == 1) "" else "s", nrow(x$series)))
  cat_wrapped(sprintf("amplitude spectrum off by %s (median relative deviation)%s",
              format(stats::median(x$deviation), digits = 3),
              if (x$method == "iaaft") sprintf("; %s iterations (median), %s", format(stats::median(x$iterations)),
                                               stop_summary(x$stopped)) else ""), 2)
  if (identical(x$exact, "spectrum") || x$method == "phase") {
    cat_wrapped(sprintf("values off by %s (median relative deviation of the sorted values)",
                format(stats::median(x$value_deviation), digits = 3)), 2)
  }
  invisible(x)
}

# "stopped at the fixed point: 97 of 99, iteration limit: 2".
stop_summary <- function(stopped) {
  label <- c("fixed point" = "fixed point", tolerance = "tolerance", max_iter = "iteration limit")
  tab <- table(factor(stopped, levels = names(label)))
  tab <- tab[tab > 0]
  paste0("stopped by ", paste(sprintf("%s %d", label[names(tab)], as.integer(tab)), collapse = ", "),
         " of ", length(stopped))
}

summary.chaosbox_surrogates <- function(object, ...) {
  structure(list(method = object$method, count = ncol(object$series), length = nrow(object$series),
                 deviation = summary(object$deviation), iterations = summary(object$iterations),
                 value_deviation = summary(object$value_deviation),
                 stopped = if (object$method == "iaaft") table(stopped = object$stopped) else NULL,
                 same_values = all(apply(object$series, 2, function(s) identical(sort(s), sort(object$original))))),
            class = "summary.chaosbox_surrogates")
}

print.summary.chaosbox_surrogates <- function(x, ...) {
  cat_wrapped(sprintf("%d %s surrogates of %d samples", x$count, method_label(x$method), x$length))
  cat_wrapped(sprintf("every surrogate holds exactly the values of the series: %s", if (x$same_values) "yes" else "no"), 2)
  cat_wrapped("relative deviation of the amplitude spectrum:", 2)
  print(x$deviation)
  if (!x$same_values) {
    cat_wrapped("relative deviation of the sorted values:", 2)
    print(x$value_deviation)
  }
  if (x$method == "iaaft") {
    cat("  iterations:\n")
    print(x$iterations)
    cat("  stopped by:", paste(names(x$stopped), x$stopped, sep = " ", collapse = ", "), "\n")
  }
  invisible(x)
}

as.data.frame.chaosbox_surrogates <- function(x, row.names = NULL, optional = FALSE, ...) {
  n <- nrow(x$series)
  k <- ncol(x$series)
  t <- seq_len(n)
  data.frame(surrogate = rep(c(0L, seq_len(k)), each = n),
             type = rep(c("original", rep("surrogate", k)), each = n),
             index = rep(t, k + 1), time = if (is.null(x$dt)) NA_real_ else rep((t - 1) * x$dt, k + 1),
             value = c(x$original, as.vector(x$series)), row.names = row.names)
}

plot.chaosbox_surrogates <- function(x, which = c("series", "spectrum"), ...) {
  which <- check_choice(which, "which", c("series", "spectrum"), several_ok = TRUE)
  if (length(which) > 1) {
    old <- panel_layout(1, length(which))
    on.exit(graphics::par(old))
  }
  n <- nrow(x$series)
  if ("series" %in% which) {
    show <- seq_len(min(n, 2000))
    graphics::plot(show, x$original[show], type = "l", xlab = "sample", ylab = "value",
                   main = sprintf("Series and %s surrogate", method_label(x$method)), ...)
    graphics::lines(show, x$series[show, 1], col = "firebrick")
  }
  if ("spectrum" %in% which) {
    k <- 2:max(2, n %/% 2)
    a <- Mod(stats::fft(x$original))[k]^2
    b <- Mod(stats::fft(x$series[, 1]))[k]^2
    keep <- a > 0 & b > 0
    graphics::plot(k[keep] - 1, a[keep], log = "xy", type = "l", xlab = "frequency index",
                   ylab = "power", main = "Periodogram")
    graphics::lines(k[keep] - 1, b[keep], col = "firebrick")
  }
  invisible(x)
}

# ---------------------------------------------------------------------------
# The surrogate test

surrogate_test <- function(x, statistic, ..., method = c("iaaft", "aaft", "phase", "shuffle"),
                           n_surrogates = 99, alternative = c("two.sided", "greater", "less"),
                           seed = NULL, tolerance = 0, max_iter = 1000, exact = c("values", "spectrum"),
                           threads = getOption("chaosbox.threads", 2L)) progress_shown({
  label <- statistic_label(substitute(statistic))
  data_name <- statistic_label(substitute(x))
  # Named extra arguments go to the statistic, matched exactly (the test's own
  # arguments come after `...`, so none of them can take a statistic's `m`,
  # `n` or `me`). Unnamed ones are read as the test's arguments in their
  # earlier order after `statistic`, so calls written for it keep working.
  extra <- list(...)
  nm <- if (is.null(names(extra))) rep("", length(extra)) else names(extra)
  if (any(nm == "")) {
    old_order <- c("method", "n_surrogates", "alternative", "seed", "tolerance", "max_iter")
    given <- c(method = !missing(method), n_surrogates = !missing(n_surrogates),
               alternative = !missing(alternative), seed = !missing(seed),
               tolerance = !missing(tolerance), max_iter = !missing(max_iter))
    open_slots <- old_order[!given[old_order]]
    unnamed <- extra[nm == ""]
    if (length(unnamed) > length(open_slots)) {
      stop_arg("...", "takes named arguments for the statistic (such as m = 3); got ",
               length(unnamed), " unnamed ones beyond the test's own arguments")
    }
    for (i in seq_along(unnamed)) assign(open_slots[i], unnamed[[i]])
    extra <- extra[nm != ""]
  }
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  if (!is.function(statistic)) stop_arg("statistic", "must be a function of a series returning one number; got ",
                                        describe(statistic))
  a <- check_surrogate_args(check_choice(method, "method", surrogate_methods), tolerance, max_iter, exact)
  n_surrogates <- check_count(n_surrogates, "n_surrogates", min = 1, max = 1e6)
  alternative <- if (identical(alternative, c("two.sided", "greater", "less"))) "two.sided" else
    check_choice(alternative, "alternative", c("two.sided", "greater", "less"))
  seed <- check_seed(seed)
  threads <- check_threads(threads)
  check_memory(8 * as.double(length(x)) * n_surrogates, "n_surrogates", "the surrogates")
  observed <- tryCatch(do.call(statistic, c(list(x), extra)), error = function(e) {
    stop_arg("statistic", "failed on the series itself: ", conditionMessage(e))
  })
  if (!is_number(observed)) {
    stop_arg("statistic", "must return a single number; on the series itself it returned ", describe(observed))
  }
  seeds <- surrogate_seeds(n_surrogates, seed)
  # One progressor for the call: the statistic's, one step per surrogate.
  sur <- native_surrogates(x, a, seeds, threads, progress = FALSE)
  columns <- lapply(seq_len(n_surrogates), function(i) sur$series[, i])
  sur$series <- NULL
  # The statistic's own random numbers (if it draws any): from `seed` too.
  values <- chaosbox_lapply(columns, statistic_caller(statistic, extra), seed = seed)
  failed <- which(vapply(values, inherits, logical(1), "chaosbox_failure"))
  if (length(failed)) {
    stop_arg("statistic", sprintf("failed on surrogate %d of %d: %s", failed[1], n_surrogates,
                                  values[[failed[1]]]$message))
  }
  bad <- which(!vapply(values, is_number, logical(1)))
  if (length(bad)) {
    stop_arg("statistic", sprintf("must return a single number; on surrogate %d of %d it returned %s",
                                  bad[1], n_surrogates, describe(values[[bad[1]]])))
  }
  null <- vapply(values, as.double, numeric(1))
  observed <- as.double(observed)
  p <- rank_p_value(observed, null, alternative)
  # An "htest" (print, format and the broom conventions apply) with the
  # surrogates' own fields beside: statistic, p.value, alternative,
  # data.name, and `method` the surrogate method ("iaaft", ...), as before;
  # print() shows the test's description in its place.
  structure(list(statistic = observed, parameter = c(surrogates = n_surrogates), p.value = p,
                 alternative = alternative, data.name = data_name,
                 null = null, p_value = p,
                 method = a$method, n_surrogates = n_surrogates,
                 iterations = sur$iterations, deviation = sur$deviation, stopped = sur$stopped,
                 value_deviation = sur$value_deviation, exact = a$exact, seeds = seeds,
                 tolerance = a$tolerance, length = length(x), dt = dt,
                 statistic_name = label),
            class = c("chaosbox_surrogate_test", "htest"))
})

# The description of a surrogate test, as htest prints its `method`.
surrogate_test_title <- function(x) {
  sprintf("Surrogate test with %d %s surrogates (rank-based p-value)", x$n_surrogates, method_label(x$method))
}

# The statistic with its extra arguments, an error turned into a value. Made
# here so that the closure sent to future workers holds only these two.
statistic_caller <- function(statistic, extra) {
  force(statistic)
  force(extra)
  function(s) {
    tryCatch(do.call(statistic, c(list(s), extra)), error = function(e) {
      structure(list(message = conditionMessage(e)), class = "chaosbox_failure")
    })
  }
}

statistic_label <- function(expr) {
  text <- deparse(expr, width.cutoff = 60L)[1]
  if (nchar(text) > 40) paste0(substr(text, 1, 37), "...") else text
}

is_number <- function(v) {
  is.numeric(v) && length(v) == 1 && !is.na(v) && is.null(dim(v))
}

# Rank-based p-value with n surrogates: "greater" (1 + #{T_i >= T_0}) / (n + 1),
# "less" (1 + #{T_i <= T_0}) / (n + 1), two-sided twice the smaller of the two,
# at most 1. Ties count against rejection.
rank_p_value <- function(observed, null, alternative) {
  n <- length(null)
  greater <- (1 + sum(null >= observed)) / (n + 1)
  less <- (1 + sum(null <= observed)) / (n + 1)
  switch(alternative, greater = greater, less = less, two.sided = min(1, 2 * min(greater, less)))
}

print.chaosbox_surrogate_test <- function(x, digits = getOption("digits"), ...) {
  digits <- check_digits(min(digits, 15))
  h <- unclass(x)[c("statistic", "parameter", "p.value", "alternative", "data.name")]
  h$method <- surrogate_test_title(x)
  names(h$statistic) <- x$statistic_name
  print(structure(h, class = "htest"), digits = digits, ...)
  cat_wrapped(sprintf("surrogates' statistic: %s .. %s (median %s); smallest possible p-value %s",
                      format(min(x$null), digits = 4), format(max(x$null), digits = 4),
                      format(stats::median(x$null), digits = 4),
                      format((if (x$alternative == "two.sided") 2 else 1) / (x$n_surrogates + 1), digits = 3)))
  invisible(x)
}

summary.chaosbox_surrogate_test <- function(object, ...) {
  structure(list(statistic = object$statistic, p_value = object$p_value, alternative = object$alternative,
                 method = object$method, n_surrogates = object$n_surrogates,
                 rank = sum(object$null < object$statistic) + 1L,
                 null = summary(object$null),
                 z = (object$statistic - mean(object$null)) / stats::sd(object$null),
                 deviation = summary(object$deviation),
                 iterations = if (object$method == "iaaft") summary(object$iterations) else NULL),
            class = "summary.chaosbox_surrogate_test")
}

print.summary.chaosbox_surrogate_test <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Surrogate test: %d %s surrogates, %s alternative, p = %s", x$n_surrogates,
              method_label(x$method), x$alternative, format(x$p_value, digits = digits)))
  cat_wrapped(sprintf("observed %s, rank %d of %d; %s standard deviations from the surrogates' mean",
              format(x$statistic, digits = digits), x$rank, x$n_surrogates + 1L, format(x$z, digits = 3)), 2)
  cat("  null distribution:\n")
  print(x$null, digits = digits)
  cat_wrapped("relative deviation of the surrogates' amplitude spectra:", 2)
  print(x$deviation, digits = 3)
  if (!is.null(x$iterations)) {
    cat("  iterations:\n")
    print(x$iterations)
  }
  invisible(x)
}

as.data.frame.chaosbox_surrogate_test <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(surrogate = c(0L, seq_along(x$null)),
             type = c("original", rep("surrogate", length(x$null))),
             value = c(x$statistic, x$null), row.names = row.names)
}

plot.chaosbox_surrogate_test <- function(x, which = "null", ...) {
  check_choice(which, "which", "null", several_ok = TRUE)
  range_all <- range(c(x$null, x$statistic))
  breaks <- if (diff(range_all) > 0) pretty(range_all, n = max(10, min(40, length(x$null) %/% 3))) else
    range_all[1] + c(-0.5, 0.5)
  graphics::hist(x$null, breaks = breaks, col = "grey85", border = "white",
                 xlab = x$statistic_name, main = sprintf("Null distribution (%d %s surrogates)",
                                                        x$n_surrogates, method_label(x$method)), ...)
  graphics::abline(v = x$statistic, col = "firebrick", lwd = 2)
  graphics::legend("topright", legend = sprintf("observed, p = %s", format(x$p_value, digits = 3)),
                   col = "firebrick", lwd = 2, bty = "n")
  invisible(x)
}

# Time-reversal asymmetry (Theiler et al. 1992): mean((x[t + lag] - x[t])^3) /
# mean((x[t + lag] - x[t])^2)^(3/2); zero in expectation for linear Gaussian
# processes and their surrogates.
time_asymmetry <- function(x, lag = 1) {
  x <- check_series(x, "x", min_length = 2)
  lag <- check_count(lag, "lag", min = 1)
  if (lag >= length(x)) stop_arg("lag", sprintf("(%d) must be below the length of `x` (%d)", lag, length(x)))
  d <- x[(lag + 1):length(x)] - x[seq_len(length(x) - lag)]
  m2 <- mean(d^2)
  if (m2 == 0) {
    # No difference at this lag (a constant series, or one of period `lag`):
    # the statistic is 0 / 0, not a sign of reversibility.
    stop_arg("x", sprintf("does not change at lag %d (every x[t + %d] - x[t] is 0): the asymmetry is undefined",
                          lag, lag))
  }
  mean(d^3) / m2^1.5
}
