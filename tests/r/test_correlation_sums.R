# Host test: R calls corrDim and corrDimFromTakens through .C and compares them
# with a plain-R brute force over all pairs.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

call_corr <- function(x, minDim, maxDim, lag, radii, w, nb = 5L,
                      start = double((maxDim - minDim + 1) * length(radii))) {
  rows <- length(x) - (minDim - 1) * lag
  .C("corrDim", as.double(x), as.integer(length(x)), embed_series(x, minDim, lag),
     as.integer(lag), as.integer(rows), as.integer(minDim), as.integer(maxDim),
     as.double(radii), as.integer(length(radii)), as.integer(nb), as.integer(w),
     correlationSums = as.double(start), NAOK = TRUE, PACKAGE = PKG)$correlationSums
}

call_takens <- function(ps, n, m, radii, w, nb = 5L, start = double(length(radii))) {
  .C("corrDimFromTakens", as.double(ps), as.integer(n), as.integer(m), as.double(radii),
     as.integer(length(radii)), as.integer(nb), as.integer(w),
     correlationSums = as.double(start), NAOK = TRUE, PACKAGE = PKG)$correlationSums
}

# delta added `count` times, one addition after the other.
add_times <- function(s, delta, count) {
  for (t in seq_len(count)) s <- s + delta
  s
}

# Pairs i < j < n (0-based) with separation passing `keep`, counted per radius
# at each dimension; each cell is the start value with delta added once per pair.
brute_corr <- function(x, minDim, maxDim, lag, radii, w, start) {
  n <- length(x) - (maxDim - 1) * lag
  D <- maxDim - minDim + 1
  delta <- 1 / (0.5 * (n - w) * (n - w + 1))
  sums <- matrix(start, D, length(radii))
  idx <- seq_len(n)
  sep <- outer(idx, idx, function(i, j) j - i)
  for (k in seq_len(D)) {
    d <- maxnorm(matrix(embed_series(x, minDim + k - 1, lag), ncol = minDim + k - 1)[idx, , drop = FALSE])
    for (r in seq_along(radii)) {
      count <- sum(sep > 0 & sep >= w & d < radii[r])
      sums[k, r] <- add_times(sums[k, r], delta, count)
    }
  }
  as.vector(sums)
}

set.seed(11)
radii <- c(1, 0.75, 0.5, 0.25)
for (minDim in 1:2) for (maxDim in c(minDim, minDim + 2)) for (lag in 1:2) for (w in c(0L, 3L)) {
  x <- round(runif(80, -2, 2) * 4) / 4  # coarse: ties and distances equal to a radius
  start <- seq(0, 1, length.out = (maxDim - minDim + 1) * length(radii))
  check_equal(sprintf("corrDim m=%d..%d lag=%d w=%d", minDim, maxDim, lag, w),
              call_corr(x, minDim, maxDim, lag, radii, w, start = start),
              brute_corr(x, minDim, maxDim, lag, radii, w, start))
}

# The matrix form counts j - i > w (strict), with the same normaliser.
for (m in 1:3) for (w in c(-1L, 0L, 4L)) {
  n <- 70
  ps <- round(runif(n * m, -2, 2) * 4) / 4
  d <- maxnorm(matrix(ps, n, m))
  sep <- outer(seq_len(n), seq_len(n), function(i, j) j - i)
  delta <- 1 / (0.5 * (n - w) * (n - w + 1))
  want <- sapply(radii, function(r) add_times(0, delta, sum(sep > 0 & sep > w & d < r)))
  check_equal(sprintf("corrDimFromTakens m=%d w=%d", m, w), call_takens(ps, n, m, radii, w), want)
}

# Separation exactly w: counted by corrDim, not by corrDimFromTakens.
x <- c(0, 5, 10, 0.5, 20, 30)
check_equal("corrDim counts j - i = w", call_corr(x, 1, 1, 1, 1, 3L), 1 / (0.5 * 3 * 4))
check_equal("corrDimFromTakens skips j - i = w", call_takens(x, 6, 1, 1, 3L), 0)
# n <= 0 and w >= n leave the output as it was.
check_equal("n <= 0 untouched", call_corr(c(1, 2), 1, 4, 1, 1, 0L, start = rep(7, 4)), rep(7, 4))
check_equal("w >= n untouched", call_corr(x, 1, 1, 1, 1, 6L, start = 2), 2)
# Independent of the grid size.
x <- sin(1:400 * 0.7) + 0.1 * cos(1:400 * 2.3)
ref <- call_corr(x, 2, 4, 2, c(0.4, 0.2, 0.1), 5L, nb = 3L)
for (nb in c(4L, 10L, 50L))
  check_equal(sprintf("corrDim nb=%d", nb), call_corr(x, 2, 4, 2, c(0.4, 0.2, 0.1), 5L, nb = nb), ref)
finish()
