# Recurrence quantification against crqa (benchmark only: crqa lives in a
# benchmark-only library, e.g. R_LIBS=/work/benchlib, and is never a
# dependency). Workload: the x coordinate of the Roessler system (a = b = 0.25,
# c = 4, RK4 at dt = 0.05 after 1000 transient steps), m = 3, delay 6, radius
# 1.2, Euclidean norm, minimal lines 2, Theiler window 1, one thread
# (OMP_NUM_THREADS=1 for crqa). Usage:
#   OMP_NUM_THREADS=1 R_LIBS=.Rlib:/work/benchlib Rscript bench/bench_recurrence_crqa.R [N]
suppressPackageStartupMessages({ library(chaosbox); library(crqa) })
options(chaosbox.progress = FALSE)
n <- as.integer(commandArgs(TRUE)[1]); if (is.na(n)) n <- 20000L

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

x <- roessler_x(n + 12)
t_ours <- system.time(h <- recurrence_histograms(x, dimension = 3, delay = 6, radius = 1.2,
                                                 norm = "euclidean", theiler_window = 1,
                                                 threads = 1))[["elapsed"]]
t_crqa <- system.time(r <- crqa(x, x, delay = 6, embed = 3, rescale = 0, radius = 1.2,
                                normalize = 0, mindiagline = 2, minvertline = 2, tw = 1,
                                whiteline = FALSE, recpt = FALSE, side = "both",
                                method = "rqa", metric = "euclidean", datatype = "continuous"))[["elapsed"]]
m <- h$measures
cat(sprintf("N = %d: chaosbox %.2f s, crqa %.2f s (%.1fx)\n", n, t_ours, t_crqa, t_crqa / t_ours))
cmp <- data.frame(
  measure = c("RR (%)", "DET (%)", "L", "Lmax", "ENTR", "LAM (%)", "TT"),
  chaosbox = c(100 * m[["recurrence_rate"]], 100 * m[["determinism"]], m[["mean_diagonal_length"]],
               m[["max_diagonal_length"]], m[["diagonal_entropy"]], 100 * m[["laminarity"]],
               m[["trapping_time"]]),
  crqa = c(r$RR, r$DET, r$L, r$maxL, r$ENTR, r$LAM, r$TT))
print(cmp, digits = 6)

# Cross-recurrence of two stretches of the orbit, N / 4 vectors each, no
# Theiler window. crqa's plot is the transpose of ours: its vertical lines
# run along the vectors of the second series for one vector of the first, so
# LAM and TT agree with ours for y against x (the diagonal measures agree
# either way).
nc <- n %/% 4L
xc <- roessler_x(2 * nc + 30)
a <- xc[1:(nc + 12)]
b <- xc[(nc + 11):(2 * nc + 22)]
t_ours <- system.time(hc <- recurrence_histograms(a, y = b, dimension = 3, delay = 6, radius = 1.2,
                                                  norm = "euclidean", threads = 1))[["elapsed"]]
t_crqa <- system.time(rc <- crqa(a, b, delay = 6, embed = 3, rescale = 0, radius = 1.2,
                                 normalize = 0, mindiagline = 2, minvertline = 2, tw = 0,
                                 whiteline = FALSE, recpt = FALSE, side = "both",
                                 method = "crqa", metric = "euclidean",
                                 datatype = "continuous"))[["elapsed"]]
ht <- recurrence_histograms(b, y = a, dimension = 3, delay = 6, radius = 1.2, norm = "euclidean",
                            threads = 1)$measures
mc <- hc$measures
cat(sprintf("\ncross N = %d: chaosbox %.3f s, crqa %.2f s (%.1fx)\n", nc, t_ours, t_crqa, t_crqa / t_ours))
print(data.frame(
  measure = c("RR (%)", "DET (%)", "L", "Lmax", "ENTR", "LAM (%)", "TT"),
  chaosbox = c(100 * mc[["recurrence_rate"]], 100 * mc[["determinism"]], mc[["mean_diagonal_length"]],
               mc[["max_diagonal_length"]], mc[["diagonal_entropy"]], 100 * ht[["laminarity"]],
               ht[["trapping_time"]]),
  crqa = c(rc$RR, rc$DET, rc$L, rc$maxL, rc$ENTR, rc$LAM, rc$TT)), digits = 6)
