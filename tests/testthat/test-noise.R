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
