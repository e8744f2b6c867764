# Host test: R calls generalizedCorrDim and generalizedCorrDimFromTakens through
# .C and compares them with a plain-R brute force of the per-reference sums
# C_q(r) = (1/M) sum_i [n_i(r) / (M - 1)]^(q - 1).
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

call_gen <- function(x, minDim, maxDim, lag, q, radii, w, nb = 5L,
                     start = double((maxDim - minDim + 1) * length(radii))) {
  rows <- length(x) - (minDim - 1) * lag
  .C("generalizedCorrDim", as.double(x), as.integer(length(x)), embed_series(x, minDim, lag),
     as.integer(lag), as.integer(rows), as.integer(minDim), as.integer(maxDim), as.integer(q),
     as.double(radii), as.integer(length(radii)), as.integer(nb), as.integer(w),
     generalizedSums = as.double(start), NAOK = TRUE, PACKAGE = PKG)$generalizedSums
}

call_gen_takens <- function(ps, n, m, q, radii, w, nb = 5L, start = double(length(radii))) {
  .C("generalizedCorrDimFromTakens", as.double(ps), as.integer(n), as.integer(m),
     as.integer(q), as.double(radii), as.integer(length(radii)), as.integer(nb), as.integer(w),
     generalizedSums = as.double(start), NAOK = TRUE, PACKAGE = PKG)$generalizedSums
}

# Per cell: the powers n_i^(q-1) summed over the references i = w .. n-w-1 in
# ascending order, plus the start value, over M (M - 1)^(q-1).
brute_from_distances <- function(dists, n, q, radii, w, start) {
  M <- n - 2 * w
  e <- q - 1
  j <- seq_len(n) - 1L
  sums <- matrix(start, length(dists), length(radii))
  for (k in seq_along(dists)) for (r in seq_along(radii)) {
    total <- 0
    if (M > 0) for (i in w:(n - w - 1)) {
      ni <- sum(abs(j - i) > w & dists[[k]][i + 1, ] < radii[r])
      total <- total + ni^e
    }
    sums[k, r] <- (sums[k, r] + total) / (M * (M - 1)^e)
  }
  as.vector(sums)
}

brute_gen <- function(x, minDim, maxDim, lag, q, radii, w, start) {
  n <- length(x) - (maxDim - 1) * lag
  dists <- lapply(minDim:maxDim, function(m)
    maxnorm(matrix(embed_series(x, m, lag), ncol = m)[seq_len(n), , drop = FALSE]))
  brute_from_distances(dists, n, q, radii, w, start)
}

set.seed(5)
radii <- c(1, 0.6, 0.3)
for (q in c(2L, 3L, 0L)) for (minDim in 1:2) for (w in c(0L, 2L)) {
  maxDim <- minDim + 2
  lag <- 2L
  x <- round(runif(70, -2, 2) * 4) / 4
  start <- double(3 * length(radii))
  check_equal(sprintf("generalizedCorrDim q=%d m=%d..%d w=%d", q, minDim, maxDim, w),
              call_gen(x, minDim, maxDim, lag, q, radii, w),
              brute_gen(x, minDim, maxDim, lag, q, radii, w, start))
}
for (q in c(2L, 3L, 0L, 1L)) for (m in 1:3) {
  n <- 60
  w <- 3L
  ps <- round(runif(n * m, -2, 2) * 4) / 4
  check_equal(sprintf("generalizedCorrDimFromTakens q=%d m=%d", q, m),
              call_gen_takens(ps, n, m, q, radii, w),
              brute_from_distances(list(maxnorm(matrix(ps, n, m))), n, q, radii, w, double(3)))
}
# q = 2 is the ordered pair count over M (M - 1); q = 1 is 1.
x <- round(runif(90, -1, 1) * 8) / 8
d <- maxnorm(matrix(x, ncol = 1))
sep <- abs(outer(0:89, 0:89, "-"))
refs <- 5:86  # 0-based 4 .. 85
check_equal("q = 2 pair count", call_gen_takens(x, 90, 1, 2L, 0.3, 4L),
            sum(sep[refs, ] > 4 & d[refs, ] < 0.3) / (82 * 81))
check_equal("q = 1 gives 1", call_gen_takens(x, 90, 1, 1L, c(0.3, 0.01), 4L), c(1, 1))
# M = 0: 0/0.
check("M = 0 gives NaN", all(is.nan(call_gen_takens(x, 90, 1, 3L, 0.3, 45L))))
finish()
