# Every bad call must stop in R, before any native call, with an error naming
# the argument and saying what is allowed.

x <- henon_map(300)[, "x"]
ps <- delay_embed(x, 2)
short <- c(0.1, 0.5, 0.2)
lists <- list(c(2, 3), c(1, 3), c(1, 2), integer(0))

bad_calls <- list(
  # data
  list(quote(correlation_sums("a", dimensions = 1:5)), "`x` must be a numeric vector"),
  list(quote(correlation_sums(c(x[1:50], NA), dimensions = 1:5)), "`x` contains 1 missing or non-finite value"),
  list(quote(correlation_sums(c(x[1:50], Inf, NaN), dimensions = 1:5)), "`x` contains 2 missing or non-finite values"),
  list(quote(correlation_sums(x)), "`x` is a single series: pass `dimensions` and `delay` to embed it"),
  list(quote(correlation_sums(cbind(x, x), dimensions = 1:2)), "`dimensions` applies to a series only"),
  list(quote(correlation_sums(cbind(x, x), dimensions = 1:2)), "x[, 1]"),
  list(quote(generalized_correlation_sums(ps, dimensions = 1:2)), "x[, 1]"),
  list(quote(generalized_correlation_sums(data.frame(a = x, b = x), dimensions = 1:2)), "x[[1]]"),
  list(quote(information_dimension(x)), "`x` is a single series: pass `dimensions` and `delay`"),
  list(quote(recurrence_plot(x)), "`x` is a single series: pass `dimension` and `delay`"),
  list(quote(lyapunov_divergence(x)), "`x` is a single series: pass `dimension` and `delay`"),
  list(quote(lyapunov_divergence(ps, separation = "euclid")), "`separation` must be one of"),
  list(quote(chaosbox:::as_phase_space(list(1))), "`x` must be a numeric series (with `dimension` and `delay`), a phase-space matrix"),
  list(quote(correlation_sums(factor(1:10), dimensions = 1:5)), "`x` must be a numeric vector"),
  list(quote(correlation_sums(short, dimensions = 1:3, delay = 1)), "`x` is too short for dimension 3 and delay 1"),
  list(quote(correlation_sums(x, dimensions = 1:3, delay = 200)), "`x` is too short for dimension 3 and delay 200"),
  list(quote(phase_space_correlation_sums(list(1, 2))), "`x` must be a numeric series (with `dimension` and `delay`), a phase-space matrix"),
  list(quote(phase_space_correlation_sums(matrix(1, 1, 2))), "`x` has 1 row (vectors); at least 2 are needed"),
  list(quote(phase_space_correlation_sums(data.frame(a = 1:3, b = letters[1:3]))), "the data frame has non-numeric columns"),
  # dimensions, delays and whole numbers
  list(quote(correlation_sums(x, dimensions = c(1, 3))), "`dimensions` must be distinct whole numbers between 1 and 10000, consecutive and increasing"),
  list(quote(correlation_sums(x, dimensions = 0:2)), "`dimensions` must be distinct whole numbers between 1 and 10000, consecutive and increasing"),
  list(quote(correlation_sums(x, dimensions = 3:1)), "`dimensions` must be distinct whole numbers between 1 and 10000, consecutive and increasing"),
  list(quote(correlation_sums(x, dimensions = 1:5, delay = 0)), "`delay` must be a single whole number at least 1"),
  list(quote(correlation_sums(x, dimensions = 1:5, delay = 1.5)), "`delay` must be a single whole number"),
  list(quote(correlation_sums(x, dimensions = 1:5, delay = 2^31)), "`delay` must be a single whole number at least 1 (and at most 2147483647)"),
  list(quote(correlation_sums(x, dimensions = 1:5, delay = c(1, 2))), "`delay` must be a single whole number"),
  list(quote(correlation_sums(x, dimensions = 1:5, delay = TRUE)), "`delay` must be a single whole number"),
  # radii
  list(quote(correlation_sums(x, dimensions = 1:5, radii = c(0.1, 0.2))), "`radii` must be strictly decreasing"),
  list(quote(correlation_sums(x, dimensions = 1:5, radii = c(0.2, 0.2))), "`radii` must be strictly decreasing"),
  list(quote(correlation_sums(x, dimensions = 1:5, radii = c(0.2, -0.1))), "`radii` must be positive; radius 2 is -0.1"),
  list(quote(correlation_sums(x, dimensions = 1:5, radii = c(0.2, NA))), "`radii` contains 1 missing or non-finite value"),
  list(quote(correlation_sums(x, dimensions = 1:5, radii = numeric(0))), "`radii` must be a numeric vector of at least one radius"),
  list(quote(correlation_sums(x * 1e12, dimensions = 1:5, radii = 1e-3)), "`radii` (0.001) is too small for the data in `x`"),
  # boxes
  list(quote(correlation_sums(x, dimensions = 1:5, boxes = 2)), "`boxes` must be a single whole number between 3 and 46340"),
  list(quote(correlation_sums(x, dimensions = 1:5, boxes = 46341)), "`boxes` must be a single whole number between 3 and 46340"),
  list(quote(correlation_sums(x, dimensions = 1:5, boxes = 3e9)), "`boxes` must be a single whole number between 3 and 46340"),
  list(quote(correlation_sums(x, dimensions = 1:5, boxes = NA)), "`boxes` must be a single whole number"),
  list(quote(correlation_sums(x, dimensions = 1:5, boxes = 40000)), "`boxes` asks for the box table of about 6.4 GB"),
  # Theiler windows
  list(quote(correlation_sums(x, dimensions = 1:5, theiler_window = -1)), "`theiler_window` must be a single whole number at least 0"),
  list(quote(correlation_sums(x, dimensions = 1:5, theiler_window = NA)), "`theiler_window` must be a single whole number"),
  list(quote(correlation_sums(short, dimensions = 1, theiler_window = 3)), "`theiler_window` (3) leaves no pair of vectors to count: with these data it must be at most 2"),
  list(quote(phase_space_correlation_sums(matrix(short), theiler_window = 3)), "`theiler_window` (3) leaves no pair"),
  list(quote(generalized_correlation_sums(x, dimensions = 1, theiler_window = 151)), "`theiler_window` (151) leaves no pair"),
  list(quote(information_dimension(ps, theiler_window = 200)), "`theiler_window` (200) leaves no pair"),
  list(quote(lyapunov_divergence(x, dimension = 2, time_steps = 5, theiler_window = 400)), "`theiler_window` (400) leaves no pair"),
  # generalized sums
  list(quote(generalized_correlation_sums(x, order = 1, dimensions = 2)), "`order` must not be 1"),
  list(quote(generalized_correlation_sums(x, order = 2.5, dimensions = 2)), "`order` must be a single whole number between -1000 and 1000"),
  list(quote(phase_space_generalized_correlation_sums(ps, order = 5000)), "`order` must be a single whole number between -1000 and 1000"),
  list(quote(phase_space_generalized_correlation_sums(ps[1:2, ])), "`x` has 2 rows (vectors); at least 3 are needed"),
  # information dimension
  list(quote(information_dimension(ps, masses = 1)), "`masses` must lie in [0, 1) (a fraction of the data); mass 1 is 1"),
  list(quote(information_dimension(ps, masses = c(0.1, -0.1))), "`masses` must lie in [0, 1) (a fraction of the data); mass 2 is -0.1"),
  list(quote(information_dimension(ps, masses = NA_real_)), "`masses` contains 1 missing or non-finite value"),
  list(quote(information_dimension(ps, masses = "a")), "`masses` must be a numeric vector"),
  list(quote(information_dimension(ps, max_references = 0)), "`max_references` must be a single whole number between 1 and 299"),
  list(quote(information_dimension(ps, max_references = 300)), "`max_references` must be a single whole number between 1 and 299"),
  list(quote(information_dimension(ps, max_neighbours = 0)), "`max_neighbours` must be a single whole number at least 1"),
  list(quote(information_dimension(ps, initial_radius = 0)), "`initial_radius` must be a single finite number > 0"),
  list(quote(information_dimension(ps, radius_factor = 1)), "`radius_factor` must be a number > 1"),
  list(quote(information_dimension(ps, radius_factor = NaN)), "`radius_factor` must be a single finite number"),
  list(quote(information_dimension(ps, radius_factor = 1 + 1e-9)), "`radius_factor` (1) grows the radius too slowly"),
  list(quote(information_dimension(ps, boxes = 1)), "`boxes` must be a single whole number between 3 and 46340"),
  list(quote(information_dimension(matrix(1, 10, 2))), "`x` has no spread"),
  # Lyapunov curve
  list(quote(lyapunov_divergence(x, dimension = 2, time_steps = 0)), "`time_steps` must be a single whole number at least 1"),
  list(quote(lyapunov_divergence(x, dimension = 2, time_steps = 298)), "`time_steps` (298) is too large for 299 vectors"),
  list(quote(lyapunov_divergence(x, dimension = 2, min_neighbours = 0)), "`min_neighbours` must be a single whole number at least 1"),
  list(quote(lyapunov_divergence(x, dimension = 2, max_references = -5)), "`max_references` must be a single whole number at least 1"),
  list(quote(lyapunov_divergence(x, dimension = 2, radius = -1)), "`radius` must be a single finite number > 0"),
  list(quote(lyapunov_divergence(x, dimension = 2, separation = "euclid")), "`separation` must be one of \"last_coordinate\", \"max_norm\""),
  list(quote(lyapunov_divergence(unclass(ps)[, 1:2], separation = "last_coordinate")), "`separation` \"last_coordinate\" needs the series"),
  list(quote(lyapunov_divergence(ps, dimension = 3)), "`dimension` applies to a series only"),
  list(quote(generalized_correlation_sums(x, order = 300, dimensions = 2)), "`order` (300) is out of range for N = 299 vectors"),
  list(quote(space_time_separation(ps, separations = 10, levels = c(1, 3, 4))), "`levels` must be evenly spaced"),
  list(quote(recurrence_plot(ps, radius = 0.1, rate = -1)), "`rate` must be a single number in (0, 1)"),
  list(quote(recurrence_measures(structure(list(vectors = "a"), class = "chaosbox_recurrence_histograms"))), "`x` must be a result of recurrence_histograms()"),
  list(quote(log_radii(x, largest = 1e308)), "`largest` (1e+308) times the data's span"),
  list(quote(log_radii(c(0, 1e-12), count = 10000, largest = 1, smallest = 1 - 1e-13)), "`count` (10000) radii"),
  list(quote(print(correlation_sums(x, 1:2, radii = c(1, 0.5)), digits = NA)), "`digits` must be a single whole number between 1 and 15"),
  list(quote(print(space_time_separation(ps, separations = 5), rows = -1)), "`rows` must be a single whole number"),
  list(quote(print(space_time_separation(ps, separations = 5), rows = "a")), "`rows` must be a single whole number"),
  list(quote(plot(recurrence_plot(ps, radius = 0.1), max_vectors = NA)), "`max_vectors` must be a single whole number"),
  list(quote(plot(correlation_sums(x, 1:2, radii = c(1, 0.5)), which = "bogus")), "`which`"),
  list(quote(plot(correlation_sums(x, 1:2, radii = c(1, 0.5)), which = NA_character_)), "`which`"),
  list(quote(confint(correlation_sums(x, 1:2, radii = c(1, 0.5)), level = 2)), "`level` must be a single number in (0, 1)"),
  list(quote(lyapunov_divergence(short, dimension = 3)), "`x` is too short for dimension 3 and delay 1"),
  # noise reduction
  list(quote(noise_reduction(x, dimension = 0)), "`dimension` must be a single whole number at least 1"),
  list(quote(noise_reduction(x, radius = 0)), "`radius` must be a single finite number > 0"),
  list(quote(noise_reduction(x, passes = 0)), "`passes` must be a single whole number between 1 and 1000"),
  list(quote(noise_reduction(short, dimension = 5)), "`x` is too short for dimension 5"),
  # Poincare sections
  list(quote(poincare_section(ps, point = 0, normal = c(1, 0))), "`point` must be a numeric vector of 2 values, one per column of `x`"),
  list(quote(poincare_section(ps, point = c(0, 0), normal = c(0, 0))), "`normal` must not be all zero"),
  list(quote(poincare_section(ps, point = c(0, 0), normal = c(1, NA))), "`normal` contains 1 missing or non-finite value"),
  list(quote(poincare_section(ps[1, , drop = FALSE], c(0, 0), c(1, 0))), "`x` has 1 row (vectors); at least 2 are needed"),
  # space-time separation plot
  list(quote(space_time_separation(ps, separations = 100, step = 3)), "`separations` times `step` (300) must be below the number of vectors (299)"),
  list(quote(space_time_separation(ps, step = 0)), "`step` must be a single whole number at least 1"),
  list(quote(space_time_separation(ps, fractions = 0)), "`fractions` must be a single whole number at least 1"),
  list(quote(space_time_separation(ps, separations = 10, fractions = 2^31 - 1)), "`fractions` times the 289 pairs per separation must be at most 2147483647"),
  list(quote(space_time_separation(ps, separations = 100, fractions = 1e7)), "`fractions` asks for contour values of about 8.0 GB"),
  list(quote(space_time_separation(ps, separations = 10, levels = c(2, 1))), "`levels` must be positive and strictly increasing"),
  list(quote(space_time_separation(ps, separations = 10, levels = c(-1, 1))), "`levels` must be positive and strictly increasing"),
  list(quote(space_time_separation(ps, separations = 10, levels = c(1, Inf))), "`levels` contains 1 missing or non-finite value"),
  # recurrence plots and histograms
  list(quote(recurrence_plot(ps, rate = 0)), "`rate` must be a single number in (0, 1)"),
  list(quote(recurrence_plot(ps, rate = 1)), "`rate` must be a single number in (0, 1)"),
  list(quote(recurrence_plot(ps, radius = 0)), "`radius` must be a single finite number > 0"),
  list(quote(recurrence_histograms(1:4)), "`x` is a single series: pass `dimension` and `delay`"),
  list(quote(recurrence_histograms("a")), "`x` must be a numeric series (with `dimension` and `delay`), a phase-space matrix"),
  list(quote(recurrence_histograms(lists, radius = 0.1)), "`radius` applies to a phase space or series only"),
  list(quote(recurrence_histograms(lists, rate = 0.1)), "`rate` applies to a phase space or series only"),
  list(quote(recurrence_histograms(ps, rate = 2)), "`rate` must be a single number in (0, 1)"),
  list(quote(recurrence_histograms(list())), "`x` must hold at least one neighbour list"),
  list(quote(recurrence_histograms(list(2, c(1, 3), 5))), "list 3 holds 5: entries must be row indices between 1 and 3"),
  list(quote(recurrence_histograms(list(0, 1))), "list 1 holds 0: entries must be row indices between 1 and 2"),
  list(quote(recurrence_histograms(list(2.5, 1))), "list 1 holds 2.5"),
  list(quote(recurrence_histograms(list(c(1, 2), 1))), "list 1 contains its own index"),
  list(quote(recurrence_histograms(list(c(3, 2), c(1, 3), c(1, 2)))), "list 1 is not strictly increasing"),
  list(quote(recurrence_histograms(list(c(2, 2), c(1, 1)))), "list 1 is not strictly increasing"),
  list(quote(recurrence_histograms(list(c(2, 3), 1, integer(0)))), "is not symmetric: list 1 contains 3 but list 3 does not contain 1"),
  list(quote(recurrence_histograms(list("2", 1))), "must hold numeric vectors of row indices; list 1 is \"2\""),
  list(quote(recurrence_histograms(lists, min_vertical = 0)), "`min_vertical` must be a single whole number at least 1"),
  list(quote(recurrence_histograms(lists, min_diagonal = 2^40)), "`min_diagonal` must be a single whole number"),
  list(quote(recurrence_histograms(lists, lines = "lines")), "`lines` must be one of \"both\", \"vertical\", \"diagonal\""),
  list(quote(recurrence_measures(recurrence_histograms(lists), radius = 1)), "`radius` applies only when the histograms are computed"),
  # threads, on every function that takes them
  list(quote(correlation_sums(x, dimensions = 1:2, threads = 0)), "`threads` must be a single whole number between 1 and 1024"),
  list(quote(phase_space_correlation_sums(ps, threads = NA)), "`threads` must be a single whole number"),
  list(quote(generalized_correlation_sums(ps, threads = 1.5)), "`threads` must be a single whole number"),
  list(quote(information_dimension(ps, threads = "2")), "`threads` must be a single whole number"),
  list(quote(lyapunov_divergence(ps, threads = 2000)), "`threads` must be a single whole number between 1 and 1024"),
  list(quote(noise_reduction(x, threads = -1)), "`threads` must be a single whole number"),
  list(quote(recurrence_plot(ps, threads = c(1, 2))), "`threads` must be a single whole number"),
  list(quote(recurrence_histograms(lists, threads = 0)), "`threads` must be a single whole number"),
  list(quote(recurrence_measures(ps, threads = 0)), "`threads` must be a single whole number"),
  # neighbour search, embedding, generators, radii
  list(quote(find_neighbours(ps, radius = NA)), "`radius` must be a single finite number > 0"),
  list(quote(find_neighbours(ps, 0.1, indices = 0)), "`indices` must be whole numbers between 1 and 299"),
  list(quote(find_neighbours(ps, 0.1, indices = 300)), "`indices` must be whole numbers between 1 and 299"),
  list(quote(delay_embed(x, dimension = 0)), "`dimension` must be a single whole number at least 1"),
  list(quote(delay_embed(x, delay = -1)), "`delay` must be a single whole number at least 1"),
  list(quote(henon_map(0)), "`n` must be a single whole number at least 1"),
  list(quote(henon_map(10, start = 1)), "`start` must be a numeric vector of 2 finite values"),
  list(quote(lorenz_system(10, dt = 0)), "`dt` must be a single finite number > 0"),
  list(quote(log_radii(x, smallest = 0.5, largest = 0.1)), "`smallest` (0.5) must be below `largest` (0.1)"),
  list(quote(log_radii(rep(1, 5))), "`x` has no spread"),
  list(quote(estimate(correlation_sums(x, dimensions = 1:5, radii = c(1, 0.5)), tolerance = -1)), "`tolerance` must be a single finite number > 0")
)

test_that("every bad call stops with an error that names the argument", {
  for (row in bad_calls) {
    pdf(NULL)
    expect_error(eval(row[[1]]), row[[2]], fixed = TRUE, info = deparse(row[[1]]))
    dev.off()
  }
})

test_that("no value of an argument crashes the session: it errors or gives a result", {
  junk <- list(NULL, NA, NaN, Inf, -Inf, -1, 0, 0.5, 1, 2, 3, 1e10, -2^31, 2^31, "a", TRUE,
               c(1, 2), integer(0), list(1), matrix(1:4, 2))
  survived <- 0
  for (value in junk) {
    calls <- list(
      function(v) correlation_sums(x[1:60], dimensions = 1:5, radii = v),
      function(v) correlation_sums(x[1:60], dimensions = 1:5, theiler_window = v, radii = 0.5),
      function(v) correlation_sums(x[1:60], dimensions = 1:5, boxes = v, radii = 0.5),
      function(v) generalized_correlation_sums(x[1:60], order = v, dimensions = 2, radii = 0.5, theiler_window = 1),
      function(v) information_dimension(ps[1:60, ], masses = v, theiler_window = 1),
      function(v) information_dimension(ps[1:60, ], max_references = v, theiler_window = 1),
      function(v) information_dimension(ps[1:60, ], initial_radius = v, theiler_window = 1),
      function(v) lyapunov_divergence(x[1:60], dimension = 2, time_steps = v, theiler_window = 1),
      function(v) lyapunov_divergence(x[1:60], dimension = 2, min_neighbours = v, theiler_window = 1),
      function(v) noise_reduction(x[1:60], dimension = v),
      function(v) poincare_section(ps[1:60, ], point = v, normal = c(1, 0)),
      function(v) space_time_separation(ps[1:60, ], separations = v),
      function(v) space_time_separation(ps[1:60, ], separations = 5, step = v),
      function(v) space_time_separation(ps[1:60, ], separations = 5, levels = v),
      function(v) recurrence_histograms(list(v, 1)),
      function(v) recurrence_plot(ps[1:60, ], radius = v),
      function(v) find_neighbours(ps[1:60, ], 0.2, indices = v))
    for (f in calls) {
      tryCatch(suppressWarnings(f(value)), error = function(e) NULL)
      survived <- survived + 1
    }
  }
  expect_equal(survived, length(junk) * 17)
})

test_that("extreme values of every argument of every exported function give a value or an error naming an argument", {
  # A small valid call per exported function; each of its formals (whatever
  # their names) in turn takes each extreme value. The outcome is a value or
  # an error naming an argument in backticks, never R's own errors from
  # arithmetic that overflowed (NA in a condition, a %d of a double, NA or
  # Inf handed to native code), nor a hang.
  rp <- recurrence_plot(ps, radius = 0.2, threads = 1)
  cs <- correlation_sums(x, dimensions = 1:2, threads = 1)
  base <- list(
    analyse_grid = list(grid = data.frame(a = 1:2), FUN = function(a) a),
    analyse_series = list(series = list(x[1:50], x[51:100]), FUN = function(s) mean(s)),
    approximate_entropy = list(x = x), autocorrelation = list(x = x),
    cao_embedding = list(x = x, dimensions = 1:3),
    correlation_entropy = list(x = x, dimensions = 1:3),
    correlation_sums = list(x = x, dimensions = 1:2), delay_embed = list(x = x),
    cross_map = list(x = x, y = rev(x), n_libraries = 3, n_surrogates = 2, seed = 1),
    transfer_entropy = list(x = x, y = rev(x), n_surrogates = 2, seed = 1),
    diagonal_profile = list(x = rp), estimate = list(x = cs),
    false_nearest_neighbours = list(x = x, dimensions = 1:3),
    find_neighbours = list(x = ps, radius = 0.1),
    generalized_correlation_sums = list(x = x, dimensions = 1:2),
    henon_map = list(n = 100), information_dimension = list(x = ps), log_radii = list(x = x),
    lorenz_system = list(n = 100),
    lyapunov_divergence = list(x = x, dimension = 2, delay = 1),
    lyapunov_spectrum = list(x = x, dimension = 2, delay = 1),
    multiscale_entropy = list(x = x, scales = 1:2), mutual_information = list(x = x),
    noise_reduction = list(x = x),
    nonlinear_prediction = list(x = x, dimension = 1:2, horizon = 1:2),
    permutation_entropy = list(x = x), phase_space_correlation_sums = list(x = ps),
    phase_space_generalized_correlation_sums = list(x = ps),
    poincare_section = list(x = henon_map(200), point = c(0, 0), normal = c(1, 0)),
    prediction_error = list(x = x),
    recurrence_histograms = list(x = ps, radius = 0.2),
    recurrence_image = list(x = ps, radius = 0.2, pixels = 20),
    recurrence_measures = list(x = ps, radius = 0.2), recurrence_plot = list(x = ps, radius = 0.2),
    sample_entropy = list(x = x), simplex_projection = list(x = x, dimensions = 1:2),
    sliding_windows = list(x = x, width = 100, statistic = function(w) mean(w)),
    smap = list(x = x, theta = c(0, 1)),
    space_time_separation = list(x = x, separations = 20, dimension = 2, delay = 1),
    suggest_embedding = list(x = x, max_dimension = 3),
    surrogate_test = list(x = x[1:64], statistic = function(s) mean(s^3), n_surrogates = 9, seed = 1),
    surrogates = list(x = x[1:64], seed = 1), time_asymmetry = list(x = x),
    windowed_dimension = list(x = x, width = 150, dimensions = 1:2),
    windowed_recurrence = list(x = x, width = 150, dimension = 2, delay = 1, radius = 0.2))
  # Every export has its base call (a new export needs one here); tidy() and
  # glance() are the generics package's, exported again (test-interface.R).
  expect_setequal(names(base), setdiff(getNamespaceExports("chaosbox"), c("tidy", "glance")))
  extremes <- list(int_max = .Machine$integer.max, double_2_31 = 2^31 - 1,
                   neg_int_max = -.Machine$integer.max, big = 1e308, neg_big = -1e308,
                   denormal = 4.9e-324, neg_zero = -0, nan = NaN, inf = Inf, neg_inf = -Inf,
                   na_integer = NA_integer_)
  internal <- paste("missing value where TRUE/FALSE needed", "invalid format", "NA/NaN argument",
                    "in foreign function call", "argument of length 0", "subscript out of bounds",
                    "invalid 'n'", "invalid 'times'", "non-numeric argument", "NAs introduced",
                    "chaosbox internal error", "elapsed time limit", sep = "|")
  old <- options(chaosbox.threads = 1L)
  on.exit(options(old))
  faults <- character(0)
  for (f in names(base)) {
    for (a in setdiff(names(formals(getExportedValue("chaosbox", f))), "...")) {
      for (e in names(extremes)) {
        args <- base[[f]]
        args[a] <- list(extremes[[e]])
        setTimeLimit(elapsed = 60, transient = TRUE)
        outcome <- tryCatch({ suppressWarnings(do.call(getExportedValue("chaosbox", f), args)); NULL },
                            error = function(err) err)
        setTimeLimit(elapsed = Inf)
        if (is.null(outcome)) next
        msg <- conditionMessage(outcome)
        if (!inherits(outcome, "simpleError") || grepl(internal, msg) || !grepl("`[^`]+`", msg)) {
          faults <- c(faults, sprintf("%s(%s = %s): %s", f, a, e, msg))
        }
      }
    }
  }
  expect_identical(faults, character(0))
})

test_that("scratch that cannot be obtained is an error, never zero sums or an unchanged series", {
  # boxes = 46340 after raising the memory limit, as the package's message
  # advises, in a session whose address space is too small for the box table.
  skip_on_cran()
  skip_on_os("windows")
  sh <- Sys.which("sh")
  if (!nzchar(sh)) skip("sh is not available")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "suppressMessages(library(chaosbox))",
    "options(chaosbox.max_memory = 1e12, chaosbox.warn_theiler = FALSE)",
    "x <- henon_map(2000)[, 'x']; ps <- delay_embed(x, 2)",
    "calls <- list(",
    "  quote(correlation_sums(x, dimensions = 1:2, boxes = 46340, radii = c(0.5, 0.1))),",
    "  quote(phase_space_correlation_sums(ps, boxes = 46340, radii = c(0.5, 0.1))),",
    "  quote(generalized_correlation_sums(ps, boxes = 46340, radii = c(0.5, 0.1))),",
    "  quote(information_dimension(ps, boxes = 46340)),",
    "  quote(lyapunov_divergence(ps, boxes = 46340, radius = 0.1)),",
    "  quote(noise_reduction(x, boxes = 46340, radius = 0.1)))",
    "for (cl in calls) {",
    "  msg <- tryCatch({ eval(cl); 'returned' }, error = function(e) conditionMessage(e))",
    "  cat(grepl('could not allocate', msg), '\\n')",
    "}"), script)
  r <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = ":")
  out <- suppressWarnings(system2(sh, c("-c", shQuote(sprintf("ulimit -v 3000000; R_LIBS=%s %s --vanilla %s",
                                                               shQuote(libs), shQuote(r), shQuote(script)))),
                                  stdout = TRUE, stderr = TRUE))
  expect_identical(trimws(out), rep("TRUE", 6), info = paste(out, collapse = "\n"))
})

test_that("every analysis of a phase space takes the input by one rule, the embedding suggestion included", {
  x <- henon_map(600)[, "x"]
  choice <- suggest_embedding(x, max_dimension = 5, max_lag = 10, delay_method = "autocorrelation",
                              threads = 1)
  expect_identical(c(choice$delay, choice$dimension), c(1L, 2L))
  emb <- delay_embed(x, 2, 1)
  mat <- unclass(emb)
  attributes(mat) <- list(dim = dim(emb))
  r <- c(0.4, 0.1)
  # name, call on one input (extra arguments in ...), the part of the result
  # that depends on the vectors only, the series arguments, and the name the
  # error for a bare series asks for.
  cases <- list(
    list("correlation_sums", function(x, ...) correlation_sums(x, radii = r, theiler_window = 1, threads = 1, ...),
         function(res) res$sums, list(dimensions = 2, delay = 1), "dimensions"),
    list("phase_space_correlation_sums", function(x, ...) phase_space_correlation_sums(x, radii = r, theiler_window = 1, threads = 1, ...),
         function(res) res$sums, list(dimension = 2, delay = 1), "dimension"),
    list("generalized_correlation_sums", function(x, ...) generalized_correlation_sums(x, order = 3, radii = r, theiler_window = 1, threads = 1, ...),
         function(res) res$sums, list(dimensions = 2, delay = 1), "dimensions"),
    list("phase_space_generalized_correlation_sums", function(x, ...) phase_space_generalized_correlation_sums(x, order = 3, radii = r, theiler_window = 1, threads = 1, ...),
         function(res) res$sums, list(dimension = 2, delay = 1), "dimension"),
    list("information_dimension", function(x, ...) information_dimension(x, theiler_window = 1, threads = 1, ...),
         function(res) res$mean_log_radius, list(dimensions = 2, delay = 1), "dimensions"),
    list("lyapunov_divergence", function(x, ...) lyapunov_divergence(x, radius = 0.1, separation = "max_norm", theiler_window = 1, threads = 1, ...),
         function(res) res$divergence, list(dimension = 2, delay = 1), "dimension"),
    list("poincare_section", function(x, ...) poincare_section(x, point = c(0, 0), normal = c(1, 0), ...),
         function(res) res$points, list(dimension = 2, delay = 1), "dimension"),
    list("space_time_separation", function(x, ...) space_time_separation(x, separations = 10, ...),
         function(res) res$contours, list(dimension = 2, delay = 1), "dimension"),
    list("recurrence_plot", function(x, ...) recurrence_plot(x, radius = 0.1, threads = 1, ...),
         function(res) res$neighbours, list(dimension = 2, delay = 1), "dimension"),
    list("recurrence_histograms", function(x, ...) recurrence_histograms(x, radius = 0.1, threads = 1, ...),
         function(res) res$diagonal, list(dimension = 2, delay = 1), "dimension"),
    list("recurrence_measures", function(x, ...) recurrence_measures(x, radius = 0.1, threads = 1, ...),
         identity, list(dimension = 2, delay = 1), "dimension"),
    list("windowed_recurrence", function(x, ...) windowed_recurrence(x, width = 200, radius = 0.1, ...),
         function(res) res$table, list(dimension = 2, delay = 1), "dimension"))
  for (cs in cases) {
    name <- cs[[1]]
    f <- cs[[2]]
    key <- cs[[3]]
    reference <- key(f(emb))
    expect_identical(key(f(choice)), reference, info = paste(name, "of the embedding suggestion"))
    expect_identical(key(f(mat)), reference, info = paste(name, "of a plain matrix"))
    # A series is embedded by the same rule; sums normalised from another
    # routine's raw sums may differ in the last bits.
    expect_equal(key(do.call(f, c(list(x), cs[[4]]))), reference, tolerance = 1e-12,
                 info = paste(name, "of a series with its dimension and delay"))
    expect_error(f(x), sprintf("`x` is a single series: pass `%s` and `delay`", cs[[5]]), fixed = TRUE,
                 info = paste(name, "of a bare series"))
    # A data frame of one column is its column.
    expect_equal(key(do.call(f, c(list(data.frame(v = x)), cs[[4]]))), reference, tolerance = 1e-12,
                 info = paste(name, "of a one-column data frame"))
  }
  # The sweeps over embedding dimensions take a series or the suggestion (its
  # series and delay), and refuse a phase space, which has one dimension only.
  expect_identical(correlation_entropy(choice, dimensions = 1:3, theiler_window = 1, threads = 1)$k2,
                   correlation_entropy(x, dimensions = 1:3, delay = 1, theiler_window = 1, threads = 1)$k2)
  expect_identical(windowed_dimension(choice, width = 300, dimensions = 1:3, theiler_window = 1)$table,
                   windowed_dimension(x, width = 300, dimensions = 1:3, theiler_window = 1)$table)
  expect_error(correlation_entropy(emb, delay = 1), "`x` must be a series", fixed = TRUE)
  expect_error(windowed_dimension(mat, width = 300), "`x` must be a series", fixed = TRUE)
})

test_that("a phase space given with embedding arguments is refused with the way to pass a column", {
  cases <- list(list(matrix(x), "x[, 1]"), list(cbind(x, x), "x[, 1]"),
                list(data.frame(a = x, b = x), "x[[1]]"), list(ps, "x[, 1]"))
  for (cs in cases) {
    expect_error(poincare_section(cs[[1]], point = 0, normal = 1, dimension = 2),
                 "`dimension` applies to a series only", fixed = TRUE)
    expect_error(poincare_section(cs[[1]], point = 0, normal = 1, dimension = 2), cs[[2]], fixed = TRUE)
  }
  expect_identical(noise_reduction(data.frame(v = x), radius = 0.1), noise_reduction(x, radius = 0.1))
  expect_identical(delay_embed(data.frame(v = x), 2), delay_embed(x, 2))
})

test_that("every default Theiler window comes from one rule on the whole series", {
  # White noise for 10^5 samples, then a slow oscillation that dominates the
  # variance: the autocorrelation of the whole series falls below 1/e near
  # lag 59, that of its first 10^5 samples at lag 1.
  set.seed(3)
  v <- c(rnorm(1e5), 10 * sin(seq_len(1e5) / 50))
  auto <- autocorrelation(v, max_lag = 200)$one_over_e
  expect_gt(auto, 10)
  expect_identical(chaosbox:::resolve_theiler(NULL, v, max_window = 1e6), auto)
  expect_identical(chaosbox:::resolve_theiler(NULL, cbind(v, v), max_window = 1e6), auto)
  expect_identical(chaosbox:::resolve_theiler(NULL, v, max_window = 1e6, threads = 3L), auto)
  # Kept below the largest window that leaves pairs; a constant series gets 1.
  expect_identical(chaosbox:::resolve_theiler(NULL, v, max_window = 5), 5L)
  expect_identical(chaosbox:::resolve_theiler(NULL, rep(2, 50), max_window = 10), 1L)
  h <- henon_map(3000)[, "x"]
  expect_identical(correlation_sums(h, dimensions = 1:2, radii = 0.5)$theiler_window,
                   false_nearest_neighbours(h, dimensions = 1:2, delay = 1)$theiler_window)
})

test_that("choices among strings match as match.arg does and name the argument", {
  cc <- chaosbox:::check_choice
  opts <- c("last_coordinate", "max_norm")
  expect_identical(cc(opts, "separation", opts), "last_coordinate")
  expect_identical(cc("max", "separation", opts), "max_norm")
  expect_identical(cc(c("max", "last"), "which", opts, several_ok = TRUE), c("max_norm", "last_coordinate"))
  for (bad in list("euclid", NA_character_, 1, c("max_norm", "last_coordinate", "x"), character(0), "")) {
    expect_error(cc(bad, "separation", opts), "`separation` must be one of", fixed = TRUE)
  }
  expect_error(cc("m", "which", c("mass", "max")), "`which` must be one of", fixed = TRUE)
  expect_error(cc("zz", "which", opts, several_ok = TRUE), "`which` must be one or more of", fixed = TRUE)
})

test_that("a renamed argument keeps working with a deprecation warning", {
  f <- function(x, n_surrogates = 99, ..., n) {
    if (!missing(n)) n_surrogates <- chaosbox:::renamed_argument(n, "n", "n_surrogates", missing(n_surrogates))
    n_surrogates
  }
  expect_identical(f(1), 99)
  expect_identical(f(1, n_surrogates = 5), 5)
  expect_warning(expect_identical(f(1, n = 5), 5), "`n` is deprecated: use `n_surrogates`", class = "deprecatedWarning")
  expect_error(f(1, n = 5, n_surrogates = 6), "`n` is the old name of `n_surrogates`", fixed = TRUE)
})
