# The package's .Call glue (R/native.R, src/r/): exact results equal to brute
# force or to the library routine, for every thread count.

# Thread counts compared: CRAN's checks allow two cores at most.
thread_counts <- if (identical(Sys.getenv("NOT_CRAN"), "true")) c(1, 2, 3, 8) else c(1, 2)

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

embed_cols <- function(x, m, delay, rows) {
  sapply(seq_len(m), function(c) x[seq_len(rows) + (c - 1) * delay])
}

test_that("native_nearest equals brute force, ties ordered by index, for any thread count", {
  set.seed(131)
  for (m in c(1, 2, 4)) {
    # A coarse grid of values: many ties and repeated vectors; negative values.
    ps <- matrix(round(runif(150 * m, -3, 3) * 2) / 2, 150, m)
    for (k in c(1, 4)) for (w in c(0, 1, 6)) {
      want <- brute_nearest(ps, k, w)
      for (threads in thread_counts) {
        expect_identical(chaosbox:::native_nearest(ps, k, w, threads), want,
                         info = sprintf("m=%d k=%d w=%d threads=%d", m, k, w, threads))
      }
    }
  }
  ps <- delay_embed(henon_map(400)[, "x"], 3)
  expect_identical(chaosbox:::native_nearest(ps, 5, 10, 2), brute_nearest(ps, 5, 10))
})

test_that("native_nearest equals brute force on larger sets: equal distances on both sides, wide windows", {
  set.seed(517)
  n <- 1200
  smooth <- cumsum(rnorm(n + 30))
  cases <- list(
    # One coordinate: values on a coarse grid, so that a vector often has
    # neighbours at the same distance below and above it, and runs of copies.
    list(ps = matrix(round(smooth[1:n]), n, 1), k = c(1, 3), w = c(0, 40, 1150)),
    # A slowly moving delay embedding: the nearest vectors are in time, so a
    # window excludes most of what lies close.
    list(ps = embed_cols(round(smooth, 1), 3, 10, n), k = c(1, 2), w = c(1, 25)),
    list(ps = embed_cols(round(smooth, 1), 6, 5, n), k = 1, w = 15),
    # Most of one coordinate equal (lopsided splits), repeated rows.
    list(ps = cbind(ifelse(runif(n) < 0.9, 0, round(rnorm(n), 1)), round(runif(n, -1, 1), 1)),
         k = c(1, 4), w = c(0, 3))
  )
  for (case in cases) for (k in case$k) for (w in case$w) {
    want <- brute_nearest(case$ps, k, w)
    for (threads in c(1, 3)) {
      expect_identical(chaosbox:::native_nearest(case$ps, k, w, threads), want,
                       info = sprintf("m=%d k=%d w=%d threads=%d", ncol(case$ps), k, w, threads))
    }
  }
  # Negative and positive zero are one value at distance 0.
  z <- matrix(c(0, -0, 1, -0, 0.5), 5, 1)
  expect_identical(chaosbox:::native_nearest(z, 2, 1), brute_nearest(z, 2, 1))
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
  # The same in two coordinates, three distinct rows.
  three <- matrix(rep(c(0, 1, 0, 2, 0, 1), each = 10000), ncol = 2)
  r <- chaosbox:::native_nearest(three, 3, 5)
  expect_identical(r$index[c(1, 10001, 30000), ], matrix(c(6L, 10006L, 20001L, 7L, 10007L, 20002L,
                                                           8L, 10008L, 20003L), 3))
  expect_true(all(r$distance == 0))
})

test_that("native_nearest called wrongly fails with an internal error, not a crash", {
  ps <- matrix(rnorm(20), 10, 2)
  internal <- "chaosbox internal error"
  expect_error(chaosbox:::native_nearest(ps, 0), internal)
  expect_error(chaosbox:::native_nearest(ps, 1, -1), internal)
  expect_error(chaosbox:::native_nearest(ps, 1, 0, 0), internal)
  expect_error(.Call(chaosbox:::C_chaosbox_nearest, 1:20, 10L, 1L, 0L, 1L), internal)
})

# getHistograms through .C on lists held as a neighbour matrix.
histograms_by_routine <- function(lists, min_vertical, min_diagonal) {
  n <- length(lists)
  lens <- lengths(lists)
  width <- max(1L, lens)
  mat <- integer(n * width)
  owner <- rep.int(seq_len(n), lens)
  if (length(owner)) mat[owner + (sequence(lens) - 1L) * n] <- unlist(lists) - 1L
  r <- .C(chaosbox:::C_getHistograms, mat, as.integer(lens), n, as.integer(min_vertical),
          as.integer(min_diagonal), vertical = integer(n), diagonal = integer(n),
          recurrence = integer(n))
  list(vertical = r$vertical, diagonal = r$diagonal, recurrence = r$recurrence,
       points = sum(as.double(lens)))
}

test_that("recurrence lists of a whole phase space equal brute force, for any thread count", {
  set.seed(132)
  for (m in c(1, 3)) {
    ps <- matrix(round(runif(200 * m, -2, 2) * 4) / 4, 200, m)  # ties, exact-radius distances
    d <- maxnorm(ps)
    for (r in c(0.25, 0.6, 10)) for (w in c(0, 1, 4)) {
      sep <- abs(outer(seq_len(200), seq_len(200), "-"))
      want <- lapply(seq_len(200), function(i) which(d[i, ] < r & sep[i, ] >= max(w, 1)))
      for (threads in thread_counts) {
        info <- sprintf("m=%d r=%g w=%d threads=%d", m, r, w, threads)
        expect_identical(chaosbox:::native_recurrence_lists(ps, r, w, threads = threads), want,
                         info = info)
        compact <- chaosbox:::native_recurrence_lists(ps, r, w, threads = threads, form = "compact")
        expect_identical(compact, list(lengths = lengths(want), index = unlist(want)), info = info)
      }
    }
  }
})

test_that("recurrence histograms from a phase space are getHistograms on the same lists", {
  ps <- delay_embed(lorenz_system(3000)[, "x"], 3, 10)
  for (w in c(0, 5)) for (mins in list(c(2, 2), c(1, 3), c(0, 5))) {
    lists <- chaosbox:::native_recurrence_lists(ps, 2, w)
    want <- histograms_by_routine(lists, mins[1], mins[2])
    for (threads in thread_counts) {
      info <- sprintf("w=%d min=%d,%d threads=%d", w, mins[1], mins[2], threads)
      expect_identical(chaosbox:::native_recurrence_histograms(ps, 2, w, mins[1], mins[2],
                                                               threads = threads), want, info = info)
      expect_identical(chaosbox:::native_list_histograms(lengths(lists), unlist(lists), mins[1],
                                                         mins[2], threads), want, info = info)
    }
  }
  # The worked example of six lists; one list out of order takes the front scan.
  lists <- list(c(2L, 3L), c(1L, 3L, 4L), c(1L, 2L, 4L), c(2L, 3L, 5L), 4L, integer(0))
  want <- list(vertical = c(0L, 4L, 0L, 0L, 0L, 0L), diagonal = c(0L, 2L, 0L, 2L, 0L, 1L),
               recurrence = c(8L, 4L, 0L, 0L, 0L, 0L), points = 12)
  expect_identical(chaosbox:::native_list_histograms(lengths(lists), unlist(lists)), want)
  lists[[2]] <- c(4L, 1L, 3L)
  expect_identical(chaosbox:::native_list_histograms(lengths(lists), unlist(lists)),
                   histograms_by_routine(lists, 2, 2))
  expect_error(chaosbox:::native_list_histograms(c(1, 2), 1:2), "`index`")
})

test_that("threaded divergence curves are the routines' curves bit for bit", {
  set.seed(133)
  s <- round(cumsum(rnorm(1500)) * 4) / 4  # ties and zero initial separations
  for (m in c(1, 3)) for (w in c(0, 7)) for (refs in c(3, 400, 5000)) {
    ps <- embed_plain(s, m, 2)
    n <- nrow(ps)
    args <- list(radius = 2, time_steps = 15L, max_references = refs, min_neighbours = 2L,
                 theiler_window = w, boxes = 7L)
    want_last <- .C(chaosbox:::C_maxLyapunov, s, as.double(ps), 2L, n, as.integer(m), 2, divergence = double(16),
                    15L, as.integer(refs), 2L, 7L, as.integer(w))$divergence
    want_norm <- .C(chaosbox:::C_maxLyapunovFromTakens, as.double(ps), n, as.integer(m), 2,
                    divergence = double(16), 15L, as.integer(refs), 2L, 7L, as.integer(w))$divergence
    for (threads in thread_counts) {
      info <- sprintf("m=%d w=%d refs=%d threads=%d", m, w, refs, threads)
      got <- do.call(chaosbox:::native_lyapunov, c(list(ps, s, 2L), args, threads = threads))
      expect_identical(got, want_last, info = info)
      got <- do.call(chaosbox:::native_lyapunov, c(list(ps, NULL, 2L), args, threads = threads))
      expect_identical(got, want_norm, info = info)
    }
  }
  # No vector reaches min_neighbours, or too many steps: all zero.
  ps <- embed_plain(s, 2, 1)
  expect_identical(chaosbox:::native_lyapunov(ps, NULL, 1L, 1, 5L, min_neighbours = 5000L), double(6))
  expect_identical(chaosbox:::native_lyapunov(ps, NULL, 1L, 1, 5000L), double(5001))
})

test_that("threaded noise reduction is the routine's pass bit for bit", {
  set.seed(134)
  s <- round(as.vector(lorenz_system(3000)[, "x"]) * 2) / 2 + rnorm(3000, sd = 0.1)
  for (m in c(1, 4, 7)) for (r in c(0.3, 2)) {
    ps <- embed_plain(s, m, 1)
    want <- .C(chaosbox:::C_nonlinearNoiseReduction, series = s, as.double(ps), nrow(ps), as.integer(m), r,
               11L)$series
    for (threads in thread_counts) {
      expect_identical(chaosbox:::native_noise_reduction(s, ps, r, 11L, threads), want,
                       info = sprintf("m=%d r=%g threads=%d", m, r, threads))
    }
  }
  expect_error(chaosbox:::native_noise_reduction(s[1:10], embed_plain(s, 3, 1), 1), "`series`")
})

test_that("the glue frame: progress to 100%, an R error in the progress callback, then a normal call", {
  ps <- unclass(delay_embed(henon_map(3000)[, "x"], 2))
  ps <- matrix(as.double(ps), nrow(ps))
  sums <- function(threads, progress = NULL) {
    .Call(chaosbox:::C_chaosbox_correlation_sums, NULL, ps, nrow(ps), 0L, 2L, 2L, c(0.5, 0.1, 0.02), 10L, 0L,
          threads, progress)
  }
  want <- sums(1L)
  for (threads in c(1L, 3L)) {
    seen <- numeric(0)
    expect_identical(sums(threads, function(f) seen <<- c(seen, f)), want)
    expect_true(length(seen) >= 1 && !is.unsorted(seen) && seen[length(seen)] == 1)
    # The error comes back as that R error, after every worker has stopped.
    expect_error(sums(threads, function(f) stop("stop from progress")), "stop from progress")
    expect_identical(sums(threads), want)
  }
})

test_that("Ctrl-C stops a long native computation within about a second", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(Sys.which("kill") == "" || Sys.which("sleep") == "")
  s <- lorenz_system(2e5)[, "x"]
  radii <- diff(range(s)) * 10^seq(log10(0.2), -2, length.out = 16)
  # Each call runs for twenty seconds or more on two threads; SIGINT after half a second.
  calls <- list(
    correlation_sums = function() chaosbox:::native_correlation_sums(s, radii, 100L, 2:8, 10L,
                                                                     threads = 2L),
    noise_reduction = function() chaosbox:::native_noise_reduction(s, embed_plain(s, 7, 1),
                                                                   0.2 * diff(range(s)), 200L, 2L),
    surrogates = function() surrogates(s, 40, "iaaft", seed = 1, threads = 2L))
  for (what in names(calls)) {
    system(sprintf("(sleep 0.5; kill -INT %d)", Sys.getpid()), wait = FALSE)
    started <- Sys.time()
    got <- tryCatch(calls[[what]](), interrupt = function(e) "interrupted")
    elapsed <- as.double(difftime(Sys.time(), started, units = "secs"))
    expect_identical(got, "interrupted", info = what)
    expect_lt(elapsed, 2.5)
  }
})

test_that("Ctrl-C stops the information dimension within a second on one thread and on several", {
  # 10^6 vectors and a radius that grows by 5% per pass from 1e-5 of the span:
  # hundreds of passes of a grid over every vector. SIGINT at several times,
  # the set-up included; the child reports the seconds from the signal to the
  # interrupt condition.
  skip_on_cran()
  skip_on_os("windows")
  skip_if(Sys.which("kill") == "" || Sys.which("sleep") == "" || Sys.which("sh") == "")
  out <- run_child(c(
    "x <- henon_map(1e6)[, 'x']; ps <- delay_embed(x, 2); r0 <- 1e-5 * diff(range(x))",
    "for (threads in c(1L, 4L)) for (delay in c(0.05, 0.6)) {",
    "  system(sprintf('(sleep %g; kill -INT %d) &', delay, Sys.getpid()))",
    "  signalled <- Sys.time() + delay",
    "  got <- tryCatch(information_dimension(ps, radius_factor = 1.05, max_neighbours = 1000,",
    "                                        initial_radius = r0, theiler_window = 0, threads = threads),",
    "                  interrupt = function(e) 'interrupted')",
    "  cat(is.character(got), as.double(difftime(Sys.time(), signalled, units = 'secs')), '\\n')",
    "}"))
  res <- utils::read.table(text = out, col.names = c("interrupted", "seconds"))
  expect_identical(nrow(res), 4L, info = paste(out, collapse = "\n"))
  expect_true(all(res$interrupted), info = paste(out, collapse = "\n"))
  expect_true(all(res$seconds < 1), info = paste(out, collapse = "\n"))
})

test_that("scratch sized by the number of radii fails naming `radii`", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(Sys.which("sh") == "")
  out <- run_child(c(
    "options(chaosbox.max_memory = 1e12)",
    "x <- henon_map(3000)[, 'x']; ps <- delay_embed(x, 2); r <- 10^seq(0, -3, length.out = 2e5)",
    "calls <- list(quote(generalized_correlation_sums(ps, radii = r, threads = 8)),",
    "              quote(generalized_correlation_sums(x, dimensions = 1:3, radii = r, threads = 8)))",
    "for (cl in calls) cat(tryCatch({ eval(cl); 'returned' }, error = conditionMessage), '\\n')"),
    prefix = "ulimit -v 1500000;")
  expect_length(out, 2)
  expect_match(out, "could not allocate .*`radii`")
})

test_that("memory that runs out on a worker thread is an R error, and the session goes on", {
  # Each case: its data, a call whose memory outgrows the limit on the
  # workers, a small call after it, and the argument the error names.
  # Recurrence lists: half of all pairs recur, and the lists outgrow the limit
  # while the workers store them. Iterated surrogates: four lanes of 2^18
  # values a worker are more than the limit over 15 workers, so some fail
  # while the others work. Should the limit leave no room for a thread's
  # stack, the run goes on with the threads that started (or on the calling
  # thread), whose lanes, far larger than a stack, fail the same way: either
  # way the error is a memory error naming `n_surrogates`.
  skip_on_cran()
  skip_on_os("windows")
  skip_if(Sys.which("sh") == "")
  cases <- list(
    list(data = "set.seed(1); x <- matrix(runif(30000), ncol = 1)",
         big = "recurrence_plot(x, radius = 0.3, threads = 4)",
         small = "length(recurrence_plot(x[1:100, , drop = FALSE], radius = 0.3, threads = 4)$neighbours)",
         limit = 1500000, names = "`x`", small_gives = "100"),
    list(data = "x <- lorenz_system(2^18)[, 'x']",
         big = "surrogates(x, 60, 'iaaft', seed = 1, threads = 15)",
         small = "ncol(surrogates(x[1:1000], 2, 'iaaft', seed = 1, threads = 15)$series)",
         limit = 1000000, names = "`n_surrogates`", small_gives = "2"))
  for (case in cases) {
    out <- run_child(c(
      "options(chaosbox.max_memory = 1e12)", case$data,
      sprintf("cat(tryCatch({ %s; 'returned' }, error = conditionMessage), '\\n')", case$big),
      sprintf("cat(%s, '\\n')", case$small)),
      prefix = sprintf("ulimit -v %d;", case$limit))
    expect_length(out, 2)
    expect_match(out[1], paste("could not allocate .*", case$names), info = case$big)
    expect_match(out[2], case$small_gives, info = case$small)
  }
})

test_that("scratch sizes, limits and neighbour orders come from the native code", {
  b <- chaosbox:::native_scratch_bytes
  expect_identical(b("spaceTimePlot", levels = 1002L), 4 * 1002)
  expect_identical(b("poincareMap", n = 1e6, m = 3), 0)
  expect_error(b("noSuchRoutine"), "`routine`")
  old <- options(chaosbox.max_memory = 1e3)
  on.exit(options(old))
  expect_error(chaosbox:::native_check_scratch("spaceTimePlot", "levels", levels = 1e4), "`levels` makes")
  expect_silent(chaosbox:::native_check_scratch("spaceTimePlot", "levels", levels = 10))
  expect_identical(chaosbox:::native_max_boxes(), 46340L)
  lim <- chaosbox:::native_limits()
  expect_identical(lim[c("boxes", "bins", "pixels", "order", "subdivision")],
                   list(boxes = 46340L, bins = 1000L, pixels = 5000L, order = 1000L, subdivision = 2L))
  # The sums' rules: M = n - 2w', M (M - 1) pairs, w' <= (n - 2) / 2, and the
  # orders whose normaliser M (M - 1)^(q - 1) stays finite (all for M <= 2).
  for (case in list(c(n = 10, w = 0), c(n = 11, w = 3), c(n = 2e5, w = 7), c(n = 3, w = 0))) {
    r <- chaosbox:::native_sum_rules(case[["n"]], case[["w"]])
    M <- case[["n"]] - 2 * case[["w"]]
    expect_identical(r$references, M)
    expect_identical(r$pairs, M * (M - 1))
    expect_identical(r$max_window, as.integer(floor((case[["n"]] - 2) / 2)))
    e <- floor((log(.Machine$double.xmax) - log(M)) / log(M - 1))
    expect_identical(r$order_range,
                     if (M <= 2) c(-1000L, 1000L) else as.integer(c(max(-1000, 1 - e), min(1000, 1 + e))))
  }
  # The picture's block map: row i (0-based) in block floor(i * blocks / n).
  ps <- matrix(as.double(sin(1:503)), ncol = 1)
  # (under the default memory limit: the one set above refuses any picture)
  options(chaosbox.max_memory = 4e9)
  img <- recurrence_image(ps, radius = 0.5, pixels = 10)
  sizes <- tabulate(floor((0:502) * 10 / 503) + 1, nbins = 10)
  hit <- img$counts > 0
  expect_true(any(hit))
  expect_equal((img$counts / img$density)[hit], outer(sizes, sizes)[hit])
  # The order k = trunc(p N') + 1 of N' = N - (2w + 1) candidates; above the
  # cap, k = cap and N'' = trunc(N' cap / k).
  o <- chaosbox:::native_fixed_mass_order(c(0, 0.01, 0.5), 1000L, 4L, 100L)
  expect_identical(o$k, c(1, 10.0, 100))
  expect_identical(o$candidates, c(991, 991, trunc(991 * 100 / (trunc(0.5 * 991) + 1))))
  expect_identical(o$capped, c(FALSE, FALSE, TRUE))
})

test_that("a wrong .Call fails its precondition as an internal error with no call", {
  ps <- matrix(as.double(1:20), 10, 2)
  max_boxes <- chaosbox:::native_max_boxes()
  cases <- list(
    list(quote(.Call(chaosbox:::C_chaosbox_noise_reduction, as.double(1:12), ps, 10L, 0.5, 2L, 1L, NULL)), "`boxes`"),
    list(quote(.Call(chaosbox:::C_chaosbox_noise_reduction, as.double(1:12), ps, 10L, 0.5, max_boxes + 1L,
                     1L, NULL)), "`boxes`"),
    list(quote(.Call(chaosbox:::C_chaosbox_noise_reduction, as.double(1:10), ps, 10L, 0.5, 3L, 1L, NULL)), "`series`"),
    list(quote(.Call(chaosbox:::C_chaosbox_noise_reduction, as.double(1:12), ps, 10L, -1, 3L, 1L, NULL)), "`radius`"),
    list(quote(.Call(chaosbox:::C_chaosbox_lyapunov, NULL, ps, 10L, 1L, 0.5, -1L, 10L, 1L, 5L, 0L, 1L, NULL)), "`time_steps`"),
    list(quote(.Call(chaosbox:::C_chaosbox_lyapunov, NULL, ps, 10L, 1L, 0.5, 5L, 10L, 1L, max_boxes + 1L,
                     0L, 1L, NULL)), "`boxes`"),
    list(quote(.Call(chaosbox:::C_chaosbox_recurrence_lists, ps, 10L, 0.5, 0L, 5L, 0L, 0L, NULL)), "`threads`"),
    list(quote(.Call(chaosbox:::C_chaosbox_correlation_sums, NULL, ps, 3L, 0L, 2L, 2L, 1, 5L, 0L, 1L, NULL)), "`ps`"),
    list(quote(.Call(chaosbox:::C_chaosbox_information_dimension, ps, 10L, 0.1, 0.5, 1.5, 2L, 10L, 0L,
                     10L, 1L, NULL)), "`boxes`"),
    list(quote(.Call(chaosbox:::C_chaosbox_neighbour_lists, ps, 10L, 0.5, 11L, 3L, 1L)), "`indices`"),
    list(quote(.Call(chaosbox:::C_chaosbox_nearest, ps, 10L, NA_integer_, 0L, 1L)), "`k`"))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(e, "error")
    expect_match(conditionMessage(e), "chaosbox internal error", fixed = TRUE)
    expect_match(conditionMessage(e), case[[2]], fixed = TRUE)
    expect_null(conditionCall(e))
  }
})

test_that("the divergence curve's progress ends at 100% when max_references stops the scan", {
  ps <- unclass(delay_embed(henon_map(4000)[, "x"], 2))
  ps <- matrix(as.double(ps), nrow(ps))
  for (threads in c(1L, 3L)) {
    seen <- numeric()
    .Call(chaosbox:::C_chaosbox_lyapunov, NULL, ps, nrow(ps), 0L, 0.05, 10L, 20L, 2L, 20L, 0L, threads,
          function(f) seen <<- c(seen, f))
    expect_identical(seen[length(seen)], 1, info = threads)
    expect_false(is.unsorted(seen), info = threads)
  }
})

test_that("threaded correlation and generalized sums are the routines' sums bit for bit", {
  set.seed(135)
  s <- round(cumsum(rnorm(1200)) * 2) / 2  # ties and distances equal to a radius
  radii <- c(6, 4, 2.5, 1.5, 1, 0.5)
  for (lag in c(1, 3)) for (w in c(0, 1, 20)) {
    ps <- embed_plain(s, 2, lag)
    n <- nrow(ps)
    want <- .C(chaosbox:::C_corrDim, s, length(s), as.double(ps), as.integer(lag), n, 2L, 5L, radii, 6L,
               9L, as.integer(w), out = double(24))$out
    want_ps <- .C(chaosbox:::C_corrDimFromTakens, as.double(ps), n, 2L, radii, 6L, 9L, as.integer(w),
                  out = double(6))$out
    for (threads in thread_counts) {
      info <- sprintf("lag=%d w=%d threads=%d", lag, w, threads)
      got <- chaosbox:::native_correlation_sums(s, radii, w, dimensions = 2:5, delay = lag,
                                                boxes = 9L, threads = threads)
      expect_identical(got, matrix(want, 4, 6), info = info)
      expect_identical(chaosbox:::native_correlation_sums(ps, radii, w, boxes = 9L, threads = threads),
                       want_ps, info = info)
    }
    for (q in c(0L, 2L, 3L)) {
      want <- .C(chaosbox:::C_generalizedCorrDim, s, length(s), as.double(ps), as.integer(lag), n, 2L, 4L,
                 q, radii, 6L, 9L, as.integer(w), out = double(18))$out
      want_ps <- .C(chaosbox:::C_generalizedCorrDimFromTakens, as.double(ps), n, 2L, q, radii, 6L, 9L,
                    as.integer(w), out = double(6))$out
      for (threads in thread_counts) {
        info <- sprintf("lag=%d w=%d q=%d threads=%d", lag, w, q, threads)
        got <- chaosbox:::native_generalized_sums(s, q, radii, w, dimensions = 2:4, delay = lag,
                                                  boxes = 9L, threads = threads)
        expect_identical(got, matrix(want, 3, 6), info = info)
        expect_identical(chaosbox:::native_generalized_sums(ps, q, radii, w, boxes = 9L,
                                                            threads = threads), want_ps, info = info)
      }
    }
  }
})

test_that("threaded information dimension is informationDimension bit for bit", {
  set.seed(136)
  ps <- matrix(round(runif(3000) * 40) / 4, 1500, 2)  # many identical distances
  masses <- c(0, 0.002, 0.05, 0.3)
  for (w in c(0, 10)) for (refs in c(1, 700, 1500)) for (cap in c(5, 1000)) {
    want <- .C(chaosbox:::C_informationDimension, as.double(ps), 1500L, 2L, masses, 4L, 0.05, 1.7, 11L,
               integer(122), as.integer(refs), as.integer(w), as.integer(cap), out = double(4))$out
    for (threads in thread_counts) {
      got <- chaosbox:::native_information_dimension(ps, masses, 0.05, 1.7, refs, w, cap, 11L,
                                                     threads)
      expect_identical(got, want, info = sprintf("w=%d refs=%d cap=%d threads=%d", w, refs, cap, threads))
    }
  }
  expect_identical(chaosbox:::native_information_dimension(ps, 0.1, 1, references = 0), NaN)
})

test_that("progress is shown between blocks when asked, and changes nothing", {
  ps <- delay_embed(henon_map(3000)[, "x"], 2)
  quiet <- chaosbox:::native_recurrence_histograms(ps, 0.05, 2, threads = 2, progress = TRUE)
  shown <- progress_reports(
    loud <- chaosbox:::native_recurrence_histograms(ps, 0.05, 2, threads = 2, progress = TRUE))
  expect_identical(loud, quiet)
  expect_gt(shown$reports, 0)
  expect_identical(shown$stdout, character(0))
})
