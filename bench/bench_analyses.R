# R-level timings of the analyses on the Lorenz x series (dt = 0.01): mutual
# information and autocorrelation (native, against the R code they replaced),
# false nearest neighbours and Cao's method against TISEAN's false_nearest
# (when the peers are built into bench/peers/), locally constant prediction
# against the path it replaced and TISEAN's predict and lzo-test, a brute-force all-pairs
# neighbour search, Cao's method on repeated values, and 99 iterative-AAFT
# surrogates with a correlation-sum statistic, sequentially and on 8 workers;
# the surrogates alone to the fixed point on 1 and 15 threads against the
# iteration in R; last, the heavy workloads on 1 and 15 threads against an
# embarrassingly parallel loop measured in the same run (the machine's
# ceiling), with the load of the machine. Not a test: prints figures and
# ratios measured in one run.
#
#   R_LIBS=.Rlib Rscript bench/bench_analyses.R [quick | full]
# (scripts/r_package.sh install first; `full` adds the million-point
# recurrence quantification and correlation sums to the scaling table.)

suppressPackageStartupMessages(library(chaosbox))
options(chaosbox.warn_theiler = FALSE, chaosbox.progress = FALSE)
quick <- identical(commandArgs(TRUE), "quick")
full <- identical(commandArgs(TRUE), "full")
ns <- asNamespace("chaosbox")

# Median elapsed seconds of `reps` evaluations (after one warm-up).
timed <- function(expr, reps = 5) {
  f <- eval.parent(substitute(function() expr))
  f()
  stats::median(vapply(seq_len(reps), function(i) system.time(f())[["elapsed"]], numeric(1)))
}
# Seconds per evaluation for calls below the timer's resolution: the median
# over 5 runs of `calls` evaluations each.
timed_each <- function(expr, calls = 100) {
  f <- eval.parent(substitute(function() expr))
  f()
  stats::median(vapply(1:5, function(i) system.time(for (k in seq_len(calls)) f())[["elapsed"]],
                       numeric(1))) / calls
}
row <- function(what, seconds, note = "") cat(sprintf("%-58s %9.4f s  %s\n", what, seconds, note))

lorenz <- as.numeric(lorenz_system(100000)[, "x"])
x20 <- lorenz[1:20000]

cat("== Mutual information, lags 0..100, 16 bins\n")
# The R implementation the native sweep replaced (two lags per tabulate() of
# packed bin symbols), the FFT autocorrelation it replaced, and the plain way:
# one table per lag. Before and after in one run.
r_mi_bins <- function(x, bins) {
  lo <- min(x)
  b <- as.integer((x - lo) / ((max(x) - lo) / bins))
  b[b >= bins] <- bins - 1L
  b[b < 0L] <- 0L
  b
}
r_mi_from_table <- function(counts) {
  xlogx <- function(v) { v <- v[v > 0]; sum(v * log(v)) }
  (xlogx(counts) - xlogx(.rowSums(counts, nrow(counts), ncol(counts))) -
     xlogx(.colSums(counts, nrow(counts), ncol(counts)))) / sum(counts) + log(sum(counts))
}
r_mi_curve <- function(x, max_lag, bins) {
  n <- length(x)
  b <- r_mi_bins(x, bins)
  s <- bins + 1L
  group <- if (s^3 <= 5000) 2L else 1L
  pad <- c(b, rep.int(bins, max_lag + group))
  len <- n + max_lag
  code <- pad[seq_len(len)] * s
  if (group == 2L) code <- code + pad[seq_len(len) + 1L] * (s * s)
  real <- seq_len(bins)
  mi <- numeric(max_lag + 1)
  for (l in seq.int(0L, max_lag, by = group)) {
    tab <- tabulate(b + 1L + code[(l + 1L):(l + n)], as.integer(s^(group + 1)))
    if (group == 1L) {
      dim(tab) <- c(s, s)
      mi[l + 1L] <- r_mi_from_table(tab[real, real])
      next
    }
    mi[l + 1L] <- r_mi_from_table(matrix(.rowSums(tab, s * s, s), s, s)[real, real])
    if (l + 1L <= max_lag) {
      ac <- t(matrix(.colSums(t(matrix(tab, s, s * s)), s, s * s), s, s))
      mi[l + 2L] <- r_mi_from_table(ac[real, real])
    }
  }
  mi
}
r_acf_fft <- function(x, max_lag) {
  n <- length(x)
  v <- x - mean(x)
  size <- stats::nextn(n + max_lag, factors = c(2, 3, 5))
  f <- stats::fft(c(v, numeric(size - n)))
  s <- Re(stats::fft(Mod(f)^2, inverse = TRUE))[seq_len(max_lag + 1)] / size
  s / s[1]
}
plain_mi <- function(x, max_lag, bins) {
  b <- r_mi_bins(x, bins)
  n <- length(x)
  vapply(0:max_lag, function(l) r_mi_from_table(tabulate(b[1:(n - l)] * bins + b[(1 + l):n] + 1L,
                                                         bins * bins) |> matrix(bins, bins)), numeric(1))
}
stopifnot(identical(r_mi_curve(x20, 100, 16), mutual_information(x20, 100, threads = 1L)$mi))
stopifnot(isTRUE(all.equal(plain_mi(x20, 100, 16), mutual_information(x20, 100)$mi)))
set.seed(1)
x1e6 <- rep(lorenz, 10) + stats::rnorm(10 * length(lorenz), sd = 1e-3)
t_r <- timed_each(r_mi_curve(x20, 100, 16), 10)
t_plain <- timed(plain_mi(x20, 100, 16), 20)
for (threads in c(1L, 2L, 4L)) {
  t_mi <- timed_each(mutual_information(x20, max_lag = 100, threads = threads), 100)
  row(sprintf("mutual_information, N = 20,000, threads = %d", threads), t_mi,
      sprintf("(R before: %.4f s, %.1fx; one table per lag: %.4f s)", t_r, t_r / t_mi, t_plain))
}
t_r6 <- timed(r_mi_curve(x1e6, 100, 16), if (quick) 1 else 3)
for (threads in c(1L, 2L, 4L)) {
  t_mi6 <- timed(mutual_information(x1e6, max_lag = 100, threads = threads), 5)
  row(sprintf("mutual_information, N = 10^6, threads = %d", threads), t_mi6,
      sprintf("(R before: %.3f s, %.1fx)", t_r6, t_r6 / t_mi6))
}
t_fft <- timed(r_acf_fft(x1e6, 100), 3)
for (threads in c(1L, 2L)) {
  t_ac <- timed(autocorrelation(x1e6, max_lag = 100, threads = threads), 5)
  row(sprintf("autocorrelation, N = 10^6, lags 0..100, threads = %d", threads), t_ac,
      sprintf("(FFT in R before: %.3f s, %.1fx)", t_fft, t_fft / t_ac))
}

cat("\n== False nearest neighbours and Cao, m = 1..10, delay 10, Theiler window 100, rtol 10\n")
cat("load before:", system("uptime", intern = TRUE), "\n")
# Against TISEAN's false_nearest (whole process, pinned to one CPU) with the
# same settings, when the peers are built (bench/peers/tisean, see
# ../shared/peers/README.md); the package's call alone on one thread.
tisean_bin <- file.path("bench", "peers", "tisean", "bin")
have_tisean <- file.exists(file.path(tisean_bin, "false_nearest"))
pin <- if (nzchar(Sys.which("taskset"))) c("taskset", "-c", "1") else character(0)
# Median elapsed seconds of `reps` runs of a peer's command line, its output
# file read afterwards.
peer_run <- function(program, args, input, reps = 3) {
  out <- tempfile()
  cmd <- c(pin, file.path(tisean_bin, program), args, input, "-o", out)
  secs <- vapply(seq_len(reps), function(i) system.time(
    system2(cmd[1], cmd[-1], stdout = FALSE, stderr = FALSE))[["elapsed"]], numeric(1))
  list(seconds = stats::median(secs), output = if (file.exists(out)) utils::read.table(out) else NULL)
}
series_file <- function(x) {
  f <- tempfile(fileext = ".dat")
  writeLines(format(x, digits = 17), f)
  f
}
embed_rows <- function(x, m, delay, rows) {
  matrix(x[rep.int(seq_len(rows), m) + rep((seq_len(m) - 1L) * delay, each = rows)], rows, m)
}
for (nn in c(20000L, 100000L)) {
  xs <- lorenz[seq_len(nn)]
  t_f <- timed(f_ours <<- false_nearest_neighbours(xs, 1:10, delay = 10, rtol = 10, theiler_window = 100,
                                                 threads = 1L), if (nn > 20000L) 3 else 5)
  t_c <- timed(cao_embedding(xs, 1:10, delay = 10, theiler_window = 100, threads = 1L),
               if (nn > 20000L) 3 else 5)
  note_f <- note_c <- ""
  if (have_tisean) {
    peer <- peer_run("false_nearest", c("-m1", "-M1,10", "-d10", "-t100", "-f10"), series_file(xs))
    frac <- peer$output[[2]]
    note_f <- sprintf("(TISEAN false_nearest %.4f s: %.2fx; fractions m=1..3 ours %s, TISEAN %s)",
                      peer$seconds, peer$seconds / t_f,
                      paste(format(f_ours$fraction_distance[1:3], digits = 3), collapse = " "),
                      paste(format(frac[1:3], digits = 3), collapse = " "))
    note_c <- sprintf("(%.2fx TISEAN false_nearest)", peer$seconds / t_c)
  }
  row(sprintf("false_nearest_neighbours, N = %s, threads = 1", format(nn, big.mark = ",")), t_f, note_f)
  row(sprintf("cao_embedding, N = %s, threads = 1", format(nn, big.mark = ",")), t_c, note_c)
}
cat("load after:", system("uptime", intern = TRUE), "\n")
# Repeated values: a Lorenz series rounded to 0.1 (most values repeated)
# against the same series with a jitter of sd 1e-6.
tied <- round(lorenz[1:5799], 1)
set.seed(2)
jittered <- tied + stats::rnorm(length(tied), sd = 1e-6)
t_tied <- timed(cao_embedding(tied, 1:10, delay = 10, theiler_window = 100, threads = 1L), 5)
t_jit <- timed(cao_embedding(jittered, 1:10, delay = 10, theiler_window = 100, threads = 1L), 5)
row(sprintf("cao_embedding, 5,799 samples rounded to 0.1 (%.0f%% repeated)", 100 * mean(duplicated(tied))),
    t_tied, sprintf("(jittered: %.4f s; ratio %.2f)", t_jit, t_tied / t_jit))
t_fnn <- timed(false_nearest_neighbours(x20, 1:10, delay = 10, theiler_window = 32, threads = 1L), 5)
# Brute force: every reference against all rows, vectorised over the rows, the
# same Theiler window; for `refs` evenly spaced references per dimension, scaled
# to all references (the cost per reference is the same for every reference).
brute_nn_seconds <- function(x, dims, delay, w, refs) {
  total <- 0
  for (m in dims) {
    rows <- length(x) - m * delay
    ps <- embed_rows(x, m, delay, rows)
    pick <- unique(round(seq(1, rows, length.out = refs)))
    total <- total + system.time(for (i in pick) {
      d <- abs(ps[, 1] - ps[i, 1])
      if (m > 1) for (c in 2:m) d <- pmax(d, abs(ps[, c] - ps[i, c]))
      d[abs(seq_len(rows) - i) < max(w, 1)] <- Inf
      which.min(d)
    })[["elapsed"]] * rows / length(pick)
  }
  total
}
t_brute <- brute_nn_seconds(x20, 1:10, 10L, 32L, refs = if (quick) 200 else 1000)
row("brute-force all-pairs nearest neighbours, m = 1..10 (scaled)", t_brute,
    sprintf("(FNN, Theiler window 32, is %.0f times faster)", t_brute / t_fnn))

cat("\n== Locally constant prediction, Lorenz x, N = 20,000, delay 10, one thread\n")
# The native engine (one pass per reference vector, all horizons at once)
# against the path it replaced (neighbour lists made natively, their futures
# gathered and averaged in R), both timed in this run, and against TISEAN's
# predict (radius 1, horizon 10, m 3) and lzo-test (30 neighbours, horizons
# 1..20, m 3), whole process pinned to one CPU. Peak memory: the largest
# resident size of a process that makes the call, less that of one that only
# prepares it (/usr/bin/time), beside TISEAN's whole process.
old_forecasts <- function(ps, futures, radius, k, w) {
  n <- nrow(ps)
  if (is.null(radius)) {
    nn <- ns$native_nearest(ps, k = k, theiler_window = w, threads = 1L)
    return(matrix(vapply(seq_len(ncol(futures)), function(h) rowMeans(matrix(futures[nn$index, h], n, k)),
                         numeric(n)), n))
  }
  lists <- ns$native_recurrence_lists(ps, radius, theiler_window = w, threads = 1L, form = "compact")
  pred <- matrix(NA_real_, n, ncol(futures))
  have <- lists$lengths > 0
  if (any(have)) {
    sums <- rowsum(futures[lists$index, , drop = FALSE], rep.int(seq_len(n), lists$lengths), reorder = TRUE)
    pred[have, ] <- sums / lists$lengths[have]
  }
  pred
}
# The whole user-level call on the old path: set-up, forecasts, error table.
old_prediction <- function(x, m, delay, horizon, radius = NULL, k = 1L, w) {
  setup <- ns$prediction_setup(x, m, delay, horizon, TRUE)
  do.call(rbind, lapply(setup$problems, function(p) {
    ns$forecast_table(old_forecasts(p$ps, setup$futures, radius, k, w), setup$futures, setup$horizon,
                      list(dimension = p$dimension))
  }))
}
old_prediction <- compiler::cmpfun(old_prediction)
new_radius <- function() nonlinear_prediction(x20, 3, delay = 10, horizons = 10, radius = 1, theiler_window = 0,
                                              threads = 1L)
new_k <- function() nonlinear_prediction(x20, 3, delay = 10, horizons = 1:20, neighbours = 30, theiler_window = 20,
                                         threads = 1L)
stopifnot(identical(new_radius()$table, old_prediction(x20, 3, 10, 10, radius = 1, w = 0L)),
          identical(new_k()$table, old_prediction(x20, 3, 10, 1:20, k = 30L, w = 20L)))
peak_kb <- function(code) {
  script <- tempfile(fileext = ".R")
  writeLines(c("suppressPackageStartupMessages(library(chaosbox))", "ns <- asNamespace('chaosbox')",
               "options(chaosbox.warn_theiler = FALSE, chaosbox.progress = FALSE)",
               "x20 <- as.numeric(lorenz_system(20000)[, 'x'])",
               paste("old_forecasts <-", paste(deparse(old_forecasts), collapse = "\n")),
               paste("old_prediction <-", paste(deparse(old_prediction), collapse = "\n")), code), script)
  out <- suppressWarnings(system2("/usr/bin/time", c("-f", "%M", file.path(R.home("bin"), "Rscript"), script),
                                  stdout = FALSE, stderr = TRUE))
  as.numeric(utils::tail(out, 1))
}
have_time <- file.exists("/usr/bin/time")
base_kb <- if (have_time) peak_kb("invisible(0)") else NA
lc_rows <- list(
  list(what = "radius 1, m 3, horizon 10", new = new_radius,
       old = function() old_prediction(x20, 3, 10, 10, radius = 1, w = 0L),
       new_code = "invisible(nonlinear_prediction(x20, 3, delay = 10, horizons = 10, radius = 1, theiler_window = 0, threads = 1L))",
       old_code = "invisible(old_prediction(x20, 3, 10, 10, radius = 1, w = 0L))",
       peer = "predict", args = c("-d10", "-m3", "-r1", "-s10")),
  list(what = "30 neighbours, m 3, horizons 1..20", new = new_k,
       old = function() old_prediction(x20, 3, 10, 1:20, k = 30L, w = 20L),
       new_code = "invisible(nonlinear_prediction(x20, 3, delay = 10, horizons = 1:20, neighbours = 30, theiler_window = 20, threads = 1L))",
       old_code = "invisible(old_prediction(x20, 3, 10, 1:20, k = 30L, w = 20L))",
       peer = "lzo-test", args = c("-m1,3", "-d10", "-k30", "-s20", "-C20")))
x20_file <- series_file(x20)
for (r in lc_rows) {
  t_new <- timed(r$new(), 7)
  t_old <- timed(r$old(), 5)
  mem <- if (have_time) sprintf("; peak memory over the set-up %.1f MB (before %.1f MB)",
                                (peak_kb(r$new_code) - base_kb) / 1024, (peak_kb(r$old_code) - base_kb) / 1024) else ""
  note <- sprintf("(before %.4f s: %.1fx%s)", t_old, t_old / t_new, mem)
  if (have_tisean) {
    peer <- peer_run(r$peer, r$args, x20_file, reps = 5)
    peer_kb <- if (have_time) {
      out <- suppressWarnings(system2("/usr/bin/time", c("-f", "%M", file.path(tisean_bin, r$peer), r$args,
                                                         x20_file, "-o", tempfile()), stdout = FALSE, stderr = TRUE))
      as.numeric(utils::tail(out, 1))
    } else NA
    note <- sprintf("%s (TISEAN %s %.4f s: %.2fx, peak %.1f MB)", note, r$peer, peer$seconds,
                    peer$seconds / t_new, peer_kb / 1024)
    if (r$peer == "predict") {
      # predict writes the forecast of x[t + 10] on line t + 10; it measures
      # distances in single precision, so a row with a neighbour within about
      # 1e-6 of the radius may count it differently.
      s <- ns$prediction_setup(x20, 3, 10, 10, TRUE)
      ps <- s$problems[[1]]$ps
      ours <- ns$local_constant_forecasts(ps, s$futures, 1, 1L, 0L, 1L)[, 1]
      theirs <- peer$output[[1]][seq(21, 19990) + 10]
      off <- abs(ours - theirs) / pmax(abs(theirs), 1) > 1e-6
      edge <- vapply(which(off), function(i) {
        d <- pmax(abs(ps[, 1] - ps[i, 1]), abs(ps[, 2] - ps[i, 2]), abs(ps[, 3] - ps[i, 3]))
        any(abs(d - 1) < 1e-6)
      }, logical(1))
      note <- sprintf("%s; forecasts within 1e-6 (relative) in %d of %d rows, the other %d each with a neighbour within 1e-6 of the radius: %d",
                      note, sum(!off), length(off), sum(off), sum(edge))
    } else {
      e <- new_k()$table$error
      note <- sprintf("%s; errors h 1, 20: ours %.4f %.4f, lzo-test (its own normalisation, at least 30 neighbours) %.4f %.4f",
                      note, e[1], e[20], peer$output[[2]][1], peer$output[[2]][20])
    }
  }
  row(sprintf("nonlinear_prediction, %s", r$what), t_new, note)
}
# Many horizons of a long series: the futures and the forecasts are formed ten
# horizons a native pass (each pass repeats the neighbour search), so the
# process's peak over its set-up should not grow with the horizons.
if (have_time) {
  peak_code <- function(H) sprintf(paste0("x <- as.numeric(lorenz_system(100000)[, 'x']); ",
                                          "invisible(nonlinear_prediction(x, 3, delay = 10, horizons = 1:%d, ",
                                          "neighbours = 5, theiler_window = 20, threads = 1L))"), H)
  setup_kb <- peak_kb("x <- as.numeric(lorenz_system(100000)[, 'x'])")
  t10 <- timed(nonlinear_prediction(lorenz, 3, delay = 10, horizons = 1:10, neighbours = 5,
                                    theiler_window = 20, threads = 1L), 3)
  t100 <- timed(nonlinear_prediction(lorenz, 3, delay = 10, horizons = 1:100, neighbours = 5,
                                     theiler_window = 20, threads = 1L), 3)
  row("nonlinear_prediction, N = 10^5, 5 neighbours, horizons 1..100", t100,
      sprintf("(horizons 1..10 %.4f s: %.1fx the time; peak memory over the set-up %.1f MB, 1..10 %.1f MB)",
              t10, t100 / t10, (peak_kb(peak_code(100)) - setup_kb) / 1024,
              (peak_kb(peak_code(10)) - setup_kb) / 1024))
}

cat("\n== 99 iterative-AAFT surrogates of N = 20,000, correlation-sum statistic\n")
stat <- function(s) {
  phase_space_correlation_sums(delay_embed(s, 3, 10), radii = 0.5, theiler_window = 32)$sums[1, 1]
}
row("the statistic once", timed(stat(x20), 5))
future::plan(future::sequential)
# The surrogates are made natively, to the fixed point (the default); one run
# on one thread and on 15, the same surrogates bit for bit.
fixed_1 <- NULL
t_sur <- timed(fixed_1 <<- surrogates(x20, 99, "iaaft", seed = 1, threads = 1L), if (quick) 1 else 3)
row("99 IAAFT surrogates to the fixed point, threads = 1", t_sur,
    sprintf("(iterations median %d, range %d..%d; stopped at the fixed point: %d of 99; deviation %.5f)",
            as.integer(stats::median(fixed_1$iterations)), min(fixed_1$iterations), max(fixed_1$iterations),
            sum(fixed_1$stopped == "fixed point"), stats::median(fixed_1$deviation)))
fixed_15 <- NULL
t_sur15 <- timed(fixed_15 <<- surrogates(x20, 99, "iaaft", seed = 1, threads = 15L), if (quick) 1 else 3)
row("99 IAAFT surrogates to the fixed point, threads = 15", t_sur15,
    sprintf("(%.1f times one thread; identical: %s)", t_sur / t_sur15, identical(fixed_1$series, fixed_15$series)))
# The same iteration as the R code of earlier versions (stats::fft, order()),
# to the fixed point: `reps` surrogates timed, scaled to 99.
r_iaaft <- function(x, seed) {
  set.seed(seed)
  amplitude <- Mod(stats::fft(x))
  sorted <- sort(x)
  s <- x[sample.int(length(x))]
  last <- NULL
  iterations <- 0L
  repeat {
    f <- stats::fft(s)
    o <- order(Re(stats::fft(f * (amplitude / Mod(f)), inverse = TRUE)), method = "radix")
    if (!is.null(last) && identical(o, last)) break
    iterations <- iterations + 1L
    s[o] <- sorted
    last <- o
  }
  iterations
}
reps <- if (quick) 5L else 20L
r_its <- integer(reps)
t_r <- system.time(for (i in seq_len(reps)) r_its[i] <- r_iaaft(x20, i))[["elapsed"]] * 99 / reps
row("the same in R (stats::fft), one thread, scaled to 99", t_r,
    sprintf("(%d surrogates timed, iterations median %d; native is %.1f times faster per surrogate)",
            reps, as.integer(stats::median(r_its)), t_r / t_sur))
# A prime length goes through the chirp transform: phase surrogates of a
# prime length and of a 5-smooth one beside it.
x_prime <- lorenz[1:20011]
t_prime <- timed(surrogates(x_prime, 99, "phase", seed = 1, threads = 1L), 5)
t_smooth <- timed(surrogates(x20, 99, "phase", seed = 1, threads = 1L), 5)
row("99 phase surrogates, N = 20,011 (prime), threads = 1", t_prime,
    sprintf("(N = 20,000: %.4f s, ratio %.1f)", t_smooth, t_prime / t_smooth))
# The sequential reference runs on one core: the statistic's own threads set to
# 1, as in each worker (one worker, one core). The package default of 2
# threads for the statistic is measured beside it.
t_seq2 <- timed(surrogate_test(x20, stat, "iaaft", n_surrogates = 99, seed = 1), if (quick) 1 else 2)
old_threads <- options(chaosbox.threads = 1L)
t_seq <- timed(res_seq <<- surrogate_test(x20, stat, "iaaft", n_surrogates = 99, seed = 1), if (quick) 1 else 2)
options(old_threads)
row("surrogate_test, sequential, one core", t_seq, sprintf("(median %d iterations, spectral deviation %.4f)",
                                                 as.integer(stats::median(res_seq$iterations)),
                                                 stats::median(res_seq$deviation)))
row("surrogate_test, sequential, statistic on 2 threads", t_seq2)
workers <- 8L
# Workers on this machine exchange the work over local sockets. With the
# operating system's default buffering a chunk sent to a worker can wait about
# 40 ms for the acknowledgement of the previous packet; the socket option
# "no-delay", set before the workers start, sends at once. Both are measured.
# Forked workers (plan multicore, not on Windows) share the parent's memory and
# exchange no sockets at start: the third figure.
parallel_run <- function(label, socket_options, forked = FALSE) {
  old <- options(socketOptions = socket_options)
  on.exit(options(old))
  ok <- tryCatch({
    if (forked) {
      if (!future::supportsMulticore()) stop("forked workers are not supported here")
      future::plan(future::multicore, workers = workers)
    } else {
      future::plan(future::multisession, workers = workers, rscript_libs = .libPaths())
    }
    # Every worker up and with the package loaded before timing.
    future.apply::future_lapply(seq_len(workers), function(i) library(chaosbox))
    TRUE
  }, error = function(e) { cat("workers did not start:", conditionMessage(e), "\n"); FALSE })
  if (!ok) return(invisible(NULL))
  on.exit(future::plan(future::sequential), add = TRUE)
  t_par <- timed(res_par <<- surrogate_test(x20, stat, "iaaft", n_surrogates = 99, seed = 1), if (quick) 1 else 3)
  row(sprintf("surrogate_test, %d workers%s", workers, label), t_par,
      sprintf("(%.1f times one core, %.1f times the 2-thread run; same null distribution: %s)",
              t_seq / t_par, t_seq2 / t_par, identical(res_seq$null, res_par$null)))
}
parallel_run("", getOption("socketOptions"))
parallel_run(", no-delay sockets", "no-delay")
parallel_run(", forked (multicore)", getOption("socketOptions"), forked = TRUE)
loose <- surrogates(x20, 99, "iaaft", seed = 1, tolerance = 0.01)
cat(sprintf("\nIterative AAFT with tolerance 0.01: iterations median %d, spectral deviation median %.5f\n",
            as.integer(stats::median(loose$iterations)), stats::median(loose$deviation)))

cat("\n== Scaling: 1 -> 15 threads against the machine's ceiling, in one run\n")
# The ceiling: an embarrassingly parallel floating-point loop (a dependent
# chain per task, in forked processes) on 1 and on 15 cores. Each workload's
# efficiency is its speed-up on 15 threads divided by the ceiling's speed-up
# measured here; the load of the machine is printed with it (other programs'
# work halves both on a busy machine).
cat("load before:", system("uptime", intern = TRUE), "\n")
chain <- compiler::cmpfun(function(i) {
  v <- 1 + i * 1e-9
  for (k in 1:30000000) v <- v * 0.9999999 + 1e-7
  v
})
# One task alone gives the one-core time of 15 (the tasks are equal); the 15
# tasks in 15 forked processes are timed again just before each workload's
# 15-thread run, since the load of a shared machine changes within a run.
t_chain <- system.time(chain(1L))[["elapsed"]]
ceiling_speedup <- function() {
  t15 <- system.time(parallel::mclapply(1:15, chain, mc.cores = 15L))[["elapsed"]]
  15 * t_chain / t15
}
ceil <- ceiling_speedup()
row("ceiling loop, one task (of 15) on 1 core", t_chain, sprintf("(15 tasks on 15 cores: %.2fx)", ceil))
roessler_x <- function(samples, a = 0.25, b = 0.25, c = 4, dt = 0.05) {
  f <- function(v) c(-v[2] - v[3], v[1] + a * v[2], b + v[3] * (v[1] - c))
  s <- c(1, 1, 1)
  out <- numeric(samples)
  for (step in seq_len(1000 + samples)) {
    k1 <- f(s); k2 <- f(s + 0.5 * dt * k1); k3 <- f(s + 0.5 * dt * k2); k4 <- f(s + dt * k3)
    s <- s + dt / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
    if (step > 1000) out[step - 1000] <- s[1]
  }
  out
}
span <- diff(range(lorenz))
w1_radii <- exp(seq(log(0.1 * span), log(0.001 * span), length.out = 16))
ross <- roessler_x(100000L + 12L)
ps3 <- delay_embed(lorenz, 3, 10)
set.seed(3)
x1e6_sampen <- rep(lorenz, 10) + stats::rnorm(10 * length(lorenz), sd = 1e-3)
workloads <- list(
  "correlation sums, N = 10^5, m 2..8" = function(t)
    correlation_sums(lorenz, 2:8, delay = 10, radii = w1_radii, theiler_window = 100, threads = t),
  "noise reduction, N = 10^5, m 7" = function(t)
    noise_reduction(lorenz, 7, radius = 0.02 * span, threads = t),
  "information dimension, N = 10^5, m 3" = function(t)
    information_dimension(ps3, theiler_window = 100, threads = t),
  "recurrence measures, Roessler N = 10^5" = function(t)
    recurrence_measures(ross, dimension = 3, delay = 6, radius = 1.2, norm = "euclidean",
                        theiler_window = 1, threads = t),
  "99 IAAFT surrogates, N = 20,000" = function(t) surrogates(x20, 99, "iaaft", seed = 1, threads = t),
  "sample entropy, N = 10^6, m 2" = function(t)
    chaosbox::sample_entropy(x1e6_sampen, dimensions = 2, radius = 0.2 * stats::sd(x1e6_sampen), threads = t),
  "false nearest neighbours, N = 10^5, m 1..10" = function(t)
    false_nearest_neighbours(lorenz, 1:10, delay = 10, theiler_window = 100, threads = t),
  "Cao's method, N = 10^5, m 1..10" = function(t)
    cao_embedding(lorenz, 1:10, delay = 10, theiler_window = 100, threads = t))
if (full) {
  # A million points (minutes on one thread).
  ross6 <- roessler_x(1000000L + 12L)
  workloads[["recurrence measures, Roessler N = 10^6"]] <- function(t)
    recurrence_measures(ross6, dimension = 3, delay = 6, radius = 1.2, norm = "euclidean",
                        theiler_window = 1, threads = t)
  workloads[["correlation sums, N = 10^6, m 2..8"]] <- function(t)
    correlation_sums(x1e6_sampen, 2:8, delay = 10, radii = w1_radii, theiler_window = 100, threads = t)
}
for (name in names(workloads)) {
  f <- workloads[[name]]
  r1 <- NULL
  r15 <- NULL
  t1 <- system.time(r1 <- f(1L))[["elapsed"]]
  ceil <- ceiling_speedup()
  t15 <- system.time(r15 <- f(15L))[["elapsed"]]
  same <- identical(r1, r15)
  row(sprintf("%s, 1 thread", name), t1,
      sprintf("(15 threads %.3f s: %.2fx; ceiling %.2fx: %.2f of it; identical: %s)", t15, t1 / t15,
              ceil, (t1 / t15) / ceil, same))
}
cat("load after:", system("uptime", intern = TRUE), "\n")
