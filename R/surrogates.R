# Surrogate data for tests of nonlinearity (Theiler et al. 1992): random
# shuffles, phase-randomised series, amplitude-adjusted Fourier transform (AAFT)
# surrogates, and iteratively refined AAFT surrogates (Schreiber & Schmitz
# 1996), and the rank-based surrogate test of a statistic.

surrogate_methods <- c("iaaft", "aaft", "phase", "shuffle")

# Everything a surrogate needs from the series, computed once.
surrogate_setup <- function(x) {
  amplitude <- Mod(stats::fft(x))
  list(x = x, sorted = sort(x), amplitude = amplitude, power = sum(amplitude^2), n = length(x))
}

# Random phases on the positive frequencies 1 .. floor((N - 1) / 2), mirrored
# onto the negative ones so that the inverse transform is real; the mean and,
# for even N, the Nyquist coefficient keep their values.
randomise_phases <- function(v) {
  n <- length(v)
  f <- stats::fft(v)
  half <- (n - 1L) %/% 2L
  if (half >= 1L) {
    pos <- 2:(half + 1L)
    f[pos] <- Mod(f[pos]) * exp(1i * stats::runif(half, 0, 2 * pi))
    f[n + 2L - pos] <- Conj(f[pos])
  }
  Re(stats::fft(f, inverse = TRUE)) / n
}

# Values of `sorted` put into the rank order of v: the amplitude distribution
# of the series, exactly, with the ordering of v (ties by position).
rank_adjust <- function(v, sorted) {
  out <- numeric(length(v))
  out[order(v, method = "radix")] <- sorted
  out
}

# Relative deviation of the amplitude spectrum from the series':
# sqrt(sum (|F_k| - A_k)^2 / sum A_k^2).
spectral_deviation <- function(f, amplitude) {
  sqrt(sum((Mod(f) - amplitude)^2) / sum(amplitude^2))
}

# One surrogate. For "iaaft": start from a random shuffle; each iteration gives
# the current series the amplitude spectrum of the original (keeping its
# phases), then the original's values in the resulting rank order. Stop when
# the spectral deviation is at most `tolerance`, when the rank order no longer
# changes (a fixed point: further iterations change nothing), or after
# `max_iter` iterations; `stopped` says which. The values returned
# are always the last rank-adjusted ones: the amplitude distribution is exactly
# that of the series, the spectrum within the reported deviation.
make_surrogate <- function(setup, method, tolerance, max_iter) {
  x <- setup$x
  n <- setup$n
  sorted <- setup$sorted
  amplitude <- setup$amplitude
  iterations <- 0L
  stopped <- NA_character_
  s <- switch(method,
    shuffle = x[sample.int(n)],
    phase = randomise_phases(x),
    aaft = {
      gauss <- rank_adjust(x, sort(stats::rnorm(n)))
      rank_adjust(randomise_phases(gauss), sorted)
    },
    iaaft = {
      s <- x[sample.int(n)]
      f <- stats::fft(s)
      mod <- Mod(f)
      power <- setup$power
      dev <- sqrt(sum((mod - amplitude)^2) / power)
      last <- NULL
      stopped <- "tolerance"
      while (dev > tolerance) {
        if (iterations >= max_iter) {
          stopped <- "max_iter"
          break
        }
        g <- f * (amplitude / mod)
        if (min(mod) == 0) g[mod == 0] <- amplitude[mod == 0]  # no phase to keep: a real coefficient
        o <- order(Re(stats::fft(g, inverse = TRUE)), method = "radix")
        if (!is.null(last) && identical(o, last)) {
          stopped <- "fixed point"
          break
        }
        iterations <- iterations + 1L
        s[o] <- sorted
        last <- o
        f <- stats::fft(s)
        mod <- Mod(f)
        dev <- sqrt(sum((mod - amplitude)^2) / power)
      }
      s
    })
  deviation <- if (method == "iaaft") dev else spectral_deviation(stats::fft(s), amplitude)
  list(series = s, iterations = iterations, deviation = deviation, stopped = stopped)
}

check_surrogate_args <- function(method, tolerance, max_iter) {
  list(method = check_choice(method, "method", surrogate_methods),
       tolerance = check_positive(tolerance, "tolerance", allow_zero = TRUE),
       max_iter = check_count(max_iter, "max_iter", min = 1, max = 1e6))
}

surrogates <- function(x, n = 1, method = c("iaaft", "aaft", "phase", "shuffle"), seed = NULL,
                       tolerance = 0.01, max_iter = 200) {
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  n <- check_count(n, "n", min = 1, max = 1e6)
  a <- check_surrogate_args(match_method(method), tolerance, max_iter)
  seed <- check_seed(seed)
  check_memory(8 * as.double(length(x)) * n, "n", "the surrogates")
  setup <- surrogate_setup(x)
  res <- chaosbox_lapply(seq_len(n), function(i) {
    internal("make_surrogate")(setup, a$method, a$tolerance, a$max_iter)
  }, seed = seed)
  series <- matrix(unlist(lapply(res, `[[`, "series"), use.names = FALSE), length(x), n)
  structure(list(series = series, original = x, method = a$method, tolerance = a$tolerance,
                 max_iter = a$max_iter,
                 iterations = vapply(res, `[[`, integer(1), "iterations"),
                 deviation = vapply(res, `[[`, numeric(1), "deviation"),
                 stopped = vapply(res, `[[`, character(1), "stopped"), dt = dt),
            class = "chaosbox_surrogates")
}

# match.arg() for `method` with the package's error message.
match_method <- function(method) {
  if (identical(method, surrogate_methods)) return(surrogate_methods[1])
  check_choice(method, "method", surrogate_methods)
}

method_label <- function(method) {
  switch(method, iaaft = "iterative AAFT", aaft = "AAFT", phase = "phase-randomised",
         shuffle = "random shuffle")
}

print.chaosbox_surrogates <- function(x, ...) {
  cat(sprintf("%d %s surrogate%s of a series of %d samples\n", ncol(x$series), method_label(x$method),
              if (ncol(x$series) == 1) "" else "s", nrow(x$series)))
  cat(sprintf("  amplitude spectrum off by %s (median relative deviation)%s\n",
              format(stats::median(x$deviation), digits = 3),
              if (x$method == "iaaft") sprintf("; %s iterations (median), tolerance %s",
                                               format(stats::median(x$iterations)), format(x$tolerance)) else ""))
  invisible(x)
}

summary.chaosbox_surrogates <- function(object, ...) {
  structure(list(method = object$method, count = ncol(object$series), length = nrow(object$series),
                 deviation = summary(object$deviation), iterations = summary(object$iterations),
                 stopped = if (object$method == "iaaft") table(stopped = object$stopped) else NULL,
                 same_values = all(apply(object$series, 2, function(s) identical(sort(s), sort(object$original))))),
            class = "summary.chaosbox_surrogates")
}

print.summary.chaosbox_surrogates <- function(x, ...) {
  cat(sprintf("%d %s surrogates of %d samples\n", x$count, method_label(x$method), x$length))
  cat(sprintf("  every surrogate holds exactly the values of the series: %s\n", if (x$same_values) "yes" else "no"))
  cat("  relative deviation of the amplitude spectrum:\n")
  print(x$deviation)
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
  which <- check_which(which, c("series", "spectrum"))
  if (length(which) > 1) {
    old <- graphics::par(mfrow = c(1, length(which)))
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

surrogate_test <- function(x, statistic, method = c("iaaft", "aaft", "phase", "shuffle"),
                           n_surrogates = 99, alternative = c("two.sided", "greater", "less"),
                           seed = NULL, tolerance = 0.01, max_iter = 200, ...) {
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  if (!is.function(statistic)) stop_arg("statistic", "must be a function of a series returning one number; got ",
                                        describe(statistic))
  a <- check_surrogate_args(match_method(method), tolerance, max_iter)
  n_surrogates <- check_count(n_surrogates, "n_surrogates", min = 1, max = 1e6)
  alternative <- if (identical(alternative, c("two.sided", "greater", "less"))) "two.sided" else
    check_choice(alternative, "alternative", c("two.sided", "greater", "less"))
  seed <- check_seed(seed)
  observed <- tryCatch(statistic(x, ...), error = function(e) {
    stop_arg("statistic", "failed on the series itself: ", conditionMessage(e))
  })
  if (!is_number(observed)) {
    stop_arg("statistic", "must return a single number; on the series itself it returned ", describe(observed))
  }
  setup <- surrogate_setup(x)
  res <- chaosbox_lapply(seq_len(n_surrogates), function(i, ...) {
    s <- internal("make_surrogate")(setup, a$method, a$tolerance, a$max_iter)
    value <- tryCatch(statistic(s$series, ...), error = function(e) {
      structure(list(message = conditionMessage(e)), class = "chaosbox_failure")
    })
    list(value = value, iterations = s$iterations, deviation = s$deviation, stopped = s$stopped)
  }, ..., seed = seed)
  values <- lapply(res, `[[`, "value")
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
  structure(list(statistic = observed, null = null, alternative = alternative,
                 p_value = rank_p_value(observed, null, alternative),
                 method = a$method, n_surrogates = n_surrogates,
                 iterations = vapply(res, `[[`, integer(1), "iterations"),
                 deviation = vapply(res, `[[`, numeric(1), "deviation"),
                 stopped = vapply(res, `[[`, character(1), "stopped"),
                 tolerance = a$tolerance, length = length(x), dt = dt,
                 statistic_name = statistic_label(substitute(statistic))),
            class = "chaosbox_surrogate_test")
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

print.chaosbox_surrogate_test <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat(sprintf("Surrogate test (%d %s surrogates), %s alternative\n", x$n_surrogates,
              method_label(x$method), x$alternative))
  cat(sprintf("  statistic %s: observed %s, surrogates %s .. %s (median %s)\n", x$statistic_name,
              format(x$statistic, digits = digits), format(min(x$null), digits = digits),
              format(max(x$null), digits = digits), format(stats::median(x$null), digits = digits)))
  cat(sprintf("  rank-based p-value: %s (smallest possible %s)\n", format(x$p_value, digits = digits),
              format((if (x$alternative == "two.sided") 2 else 1) / (x$n_surrogates + 1), digits = digits)))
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
  cat(sprintf("Surrogate test: %d %s surrogates, %s alternative, p = %s\n", x$n_surrogates,
              method_label(x$method), x$alternative, format(x$p_value, digits = digits)))
  cat(sprintf("  observed %s, rank %d of %d; %s standard deviations from the surrogates' mean\n",
              format(x$statistic, digits = digits), x$rank, x$n_surrogates + 1L, format(x$z, digits = 3)))
  cat("  null distribution:\n")
  print(x$null, digits = digits)
  cat("  relative deviation of the surrogates' amplitude spectra:\n")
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
  check_which(which, "null")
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
  if (m2 == 0) return(0)
  mean(d^3) / m2^1.5
}
