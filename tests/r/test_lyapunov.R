# Host test: R calls the divergence curves maxLyapunov and maxLyapunovFromTakens
# through .C and compares them with the plain-R curve from its definition.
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
    label <- sprintf("m=%d lag=%d minNb=%d w=%d", m, lag, min_nb, w)
    want <- brute_divergence(mat, series, lag, eps, steps, max_ref, min_nb, w, "last")
    check(paste("curve not trivial", label), any(want != 0))
    check_equal(paste("maxLyapunov brute force", label),
                lyap(series, x, lag, n, m, eps, steps, max_ref, min_nb, nb, w),
                want, tolerance = 1e-12)
    check_equal(paste("maxLyapunovFromTakens brute force", label),
                lyap_takens(x, n, m, eps, steps, max_ref, min_nb, nb, w),
                brute_divergence(mat, series, lag, eps, steps, max_ref, min_nb, w, "max"),
                tolerance = 1e-12)
  })
}
finish()
