# Outputs whose size is known or bounded before they are built are refused
# against options(chaosbox.max_memory) first, naming the argument that sizes
# them; lists whose size only the build tells stop at the same limit.

test_that("outputs of 10^6 vectors beyond a 4 GB limit are refused naming their argument", {
  # Under the default limit (4e9 bytes) and a 4.5 GB address space: a rate of
  # 0.9 (7 TB of lists, refused before the radius is searched for), a radius
  # near the span (every row holds about 10^6 entries) as a plot, a cross
  # plot and neighbour lists, a box table of 46340^2 boxes for 10 vectors.
  skip_on_cran()
  skip_on_os("windows")
  skip_if(Sys.which("sh") == "")
  out <- run_child(c(
    "set.seed(1); x <- matrix(runif(2e6), ncol = 2); small <- matrix(runif(20), 10)",
    "calls <- list(quote(recurrence_plot(x, rate = 0.9)),",
    "              quote(recurrence_plot(x, radius = 0.99)),",
    "              quote(recurrence_plot(x, y = x[1:5e5, ], radius = 0.99)),",
    "              quote(find_neighbours(x, radius = 0.99)),",
    "              quote(chaosbox:::native_recurrence_lists(small, 0.1, boxes = 46340L)))",
    "for (cl in calls) cat(tryCatch({ eval(cl); 'returned' }, error = conditionMessage), '\\n')",
    "cat(length(recurrence_plot(x[1:1000, ], radius = 0.1)$neighbours), '\\n')"),
    prefix = "ulimit -v 4500000;")
  expect_length(out, 6)
  expected <- c("^`rate` asks", "^`radius` gives", "^`radius` gives", "^`radius` gives", "^`boxes` asks")
  for (k in 1:5) expect_match(out[k], expected[k])
  expect_match(out[1:5], "GB")
  expect_identical(out[6], "1000 ")
})

test_that("the list builders stop exactly at the limit, on any number of threads", {
  set.seed(2)
  x <- matrix(runif(3000), ncol = 2)
  bytes <- function(entries, lists, compact = FALSE)
    .Call(chaosbox:::C_chaosbox_list_bytes, as.double(entries), as.double(lists), as.integer(compact))
  full <- recurrence_plot(x, radius = 0.2, threads = 1)
  entries <- sum(lengths(full$neighbours))
  old <- options(chaosbox.max_memory = bytes(entries, nrow(x)))
  on.exit(options(old))
  for (threads in c(1, 3)) {
    expect_identical(recurrence_plot(x, radius = 0.2, threads = threads)$neighbours, full$neighbours)
    expect_identical(find_neighbours(x, radius = 0.2), full$neighbours)
  }
  options(chaosbox.max_memory = bytes(entries - 1, nrow(x)))
  for (threads in c(1, 3)) {
    expect_error(recurrence_plot(x, radius = 0.2, threads = threads), "^`radius` gives")
    expect_error(chaosbox:::native_recurrence_lists(x, 0.2, threads = threads), "^`radius` gives")
  }
  # find_neighbours counts the lists of the indices asked for.
  expect_error(find_neighbours(x, radius = 0.2), "^`radius` gives")
  expect_length(find_neighbours(x, radius = 0.2, indices = 1:10), 10)
  # compact lists cost less than lists of R vectors
  options(chaosbox.max_memory = bytes(entries, 0, compact = TRUE))
  compact <- chaosbox:::native_recurrence_lists(x, 0.2, form = "compact")
  expect_identical(sum(compact$lengths), entries)
  # prediction by radius builds its lists the same way
  options(chaosbox.max_memory = 1e4)
  expect_error(chaosbox:::native_recurrence_lists(x, 0.2, form = "compact"), "^`radius` gives")
})

test_that("a rate whose lists cannot be held is refused before the radius search; images by `pixels`", {
  set.seed(3)
  x <- matrix(runif(4000), ncol = 2)
  old <- options(chaosbox.max_memory = 1e6)
  on.exit(options(old))
  expect_error(recurrence_plot(x, rate = 0.5), "^`rate` asks.*lower rate")
  expect_error(recurrence_plot(x, y = x[1:500, ], rate = 0.5), "^`rate` asks")
  expect_s3_class(recurrence_plot(x[1:100, ], rate = 0.05), "chaosbox_recurrence_plot")
  expect_error(recurrence_image(x, radius = 0.1, pixels = 1000), "^`pixels` \\(1000\\) asks")
  expect_s3_class(recurrence_image(x, radius = 0.1, pixels = 50), "chaosbox_recurrence_image")
  # the streamed measures hold no lists: the same rate is fine there
  expect_s3_class(recurrence_histograms(x, rate = 0.5), "chaosbox_recurrence_histograms")
})

test_that("the streamed sweep's scratch is checked against the limit before it starts", {
  # The native side's count: a worker's scratch per thread, on top of the plan.
  set.seed(4)
  x <- matrix(runif(20000), ncol = 2)
  bytes <- function(threads)
    .Call(chaosbox:::C_chaosbox_stream_bytes, 10000L, 10000L, 2L, 0L, 64L, as.integer(threads))
  expect_gt(bytes(4) - bytes(1), 3 * (bytes(2) - bytes(1)) - 1)
  expect_gt(bytes(1), 10000 * 50)
  old <- options(chaosbox.max_memory = bytes(1) / 2)
  on.exit(options(old))
  expect_error(recurrence_histograms(x, radius = 0.05, threads = 1), "^`x` asks for the scratch")
  options(chaosbox.max_memory = 4e9)
  expect_s3_class(recurrence_histograms(x, radius = 0.05, threads = 1), "chaosbox_recurrence_histograms")
})
