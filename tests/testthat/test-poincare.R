test_that("crossings, times and directions follow the worked examples", {
  p <- poincare_section(matrix(c(-1, 3, -1)), point = 0, normal = 1)
  expect_equal(p$times, c(0.25, 1.75) + 1)
  expect_equal(p$up$times, 1.25)
  expect_equal(p$down$times, 2.75)
  expect_equal(as.character(p$direction), c("up", "down"))
  expect_equal(as.vector(p$points), c(0, 0))
  flipped <- poincare_section(matrix(c(-1, 3)), point = 0, normal = -2)
  expect_length(flipped$down$times, 1)
  expect_length(flipped$up$times, 0)
  expect_length(poincare_section(matrix(c(-1, 0, 1)), 0, 1)$times, 0)  # touching is no crossing
  expect_length(poincare_section(matrix(c(-1e-200, 1e-200)), 0, 1)$times, 0)  # underflow
  two <- poincare_section(cbind(c(0, 2, 4), c(5, 7, 9)), point = c(1, 0), normal = c(1, 0))
  expect_equal(unname(two$points), matrix(c(1, 6), 1))
  expect_equal(two$up$times, 1.5)
})

test_that("poincare_section matches a brute force on a random trajectory", {
  set.seed(61)
  ps <- matrix(rnorm(600), 200, 3)
  point <- c(0.1, -0.2, 0.3)
  normal <- c(1, -0.5, 2)
  p <- poincare_section(ps, point, normal)
  b <- brute_poincare(ps, point, normal)
  expect_equal(p$times, b$times, tolerance = 1e-12)  # both 1-based
  expect_equal(unname(p$points), unname(b$points), tolerance = 1e-12)
  expect_equal(p$up$times, b$times[b$up], tolerance = 1e-12)
  expect_equal(unname(p$down$points), unname(b$points[!b$up, , drop = FALSE]), tolerance = 1e-12)
})

test_that("the Lorenz flow crosses z = 27 as often upwards as downwards", {
  lz <- lorenz_system(5000)
  p <- poincare_section(lz, point = c(0, 0, 27), normal = c(0, 0, 1))
  expect_gt(length(p$times), 50)
  expect_lte(abs(length(p$up$times) - length(p$down$times)), 1)
  expect_equal(unname(p$points[, 3]), rep(27, length(p$times)), tolerance = 1e-9)
  out <- capture.output(res <- withVisible(print(p)))
  expect_false(res$visible)
  pdf(NULL)
  on.exit(dev.off())
  plot(p)
  plot(poincare_section(matrix(c(-1, 3, -1)), 0, 1))
  # A section without crossings prints and plots (an empty plot with a message).
  none <- poincare_section(cbind(1:10, 1:10), point = c(0, 0), normal = c(1, 0))
  expect_length(none$times, 0)
  expect_output(print(none), "0 crossings")
  plot(none)
  expect_equal(nrow(as.data.frame(p)), length(p$times))
  expect_output(print(summary(p)), "return")
  # A series with dimension and delay is embedded first.
  x <- lz[, "x"]
  e <- poincare_section(x, point = c(0, 0), normal = c(1, 0), dimension = 2, delay = 8)
  expect_identical(e$times, poincare_section(delay_embed(x, 2, 8), c(0, 0), c(1, 0))$times)
})
