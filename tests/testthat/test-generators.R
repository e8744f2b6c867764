test_that("the generators give bounded orbits on the attractors", {
  h <- henon_map(1000)
  expect_equal(dim(h), c(1000, 2))
  expect_true(all(abs(h[, "x"]) < 1.5))
  expect_equal(h[2, "y"], 0.3 * h[1, "x"], ignore_attr = TRUE)
  expect_equal(h[2, "x"], 1 - 1.4 * h[1, "x"]^2 + h[1, "y"], ignore_attr = TRUE)
  expect_identical(henon_map(10), henon_map(10))
  lz <- lorenz_system(2000)
  expect_equal(dim(lz), c(2000, 3))
  expect_true(all(abs(lz[, "x"]) < 25) && all(lz[, "z"] > 0 & lz[, "z"] < 55))
  expect_equal(attr(lz, "dt"), 0.01)
  expect_error(henon_map(100, a = 3), "escaped")
})

test_that("a step too small for a time axis is refused naming `dt`; a tiny normal one integrates", {
  for (dt in c(5e-324, 1e-310)) {
    expect_error(lorenz_system(50, dt = dt), "`dt`", fixed = TRUE, info = format(dt))
  }
  lz <- lorenz_system(50, dt = 1e-300, transient = 0)
  expect_identical(stats::deltat(lz), 1e-300)
  expect_equal(as.vector(lz[50, ]), c(1, 1, 1))
})
