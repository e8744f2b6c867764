# Properties every exported function keeps, checked over a table of calls:
# the caller's objects and random stream are as they were after any call,
# valid or not; an error speaks only of arguments the called function has;
# every result prints, summarises, plots and converts to a data frame without
# a warning, the degenerate results included.

h <- henon_map(300)
x <- h[, "x"]
ps <- delay_embed(x, 2)
noise <- local({
  set.seed(11)
  rnorm(300)
})
r2 <- c(0.5, 0.1)
lists <- list(c(2, 3), c(1, 3), c(1, 2), integer(0))

# name of the function, its arguments, and whether it may draw from the
# session's random stream (only when it takes a seed and none is given).
call_cases <- list(
  list("henon_map", list(50)),
  list("henon_map", list(0)),
  list("lorenz_system", list(20, dt = 0.01, transient = 0)),
  list("lorenz_system", list(20, dt = -1)),
  list("delay_embed", list(x, 2, 1)),
  list("delay_embed", list("a", 2)),
  list("log_radii", list(x, count = 5)),
  list("log_radii", list(x, count = 0)),
  list("find_neighbours", list(ps, 0.1, indices = 1:3)),
  list("find_neighbours", list(ps, radius = -1)),
  list("correlation_sums", list(x, dimensions = 1:2, radii = r2, theiler_window = 1)),
  list("correlation_sums", list(x, dimensions = 1:2, radii = rev(r2))),
  list("correlation_sums", list(ps, dimensions = 1:2)),
  list("phase_space_correlation_sums", list(ps, radii = r2, theiler_window = 1)),
  list("phase_space_correlation_sums", list(ps, boxes = 1)),
  list("generalized_correlation_sums", list(x, order = 3, dimensions = 1:2, radii = r2, theiler_window = 1)),
  list("generalized_correlation_sums", list(x, order = 1, dimensions = 1:2)),
  list("phase_space_generalized_correlation_sums", list(ps, order = -2, radii = r2, theiler_window = 1)),
  list("phase_space_generalized_correlation_sums", list(ps, order = 2.5)),
  list("information_dimension", list(ps, theiler_window = 1, max_references = 100)),
  list("information_dimension", list(x, dimensions = 1:2, theiler_window = 1, max_references = 100)),
  list("information_dimension", list(ps, masses = 2)),
  list("lyapunov_divergence", list(x, dimension = 2, radius = 0.1, theiler_window = 1, time_steps = 5)),
  list("lyapunov_divergence", list(x, dimension = 2, separation = "euclid")),
  list("noise_reduction", list(x, radius = 0.1)),
  list("noise_reduction", list(x, passes = 0)),
  list("poincare_section", list(ps, point = c(0, 0), normal = c(1, 0))),
  list("poincare_section", list(ps, point = 0, normal = c(1, 0))),
  list("space_time_separation", list(ps, separations = 10)),
  list("space_time_separation", list(ps, separations = 1000)),
  list("recurrence_plot", list(ps, radius = 0.1)),
  list("recurrence_plot", list(ps, rate = 2)),
  list("recurrence_histograms", list(ps, radius = 0.1)),
  list("recurrence_histograms", list(lists)),
  list("recurrence_histograms", list(lists, lines = "lines")),
  list("recurrence_measures", list(ps, radius = 0.1)),
  list("recurrence_measures", list(ps, threads = 0)),
  list("estimate", list(correlation_sums(x, dimensions = 1:2, radii = log_radii(x, 8), theiler_window = 1),
                        region = c(0.01, 0.5))),
  list("estimate", list(correlation_sums(x, dimensions = 1:2, radii = r2, theiler_window = 1), region = "a")),
  list("mutual_information", list(x, max_lag = 10)),
  list("mutual_information", list(x, bins = 1)),
  list("autocorrelation", list(x, max_lag = 10)),
  list("autocorrelation", list(x, max_lag = 0)),
  list("false_nearest_neighbours", list(x, dimensions = 1:3, delay = 1)),
  list("false_nearest_neighbours", list(x, dimensions = 0:2)),
  list("cao_embedding", list(x, dimensions = 1:3, delay = 1)),
  list("cao_embedding", list(x, delay = -1)),
  list("suggest_embedding", list(x, max_dimension = 4, max_lag = 10)),
  list("suggest_embedding", list(x, delay_method = "bogus")),
  list("suggest_embedding", list(x, dimension_method = "bogus")),
  list("suggest_embedding", list(x, fnn_threshold = 2)),
  list("surrogates", list(x, n_surrogates = 2, seed = 1)),
  list("surrogates", list(x, n_surrogates = 2), random = TRUE),
  list("surrogates", list(x, n_surrogates = 0, seed = 1)),
  list("surrogate_test", list(x, statistic = function(s) mean(s^3), n_surrogates = 5, seed = 1)),
  list("surrogate_test", list(x, statistic = "mean", seed = 1)),
  list("time_asymmetry", list(x)),
  list("time_asymmetry", list(x, lag = 0)),
  list("correlation_entropy", list(x, dimensions = 1:3, delay = 1, radii = log_radii(x, 8), theiler_window = 1)),
  list("correlation_entropy", list(x, dimensions = 1:3)),
  list("sliding_windows", list(x, 100, statistic = mean, seed = 1)),
  list("sliding_windows", list(x, 1000, statistic = mean, seed = 1)),
  list("windowed_recurrence", list(x, 100, dimension = 2, delay = 1, radius = 0.1, seed = 1)),
  list("windowed_recurrence", list(x, 100, dimension = 2, radius = 0, seed = 1)),
  list("windowed_recurrence", list(x, 100, dimension = 2, delay = 1, y = rev(x), radius = 0.1, seed = 1)),
  list("windowed_dimension", list(x, 150, dimensions = 1:2, radii = r2, theiler_window = 1)),
  list("windowed_dimension", list(ps, 150, seed = 1)),
  list("analyse_series", list(list(a = x, b = noise), FUN = mean, seed = 1)),
  list("analyse_series", list(x, FUN = mean, seed = 1)),
  list("analyse_grid", list(data.frame(d = 1:2), FUN = function(d) d * 2, seed = 1)),
  list("analyse_grid", list(data.frame(d = 1:2), FUN = 3, seed = 1)),
  list("sample_entropy", list(x, dimension = 2)),
  list("sample_entropy", list(x, radius = -1)),
  list("approximate_entropy", list(x, dimension = 2)),
  list("approximate_entropy", list(rep(1, 50))),
  list("multiscale_entropy", list(x, scales = 1:3)),
  list("multiscale_entropy", list(x, scales = 0)),
  list("permutation_entropy", list(x, dimension = 3)),
  list("permutation_entropy", list(x, dimension = 1)),
  list("nonlinear_prediction", list(x, dimension = 1:2, horizon = 1:2)),
  list("nonlinear_prediction", list(x, neighbours = 0)),
  list("simplex_projection", list(x, dimension = 1:2)),
  list("simplex_projection", list(x, horizon = -1)),
  list("smap", list(x, dimension = 2, theta = c(0, 1))),
  list("smap", list(x, theta = -1)),
  list("prediction_error", list(x)),
  list("prediction_error", list(x, horizon = 0)),
  list("lyapunov_spectrum", list(x, dimension = 2, delay = 1)),
  list("lyapunov_spectrum", list(x, dimension = 0)),
  list("diagonal_profile", list(ps, radius = 0.1, offsets = -5:5)),
  list("diagonal_profile", list(ps, radius = -1)),
  list("recurrence_image", list(ps, radius = 0.1, pixels = 50)),
  list("recurrence_image", list(ps, pixels = 0)),
  # errors raised by shared checks, on behalf of the function called
  list("windowed_recurrence", list(x, 100, seed = 1)),
  list("windowed_dimension", list(x, 100, radii = c(0.1, 0.5), seed = 1)),
  list("sliding_windows", list(x, 100, seed = 1)),
  list("correlation_entropy", list(ps, delay = 1)),
  list("information_dimension", list(x)),
  list("lyapunov_divergence", list(cbind(x, x), separation = "last_coordinate")),
  list("noise_reduction", list(cbind(x, x))),
  list("recurrence_plot", list(ps, dimension = 2)),
  list("space_time_separation", list(data.frame(a = x, b = x), delay = 2)),
  list("phase_space_correlation_sums", list(x)),
  list("generalized_correlation_sums", list(ps, dimensions = 2)),
  list("surrogate_test", list(x, statistic = function(s) stop("no statistic"), n_surrogates = 3, seed = 1)),
  list("analyse_series", list(list(x), FUN = function(s) stop("no result"), seed = 1)),
  list("suggest_embedding", list(x[1:6])),
  list("false_nearest_neighbours", list(ps)),
  list("mutual_information", list(x[1:3])),
  list("cross_map", list(x, noise, n_libraries = 3, n_surrogates = 3, seed = 1)),
  list("cross_map", list(x, noise[-1])),
  list("transfer_entropy", list(x, noise, n_surrogates = 3, seed = 1)),
  list("transfer_entropy", list(x, noise, bins = 0)))

test_that("the call table covers every exported function", {
  covered <- unique(vapply(call_cases, `[[`, character(1), 1))
  # tidy() and glance() are the generics package's, exported again (test-interface.R).
  expect_setequal(covered, setdiff(getNamespaceExports("chaosbox"), c("tidy", "glance")))
})

run_call <- function(cs) {
  fun <- getExportedValue("chaosbox", cs[[1]])
  args <- cs[[2]]
  copy <- unserialize(serialize(args, NULL))
  set.seed(20211)
  before <- .Random.seed
  res <- tryCatch(suppressWarnings(suppressMessages(do.call(fun, args))), error = function(e) e)
  list(result = res, args_kept = identical(args, copy, ignore.environment = TRUE),
       seed_kept = exists(".Random.seed", globalenv()) && identical(.Random.seed, before))
}

# The call, with short values written out and data as "...".
label <- function(cs) {
  a <- cs[[2]]
  shown <- vapply(a, function(v) {
    if (is.atomic(v) && is.null(dim(v)) && length(v) <= 3) paste(deparse(v), collapse = "") else "..."
  }, character(1))
  nm <- names(a)
  if (is.null(nm)) nm <- rep("", length(a))
  paste0(cs[[1]], "(", paste0(ifelse(nm == "", "", paste0(nm, " = ")), shown, collapse = ", "), ")")
}

call_results <- lapply(call_cases, run_call)

test_that("no call changes the caller's arguments", {
  for (k in seq_along(call_cases)) {
    expect_true(call_results[[k]]$args_kept, info = label(call_cases[[k]]))
  }
})

test_that("no call that draws nothing random, or is given a seed, moves the caller's random stream", {
  for (k in seq_along(call_cases)) {
    cs <- call_cases[[k]]
    if (isTRUE(cs$random)) next
    expect_true(call_results[[k]]$seed_kept, info = label(cs))
  }
})

test_that("a call given no seed draws from the session's stream", {
  k <- which(vapply(call_cases, function(cs) isTRUE(cs$random), logical(1)))
  for (i in k) expect_false(call_results[[i]]$seed_kept, info = label(call_cases[[i]]))
})

test_that("an error names an argument, and only arguments of the function called", {
  errors <- 0
  for (k in seq_along(call_cases)) {
    res <- call_results[[k]]$result
    if (!inherits(res, "error")) next
    errors <- errors + 1
    cs <- call_cases[[k]]
    named <- regmatches(conditionMessage(res), gregexpr("`[A-Za-z_.][A-Za-z0-9_.]*`", conditionMessage(res)))[[1]]
    named <- unique(gsub("`", "", named))
    # (An argument given through `...` is one the caller has named too.)
    extra <- setdiff(named, c(names(formals(getExportedValue("chaosbox", cs[[1]]))), names(cs[[2]])))
    info <- paste(label(cs), "->", conditionMessage(res))
    expect_identical(extra, character(0), info = info)
    expect_true(length(named) > 0, info = info)
  }
  expect_gt(errors, 25)
})

# Degenerate results, one per kind a function documents: empty, all zero,
# all NA or infinite.
degenerate <- list(
  "correlation sums that are all zero" =
    quote(correlation_sums(x, dimensions = 1:2, radii = c(1e-9, 1e-10), theiler_window = 1)),
  "correlation sums of a constant series" =
    quote(correlation_sums(rep(1, 60), dimensions = 1:2, radii = c(1, 0.5), theiler_window = 1)),
  "generalized sums that are infinite" =
    quote(phase_space_generalized_correlation_sums(ps, order = -2, radii = c(1e-9, 1e-10), theiler_window = 1)),
  "an information dimension of tied vectors" =
    quote(information_dimension(cbind(rep(c(0, 1), 100)), theiler_window = 1, max_references = 50)),
  "a divergence curve without neighbours" =
    quote(lyapunov_divergence(x, dimension = 2, radius = 1e-9, theiler_window = 1, time_steps = 5)),
  "a Poincare section without crossings" =
    quote(poincare_section(ps, point = c(10, 10), normal = c(1, 0))),
  "space-time contours beyond the top level" =
    quote(space_time_separation(ps, separations = 10, levels = (1:10) * 1e-6)),
  "a recurrence plot without recurrences" = quote(recurrence_plot(ps, radius = 1e-9)),
  "recurrence histograms of one empty list" = quote(recurrence_histograms(list(integer(0)))),
  "mutual information without a first minimum" = quote(mutual_information(as.double(1:200), max_lag = 20)),
  "the autocorrelation of noise" = quote(autocorrelation(noise, max_lag = 10)),
  "false nearest neighbours of noise" = quote(false_nearest_neighbours(noise, dimensions = 1:3, delay = 1)),
  "Cao's ratios of noise" = quote(cao_embedding(noise, dimensions = 1:3, delay = 1)),
  "an embedding suggestion without a dimension" = quote(suggest_embedding(noise, max_dimension = 3, max_lag = 10)),
  "one surrogate" = quote(surrogates(x, n_surrogates = 1, seed = 1)),
  "a surrogate test whose statistic ties" =
    quote(surrogate_test(x, statistic = function(s) 0, n_surrogates = 5, seed = 1)),
  "an entropy without a plateau" =
    quote(correlation_entropy(noise, dimensions = 1:3, delay = 1, radii = c(1, 0.5), theiler_window = 1)),
  "windows whose statistic is all NA" = quote(sliding_windows(x, 100, statistic = function(w) NA_real_, seed = 1)),
  "windowed recurrence without recurrences" =
    quote(windowed_recurrence(x, 100, dimension = 2, delay = 1, radius = 1e-9)),
  "windowed dimensions that are all NA" =
    quote(windowed_dimension(noise, 150, dimensions = 1:2, radii = c(1e-6, 1e-7), theiler_window = 1)),
  "a phase space of one vector" = quote(delay_embed(1, 1)),
  "a sample entropy of a constant series" = quote(sample_entropy(rep(1, 100))),
  "a sample entropy without matches" = quote(sample_entropy(noise, dimensions = 3, radius = 1e-9)),
  "a multiscale entropy without matches" = quote(multiscale_entropy(noise, scales = 1:2, radius = 1e-9)),
  "a permutation entropy of a constant series" = quote(permutation_entropy(rep(1, 100))),
  "an S-map forecast of a constant series" = quote(smap(rep(1, 100), theta = c(0, 1))),
  "an estimate over no usable region" =
    quote(correlation_sums(x, dimensions = 1:2, radii = c(1e-9, 1e-10), theiler_window = 1)$estimate))

no_warning <- function(expr) {
  warned <- NULL
  value <- withCallingHandlers(tryCatch(expr, error = function(e) e), warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  if (inherits(value, "error")) return(paste("error:", conditionMessage(value)))
  if (length(warned)) return(paste("warning:", warned[1]))
  NULL
}

has_method <- function(generic, obj) {
  any(vapply(class(obj), function(cl) !is.null(utils::getS3method(generic, cl, optional = TRUE)), logical(1)))
}

method_problems <- function(obj) {
  checks <- list(
    print = function() utils::capture.output(print(obj)),
    summary = function() utils::capture.output(print(summary(obj))),
    plot = function() {
      grDevices::pdf(NULL)
      on.exit(grDevices::dev.off())
      plot(obj)
    },
    as.data.frame = function() as.data.frame(obj))
  out <- list()
  for (g in names(checks)) {
    if (!has_method(g, obj)) next
    p <- no_warning(checks[[g]]())
    if (!is.null(p)) out[[g]] <- p
  }
  out
}

for (name in names(degenerate)) {
  test_that(paste("every method of", name, "works without a warning"), {
    obj <- eval(degenerate[[name]])
    expect_true(is.object(obj))
    expect_identical(method_problems(obj), list())
  })
}

test_that("a multi-panel plot draws into the user's layout, one panel per frame", {
  w <- sliding_windows(x, 100, statistic = function(v) c(mean = mean(v), sd = stats::sd(v)), seed = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  old <- graphics::par(mfrow = c(2, 2))
  plot(w)
  expect_identical(graphics::par("mfrow"), c(2L, 2L))
  expect_identical(graphics::par("mfg")[1:2], c(1L, 2L))
  graphics::par(old)
  # Without a layout of the user's the method sets its own and restores it.
  plot(w)
  expect_identical(graphics::par("mfrow"), c(1L, 1L))
})

test_that("printed lines fit the console width", {
  objs <- list(poincare_section(ps, point = c(0, 0), normal = c(1, 0)),
               space_time_separation(ps, separations = 10), ps,
               sliding_windows(stats::ts(x, start = 1900, deltat = 0.25), 100,
                               statistic = function(v) c(mean = mean(v), sd = stats::sd(v)), seed = 1),
               correlation_entropy(x, dimensions = 1:3, delay = 1, theiler_window = 1),
               information_dimension(x, dimensions = 1:2, delay = 1),
               lyapunov_divergence(x, dimension = 2, delay = 1),
               lyapunov_spectrum(x, dimension = 2, delay = 1),
               recurrence_plot(ps, radius = 0.1), recurrence_histograms(ps, radius = 0.1),
               recurrence_image(ps, radius = 0.1),
               windowed_recurrence(x, 150, dimension = 2, delay = 1, radius = 0.3),
               surrogates(x, 2, seed = 1),
               surrogate_test(x, time_asymmetry, n_surrogates = 9, seed = 1),
               nonlinear_prediction(x, dimensions = 2, delay = 1),
               permutation_entropy(x), sample_entropy(x))
  old <- options(width = 40)
  on.exit(options(old))
  for (o in objs) {
    out <- c(utils::capture.output(print(o)), utils::capture.output(print(summary(o))))
    expect_true(all(nchar(out) <= 40), info = paste(out[nchar(out) > 40], collapse = "\n"))
  }
})

test_that("multi-panel plots put their panels into the user's frames", {
  cs <- correlation_sums(x, dimensions = 1:2, radii = log_radii(x, 6), theiler_window = 1)
  gs <- generalized_correlation_sums(x, order = 3, dimensions = 1:2, radii = log_radii(x, 6), theiler_window = 1)
  choice <- suggest_embedding(x, max_dimension = 3, max_lag = 10)
  ent <- correlation_entropy(x, dimensions = 1:3, delay = 1, radii = log_radii(x, 8), theiler_window = 1)
  hist <- recurrence_histograms(ps, radius = 0.1)
  sur <- surrogates(x, n_surrogates = 2, seed = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # (object, frames it draws, the frame where the last panel lands in a 2 x 2 layout)
  cases <- list(list(cs, 2L, c(1L, 2L)), list(gs, 2L, c(1L, 2L)), list(choice, 4L, c(2L, 2L)),
                list(ent, 2L, c(1L, 2L)), list(hist, 3L, c(2L, 1L)), list(sur, 2L, c(1L, 2L)))
  for (cs in cases) {
    old <- graphics::par(mfrow = c(2, 2), mar = c(4, 4, 2, 1))
    kept <- c("mfrow", "mfcol", "mar", "oma", "cex", "mgp")
    before <- graphics::par(kept)
    plot(cs[[1]])
    expect_identical(graphics::par("mfg")[1:2], cs[[3]], info = class(cs[[1]])[1])
    expect_identical(graphics::par(kept), before, info = class(cs[[1]])[1])
    graphics::par(old)
    # Without a layout of the user's, one of its own, restored afterwards.
    plot(cs[[1]])
    expect_identical(graphics::par("mfrow"), c(1L, 1L), info = class(cs[[1]])[1])
  }
})

test_that("the sums, the embedding choice and the delay curves print within the console width", {
  long <- stats::ts(lorenz_system(600)[, "x"], deltat = 0.01)
  objs <- list(correlation_sums(x, dimensions = 1:3, theiler_window = 1),
               generalized_correlation_sums(x, order = 3, dimensions = 1:2, theiler_window = 1),
               false_nearest_neighbours(x, 1:3), cao_embedding(x, 1:3),
               suggest_embedding(noise, max_dimension = 3, max_lag = 10),
               mutual_information(long, max_lag = 40), autocorrelation(long, max_lag = 40))
  old <- options(width = 40)
  on.exit(options(old))
  for (o in objs) {
    out <- c(utils::capture.output(print(o)), utils::capture.output(print(summary(o))))
    expect_true(all(nchar(out) <= 40), info = paste(class(o)[1], paste(out[nchar(out) > 40], collapse = "\n")))
  }
})

test_that("renamed arguments keep their old name for a release, with a deprecation warning", {
  # (call with the new name, the same call with the old one, the old name given with the new)
  cases <- list(
    list(quote(surrogates(x, n_surrogates = 2, seed = 1)), quote(surrogates(x, n = 2, seed = 1)),
         quote(surrogates(x, n_surrogates = 2, n = 2, seed = 1))),
    list(quote(recurrence_histograms(ps, radius = 0.1, lines = "vertical")),
         quote(recurrence_histograms(ps, radius = 0.1, which = "vertical")),
         quote(recurrence_histograms(ps, radius = 0.1, lines = "vertical", which = "vertical"))),
    list(quote(recurrence_measures(ps, radius = 0.1, lines = "diagonal")),
         quote(recurrence_measures(ps, radius = 0.1, which = "diagonal")),
         quote(recurrence_measures(ps, radius = 0.1, lines = "diagonal", which = "diagonal"))))
  for (cs in cases) {
    new <- eval(cs[[1]])
    expect_warning(old <- eval(cs[[2]]), class = "deprecatedWarning")
    expect_identical(old, new, info = deparse(cs[[2]]))
    old_name <- setdiff(names(cs[[2]]), names(cs[[1]]))
    expect_error(eval(cs[[3]]), paste0("`", old_name, "`"), fixed = TRUE, info = deparse(cs[[3]]))
  }
})
