# The package's .Call glue (R/native.R, src/r/): exact results equal to brute
# force or to the library routine, for every thread count.

brute_nearest <- function(ps, k, w) {
  n <- nrow(ps)
  d <- maxnorm(ps)
  idx <- matrix(NA_integer_, n, k)
  dist <- matrix(NA_real_, n, k)
  for (i in seq_len(n)) {
    j <- which(abs(seq_len(n) - i) >= max(w, 1))
    o <- j[order(d[i, j], j)][seq_len(min(k, length(j)))]
    idx[i, seq_along(o)] <- o
    dist[i, seq_along(o)] <- d[i, o]
  }
  list(index = idx, distance = dist)
}

test_that("native_nearest equals brute force, ties ordered by index, for any thread count", {
  set.seed(131)
  for (m in c(1, 2, 4)) {
    # A coarse grid of values: many ties and repeated vectors; negative values.
    ps <- matrix(round(runif(150 * m, -3, 3) * 2) / 2, 150, m)
    for (k in c(1, 4)) for (w in c(0, 1, 6)) {
      want <- brute_nearest(ps, k, w)
      for (threads in c(1, 3, 8)) {
        expect_identical(chaosbox:::native_nearest(ps, k, w, threads), want,
                         info = sprintf("m=%d k=%d w=%d threads=%d", m, k, w, threads))
      }
    }
  }
  ps <- delay_embed(henon_map(400)[, "x"], 3)
  expect_identical(chaosbox:::native_nearest(ps, 5, 10, 2), brute_nearest(ps, 5, 10))
})

test_that("native_nearest: too few eligible vectors give NA, identical vectors are cheap", {
  ps <- matrix(c(1, 2, 3), 3, 1)
  expect_identical(chaosbox:::native_nearest(ps, 5, 1), brute_nearest(ps, 5, 1))
  expect_identical(chaosbox:::native_nearest(ps, 2, 2), brute_nearest(ps, 2, 2))
  expect_true(all(is.na(chaosbox:::native_nearest(ps, 1, 3)$index)))
  same <- matrix(7, 60, 2)
  expect_identical(chaosbox:::native_nearest(same, 3, 4), brute_nearest(same, 3, 4))
  # 10^5 vectors on two values: no quadratic search.
  two <- matrix(rep(c(0, 1), each = 50000), ncol = 1)
  r <- chaosbox:::native_nearest(two, 2, 10)
  expect_identical(r$index[c(1, 50001, 1e5), ], matrix(c(11L, 50011L, 50001L, 12L, 50012L, 50002L), 3))
  expect_true(all(r$distance == 0))
})

test_that("native_nearest validates its arguments", {
  ps <- matrix(rnorm(20), 10, 2)
  expect_error(chaosbox:::native_nearest(ps, 0), "`k`")
  expect_error(chaosbox:::native_nearest(ps, 1, -1), "`theiler_window`")
  expect_error(chaosbox:::native_nearest(ps, 1, 0, 0), "`threads`")
  expect_error(chaosbox:::native_nearest(1:10), "`ps`")
  ps[3, 1] <- NA
  expect_error(chaosbox:::native_nearest(ps), "`ps`")
})
