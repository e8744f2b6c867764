test_that("the worked examples give the documented contours", {
  a <- space_time_separation(matrix(0:5), separations = 2, step = 1, fractions = 2, levels = 1:4)
  expect_equal(unname(a$contours), matrix(c(2, 3, 2, 3), 2))
  v <- matrix(c(0, 0, 0.5, 1.7, 1.9, 4.0, 4.2))
  b <- space_time_separation(v, separations = 2, step = 1, fractions = 4, levels = c(2, 4, 6, 8, 10))
  expect_equal(unname(b$contours[1, ]), c(4, 4, 4, 4))
  expect_equal(unname(b$contours[2, ]), c(4, 4, 4, 6))
  expect_equal(b$separations, 0:1)
})

test_that("space_time_separation matches a histogram brute force", {
  set.seed(71)
  ps <- matrix(runif(300), 100, 3)
  levels <- seq(0.05, 1, by = 0.05)
  st <- space_time_separation(ps, separations = 6, step = 3, fractions = 7, levels = levels)
  expect_equal(unname(st$contours), brute_space_time(ps, levels, 6, 3, 7))
})

test_that("print and plot work on space-time contours", {
  st <- space_time_separation(delay_embed(lorenz_system(1500)[, "x"], 3, 8), separations = 20,
                              step = 5, fractions = 4)
  expect_equal(dim(st$contours), c(20, 4))
  expect_true(all(diff(t(st$contours)) >= 0))  # contours rise with the fraction
  out <- capture.output(res <- withVisible(print(st)))
  expect_false(res$visible)
  pdf(NULL)
  on.exit(dev.off())
  plot(st)
})
