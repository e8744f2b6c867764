test_that("the worked examples give the documented contours", {
  # Tight values: separation 0 (all distances 0) gives the first level, and
  # distances of exactly 1 lie in the bin [1, 2), whose upper edge is 2.
  a <- space_time_separation(matrix(0:5), separations = 2, step = 1, fractions = 2, levels = 1:4)
  expect_equal(unname(a$contours), matrix(c(1, 2, 1, 2), 2))
  v <- matrix(c(0, 0, 0.5, 1.7, 1.9, 4.0, 4.2))
  b <- space_time_separation(v, separations = 2, step = 1, fractions = 4, levels = c(2, 4, 6, 8, 10))
  expect_equal(unname(b$contours[1, ]), c(2, 2, 2, 2))
  expect_equal(unname(b$contours[2, ]), c(2, 2, 2, 4))
  q <- space_time_separation(matrix(c(0, 0.5, 1, 1.5, 2)), separations = 2, fractions = 1,
                             levels = c(0.25, 0.5, 0.75, 1))
  expect_equal(unname(q$contours[2, 1]), 0.75)  # distances 0.5 lie in [0.5, 0.75)
  expect_equal(b$separations, 0:1)
})

test_that("space_time_separation matches a histogram brute force", {
  set.seed(71)
  ps <- matrix(runif(300), 100, 3)
  levels <- seq(0.05, 1, by = 0.05)
  for (lv in list(levels, NULL)) {
    st <- space_time_separation(ps, separations = 6, step = 3, fractions = 7, levels = lv)
    spacing <- st$levels[1]
    pairs <- 100 - 6 * 3
    for (t in 0:5) {
      j <- (6 * 3 + 1):100
      d <- sort(apply(abs(ps[j, , drop = FALSE] - ps[j - t * 3, , drop = FALSE]), 1, max))
      target <- floor((1:7) * pairs / 7)
      exact <- ifelse(target > 0, d[pmax(target, 1)], 0)
      got <- unname(st$contours[t + 1, ])
      # Within one bin above the exact quantile of the pair distances.
      expect_true(all(got > exact - 1e-12 & got <= exact + spacing + 1e-12), info = t)
    }
  }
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
