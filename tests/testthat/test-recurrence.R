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
  v <- recurrence_histograms(six, lines = "vertical")
  expect_identical(v$vertical, c(0L, 4L, 0L, 0L, 0L, 0L))
  expect_null(v$diagonal)
  d <- recurrence_histograms(six, lines = "diagonal")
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
  loud <- progress_reports(b <- recurrence_plot(ps, radius = 0.1))
  expect_gt(loud$reports, 0)
  expect_length(loud$stdout, 0)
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
  # The picture is streamed from the vectors: the lists are not read.
  no_lists <- rp
  no_lists$neighbours <- rep(list(sum), rp$vectors)
  expect_silent(plot(no_lists, max_vectors = 50))
  older <- rp
  older$spaces <- NULL  # a plot object without its vectors is drawn from its lists
  expect_silent(plot(older))
  plot(h)
  plot(h, which = "diagonal", log = FALSE)
  plot(recurrence_histograms(rp, lines = "vertical"))
  expect_named(coef(h), names(h$measures))
  df <- as.data.frame(h)
  expect_setequal(unique(df$histogram), c("diagonal", "vertical", "recurrence", "white"))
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
  .C(chaosbox:::C_getHistograms, mat, as.integer(lens), n, as.integer(min_v), as.integer(min_d),
     vertical = integer(n), diagonal = integer(n), recurrence = integer(n))[c("vertical", "diagonal", "recurrence")]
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
  only <- recurrence_histograms(ps, radius = 0.26, lines = "vertical")
  expect_null(only$diagonal)
  expect_identical(only$vertical, routine_histograms(lists_of(maxnorm(ps) < 0.26 & diag(nrow(ps)) == 0), 2, 2)$vertical)
})

# The recurrence matrix of ps in a norm, pairs with |i - j| < w left out.
brute_plot <- function(ps, r, norm = "max", w = 1) {
  ps <- as.matrix(ps)
  d <- unname(as.matrix(stats::dist(ps, method = switch(norm, max = "maximum", norm))))
  sep <- abs(outer(seq_len(nrow(ps)), seq_len(nrow(ps)), "-"))
  (d < r) & sep >= max(w, 1)
}

# White vertical lines of a recurrence matrix: gaps between two recurrence
# points of a column.
brute_white <- function(R) {
  gaps <- unlist(lapply(seq_len(ncol(R)), function(j) { k <- which(R[, j]); d <- diff(k) - 1; d[d > 0] }))
  tabulate(gaps, nbins = max(dim(R)))
}

test_that("every norm and Theiler window streams the histograms of the brute-force plot", {
  set.seed(84)
  ps <- embed_plain(round(runif(160, -1, 1) * 6) / 6, 3, 2)  # ties at the radius
  for (case in list(list(norm = "max", r = 1 / 3, w = 1), list(norm = "euclidean", r = 0.5, w = 4),
                    list(norm = "manhattan", r = 2 / 3, w = 2), list(norm = "euclidean", r = 1e-3, w = 1))) {
    R <- brute_plot(ps, case$r, case$norm, case$w)
    want <- routine_histograms(lists_of(R), 2, 2)
    for (threads in thread_counts) {
      info <- sprintf("%s w=%d threads=%d", case$norm, case$w, threads)
      rp <- recurrence_plot(ps, radius = case$r, norm = case$norm, theiler_window = case$w,
                            threads = threads)
      expect_identical(rp$neighbours, lists_of(R), info = info)
      h <- recurrence_histograms(ps, radius = case$r, norm = case$norm, theiler_window = case$w,
                                 threads = threads)
      expect_identical(h[c("vertical", "diagonal", "recurrence")], want, info = info)
      expect_identical(h$white, brute_white(R), info = info)
      expect_identical(recurrence_histograms(rp)[c("vertical", "diagonal", "recurrence", "white")],
                       h[c("vertical", "diagonal", "recurrence", "white")], info = info)
    }
    expect_equal(h$measures[["recurrence_rate"]], sum(R) / sum(abs(outer(1:nrow(ps), 1:nrow(ps), "-")) >= case$w))
    out <- paste(capture.output(print(h)), collapse = " ")  # the header wraps at the console width
    out <- gsub("\\s+", " ", out)
    expect_true(grepl(paste(case$norm, "norm"), out) && grepl(paste("Theiler window", case$w), out))
  }
})

test_that("the new measures follow their definitions on the recurrence matrix", {
  set.seed(85)
  ps <- embed_plain(cumsum(rnorm(300)), 2, 1)
  w <- 3
  R <- brute_plot(ps, 1.5, "euclidean", w)
  h <- recurrence_histograms(ps, radius = 1.5, norm = "euclidean", theiler_window = w)
  m <- h$measures
  n <- nrow(ps)
  lens <- unlist(lapply(1:(n - 1), function(k) runs_of(R[cbind(1:(n - k), (1:(n - k)) + k)])))
  long <- lens[lens >= 2]
  p <- table(long) / length(long)
  rr <- sum(R) / sum(abs(outer(1:n, 1:n, "-")) >= w)
  white <- unlist(lapply(1:n, function(j) { k <- which(R[, j]); d <- diff(k) - 1; d[d > 0] }))
  pw <- table(white) / length(white)
  k <- w:(n - 10)
  rate_k <- vapply(k, function(d) mean(R[cbind(1:(n - d), (1:(n - d)) + d)]), numeric(1))
  expect_equal(m[["divergence"]], 1 / max(long))
  expect_equal(m[["normalised_entropy"]], -sum(p * log(p)) / log(max(long) - 2 + 1))
  expect_equal(m[["determinism_ratio"]], (2 * sum(long) / sum(R)) / rr)
  expect_equal(m[["mean_recurrence_time"]], mean(white))
  expect_equal(m[["recurrence_time_entropy"]], -sum(pw * log(pw)))
  expect_equal(m[["trend"]], unname(coef(lm(rate_k ~ k))[2]))
  prof <- diagonal_profile(h, offsets = c(0, 1, 5, 40))
  expect_equal(prof$rate, c(0, 0, mean(R[cbind(1:(n - 5), 6:n)]), mean(R[cbind(1:(n - 40), 41:n)])))
  expect_error(diagonal_profile(h, offsets = n), "`offsets`")
})

test_that("`rate` gives the radius of the closest achievable rate over the whole plot", {
  set.seed(86)
  for (case in list(list(x = rnorm(500), norm = "euclidean", rate = 0.07, w = 1),
                    list(x = rpois(500, 3), norm = "max", rate = 0.2, w = 5))) {
    ps <- embed_plain(case$x, 2, 1)
    n <- nrow(ps)
    d <- as.matrix(stats::dist(ps, method = switch(case$norm, max = "maximum", case$norm)))
    upper <- d[upper.tri(d) & outer(1:n, 1:n, "-") <= -case$w]
    counts <- c(0, vapply(sort(unique(upper)), function(v) sum(upper <= v), numeric(1)))
    best <- counts[which.min(abs(counts - case$rate * length(upper)))]
    h <- suppressWarnings(recurrence_histograms(ps, rate = case$rate, norm = case$norm,
                                                theiler_window = case$w))
    expect_equal(h$points / 2, best)
    expect_equal(sum(upper < h$radius), best)
    expect_equal(h$requested_rate, case$rate)
    expect_true(any(grepl("requested", capture.output(print(h)))))
  }
  # Counts: the closest achievable rate lies far from a small request.
  counts <- rpois(800, 0.5)
  expect_warning(h <- recurrence_histograms(counts, dimension = 1, rate = 0.05), "recurrence rate reached")
  expect_gt(h$measures[["recurrence_rate"]], 0.3)
})

test_that("the default Theiler window leaves out the line beside the main diagonal", {
  x <- lorenz_system(3000)[, "x"]
  h <- recurrence_histograms(x, dimension = 3, delay = 10, rate = 0.05)
  expect_gt(h$theiler_window, 1)
  expect_lt(h$measures[["max_diagonal_length"]], nrow(delay_embed(x, 3, 10)) - 1)
  w1 <- recurrence_histograms(x, dimension = 3, delay = 10, radius = h$radius, theiler_window = 1)
  expect_equal(w1$measures[["max_diagonal_length"]], nrow(delay_embed(x, 3, 10)) - 1)
})

test_that("windowed recurrence gives times in the series' time and streams each window", {
  wr <- windowed_recurrence(sunspot.month, width = 600, step = 600, dimension = 2, delay = 3,
                            rate = 0.1)
  expect_equal(wr$table$time[1], tsp(sunspot.month)[1] + (300.5 - 1) / 12)
  expect_identical(wr$settings$theiler_window,
                   chaosbox:::recurrence_theiler(NULL, unclass(delay_embed(sunspot.month, 2, 3)), 599L))
  ps <- delay_embed(sunspot.month, 2, 3)
  one <- recurrence_measures(unclass(ps)[1:600, ], radius = wr$settings$radius,
                             theiler_window = wr$settings$theiler_window)
  expect_equal(unlist(wr$table[1, wr$measures]), one[wr$measures])
  all <- windowed_recurrence(sunspot.month, width = 1500, dimension = 2, delay = 3,
                             radius = wr$settings$radius, norm = "euclidean", measures = "all")
  expect_true("mean_recurrence_time" %in% all$measures)
  expect_identical(all$settings$norm, "euclidean")
  out <- capture.output(res <- withVisible(print(all)))
  expect_false(res$visible)
  expect_true(any(grepl("euclidean norm", out)) && any(grepl("Theiler window", out)))
  expect_true(any(grepl("Recurrence measures over", out)))
  expect_error(windowed_recurrence(sunspot.month, 600, dimension = 2, measures = "nope"), "`measures`")
})

test_that("histograms without lines plot empty with a message for every `which`", {
  h <- recurrence_histograms(list(integer(0)))
  pdf(NULL)
  on.exit(dev.off())
  for (w in c("diagonal", "vertical", "recurrence", "white")) expect_silent(plot(h, which = w))
  expect_silent(plot(h))
})

test_that("bad recurrence arguments are refused naming the argument", {
  ps <- delay_embed(henon_map(300)[, "x"], 2)
  bad <- list(list(quote(recurrence_histograms(ps, norm = "cosine")), "`norm`"),
              list(quote(recurrence_histograms(ps, rate = 0)), "`rate`"),
              list(quote(recurrence_histograms(ps, rate = 1)), "`rate`"),
              list(quote(recurrence_histograms(ps, radius = 0)), "`radius`"),
              list(quote(recurrence_histograms(ps, radius = 100)), "`radius`"),
              list(quote(recurrence_histograms(ps, radius = 0.1, theiler_window = -1)), "`theiler_window`"),
              list(quote(recurrence_histograms(ps, radius = 0.1, theiler_window = 1e6)), "`theiler_window`"),
              list(quote(recurrence_histograms(ps, radius = 0.1, threads = 0)), "`threads`"),
              list(quote(recurrence_histograms(c(1, NA, 3, 4), dimension = 2, radius = 1)), "`x`"),
              list(quote(recurrence_histograms(c(1, Inf, 3, 4), dimension = 2, radius = 1)), "`x`"),
              list(quote(recurrence_plot(ps, norm = 2)), "`norm`"),
              list(quote(recurrence_histograms(list(1, 2), norm = "max")), "`norm`"),
              list(quote(recurrence_histograms(list(2, 1), theiler_window = 2)), "`theiler_window`"),
              list(quote(recurrence_histograms(ps, y = cbind(c(1, NA, 3), 1:3), radius = 0.1)), "`y`"),
              list(quote(recurrence_histograms(ps, y = ps, joint = NA, radius = 0.1)), "`joint`"),
              list(quote(recurrence_histograms(ps, y = ps, joint = TRUE, radius = c(0.1, 0.2, 0.3))), "`radius`"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]], info = deparse(b[[1]]))
})

test_that("cross and joint recurrence stream the histograms of the brute-force plots", {
  set.seed(87)
  px <- embed_plain(round(runif(90, -1, 1) * 5) / 5, 2, 1)
  py <- embed_plain(round(runif(70, -1, 1) * 5) / 5, 2, 1)
  d <- as.matrix(stats::dist(rbind(px, py), method = "euclidean"))[seq_len(nrow(px)), nrow(px) + seq_len(nrow(py))]
  C <- unname(d < 0.5)
  runs_cols <- unlist(lapply(seq_len(ncol(C)), function(j) runs_of(C[, j])))
  offsets <- -(nrow(C) - 1):(ncol(C) - 1)
  diag_of <- function(k) { i <- max(1, 1 - k):min(nrow(C), ncol(C) - k); C[cbind(i, i + k)] }
  runs_diag <- unlist(lapply(offsets, function(k) runs_of(diag_of(k))))
  for (threads in thread_counts) {
    h <- recurrence_histograms(px, y = py, radius = 0.5, norm = "euclidean", threads = threads)
    expect_identical(h$vertical, tabulate(runs_cols[runs_cols >= 2], nbins = nrow(C)))
    expect_identical(h$diagonal, tabulate(runs_diag[runs_diag >= 2], nbins = nrow(C)))
    expect_identical(h$recurrence, vapply(offsets, function(k) sum(diag_of(k)), integer(1)))
    expect_identical(h$points, as.double(sum(C)))
    expect_identical(h$white, brute_white(C))
  }
  expect_equal(h$measures[["recurrence_rate"]], mean(C))
  # TREND of a cross plot: diagonals k and -k together, while one has ten points.
  k <- 0:(nrow(C) - 10)
  on_diagonal <- function(d) if (d >= -(nrow(C) - 1) && d <= ncol(C) - 1) diag_of(d) else logical(0)
  rate_k <- vapply(k, function(d) mean(c(on_diagonal(d), if (d > 0) on_diagonal(-d))), numeric(1))
  expect_equal(h$measures[["trend"]], unname(coef(lm(rate_k ~ k))[2]))
  expect_false(is.na(h$measures[["mean_recurrence_time"]]))
  # A cross plot of a space with itself is its recurrence plot.
  same <- recurrence_histograms(px, y = px, radius = 0.5, theiler_window = 3)
  auto <- recurrence_histograms(px, radius = 0.5, theiler_window = 3)
  expect_equal(same$measures, auto$measures)
  expect_equal(h$measures[["determinism"]], sum(runs_diag[runs_diag >= 2]) / sum(C))
  expect_equal(diagonal_profile(h, offsets = c(-5, 0, 7))$rate,
               vapply(c(-5, 0, 7), function(k) mean(diag_of(k)), numeric(1)))
  expect_error(recurrence_histograms(px, y = py[, 1, drop = FALSE], radius = 0.5), "`y`")
  expect_error(recurrence_histograms(recurrence_plot(px, y = py, radius = 0.5)), "`x`")
  # Joint: recurrent in both systems at the same times, each at its own radius.
  qy <- embed_plain(round(runif(91, -1, 1) * 5) / 5, 3, 1)[1:nrow(px), ]
  J <- brute_plot(px, 0.5, "max", 2) & brute_plot(qy, 0.7, "max", 2)
  jh <- recurrence_histograms(px, y = qy, joint = TRUE, radius = c(0.5, 0.7), theiler_window = 2)
  expect_identical(jh[c("vertical", "diagonal", "recurrence")], routine_histograms(lists_of(J), 2, 2))
  expect_identical(jh$white, brute_white(J))
  expect_identical(recurrence_plot(px, y = qy, joint = TRUE, radius = c(0.5, 0.7),
                                   theiler_window = 2)$neighbours, lists_of(J))
  expect_error(recurrence_histograms(px, y = qy[-1, ], joint = TRUE, radius = 0.5), "`y`")
  expect_error(recurrence_histograms(px, joint = TRUE, radius = 0.5), "`joint`")
})

test_that("a plot cut into parts swept in futures gives the one-process histograms", {
  x <- lorenz_system(1500)[, "x"]
  px <- delay_embed(x, 3, 10)
  py <- delay_embed(lorenz_system(1200)[, "y"], 3, 10)
  keep <- c("vertical", "diagonal", "recurrence", "white", "points", "measures")
  one <- recurrence_histograms(px, radius = 2)
  cross <- recurrence_histograms(px, y = py, radius = 2)
  for (chunks in c(2, 7, 1500)) {
    expect_identical(recurrence_histograms(px, radius = 2, chunks = chunks)[keep], one[keep])
    expect_identical(recurrence_histograms(px, y = py, radius = 2, chunks = chunks)[keep], cross[keep])
  }
  expect_error(recurrence_histograms(px, radius = 2, chunks = 0), "`chunks`")
  expect_error(recurrence_histograms(list(2, 1), chunks = 2), "`chunks`")
  skip_on_cran()
  skip_if_not_installed("future")
  old <- future::plan(future::multisession, workers = 2, rscript_libs = .libPaths())
  on.exit(future::plan(old), add = TRUE)
  set.seed(3)
  seed <- .Random.seed
  two <- tryCatch(recurrence_histograms(px, radius = 2, chunks = 4),
                  error = function(e) skip(paste("multisession workers did not start:", conditionMessage(e))))
  expect_identical(two[keep], one[keep])
  expect_identical(.Random.seed, seed)
})

test_that("the streamed picture counts the plot's points block by block", {
  set.seed(88)
  ps <- embed_plain(round(runif(75, -1, 1) * 5) / 5, 2, 1)
  py <- embed_plain(round(runif(40, -1, 1) * 5) / 5, 2, 1)
  blocks <- function(n, b) floor((seq_len(n) - 1) * b / n) + 1
  brute <- function(R, b) {
    rb <- blocks(nrow(R), min(b, nrow(R))); cb <- blocks(ncol(R), min(b, ncol(R)))
    unname(t(rowsum(t(rowsum(R + 0, rb)), cb)))
  }
  R <- brute_plot(ps, 0.5, "euclidean", 3)
  for (threads in thread_counts) {
    img <- recurrence_image(ps, radius = 0.5, norm = "euclidean", theiler_window = 3, pixels = 11,
                            threads = threads)
    expect_equal(img$counts, brute(R, 11))
  }
  d <- as.matrix(stats::dist(rbind(ps, py), method = "maximum"))[1:nrow(ps), nrow(ps) + 1:nrow(py)]
  cimg <- recurrence_image(ps, y = py, radius = 0.5, pixels = 12)
  expect_equal(cimg$counts, brute(unname(d < 0.5), 12))
  expect_equal(cimg$rate, mean(d < 0.5))
  pdf(NULL)
  on.exit(dev.off())
  expect_silent(plot(img))
  expect_output(print(cimg), "cross-recurrence")
  expect_error(recurrence_image(ps, radius = 0.5, pixels = 3), "`pixels`")
})
