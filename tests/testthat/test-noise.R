test_that("noise_reduction matches the local average and leaves the caller's series alone", {
  x <- c(0.5, -0.4, 1.4, 0.2)
  keep <- x
  expect_equal(noise_reduction(x, dimension = 1, radius = 1, boxes = 3),
               c(0.425, 0.1, 0.95, 0.1), tolerance = 1e-12)
  expect_identical(x, keep)
  y <- c(0.0, 0.3, 0.1, 0.35, 0.05, 2.0, 0.2)
  expect_equal(noise_reduction(y, dimension = 3, radius = 0.5),
               c(0, 0.25, 0.25, 0.25, 0.05, 2, 0.2), tolerance = 1e-12)
  set.seed(51)
  z <- round(rnorm(80) * 4) / 4
  for (m in 1:4) {
    expect_equal(noise_reduction(z, dimension = m, radius = 0.6), brute_noise(z, m, 0.6),
                 tolerance = 1e-12, info = m)
  }
  twice <- noise_reduction(z, dimension = 3, radius = 0.6, passes = 2)
  expect_equal(twice, brute_noise(brute_noise(z, 3, 0.6), 3, 0.6), tolerance = 1e-12)
})

test_that("one pass lowers the noise on a noisy Henon series", {
  clean <- henon_map(3000)[, "x"]
  set.seed(52)
  noisy <- clean + rnorm(3000, sd = 0.02 * sd(clean))
  cleaned <- noise_reduction(noisy, dimension = 3, radius = 0.05)
  expect_lt(sd(cleaned - clean), 0.8 * sd(noisy - clean))
})

test_that("on every thread count a pass is the routine's own, bit for bit", {
  x <- tied_series(2000, 305)
  keep <- x
  for (m in c(1, 4)) for (r in c(0.4, 1.5)) {
    ps <- embed_plain(x, m, 1)
    want <- .C(chaosbox:::C_nonlinearNoiseReduction, series = x, as.double(ps), nrow(ps), as.integer(m), r,
               8L)$series
    for (threads in thread_counts) {
      got <- noise_reduction(x, dimension = m, radius = r, boxes = 8, threads = threads)
      expect_identical(got, want, info = sprintf("m=%d r=%g threads=%d", m, r, threads))
    }
  }
  expect_identical(x, keep)
})

test_that("the corrected series keeps the time axis and names of the series given", {
  plain <- noise_reduction(as.vector(sunspot.year), radius = 20)
  cases <- list(list(sunspot.year, stats::tsp(sunspot.year)),
                list(ts(matrix(sunspot.year), start = 1700), stats::tsp(sunspot.year)),
                list(structure(as.vector(sunspot.year), dt = 0.5), NULL))
  for (cs in cases) {
    out <- noise_reduction(cs[[1]], radius = 20)
    expect_identical(as.vector(out), plain)
    expect_identical(stats::tsp(out), cs[[2]])
  }
  expect_identical(attr(noise_reduction(structure(as.vector(sunspot.year), dt = 0.5), radius = 20), "dt"), 0.5)
  named <- setNames(c(0.5, -0.4, 1.4, 0.2), letters[1:4])
  expect_named(noise_reduction(named, dimension = 1, radius = 1, boxes = 3), letters[1:4])
})

# Local projective noise reduction (Grassberger et al. 1993). Tolerances:
# on the Henon map with 5 % noise TISEAN's ghkss (m 7, q 2, k 30) lowers the
# noise by 3.0x in one pass and 4.7x in three on 10^4 samples, and this method
# by the same factors within 3 % (bench/bench_projective.R); the tests ask for
# at least 3x on Henon and 2x on Lorenz (dt 0.01) at three passes. The factors
# depend on the length through the neighbourhoods' size (5000 samples reduce
# less at these settings), so the length is that of the comparison.
noise_case <- function(clean, level, seed = 1) {
  set.seed(seed)
  clean + level * sd(clean) * rnorm(length(clean))
}
reduction <- function(clean, noisy, cleaned) sqrt(mean((noisy - clean)^2) / mean((cleaned - clean)^2))

test_that("projective noise reduction lowers the noise on Henon and Lorenz", {
  h <- as.numeric(henon_map(10000)[, "x"])
  l <- as.numeric(lorenz_system(10000)[, "x"])
  cases <- list(list(h, 0.05, 3, 3), list(h, 0.10, 3, 3), list(l, 0.05, 3, 2), list(l, 0.10, 3, 2))
  for (case in cases) {
    noisy <- noise_case(case[[1]], case[[2]])
    r <- noise_reduction(noisy, 7, method = "projective", manifold_dimension = 2, neighbours = 30,
                         passes = case[[3]])
    expect_s3_class(r, "chaosbox_noise_reduction")
    expect_gt(reduction(case[[1]], noisy, as.numeric(r$cleaned)), case[[4]])
    expect_identical(as.numeric(r$noisy), noisy)
  }
})

test_that("projective noise reduction is bit-identical for every thread count", {
  noisy <- noise_case(as.numeric(henon_map(3000)[, "x"]), 0.05)
  one <- noise_reduction(noisy, 6, method = "projective", passes = 2, threads = 1)$cleaned
  for (t in c(2, 3, 7)) {
    expect_identical(noise_reduction(noisy, 6, method = "projective", passes = 2, threads = t)$cleaned, one)
  }
})

test_that("a clean series quantised to 8 bits changes by less than one step", {
  # The projection's own bias on curved manifolds (the same for ghkss: 0.0028
  # RMS on clean Henon x) stays below the quantisation of common recordings.
  for (s in list(as.numeric(henon_map(10000)[, "x"]), as.numeric(lorenz_system(10000)[, "x"]))) {
    step <- diff(range(s)) / 256
    q <- round(s / step) * step
    r <- noise_reduction(q, 7, method = "projective", manifold_dimension = 2, neighbours = 30)
    expect_lt(sqrt(mean((as.numeric(r$cleaned) - q)^2)), step)
  }
})

test_that("projective results keep the series' form and have the usual methods", {
  x <- ts(noise_case(as.numeric(henon_map(800)[, "x"]), 0.05), start = 3, deltat = 0.5)
  r <- noise_reduction(x, method = "projective")
  expect_true(is.ts(r$cleaned))
  expect_identical(tsp(r$cleaned), tsp(x))
  d <- as.data.frame(r)
  expect_identical(names(d), c("time", "noisy", "cleaned", "correction"))
  expect_equal(d$time[1:2], c(3, 3.5))
  expect_named(coef(r), "rms_correction")
  expect_output(print(r), "projective")
  expect_output(print(summary(r)), "pass")
  pdf(NULL); on.exit(dev.off())
  expect_silent(plot(r))
  expect_identical(r$dimension, 5L)
})

test_that("projective noise reduction refuses what it cannot do", {
  x <- as.numeric(henon_map(200)[, "x"])
  cases <- list(
    list(list(dimension = 3, manifold_dimension = 3), "manifold_dimension"),
    list(list(dimension = 1), "dimension"),
    list(list(neighbours = 500), "neighbours"),
    list(list(radius = -1), "radius"),
    list(list(boxes = 10), "boxes"),
    list(list(weighting = "other"), "weighting"),
    list(list(passes = 0), "passes"))
  for (case in cases) {
    expect_error(do.call(noise_reduction, c(list(x, method = "projective"), case[[1]])), case[[2]])
  }
  expect_error(noise_reduction(x, neighbours = 10), "`neighbours`")
  expect_error(noise_reduction(rep(1, 50), method = "projective"), "`x`")
  expect_error(noise_reduction(replace(x, 3, NaN), method = "projective"), "`x`")
  old <- options(chaosbox.max_memory = 1e3); on.exit(options(old))
  expect_error(noise_reduction(x, method = "projective"), "max_memory")
})

test_that("projective noise reduction works at any magnitude", {
  # Scaling by a power of two changes no bit; any other scale only rounding.
  x <- noise_case(as.numeric(henon_map(1500)[, "x"]), 0.05)
  base <- noise_reduction(x, method = "projective")$cleaned
  expect_identical(noise_reduction(x * 2^-900, method = "projective")$cleaned, base * 2^-900)
  for (f in c(1e300, 1e-300)) {
    got <- noise_reduction(x * f, method = "projective")$cleaned
    expect_equal(got / f, base, tolerance = 1e-12)
  }
})

test_that("the standard weighting keeps the ends of each delay vector", {
  # The first and last samples of the series appear only as the first or last
  # coordinate of a delay vector: the standard weighting barely moves them
  # (corrections scaled by 1/1000^2), the Euclidean metric moves them freely.
  x <- noise_case(as.numeric(henon_map(2000)[, "x"]), 0.05)
  n <- length(x)
  std <- noise_reduction(x, 5, method = "projective")
  euc <- noise_reduction(x, 5, method = "projective", weighting = "euclidean")
  typical <- coef(std)[[1]]
  expect_lt(max(abs((std$cleaned - x)[c(1, n)])), 1e-4 * typical)
  expect_gt(max(abs((euc$cleaned - x)[c(1, n)])), 1e-2 * typical)
  expect_identical(euc$weighting, "euclidean")
})
