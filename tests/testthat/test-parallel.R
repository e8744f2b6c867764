# Independent pieces of work through future.apply: the same results, bit for
# bit, sequentially, in a multisession plan and on a localhost PSOCK cluster;
# failures name the element.

test_that("several series and parameter grids give one row per element", {
  series <- list(henon = henon_map(400)[, "x"], noise = { set.seed(51); rnorm(400) })
  out <- analyse_series(series, function(x, lag) c(asym = time_asymmetry(x, lag), sd = sd(x)), lag = 2)
  expect_identical(out$series, c("henon", "noise"))
  expect_identical(out$asym, c(time_asymmetry(series$henon, 2), time_asymmetry(series$noise, 2)))
  grid <- expand.grid(dimension = 1:2, delay = c(1, 3))
  g <- analyse_grid(grid, function(dimension, delay, x) nrow(delay_embed(x, dimension, delay)), x = series$henon)
  expect_identical(g$value, as.double(400 - (grid$dimension - 1) * grid$delay))
  expect_identical(g[c("dimension", "delay")], data.frame(dimension = grid$dimension, delay = grid$delay))
  lists <- analyse_series(series, function(x) list(n = length(x)))
  expect_identical(lists$result[[2]]$n, 400L)
  expect_error(analyse_series(series, function(x) if (sd(x) > 0.9) stop("too rough") else 1),
               "`FUN` failed on series noise (1 of 2 failed): too rough", fixed = TRUE)
  expect_error(analyse_grid(grid, function(dimension, delay) if (delay == 3 && dimension == 2) stop("no") else 1),
               "`FUN` failed on grid row 4", fixed = TRUE)
  expect_error(analyse_series(1:3, mean), "`series` must be a non-empty list")
  expect_error(analyse_grid(list(a = 1), mean), "`grid` must be a data frame")
  expect_error(analyse_series(series, "mean"), "`FUN` must be a function")
})

test_that("progress goes through progressr, one step per surrogate, results unchanged", {
  x <- henon_map(300)[, "x"]
  old <- options(progressr.enable = TRUE)
  on.exit(options(old))
  steps <- 0L
  counted <- withCallingHandlers(surrogates(x, 4, "shuffle", seed = 2), progression = function(c) {
    if (identical(c$type, "update")) steps <<- steps + 1L
  })
  expect_identical(steps, 4L)
  expect_identical(counted$series, surrogates(x, 4, "shuffle", seed = 2)$series)
  # Iterated surrogates on several threads report the surrogates done.
  steps <- 0L
  counted <- withCallingHandlers(surrogates(x, 9, "iaaft", seed = 2, threads = 3), progression = function(c) {
    if (identical(c$type, "update")) steps <<- steps + 1L
  })
  expect_identical(steps, 9L)
  expect_identical(counted$series, surrogates(x, 9, "iaaft", seed = 2, threads = 1)$series)
})

# The package's parallel work, once per plan.
parallel_results <- function() {
  x <- henon_map(1500)[, "x"]
  list(
    test = surrogate_test(x, time_asymmetry, "iaaft", n_surrogates = 7, seed = 3)$null,
    surrogates = surrogates(x, 3, "aaft", seed = 4)$series,
    windows = sliding_windows(x, 500, 250, function(w) c(m = mean(w), a = time_asymmetry(w)))$table,
    unseeded = { set.seed(9); surrogates(x, 2, "shuffle")$series },
    grid = analyse_grid(data.frame(lag = 1:3), function(lag) time_asymmetry(x, lag)))
}

with_plan <- function(strategy, ..., code) {
  old <- future::plan(strategy, ...)
  on.exit(future::plan(old), add = TRUE)
  code
}

test_that("a multisession plan and a PSOCK cluster give the sequential results", {
  skip_on_cran()
  skip_if_not_installed("future")
  skip_if_not_installed("parallelly")
  sequential <- with_plan(future::sequential, code = parallel_results())
  libs <- .libPaths()
  multi <- tryCatch(with_plan(future::multisession, workers = 2, rscript_libs = libs,
                              code = parallel_results()),
                    error = function(e) skip(paste("multisession workers did not start:", conditionMessage(e))))
  expect_identical(multi, sequential)
  cl <- tryCatch(parallelly::makeClusterPSOCK(2, rscript_libs = libs, connectTimeout = 20, verbose = FALSE),
                 error = function(e) skip(paste("PSOCK workers did not start:", conditionMessage(e))))
  on.exit(parallel::stopCluster(cl), add = TRUE)
  psock <- with_plan(future::cluster, workers = cl, code = parallel_results())
  expect_identical(psock, sequential)
})

test_that("inside workers the native threads default to one unless the caller chose a number", {
  skip_on_cran()
  skip_if_not_installed("future")
  probe <- function() {
    analyse_series(list(1, 2), function(s) as.double(getOption("chaosbox.threads", NA)))$value
  }
  old <- options(chaosbox.threads = NULL)
  on.exit(options(old), add = TRUE)
  # Sequentially the calls run in this session, whose default is left alone.
  expect_identical(with_plan(future::sequential, code = probe()), c(NA_real_, NA_real_))
  expect_null(getOption("chaosbox.threads"))
  x <- henon_map(800)[, "x"]
  id <- function() information_dimension(x, dimensions = 1:2, delay = 1, theiler_window = 1)$mean_log_radius
  sequential <- with_plan(future::sequential, code = id())
  threads <- tryCatch(with_plan(future::multisession, workers = 2, rscript_libs = .libPaths(), code = {
    one <- probe()
    options(chaosbox.threads = 3L)
    three <- probe()
    options(chaosbox.threads = NULL)
    # The workers persist: the option set for one run does not stay behind.
    list(one = one, three = three, again = probe(), id = id())
  }), error = function(e) skip(paste("multisession workers did not start:", conditionMessage(e))))
  expect_identical(threads$one, c(1, 1))
  expect_identical(threads$three, c(3, 3))
  expect_identical(threads$again, c(1, 1))
  expect_identical(threads$id, sequential)
})

test_that("a call that runs the package's functions per element shows one progress bar", {
  x <- henon_map(2000)[, "x"]
  withr_progress <- options(chaosbox.progress = TRUE)
  on.exit(options(withr_progress))
  direct <- progress_reports(correlation_sums(x, dimensions = 1:2, radii = c(0.5, 0.1), theiler_window = 1))
  expect_gt(direct$reports, 0)
  # One progressor over the windows: the sums inside report nothing.
  nested <- progress_reports(sliding_windows(x, 500, statistic = function(w)
    correlation_sums(w, dimensions = 1:2, radii = c(0.5, 0.1), theiler_window = 1)$sums[1]))
  plain <- progress_reports(sliding_windows(x, 500, statistic = function(w) 1))
  expect_identical(nested$reports, plain$reports)
  expect_identical(c(direct$stdout, nested$stdout), character(0))
  expect_identical(getOption("chaosbox.progress"), TRUE)
})
