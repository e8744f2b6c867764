six <- list(c(2, 3), c(1, 3, 4), c(1, 2, 4), c(2, 3, 5), 4, integer(0))

test_that("the six-vector example gives the documented histograms", {
  cases <- list(
    list(v = 2, d = 2, vertical = c(0, 4, 0, 0, 0, 0), diagonal = c(0, 2, 0, 2, 0, 1)),
    list(v = 1, d = 3, vertical = c(4, 4, 0, 0, 0, 0), diagonal = c(0, 0, 0, 2, 0, 1)),
    list(v = 2, d = 6, vertical = c(0, 4, 0, 0, 0, 0), diagonal = c(0, 0, 0, 0, 0, 1)))
  for (case in cases) {
    h <- recurrence_histograms(six, min_vertical = case$v, min_diagonal = case$d)
    expect_identical(h$vertical, as.integer(case$vertical), info = deparse(case))
    expect_identical(h$diagonal, as.integer(case$diagonal), info = deparse(case))
    expect_identical(h$recurrence, c(8L, 4L, 0L, 0L, 0L, 0L))
  }
  v <- recurrence_histograms(six, which = "vertical")
  expect_identical(v$vertical, c(0L, 4L, 0L, 0L, 0L, 0L))
  expect_null(v$diagonal)
  d <- recurrence_histograms(six, which = "diagonal")
  expect_identical(d$diagonal, c(0L, 2L, 0L, 2L, 0L, 1L))
  expect_null(d$vertical)
  one <- recurrence_histograms(list(integer(0)))
  expect_identical(c(one$vertical, one$diagonal, one$recurrence), c(0L, 1L, 0L))
})

test_that("histograms match line counts on random symmetric recurrence matrices", {
  set.seed(81)
  for (case in list(list(n = 30, p = 0.3, v = 2, d = 2), list(n = 45, p = 0.6, v = 1, d = 3),
                    list(n = 12, p = 0.9, v = 3, d = 1))) {
    R <- random_recurrence(case$n, case$p)
    h <- recurrence_histograms(lists_of(R), min_vertical = case$v, min_diagonal = case$d)
    want <- brute_histograms(R, case$v, case$d)
    expect_identical(h$vertical, want$vertical, info = deparse(case))
    expect_identical(h$diagonal, want$diagonal, info = deparse(case))
    expect_identical(h$recurrence, want$recurrence, info = deparse(case))
  }
})

test_that("measures follow their definitions on the recurrence matrix", {
  set.seed(82)
  R <- random_recurrence(40, 0.35)
  h <- recurrence_histograms(lists_of(R), min_vertical = 2, min_diagonal = 2)
  m <- h$measures
  points <- sum(R)
  diag_lens <- unlist(lapply(1:39, function(k) runs_of(R[cbind(1:(40 - k), (1:(40 - k)) + k)])))
  diag_lens <- rep(diag_lens, 2)  # both halves
  long <- diag_lens[diag_lens >= 2]
  vert_lens <- unlist(lapply(1:40, function(i) runs_of(R[, i])))
  lv <- vert_lens[vert_lens >= 2]
  p <- table(long) / length(long)
  expect_equal(unname(m["recurrence_rate"]), points / (40 * 39))
  expect_equal(unname(m["determinism"]), sum(long) / points)
  expect_equal(unname(m["mean_diagonal_length"]), mean(long))
  expect_equal(unname(m["max_diagonal_length"]), max(long))
  expect_equal(unname(m["diagonal_entropy"]), -sum(p * log(p)))
  expect_equal(unname(m["laminarity"]), sum(lv) / points)
  expect_equal(unname(m["trapping_time"]), mean(lv))
  expect_identical(recurrence_measures(h), m)
})

test_that("recurrence_plot lists are those of a brute-force search, at about the wanted rate", {
  ps <- delay_embed(henon_map(700)[, "x"], 2)
  rp <- recurrence_plot(ps, rate = 0.05)
  d <- maxnorm(ps)
  want <- lapply(seq_len(nrow(ps)), function(i) setdiff(which(d[i, ] < rp$radius), i))
  expect_identical(rp$neighbours, want)
  expect_gt(rp$rate, 0.035)
  expect_lt(rp$rate, 0.065)
  fixed <- recurrence_plot(ps, radius = 0.1)
  expect_identical(fixed$neighbours,
                   lapply(seq_len(nrow(ps)), function(i) setdiff(which(d[i, ] < 0.1), i)))
  h <- recurrence_histograms(rp)
  expect_equal(h$measures[["recurrence_rate"]], rp$rate)
  expect_gt(h$measures[["determinism"]], 0.5)  # a deterministic map
})

test_that("building a recurrence plot shows a progress bar only when asked for", {
  ps <- delay_embed(henon_map(300)[, "x"], 2)
  quiet <- capture.output(a <- recurrence_plot(ps, radius = 0.1))
  expect_length(quiet, 0)
  old <- options(chaosbox.progress = TRUE)
  on.exit(options(old))
  loud <- capture.output(b <- recurrence_plot(ps, radius = 0.1))
  expect_true(any(grepl("100%", loud)))
  expect_identical(a, b)
})

test_that("print and plot work on recurrence plots and histograms", {
  rp <- recurrence_plot(delay_embed(henon_map(400)[, "x"], 2), rate = 0.05)
  h <- recurrence_histograms(rp)
  out <- capture.output(res <- withVisible(print(rp)))
  expect_false(res$visible)
  out <- capture.output(res <- withVisible(print(h)))
  expect_false(res$visible)
  expect_true(any(grepl("determinism", out)))
  pdf(NULL)
  on.exit(dev.off())
  plot(rp)
  plot(rp, max_vectors = 100)
  plot(h)
  plot(h, which = "diagonal", log = FALSE)
  plot(recurrence_histograms(rp, which = "vertical"))
  expect_named(coef(h), names(h$measures))
  df <- as.data.frame(h)
  expect_setequal(unique(df$histogram), c("diagonal", "vertical", "recurrence"))
  expect_equal(sum(df$count[df$histogram == "recurrence"]), h$points)
  expect_equal(nrow(as.data.frame(rp)), sum(lengths(rp$neighbours)))
  expect_output(print(summary(h)), "determinism")
})

test_that("a series is embedded with dimension and delay; a bare series is refused", {
  x <- henon_map(400)[, "x"]
  expect_error(recurrence_plot(x), "pass `dimension` and `delay`")
  a <- recurrence_plot(x, radius = 0.1, dimension = 2)
  b <- recurrence_plot(delay_embed(x, 2), radius = 0.1)
  expect_identical(a$neighbours, b$neighbours)
  # An invalid rate is refused even when the radius is given.
  expect_error(recurrence_plot(x, dimension = 2, radius = 0.1, rate = 2), "`rate` must be")
})

# getHistograms itself on neighbour lists (1-based), through the N x C matrix it takes.
routine_histograms <- function(lists, min_v, min_d) {
  n <- length(lists)
  lens <- lengths(lists)
  width <- max(1L, lens)
  mat <- matrix(0L, n, width)
  for (i in seq_len(n)) if (lens[i]) mat[i, seq_len(lens[i])] <- as.integer(lists[[i]]) - 1L
  .C("getHistograms", mat, as.integer(lens), n, as.integer(min_v), as.integer(min_d),
     vertical = integer(n), diagonal = integer(n), recurrence = integer(n),
     PACKAGE = "chaosbox")[c("vertical", "diagonal", "recurrence")]
}

test_that("from a phase space or from lists, on every thread count, the histograms are getHistograms'", {
  set.seed(83)
  ps <- embed_plain(round(runif(400, -1, 1) * 8) / 8, 2, 1)  # many ties at the radius
  for (case in list(list(r = 0.26, v = 2, d = 2), list(r = 0.5, v = 1, d = 4))) {
    d <- maxnorm(ps)
    want_lists <- lapply(seq_len(nrow(ps)), function(i) setdiff(which(d[i, ] < case$r), i))
    want <- routine_histograms(want_lists, case$v, case$d)
    for (threads in thread_counts) {
      info <- sprintf("r=%g threads=%d", case$r, threads)
      rp <- recurrence_plot(ps, radius = case$r, threads = threads)
      expect_identical(rp$neighbours, want_lists, info = info)
      for (h in list(recurrence_histograms(ps, radius = case$r, min_vertical = case$v,
                                           min_diagonal = case$d, threads = threads),
                     recurrence_histograms(rp, min_vertical = case$v, min_diagonal = case$d,
                                           threads = threads))) {
        expect_identical(h[c("vertical", "diagonal", "recurrence")], want, info = info)
        expect_identical(h$points, sum(as.double(lengths(want_lists))), info = info)
      }
    }
    m <- recurrence_measures(ps, radius = case$r, min_vertical = case$v, min_diagonal = case$d)
    expect_identical(m, recurrence_histograms(rp, min_vertical = case$v, min_diagonal = case$d)$measures)
  }
  # A rate instead of a radius: the same radius as the plot's.
  a <- recurrence_histograms(ps, rate = 0.1)
  b <- recurrence_histograms(recurrence_plot(ps, rate = 0.1))
  expect_identical(a$radius, b$radius)
  expect_identical(a$measures, b$measures)
  only <- recurrence_histograms(ps, radius = 0.26, which = "vertical")
  expect_null(only$diagonal)
  expect_identical(only$vertical, routine_histograms(lists_of(maxnorm(ps) < 0.26 & diag(nrow(ps)) == 0), 2, 2)$vertical)
})
