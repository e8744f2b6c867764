# Host test: R calls the divergence curves maxLyapunov and maxLyapunovFromTakens
# through .C and compares them with a plain-R transcription of the curve.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

lyap <- function(s, x, lag, n, m, eps, steps, max_ref, min_nb, nb, w,
                 out = double(steps + 1)) {
  .C("maxLyapunov", as.double(s), as.double(x), as.integer(lag), as.integer(n),
     as.integer(m), as.double(eps), divergence = as.double(out), as.integer(steps),
     as.integer(max_ref), as.integer(min_nb), as.integer(nb), as.integer(w),
     PACKAGE = PKG)$divergence
}
lyap_takens <- function(x, n, m, eps, steps, max_ref, min_nb, nb, w,
                        out = double(steps + 1)) {
  .C("maxLyapunovFromTakens", as.double(x), as.integer(n), as.integer(m), as.double(eps),
     divergence = as.double(out), as.integer(steps), as.integer(max_ref),
     as.integer(min_nb), as.integer(nb), as.integer(w), PACKAGE = PKG)$divergence
}

# The curve from its definition: all-pairs max-norm neighbours in ascending
# order, sep(i, j, k) the separation after k steps (0-based indices).
brute <- function(mat, sep, eps, steps, max_ref, min_nb, w) {
  n <- nrow(mat)
  last <- n - steps - 1
  out <- numeric(steps + 1)
  used <- 0
  if (last < 0 || max_ref <= 0) return(out)
  for (i in 0:last) {
    if (used >= max_ref) break
    d <- apply(abs(sweep(mat, 2, mat[i + 1, ])), 1, max)
    js <- setdiff(which(d < eps) - 1L, i)
    js <- js[js <= last & abs(js - i) >= w]
    if (length(js) < min_nb) next
    used <- used + 1
    sums <- numeric(steps + 1)
    for (j in js) {
      d0 <- sep(i, j, 0)
      if (d0 != 0) sums <- sums + sapply(0:steps, function(k) sep(i, j, k)) / d0
    }
    out <- out + log(sums / length(js))
  }
  if (used > 0) out <- out / used
  out
}

# Worked example: m = 1, both routines measure the same separation.
s <- c(0, 0.125, 1, 0.0625, 0.5, 2)
cases <- list(
  list(max_ref = 10, min_nb = 1, w = 1, want = (log(6.5) + log(7.5) + log(7)) / 3),
  list(max_ref = 10, min_nb = 2, w = 1, want = (log(6.5) + log(7.5) + log(7)) / 3),
  list(max_ref = 2, min_nb = 1, w = 1, want = (log(6.5) + log(7.5)) / 2),
  list(max_ref = 10, min_nb = 1, w = 2, want = (log(6) + log(8) + log(7)) / 3),
  list(max_ref = 10, min_nb = 3, w = 1, want = 0))
for (cs in cases) {
  label <- sprintf("worked example maxRef=%d minNb=%d w=%d", cs$max_ref, cs$min_nb, cs$w)
  check_equal(paste("maxLyapunov", label),
              lyap(s, s, 1, 6, 1, 0.25, 1, cs$max_ref, cs$min_nb, 3, cs$w),
              c(0, cs$want), tolerance = 1e-14)
  check_equal(paste("maxLyapunovFromTakens", label),
              lyap_takens(s, 6, 1, 0.25, 1, cs$max_ref, cs$min_nb, 3, cs$w),
              c(0, cs$want), tolerance = 1e-14)
}
check_equal("worked example value",
            lyap(s, s, 1, 6, 1, 0.25, 1, 10, 1, 3, 1)[2], 1.944205, tolerance = 1e-6)

# Early returns: negative timeSteps writes nothing; L < 0 or maxRef <= 0 zeros.
check_equal("negative timeSteps leaves the output",
            lyap(s, s, 1, 6, 1, 0.25, -1, 10, 1, 3, 1, out = c(7, 7, 7)), c(7, 7, 7))
check_equal("negative timeSteps leaves the output (FromTakens)",
            lyap_takens(s, 6, 1, 0.25, -1, 10, 1, 3, 1, out = c(7, 7, 7)), c(7, 7, 7))
check_equal("timeSteps >= N gives zeros",
            lyap(s, s, 1, 6, 1, 0.25, 6, 10, 1, 3, 1, out = rep(7, 7)), rep(0, 7))
check_equal("maxReferenceVectors 0 gives zeros (FromTakens)",
            lyap_takens(s, 6, 1, 0.25, 1, 0, 1, 3, 1, out = c(7, 7)), c(0, 0))

# Random data against the definition, both routines.
set.seed(11)
for (cfg in list(list(m = 1, lag = 1, eps = 0.2, steps = 4, max_ref = 500, min_nb = 1, nb = 3, w = 0),
                 list(m = 2, lag = 1, eps = 0.3, steps = 6, max_ref = 500, min_nb = 2, nb = 5, w = 3),
                 list(m = 3, lag = 2, eps = 0.5, steps = 3, max_ref = 30, min_nb = 1, nb = 4, w = 5),
                 list(m = 4, lag = 3, eps = 0.8, steps = 8, max_ref = 500, min_nb = 3, nb = 7, w = 1))) {
  with(cfg, {
    n <- 150L
    series <- runif(n + (m - 1) * lag, -1, 1)
    x <- embed_series(series, m, lag)
    mat <- matrix(x, n, m)
    o <- (m - 1) * lag
    sep_series <- function(i, j, k) abs(series[i + o + k + 1] - series[j + o + k + 1])
    sep_rows <- function(i, j, k) max(abs(mat[i + k + 1, ] - mat[j + k + 1, ]))
    label <- sprintf("m=%d lag=%d minNb=%d w=%d", m, lag, min_nb, w)
    want <- brute(mat, sep_series, eps, steps, max_ref, min_nb, w)
    check(paste("curve not trivial", label), any(want != 0))
    check_equal(paste("maxLyapunov brute force", label),
                lyap(series, x, lag, n, m, eps, steps, max_ref, min_nb, nb, w),
                want, tolerance = 1e-12)
    check_equal(paste("maxLyapunovFromTakens brute force", label),
                lyap_takens(x, n, m, eps, steps, max_ref, min_nb, nb, w),
                brute(mat, sep_rows, eps, steps, max_ref, min_nb, w), tolerance = 1e-12)
  })
}
finish()
