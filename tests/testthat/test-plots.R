# Every plot method draws at 7 x 5 inches (pdf) and at 1000 x 700 pixels
# (png) without a warning, and every title and axis label it draws fits in its
# panel: the text drawn is recorded from the device's display list and its
# width compared with the panel it is drawn in.

plot_fixtures <- local({
  cache <- NULL
  function() {
    if (!is.null(cache)) return(cache)
    old <- options(chaosbox.progress = FALSE)
    on.exit(options(old))
    h <- henon_map(2000)[, "x"]
    lz <- ts(lorenz_system(3000, dt = 0.02)[, "x"], deltat = 1 / 12)
    cache <<- list(
      correlation_sums = correlation_sums(h, dimensions = 1:4, theiler_window = 1),
      information = information_dimension(h, dimensions = 1:3, theiler_window = 1),
      divergence = lyapunov_divergence(h, dimension = 2, theiler_window = 1),
      spectrum = lyapunov_spectrum(h, dimension = 2),
      entropy = correlation_entropy(h, dimensions = 1:4, theiler_window = 1),
      sample_entropy = sample_entropy(h, dimensions = 1:3),
      prediction = nonlinear_prediction(h, dimensions = 1:3, horizons = 1:4, theiler_window = 1),
      suggestion = suggest_embedding(lz),
      recurrence_plot = recurrence_plot(h[1:600], dimension = 2, theiler_window = 1),
      cross_plot = recurrence_plot(h[1:600], dimension = 2, y = h[601:1200]),
      histograms = recurrence_histograms(h, dimension = 2, theiler_window = 1),
      image = recurrence_image(h, dimension = 2, theiler_window = 1),
      profile = diagonal_profile(h[1:1000], dimension = 2, theiler_window = 1),
      windowed_recurrence = windowed_recurrence(h, width = 500, dimension = 2, theiler_window = 1),
      windowed_cross = windowed_recurrence(h[1:1000], width = 500, dimension = 2, y = h[1001:2000]),
      windowed_dimension = windowed_dimension(h, width = 1000, dimensions = 1:3, theiler_window = 1),
      surrogate_test = surrogate_test(h, time_asymmetry, n_surrogates = 19, seed = 1),
      surrogates = surrogates(h, 1, seed = 1),
      space_time = space_time_separation(h, dimension = 2),
      poincare = poincare_section(lorenz_system(2000), point = c(0, 0, 27), normal = c(0, 0, 1)),
      projective = noise_reduction(h + 0.04 * ((seq_along(h) * 0.618034) %% 1 - 0.5), dimension = 5,
                                   method = "projective"),
      cross_map = cross_map(h[-1], h[-2000], library_sizes = c(50, 200, 800), n_libraries = 5,
                            n_surrogates = 9, seed = 1),
      transfer_entropy = transfer_entropy(h[-1], h[-2000], n_surrogates = 9, seed = 1))
    cache
  }
})

# Draws plot(obj) on a device opened by open_device(), with warnings as
# errors; returns the labels (main, xlab, ylab, mtext) wider than the figure
# region of the panel they are drawn in. The size of each panel's figure
# region is taken by a plot.new hook as each panel starts; the text of each
# label comes from the device's display list.
labels_outside <- function(obj, open_device) {
  open_device()
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  old <- options(warn = 2)
  on.exit(options(old), add = TRUE)
  figures <- list()
  setHook("plot.new", function() figures[[length(figures) + 1]] <<- graphics::par("fin"))
  on.exit(setHook("plot.new", NULL, "replace"), add = TRUE)
  plot(obj)
  ops <- grDevices::recordPlot()[[1]]
  op_name <- vapply(ops, function(o) {
    f <- o[[2]][[1]]
    if (is.list(f) && !is.null(f$name)) f$name else ""
  }, character(1))
  panel <- cumsum(op_name == "C_plot_new")
  din <- graphics::par("din")
  too_wide <- character(0)
  wide <- function(t, limit, cex = 1) {
    t <- t[is.character(t) & nzchar(t)]
    t[graphics::strwidth(t, units = "inches", cex = cex) > limit]
  }
  for (k in which(op_name %in% c("C_title", "C_mtext"))) {
    fin <- if (panel[k] >= 1 && panel[k] <= length(figures)) figures[[panel[k]]] else din
    args <- ops[[k]][[2]][-1]
    if (op_name[k] == "C_mtext") {
      outer <- isTRUE(args[[5]])
      side <- args[[2]]
      limit <- if (outer) din[1] else if (side %in% c(2, 4)) fin[2] else fin[1]
      if (is.character(args[[1]])) too_wide <- c(too_wide, wide(args[[1]], limit, 0.8))
    } else {
      chr <- function(a) if (is.character(a)) a else character(0)
      too_wide <- c(too_wide, wide(chr(args[[1]]), fin[1], 1.1), wide(chr(args[[3]]), fin[1]),
                    wide(chr(args[[4]]), fin[2]))
    }
  }
  too_wide
}

test_that("every plot method draws cleanly at 7 x 5 inches and 1000 x 700 pixels", {
  skip_if_not(capabilities("png"))
  objs <- plot_fixtures()
  devices <- list(
    pdf = function() grDevices::pdf(tempfile(fileext = ".pdf"), width = 7, height = 5),
    png = function() grDevices::png(tempfile(fileext = ".png"), width = 1000, height = 700))
  for (n in names(objs)) {
    for (d in names(devices)) {
      out <- tryCatch(labels_outside(objs[[n]], devices[[d]]), error = function(e) paste("error:", conditionMessage(e)))
      expect_identical(out, character(0), label = sprintf("%s on %s", n, d))
    }
  }
})

test_that("plots name their kind, mark the choices and state the verdict", {
  objs <- plot_fixtures()
  drawn_text <- function(obj) {
    grDevices::pdf(NULL, width = 7, height = 5)
    on.exit(grDevices::dev.off())
    grDevices::dev.control("enable")
    plot(obj)
    ops <- grDevices::recordPlot()[[1]]
    unlist(lapply(ops, function(o) Filter(is.character, as.list(o[[2]][-1]))))
  }
  expect_true(any(grepl("^Cross-recurrence plot", drawn_text(objs$cross_plot))))
  expect_true(any(grepl("^cross-recurrence over windows", drawn_text(objs$windowed_cross))))
  expect_true(any(grepl(sprintf("suggested delay %d", objs$suggestion$delay), drawn_text(objs$suggestion))))
  expect_true(any(grepl(objs$cross_map$convergence$verdict[1], drawn_text(objs$cross_map), fixed = TRUE)))
  expect_true(any(grepl("suggested dimension|no dimension suggested", drawn_text(objs$suggestion))))
  for (n in c("correlation_sums", "information", "divergence", "entropy")) {
    v <- if (n == "entropy") objs[[n]]$verdict else objs[[n]]$estimate$verdict
    expect_true(any(grepl(v, drawn_text(objs[[n]]), fixed = TRUE)), label = n)
  }
  # Numbers for people: no label carries a raw double such as 0.08333333.
  expect_false(any(grepl("[0-9]\\.[0-9]{7,}", drawn_text(objs$suggestion))))
})

test_that("each panel of a windowed plot has at least three y tick labels", {
  objs <- plot_fixtures()
  for (n in c("windowed_recurrence", "windowed_dimension")) {
    grDevices::pdf(NULL, width = 7, height = 5)
    grDevices::dev.control("enable")
    plot(objs[[n]])
    ops <- grDevices::recordPlot()[[1]]
    grDevices::dev.off()
    y_axes <- Filter(function(o) {
      f <- o[[2]][[1]]
      # (the axes plot() suppresses with yaxt = "n" are recorded without positions)
      is.list(f) && identical(f$name, "C_axis") && identical(as.integer(o[[2]][[2]]), 2L) &&
        length(o[[2]][[3]]) > 0
    }, ops)
    expect_gt(length(y_axes), 1)
    for (a in y_axes) expect_gte(length(a[[2]][[3]]), 3, label = n)
  }
})
