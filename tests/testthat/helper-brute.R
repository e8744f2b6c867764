# Plain-R brute forces: every pair or every point examined directly, following
# the definitions the package documents, for comparison with the fast routines.

options(chaosbox.warn_theiler = FALSE, chaosbox.progress = FALSE)

# Max-norm distance matrix of the rows of a matrix.
maxnorm <- function(ps) {
  ps <- as.matrix(ps)
  d <- matrix(0, nrow(ps), nrow(ps))
  for (c in seq_len(ncol(ps))) d <- pmax(d, abs(outer(ps[, c], ps[, c], "-")))
  d
}

embed_plain <- function(x, m, lag) {
  n <- length(x) - (m - 1) * lag
  sapply(seq_len(m) - 1L, function(c) x[seq_len(n) + c * lag])
}

# The package's window: a pair counts when |i - j| >= w and i != j. Correlation
# sums are the fraction of those pairs closer than the radius.
brute_corr_sums <- function(x, dims, lag, radii, w) {
  n <- length(x) - (max(dims) - 1) * lag
  t(sapply(dims, function(m) {
    brute_corr_sums_ps(embed_plain(x, m, lag)[seq_len(n), , drop = FALSE], radii, w)
  }))
}

brute_corr_sums_ps <- function(ps, radii, w) {
  n <- nrow(ps)
  d <- maxnorm(ps)
  sep <- outer(seq_len(n), seq_len(n), function(i, j) j - i)
  pair <- sep >= max(w, 1)
  vapply(radii, function(r) sum(pair & d < r), numeric(1)) / sum(pair)
}

# Order-q sums: (1/M) sum over references w' <= i < n - w' (0-based) of
# (n_i / (M - 1))^(q - 1), partners on either side with |i - j| >= w, i != j,
# j < n, where w' = max(w - 1, 0) is the half-width of the excluded band.
brute_generalized <- function(ps_n, n, radii, w, q) {
  w <- max(w - 1, 0)
  d <- maxnorm(ps_n)[seq_len(n), seq_len(n), drop = FALSE]
  M <- n - 2 * w
  refs <- (w + 1):(n - w)
  sep <- abs(outer(seq_len(n), seq_len(n), "-"))
  vapply(radii, function(r) {
    counts <- rowSums((d < r & sep > w)[refs, , drop = FALSE])
    sum(counts^(q - 1)) / (M * (M - 1)^(q - 1))
  }, numeric(1))
}

# Fixed-mass data: mean log10 distance to the k-th nearest eligible vector.
brute_d1 <- function(ps, mass, refs, w, max_neighbours) {
  w <- max(w - 1, 0)  # |i - j| >= w is |i - j| > w - 1
  n <- nrow(ps)
  np <- n - (2 * w + 1)
  k <- floor(mass * np) + 1
  last <- n  # 1-based index limit
  if (k > max_neighbours) {
    npp <- floor(np * max_neighbours / k)
    k <- max_neighbours
    last <- 2 * w + 1 + npp + 1
  }
  d <- maxnorm(ps)
  mean(vapply(seq_len(refs), function(i) {
    j <- seq_len(n)
    ok <- abs(j - i) > w & j <= last
    log10(sort(d[i, ok])[k])
  }, numeric(1)))
}

# Divergence curve: separation on the last coordinate ("last") or max norm.
brute_divergence <- function(ps, series, lag, radius, steps, max_ref, min_nb, w, how) {
  n <- nrow(ps)
  m <- ncol(ps)
  last <- n - steps - 1  # 0-based
  d <- maxnorm(ps)
  sep <- function(i, j, k) {  # 1-based rows
    if (how == "last") abs(series[i + (m - 1) * lag + k] - series[j + (m - 1) * lag + k])
    else max(abs(ps[i + k, ] - ps[j + k, ]))
  }
  out <- numeric(steps + 1)
  used <- 0
  if (last < 0) return(out)
  for (i in seq_len(last + 1)) {
    if (used >= max_ref) break
    js <- which(d[i, ] < radius & seq_len(n) != i & seq_len(n) <= last + 1 & abs(seq_len(n) - i) >= w)
    if (length(js) < min_nb) next
    sums <- numeric(steps + 1)
    for (j in js) {
      d0 <- sep(i, j, 0)
      if (d0 != 0) sums <- sums + vapply(0:steps, function(k) sep(i, j, k), numeric(1)) / d0
    }
    out <- out + log(sums / length(js))
    used <- used + 1
  }
  if (used > 0) out / used else out
}

brute_noise <- function(x, m, radius) {
  ps <- embed_plain(x, m, 1)
  h <- floor(m / 2)
  d <- maxnorm(ps)
  out <- x
  for (i in seq_len(nrow(ps))) {
    j <- which(d[i, ] < radius & seq_len(nrow(ps)) != i)
    if (length(j)) out[i + h] <- (x[i + h] + sum(ps[j, h + 1])) / (length(j) + 1)
  }
  out
}

brute_poincare <- function(ps, point, normal) {
  s <- as.vector(sweep(ps, 2, point) %*% normal)
  i <- which(s[-length(s)] * s[-1] < 0)
  a <- s[i]
  b <- s[i + 1]
  f <- a / (a - b)
  pts <- ps[i, , drop = FALSE] + (ps[i + 1, , drop = FALSE] - ps[i, , drop = FALSE]) * f
  list(times = i + f, points = pts, up = a < 0)
}

brute_space_time <- function(ps, levels, T, s, F) {
  n <- nrow(ps)
  B <- length(levels)
  L <- levels[B]
  P <- n - T * s
  out <- matrix(levels[1], T, F)
  if (P <= 0) return(out)
  for (t in 0:(T - 1)) {
    j <- (T * s + 1):n
    d <- apply(abs(ps[j, , drop = FALSE] - ps[j - t * s, , drop = FALSE]), 1, max)
    bins <- pmin(trunc(d / L * B), B - 1)
    hist <- tabulate(bins + 1, B)
    for (q in 0:(F - 1)) {
      target <- ((q + 1) * P) %/% F
      k <- if (target <= 0) 0 else which(cumsum(hist) >= target)[1]
      out[t + 1, q + 1] <- levels[min(k, B - 1) + 1]
    }
  }
  out
}

# Histograms of a symmetric recurrence matrix (diagonal implied), counted on
# the matrix itself.
runs_of <- function(v) {
  r <- rle(v)
  r$lengths[r$values]
}

brute_histograms <- function(R, min_v, min_d) {
  n <- nrow(R)
  diag(R) <- FALSE
  vertical <- integer(n)
  for (i in seq_len(n)) {
    col <- R[, i]
    col[i] <- FALSE
    for (L in runs_of(col)) if (L >= min_v) vertical[L] <- vertical[L] + 1L
  }
  diagonal <- integer(n)
  recurrence <- integer(n)
  for (k in seq_len(n - 1)) {
    dk <- R[cbind(seq_len(n - k), seq_len(n - k) + k)]
    recurrence[k] <- 2L * sum(dk)
    for (L in runs_of(dk)) if (L >= min_d) diagonal[L] <- diagonal[L] + 2L
  }
  diagonal[n] <- 1L
  list(vertical = vertical, diagonal = diagonal, recurrence = recurrence)
}

random_recurrence <- function(n, p) {
  R <- matrix(runif(n * n) < p, n, n)
  R[lower.tri(R)] <- t(R)[lower.tri(R)]
  diag(R) <- FALSE
  R
}

lists_of <- function(R) lapply(seq_len(nrow(R)), function(i) which(R[i, ]))

# Evaluates expr with the warning about a Theiler window of 0 switched on.
with_theiler_warning <- function(expr) {
  old <- options(chaosbox.warn_theiler = TRUE)
  on.exit(options(old))
  expr
}

# Thread counts under which every threaded function must give the one-thread
# result, bit for bit: one, two, an odd count and more threads than blocks of
# small inputs.
thread_counts <- c(1, 2, 3, 8)

# A series with ties (values on a grid of `step`, negative ones too).
tied_series <- function(n, seed, step = 1 / 3) {
  set.seed(seed)
  round(rnorm(n) / step) * step
}

# The progressr conditions an expression signals (progress on, progressr
# enabled), and what it writes to stdout: list(reports, stdout).
progress_reports <- function(expr) {
  # progressr enabled, with a handler that draws nothing (the bars would go
  # to stderr): the conditions are counted on their way.
  old <- options(chaosbox.progress = TRUE, progressr.enable = TRUE,
                 progressr.handlers = list(progressr::handler_void))
  on.exit(options(old))
  n <- 0L
  out <- utils::capture.output(invisible(withCallingHandlers(expr, progression = function(c) n <<- n + 1L)),
                               type = "output")
  list(reports = n, stdout = out)
}
