test_that("find_neighbours returns the brute-force neighbour sets, ascending", {
  set.seed(91)
  for (m in 1:4) {
    ps <- matrix(round(runif(150 * m, -3, 3) * 4) / 4, 150, m)  # ties and exact-radius distances
    d <- maxnorm(ps)
    for (r in c(0.25, 0.75, 10)) {
      got <- find_neighbours(ps, r)
      want <- lapply(seq_len(150), function(i) setdiff(which(d[i, ] < r), i))
      expect_identical(got, want, info = sprintf("m=%d r=%g", m, r))
    }
  }
  ps <- matrix(rnorm(200), 100, 2)
  expect_identical(find_neighbours(ps, 0.5, indices = c(7, 3, 7)),
                   find_neighbours(ps, 0.5)[c(7, 3, 7)])
})

test_that("find_neighbours is exact on wide, clustered data and the same on every thread count", {
  set.seed(92)
  big <- cbind(c(rnorm(100, -1e6, 1), rnorm(100, 1e6, 1)), rnorm(200))
  d <- maxnorm(big)
  for (r in c(0.3, 5, 3e6)) {
    want <- lapply(seq_len(200), function(i) setdiff(which(d[i, ] < r), i))
    for (threads in c(1L, 3L)) {
      old <- options(chaosbox.threads = threads)
      expect_identical(find_neighbours(big, r), want, info = sprintf("r=%g threads=%d", r, threads))
      options(old)
    }
  }
})

test_that("identical vectors are neighbours, the reference itself is not", {
  ps <- matrix(c(1, 1, 1, 5), 4, 1)
  expect_identical(find_neighbours(ps, 0.5), list(c(2L, 3L), c(1L, 3L), c(1L, 2L), integer(0)))
})
