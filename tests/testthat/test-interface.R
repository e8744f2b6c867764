# The interface: one vocabulary read off the formals of every exported
# function, suggestions completed the same way everywhere, standard objects,
# progress never on stdout, plots that fit their device.

exported_functions <- function() {
  ns <- asNamespace("chaosbox")
  nm <- sort(getNamespaceExports("chaosbox"))
  nm <- nm[vapply(nm, function(n) is.function(get(n, ns)), logical(1))]
  setdiff(nm, c("tidy", "glance"))
}

# The names listed in the vocabulary help topic.
vocabulary_names <- function() {
  rd <- tools::Rd_db("chaosbox")[["chaosbox-vocabulary.Rd"]]
  txt <- paste(capture.output(tools::Rd2txt(rd, options = list(underline_titles = FALSE))), collapse = "\n")
  items <- unlist(regmatches(txt, gregexpr("[A-Za-z_.]+", txt)))
  unique(items)
}

# Old names kept for one release as the last formals: old, new.
renamed <- list(c("dimension", "dimensions"), c("horizon", "horizons"), c("evolution", "time_steps"),
                c("reference_count", "max_references"), c("n", "n_surrogates"), c("which", "lines"),
                c("threshold", "fnn_threshold"), c("threshold", "cao_threshold"))
deprecated <- c(vapply(renamed, `[`, "", 1), "seed")

test_that("every formal of every exported function is a name of the vocabulary", {
  vocab <- vocabulary_names()
  for (f in exported_functions()) {
    fo <- names(formals(get(f, asNamespace("chaosbox"))))
    expect_true(all(fo %in% c(vocab, deprecated, "...")),
                label = sprintf("%s: %s", f, paste(setdiff(fo, vocab), collapse = ", ")))
  }
})

test_that("the rules of the vocabulary hold in the formals", {
  ns <- asNamespace("chaosbox")
  theiler_by_definition <- c(sample_entropy = 1, multiscale_entropy = 1, approximate_entropy = 0)
  random <- c("surrogates", "surrogate_test", "sliding_windows", "analyse_series", "analyse_grid",
              "cross_map", "transfer_entropy")
  # Added after the table was written, still to be brought to its delay rule.
  delay_pending <- character()
  for (f in exported_functions()) {
    fo <- formals(get(f, ns))
    nm <- names(fo)
    if ("delay" %in% nm && !f %in% c("delay_embed", delay_pending)) expect_null(fo$delay, label = paste(f, "delay default"))
    if ("theiler_window" %in% nm) {
      want <- if (f %in% names(theiler_by_definition)) theiler_by_definition[[f]] else NULL
      expect_identical(fo$theiler_window, want, label = paste(f, "theiler_window default"))
    }
    # seed only where something random happens (elsewhere a deprecated, defaultless last formal)
    if ("seed" %in% nm && !(f %in% random)) {
      expect_identical(nm[length(nm)], "seed", label = paste(f, "seed"))
      expect_true(is.name(fo$seed) && !nzchar(as.character(fo$seed)), label = paste(f, "seed default"))
    }
    if (all(c("min_diagonal", "min_vertical") %in% nm)) {
      expect_lt(match("min_diagonal", nm), match("min_vertical", nm), label = f)
    }
    # A deprecated old name sits after every current name.
    for (p in renamed) {
      if (all(c(p[1], p[2]) %in% nm)) {
        current <- setdiff(nm, c(vapply(renamed, `[`, "", 1), "seed"))
        expect_gt(match(p[1], nm), max(match(current, nm)), label = paste(f, p[1]))
      }
    }
    # A sweep is plural: a default of several values sits under a plural name.
    for (a in nm) {
      if (is.call(fo[[a]]) && identical(fo[[a]][[1]], as.name(":"))) {
        expect_match(a, "s$", label = paste(f, a))
      }
    }
  }
  heavy <- c("correlation_sums", "generalized_correlation_sums", "information_dimension", "lyapunov_divergence",
             "lyapunov_spectrum", "noise_reduction", "recurrence_plot", "recurrence_histograms",
             "recurrence_image", "windowed_recurrence", "windowed_dimension", "sample_entropy",
             "approximate_entropy", "multiscale_entropy", "permutation_entropy", "nonlinear_prediction",
             "simplex_projection", "smap", "surrogates", "surrogate_test", "mutual_information",
             "autocorrelation", "false_nearest_neighbours", "cao_embedding", "suggest_embedding")
  for (f in heavy) expect_true("threads" %in% names(formals(get(f, ns))), label = f)
  # One name for the time-step count and for the references.
  expect_true("time_steps" %in% names(formals(lyapunov_divergence)))
  expect_true("time_steps" %in% names(formals(lyapunov_spectrum)))
  expect_true("max_references" %in% names(formals(information_dimension)))
})

test_that("old names keep working with a deprecation warning", {
  x <- henon_map(1500)[, 1]
  expect_warning(a <- sample_entropy(x, dimension = 2, threads = 1), "`dimension` is deprecated")
  expect_identical(a$table, sample_entropy(x, dimensions = 2, threads = 1)$table)
  msgs <- character(0)
  withCallingHandlers(b <- nonlinear_prediction(x, dimension = 2, horizon = 1, theiler_window = 1),
                      warning = function(w) {
                        msgs <<- c(msgs, conditionMessage(w))
                        invokeRestart("muffleWarning")
                      })
  expect_match(msgs, "^`(dimension|horizon)` is deprecated", all = TRUE)
  expect_length(msgs, 2)
  expect_identical(b$table, suppressWarnings(nonlinear_prediction(x, dimensions = 2, horizons = 1, theiler_window = 1))$table)
  expect_warning(s <- lyapunov_spectrum(x, dimension = 2, evolution = 1), "`evolution` is deprecated")
  expect_identical(s$exponents, lyapunov_spectrum(x, dimension = 2, time_steps = 1)$exponents)
  expect_warning(information_dimension(x, dimensions = 2, reference_count = 200, theiler_window = 1),
                 "`reference_count` is deprecated")
  expect_error(information_dimension(x, dimensions = 2, reference_count = 200, max_references = 200), "old name")
  expect_warning(windowed_dimension(x, width = 500, dimensions = 1:2, theiler_window = 1, seed = 1),
                 "`seed` is deprecated and ignored")
})

test_that("a suggestion runs in every analysis, completed by dimension or dimensions", {
  old <- options(chaosbox.progress = FALSE)
  on.exit(options(old))
  # The cases of a real series: treering finds a delay but no dimension.
  full <- suggest_embedding(treering)
  expect_true(is.na(full$dimension))
  for (f in list(function() correlation_sums(full, dimensions = 1:6),
                 function() information_dimension(full, dimensions = 1:4),
                 function() noise_reduction(full, dimension = 3),
                 function() nonlinear_prediction(full),
                 function() sample_entropy(full))) {
    expect_no_error(f())
  }
  emb <- suggest_embedding(treering[1:1500])
  expect_true(is.na(emb$dimension))
  out <- capture.output(print(emb))
  expect_false(any(grepl("^  dimension: false nearest neighbours$", out)))
  expect_true(any(grepl("dimension: none", out)))
  d <- emb$delay
  s <- emb$series
  runs <- list(
    correlation_sums = function() correlation_sums(emb, dimensions = 1:4),
    information_dimension = function() information_dimension(emb, dimensions = 1:3, max_references = 300),
    noise_reduction = function() noise_reduction(emb, dimension = 3),
    nonlinear_prediction = function() nonlinear_prediction(emb, dimensions = 1:3, horizons = 1),
    sample_entropy = function() sample_entropy(emb),
    lyapunov_divergence = function() lyapunov_divergence(emb, dimension = 3),
    recurrence_measures = function() recurrence_measures(emb, dimension = 3),
    correlation_entropy = function() correlation_entropy(emb, dimensions = 1:4),
    lyapunov_spectrum = function() lyapunov_spectrum(emb, dimension = 3),
    windowed_dimension = function() windowed_dimension(emb, width = 750, dimensions = 1:2),
    space_time_separation = function() space_time_separation(emb, dimension = 2))
  for (n in names(runs)) expect_no_error(runs[[n]](), message = n)
  # The suggested delay is the one used, as if the series had been given with it.
  expect_identical(correlation_sums(emb, dimensions = 1:3)$sums,
                   correlation_sums(s, dimensions = 1:3, delay = d)$sums)
  expect_identical(sample_entropy(emb, dimensions = 2)$table, sample_entropy(s, dimensions = 2, delay = d)$table)
  # Without a dimension: a short error naming the argument to give.
  for (f in list(function() correlation_sums(emb), function() lyapunov_divergence(emb),
                 function() recurrence_plot(emb))) {
    e <- tryCatch(f(), error = function(e) conditionMessage(e))
    expect_match(e, "^`dimensions?` is needed")
    expect_lt(nchar(e), 160)
  }
})

test_that("surrogate_test is an htest that prints as one and keeps its fields", {
  x <- henon_map(800)[, 1]
  t <- surrogate_test(x, time_asymmetry, n_surrogates = 19, seed = 3)
  expect_s3_class(t, "htest")
  expect_identical(t$p.value, t$p_value)
  expect_identical(t$data.name, "x")
  expect_identical(t$method, "iaaft")
  out <- capture.output(print(t))
  expect_true(any(grepl("p-value", out)))
  expect_true(any(grepl("alternative hypothesis", out)))
  g <- glance(t)
  expect_identical(nrow(g), 1L)
  expect_identical(g$p.value, t$p.value)
})

test_that("tidy and glance give data frames for the main results", {
  x <- henon_map(1500)[, 1]
  res <- list(correlation_sums(x, dimensions = 1:3, theiler_window = 1),
              lyapunov_divergence(x, dimension = 2, theiler_window = 1),
              sample_entropy(x, dimensions = 1:2), lyapunov_spectrum(x, dimension = 2),
              nonlinear_prediction(x, dimensions = 1:2, horizons = 1:2, theiler_window = 1),
              recurrence_histograms(x, dimension = 2, theiler_window = 1))
  for (r in res) {
    expect_s3_class(tidy(r), "data.frame")
    expect_identical(nrow(tidy(r)), nrow(as.data.frame(r)))
    expect_identical(nrow(glance(r)), 1L)
  }
  expect_true(all(c("value", "verdict", "note") %in% names(glance(res[[1]]))))
  y <- henon_map(1500)[, 2]
  coupled <- list(transfer_entropy(x, y, n_surrogates = 0, seed = 1),
                  cross_map(x, y, library_sizes = c(100, 500), n_libraries = 5, n_surrogates = 0, seed = 1))
  for (r in coupled) expect_identical(nrow(tidy(r)), nrow(as.data.frame(r)))
})

test_that("nothing is written to stdout by a computation, even with progress on", {
  old <- options(chaosbox.progress = TRUE)
  on.exit(options(old))
  x <- henon_map(2000)[, 1]
  calls <- list(function() correlation_sums(x, dimensions = 1:3, theiler_window = 1),
                function() lyapunov_divergence(x, dimension = 2, theiler_window = 1),
                function() noise_reduction(x, passes = 2),
                function() recurrence_histograms(x, dimension = 2, theiler_window = 1),
                function() windowed_recurrence(x, width = 1000, dimension = 2, theiler_window = 1),
                function() surrogate_test(x, time_asymmetry, n_surrogates = 9, seed = 1),
                function() lyapunov_spectrum(x, dimension = 2))
  for (f in calls) expect_identical(capture.output(invisible(f())), character(0))
  # Inside the user's own handlers the progress reaches them, not stdout.
  expect_identical(capture.output(progressr::with_progress(invisible(
    correlation_sums(x, dimensions = 1:2, theiler_window = 1)))), character(0))
})

test_that("messages read as English and repeat no number", {
  e <- tryCatch(sample_entropy(1:10, dimensions = c(1L, 1L)), error = conditionMessage)
  expect_match(e, "an integer vector")
  x <- henon_map(400)[, 1]
  d <- lyapunov_divergence(x, dimension = 2, theiler_window = 1, time_steps = 3)
  expect_false(grepl("\\((\\d+) steps\\).*\\(\\1 steps\\)", d$estimate$note))
})
