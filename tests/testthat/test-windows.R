# Sliding windows: the layout, a statistic per window equal to the direct
# computation, recurrence measures at one radius, the correlation dimension
# over time, errors naming the window.

test_that("windows start every step while they fit, timed at their centre", {
  x <- ts(sin(seq_len(100) / 5), start = 10, deltat = 0.5)
  w <- sliding_windows(x, 30, 20, mean)
  expect_identical(w$table$start, c(1L, 21L, 41L, 61L))
  expect_identical(w$table$end, w$table$start + 29L)
  expect_equal(w$table$time, 10 + (w$table$start + 14.5 - 1) * 0.5)
  expect_equal(w$table$value, vapply(w$table$start, function(s) mean(x[s:(s + 29)]), numeric(1)))
  plain <- sliding_windows(as.numeric(x), 100, 1, function(v) c(lo = min(v), hi = max(v)))
  expect_identical(nrow(plain$table), 1L)
  expect_identical(plain$measures, c("lo", "hi"))
  expect_equal(plain$table$time, 50.5)
  # A phase space is cut by rows, keeping its delay and sampling step.
  ps <- delay_embed(structure(as.numeric(x), dt = 0.5), 2, 3)
  rows <- sliding_windows(ps, 40, 40, function(p) c(n = nrow(p), delay = attr(p, "delay"), dt = attr(p, "dt")))
  expect_identical(rows$table$n, c(40, 40))
  expect_identical(rows$table$delay, c(3, 3))
})

test_that("recurrence measures per window equal those of each window at the same radius", {
  x <- henon_map(1200)[, "x"]
  w <- windowed_recurrence(x, 400, 200, dimension = 2, delay = 1, rate = 0.05)
  r <- w$settings$radius
  ps <- delay_embed(x, 2, 1)
  # Counted from the vectors, exactly what the window's recurrence plot gives.
  short <- windowed_recurrence(ps, 400, 200, radius = r, min_diagonal = 3, min_vertical = 1)
  for (k in seq_len(nrow(w$table))) {
    rows <- w$table$start[k]:w$table$end[k]
    rp <- recurrence_plot(ps[rows, ], radius = r)
    direct <- recurrence_histograms(rp)$measures
    expect_identical(unlist(w$table[k, names(direct)]), direct, info = k)
    direct <- recurrence_histograms(rp, min_diagonal = 3, min_vertical = 1)$measures
    expect_identical(unlist(short$table[k, names(direct)]), direct, info = k)
  }
  expect_identical(nrow(w$table), 4L)
  fixed <- windowed_recurrence(ps, 600, 600, radius = 0.1)
  expect_identical(fixed$settings$radius, 0.1)
  # An embedding suggestion stands for its phase space.
  s <- suggest_embedding(x, max_dimension = 3, max_lag = 10, delay_method = "autocorrelation")
  choice <- windowed_recurrence(s, 400, 400, radius = r)
  same <- windowed_recurrence(x, 400, 400, dimension = s$dimension, delay = s$delay, radius = r)
  expect_identical(choice$table, same$table)
  expect_identical(sliding_windows(s, 500, 500, nrow)$table$value, c(500, 500))
})

test_that("cross and joint recurrence per window equal the plots of each pair of windows", {
  set.seed(62)
  x <- henon_map(900)[, "x"]
  y <- x + rnorm(900, sd = 0.05)
  px <- delay_embed(x, 2, 1)
  py <- delay_embed(y, 2, 1)
  cases <- list(list(joint = FALSE, radius = 0.2, w = NULL), list(joint = FALSE, radius = 0.2, w = 3),
                list(joint = TRUE, radius = c(0.2, 0.3), w = 2))
  for (case in cases) {
    got <- windowed_recurrence(x, 300, 200, dimension = 2, delay = 1, y = y, joint = case$joint,
                               radius = case$radius, theiler_window = case$w, measures = "all")
    for (k in seq_len(nrow(got$table))) {
      rows <- got$table$start[k]:got$table$end[k]
      direct <- recurrence_histograms(px[rows, ], y = py[rows, ], joint = case$joint, radius = case$radius,
                                      theiler_window = got$settings$theiler_window)$measures
      expect_identical(unlist(got$table[k, names(direct)]), direct, info = paste(k, case$joint))
    }
  }
  expect_identical(got$settings$kind, "joint")
  expect_true(all(is.finite(got$table$mean_recurrence_time)))
  expect_output(print(windowed_recurrence(px, 300, y = py, radius = 0.2)), "cross-recurrence")
  expect_error(windowed_recurrence(px, 300, y = py[-1, ], radius = 0.2), "`y`")
  expect_error(windowed_recurrence(px, 300, y = py, radius = 0.2, theiler_window = 300), "`theiler_window`")
  expect_error(windowed_recurrence(px, 300, joint = TRUE, radius = 0.2), "`joint`")
})

test_that("the correlation dimension over windows sees a change of dynamics", {
  h <- henon_map(3000)[, "x"]
  set.seed(61)
  x <- c(h, runif(3000, min(h), max(h)))
  w <- windowed_dimension(x, 3000, 3000, dimensions = 1:4, delay = 1, theiler_window = 1)
  expect_identical(nrow(w$table), 2L)
  expect_gt(w$table$correlation_dimension[1], 1.1)
  expect_lt(w$table$correlation_dimension[1], 1.35)
  # Uniform noise: the slope grows with the dimension, no saturation.
  expect_true(is.na(w$table$correlation_dimension[2]))
  expect_gt(w$table$largest_slope[2], 3)
  expect_identical(w$table$saturated, c(1, 0))
})

test_that("bad input and failing statistics stop with an error naming them", {
  x <- henon_map(300)[, "x"]
  bad <- list(
    list(quote(sliding_windows(x, 400, 10, mean)), "`width` (400) is longer than the record"),
    list(quote(sliding_windows(x, 1, 10, mean)), "`width` must be"),
    list(quote(sliding_windows(x, 100, 0, mean)), "`step` must be"),
    list(quote(sliding_windows(x, 100, 50)), "`statistic` must be a function"),
    list(quote(sliding_windows(x, 100, 100, function(w) if (w[1] == x[101]) stop("odd window") else 1)),
         "`statistic` failed on window 2 (samples 101..200): odd window"),
    list(quote(sliding_windows(x, 100, 100, function(w) if (w[1] == x[201]) 1:2 else 1)),
         "must return numbers of one length for every window; on window 3"),
    list(quote(sliding_windows(x, 100, 100, function(w) "a")), "on window 1 it returned"),
    list(quote(windowed_recurrence(x, 100, dimension = 2, rate = 2)), "`rate` must be a single number in (0, 1)"),
    list(quote(windowed_recurrence(x, 100)), "`x` is a single series"),
    list(quote(windowed_dimension(x, 10, dimensions = 1:5, delay = 3)), "`width` is too short"),
    list(quote(windowed_dimension(delay_embed(x, 2), 100)), "`x` must be a series"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]], fixed = TRUE, info = deparse(b[[1]]))
})

test_that("results print, summarise, convert and plot", {
  x <- henon_map(900)[, "x"]
  w <- windowed_recurrence(x, 300, 150, dimension = 2)
  expect_output(expect_invisible(print(w)), "Recurrence measures over 4 windows of 300")
  expect_output(print(summary(w)), "determinism")
  df <- as.data.frame(w)
  expect_identical(nrow(df), 4L * length(w$measures))
  expect_identical(names(df), c("window", "start", "end", "time", "measure", "value"))
  expect_identical(df$value[df$measure == "determinism"], w$table$determinism)
  pdf(NULL)
  op <- par(no.readonly = TRUE)
  plot(w)
  plot(w, which = "determinism")
  expect_identical(par("mfrow"), op$mfrow)
  expect_error(plot(w, which = "nope"), "`which` must")
  dev.off()
})

test_that("windows far from the requested rate are warned about; the rate can be applied per window", {
  set.seed(62)
  x <- c(rnorm(1200, sd = 0.1), rnorm(1200, sd = 1))
  expect_warning(one <- windowed_recurrence(x, 600, 600, dimension = 2, delay = 1, rate = 0.05),
                 "factor 2.*rate_per_window")
  expect_true(any(one$table$recurrence_rate < 0.025 | one$table$recurrence_rate > 0.1))
  expect_silent(each <- windowed_recurrence(x, 600, 600, dimension = 2, delay = 1, rate = 0.05,
                                            rate_per_window = TRUE))
  expect_true(all(abs(each$table$recurrence_rate / 0.05 - 1) < 0.5))
  # Each window has its own radius, larger where the data spread more.
  expect_gt(each$table$radius[3], 3 * each$table$radius[1])
  expect_true(each$settings$rate_per_window)
  expect_error(windowed_recurrence(x, 600, dimension = 2, delay = 1, radius = 0.1, rate_per_window = TRUE),
               "`rate_per_window`")
  expect_error(windowed_recurrence(x, 600, dimension = 2, delay = 1, rate_per_window = NA), "`rate_per_window`")
})

test_that("a windowed table shows no slope read from a rejected region", {
  # Period-4 windows: the true D2 is 0; the sums have no scaling region to
  # read a slope from.
  x <- rep(c(0.1, 0.5, 0.9, 0.3), 500) + rep(0, 2000)
  w <- suppressWarnings(windowed_dimension(x, 1000, 1000, dimensions = 1:4, delay = 1, theiler_window = 1))
  expect_true(all(is.na(w$table$correlation_dimension)))
  expect_true(all(is.na(w$table$largest_slope)))
  # A region refused for want of a plateau, or for ties, gives no slope
  # either; a region accepted whose slopes did not saturate keeps it.
  cs <- correlation_sums(henon_map(1000)[, "x"], dimensions = 1:3, theiler_window = 1)
  for (verdict in c("no plateau", "dominated by ties", "no scaling region")) {
    cs$estimate$verdict <- verdict
    expect_true(is.na(chaosbox:::window_dimension_value(cs)[["largest_slope"]]), info = verdict)
  }
  cs$estimate$verdict <- "not saturated"
  expect_true(is.finite(chaosbox:::window_dimension_value(cs)[["largest_slope"]]))
})
