# R-level timings of the complexity measures and of nonlinear prediction:
# sample entropy (m = 2, r = 0.2 sd) of the Lorenz x series and of an AR(1)
# series of 10^6 samples, permutation entropy, and the locally constant
# predictor over m = 1..10 and horizons 1..10. Not a test: prints figures.
# The plain all-pairs count in C that sample entropy is compared with is in
# bench_template_matches.cpp (chaosbox_bench sampleEntropy).
#
#   R_LIBS=.Rlib Rscript bench/bench_complexity.R [quick]

suppressPackageStartupMessages(library(chaosbox))
options(chaosbox.warn_theiler = FALSE, chaosbox.progress = FALSE)
quick <- identical(commandArgs(TRUE), "quick")

timed <- function(expr, reps = 3) {
  f <- eval.parent(substitute(function() expr))
  f()
  stats::median(vapply(seq_len(reps), function(i) system.time(f())[["elapsed"]], numeric(1)))
}
row <- function(what, seconds, note = "") cat(sprintf("%-66s %9.4f s  %s\n", what, seconds, note))

x20 <- as.numeric(lorenz_system(20000)[, "x"])
cat("== Sample entropy, m = 2, r = 0.2 sd\n")
for (threads in c(1L, 15L)) {
  se <- sample_entropy(x20, threads = threads)
  row(sprintf("sample_entropy, Lorenz x, N = 20,000, threads = %d", threads),
      timed(sample_entropy(x20, threads = threads), 5), sprintf("SampEn %.6f", coef(se)))
}
set.seed(1)
ar <- as.numeric(stats::filter(rnorm(1e6), 0.7, method = "recursive"))
for (threads in if (quick) 15L else c(15L, 1L)) {
  row(sprintf("sample_entropy, AR(1) phi = 0.7, N = 10^6, threads = %d", threads),
      timed(sample_entropy(ar, threads = threads), 1), sprintf("SampEn %.6f", coef(sample_entropy(ar, threads = 15L))))
}
row("approximate_entropy, Lorenz x, N = 20,000, threads = 1", timed(approximate_entropy(x20, threads = 1L), 3))
row("multiscale_entropy, scales 1..20, Lorenz x, N = 20,000, threads = 1",
    timed(multiscale_entropy(x20, scales = 1:20, threads = 1L), 3))
row("permutation_entropy, m = 3..7, AR(1), N = 10^6, threads = 1",
    timed(permutation_entropy(ar, dimensions = 3:7, threads = 1L), 1))

cat("\n== Nonlinear prediction, Lorenz x, N = 20,000, delay 10, Theiler window 20\n")
row("nonlinear_prediction, m = 1..10, horizons 1..10, k = 5, threads = 1",
    timed(nonlinear_prediction(x20, 1:10, delay = 10, horizons = 1:10, theiler_window = 20, threads = 1L), 3))
row("simplex_projection, m = 1..10, horizon 1, N = 5,000, threads = 1",
    timed(simplex_projection(x20[1:5000], 1:10, delay = 10, theiler_window = 20, threads = 1L), 1))
row("smap, m = 3, 12 thetas, N = 2,000, threads = 1",
    timed(smap(x20[1:2000], 3, delay = 10, theiler_window = 20, threads = 1L), 1))
