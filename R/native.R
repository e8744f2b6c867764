# The package's own native glue (src/r/), reached only through the symbols R
# registers for it (C_<routine> in the namespace: useDynLib(.fixes = "C_") and
# R_forceSymbols, so no routine is looked up by its name string). The
# wrappers of this file own the argument lists of the calls several analyses
# share; a call only one analysis makes is in that analysis's file
# (complexity.R, delay.R, lyapunov_spectrum.R, neighbours.R, poincare.R,
# prediction.R, recurrence.R, space_time.R, surrogates.R). None of them is
# exported; the analysis functions call them with arguments
# they have already checked (with errors naming the user's argument), so these
# wrappers only coerce to the types the glue reads and check what no caller
# does (sizes of native outputs). The glue asserts its own preconditions
# ("chaosbox internal error: ...") and never re-validates the user's input.
#
# Common arguments:
#   threads   number of threads the native code may use (whole number >= 1);
#             results are bit-identical for every value. The analysis functions
#             pass getOption("chaosbox.threads", 2L).
#   progress  TRUE to report progress between blocks of work (through
#             progressr, when progress is shown at all: R/progress.R).
# Long calls check for a user interrupt between blocks of work (Ctrl-C stops
# them within about a second and frees everything).

check_threads <- function(threads, arg = "threads") {
  check_count(threads, arg, min = 1, max = 1024)
}

# A checked phase space (a numeric matrix of finite values, as the callers'
# check_phase_space(), phase_space_of() or embeddings of a checked series
# give) as the bare double matrix the glue reads.
native_matrix <- function(ps) {
  storage.mode(ps) <- "double"
  attributes(ps) <- list(dim = dim(ps))
  ps
}

# native_progress(): R/progress.R.

# The k nearest neighbours of every row of ps under the maximum norm, among
# the rows j with |i - j| >= max(theiler_window, 1) (the self pair never);
# ties in distance are ordered by ascending index j. Exact: equal to a
# brute-force search. Returns list(index = N x k integer matrix of 1-based
# row indices, distance = N x k double matrix), NA where fewer than k
# eligible rows exist.
native_nearest <- function(ps, k = 1L, theiler_window = 0L, threads = 1L) {
  ps <- native_matrix(ps)
  k <- as.integer(k)
  n <- nrow(ps)
  if (as.double(n) * k > .int_max) {
    stop_arg("k", sprintf("(%d) times the %d rows gives more than 2^31 - 1 results", k, n))
  }
  r <- .Call(C_chaosbox_nearest, ps, n, k, as.integer(theiler_window), as.integer(threads))
  list(index = matrix(r[[1]], n, k), distance = matrix(r[[2]], n, k))
}

# Radius, Theiler window and boxes per side (the default for ps at the radius
# when NULL) of a recurrence plot of ps, as the glue reads them.
native_plot_args <- function(ps, radius, theiler_window, boxes) {
  radius <- as.double(radius)
  list(radius = radius, theiler_window = as.integer(theiler_window),
       boxes = native_boxes(boxes, ps, radius))
}

# The recurrence plot of ps as neighbour lists: list i holds, in ascending
# order, every row j with max-norm distance below `radius` and
# |i - j| >= max(theiler_window, 1). form = "list" gives a list of N integer
# vectors (1-based); form = "compact" gives list(lengths = N list lengths,
# index = all 1-based entries one list after another), which takes a third
# of the memory of the list form.
native_recurrence_lists <- function(ps, radius, theiler_window = 0L, boxes = NULL,
                                    threads = 1L, form = c("list", "compact"),
                                    progress = FALSE) {
  ps <- native_matrix(ps)
  form <- match.arg(form)
  a <- native_plot_args(ps, radius, theiler_window, boxes)
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  r <- .Call(C_chaosbox_recurrence_lists, ps, nrow(ps), a$radius, a$theiler_window, a$boxes,
             as.integer(threads), as.integer(form == "compact"), bar)
  if (form == "compact") names(r) <- c("lengths", "index")
  r
}

# The histograms of the recurrence plot of ps (lists as native_recurrence_lists
# makes them) without building the lists in R: list(vertical, diagonal,
# recurrence, points), each histogram exactly what getHistograms gives on the
# same lists (entry L - 1 counts the lines of length L; entry k - 1 of
# `recurrence` the points at time separation k), points the number of
# recurrence points off the main diagonal. The analyses use the streamed
# sweep (chaosbox_recurrence_stream) instead; this maximum-norm form is kept
# for the tests, which check the sweep against getHistograms with it.
native_recurrence_histograms <- function(ps, radius, theiler_window = 0L, min_vertical = 2L,
                                         min_diagonal = 2L, boxes = NULL, threads = 1L,
                                         progress = FALSE) {
  ps <- native_matrix(ps)
  a <- native_plot_args(ps, radius, theiler_window, boxes)
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  r <- .Call(C_chaosbox_recurrence_histograms, ps, nrow(ps), a$radius, a$theiler_window,
             a$boxes, as.integer(min_vertical), as.integer(min_diagonal), as.integer(threads),
             bar)
  names(r) <- c("vertical", "diagonal", "recurrence", "points")
  r
}

# The same histograms from neighbour lists in compact form (lengths, 1-based
# index), as getHistograms gives them for the same lists held in a neighbour
# matrix; no N x C matrix is built. The lists' properties (range, no self
# index, symmetry, ascending order) are the caller's to check, as for
# getHistograms (check_neighbour_lists() checks them in the caller); entries
# outside 1 .. N are never counted.
native_list_histograms <- function(lengths, index, min_vertical = 2L, min_diagonal = 2L,
                                   threads = 1L) {
  r <- .Call(C_chaosbox_list_histograms, as.integer(lengths), as.integer(index),
             as.integer(min_vertical), as.integer(min_diagonal), as.integer(threads))
  names(r) <- c("vertical", "diagonal", "recurrence", "points")
  r
}

# Boxes per side: the caller's (checked there, its box table against the
# memory limit here) or the package default for ps at radius.
native_boxes <- function(boxes, ps, radius) {
  if (is.null(boxes)) return(default_boxes(nrow(ps), data_span(ps), radius))
  nb <- as.double(boxes)
  check_memory(4 * (nb * nb + 1), "boxes", "the box table")
  as.integer(boxes)
}

# Refuses neighbour lists of about `entries` entries in `lists` lists (the
# size a recurrence rate fixes before the radius is even searched for) whose R
# result would not fit options(chaosbox.max_memory); the native builders
# stop at the same measure when only the radius is known.
native_check_lists <- function(entries, lists, arg, compact = FALSE) {
  bytes <- .Call(C_chaosbox_list_bytes, as.double(entries), as.double(lists), as.integer(compact))
  limit <- getOption("chaosbox.max_memory", 4e9)
  if (bytes > limit) {
    stop_arg(arg, sprintf("asks for neighbour lists of about %.0f entries, which need about %.2f GB, more than the limit of %.2f GB; ",
                          entries, bytes / 1e9, limit / 1e9),
             "ask for a lower rate, use recurrence_histograms() or recurrence_image() (which stream the plot without holding it) ",
             "or raise options(chaosbox.max_memory)")
  }
  invisible(TRUE)
}

# The maximal Lyapunov divergence curve, bit for bit what maxLyapunov (series
# given: separation on the last coordinate, read from the series that ps embeds
# with `delay`) or maxLyapunovFromTakens (series = NULL: max-norm separation)
# gives with the same arguments: time_steps + 1 values. A neighbour counts when
# |i - j| >= theiler_window (the routines' own test).
native_lyapunov <- function(ps, series = NULL, delay = 1L, radius, time_steps = 20L,
                            max_references = 2000L, min_neighbours = 5L, theiler_window = 0L,
                            boxes = NULL, threads = 1L, progress = FALSE) {
  ps <- native_matrix(ps)
  radius <- as.double(radius)
  boxes <- native_boxes(boxes, ps, radius)
  if (!is.null(series)) series <- as.double(series)
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  .Call(C_chaosbox_lyapunov, series, ps, nrow(ps), as.integer(delay), radius,
        as.integer(time_steps), as.integer(max_references), as.integer(min_neighbours), boxes,
        as.integer(theiler_window), as.integer(threads), bar)
}

# One pass of nonlinear noise reduction: a corrected copy of `series` (a plain
# double vector, attributes dropped), bit for bit what nonlinearNoiseReduction
# makes of it with the phase space ps (the delay-1 embedding of the series; the
# caller keeps the two consistent).
native_noise_reduction <- function(series, ps, radius, boxes = NULL, threads = 1L,
                                   progress = FALSE) {
  ps <- native_matrix(ps)
  series <- as.double(series)
  radius <- as.double(radius)
  boxes <- native_boxes(boxes, ps, radius)
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  .Call(C_chaosbox_noise_reduction, series, ps, nrow(ps), radius, boxes, as.integer(threads),
        bar)
}

# Bytes of native scratch that a library routine called through .C obtains
# for itself (besides the arrays passed to it), as the native code reports it;
# levels: the distance levels of spaceTimePlot. Used to refuse a call clearly
# before .C instead of letting a routine fail to obtain its scratch and return
# its outputs unchanged. Other arguments (...) size nothing the routines obtain.
native_scratch_bytes <- function(routine, levels = 1L, ...) {
  bytes <- .Call(C_chaosbox_scratch_bytes, as.character(routine), as.integer(levels))
  if (is.na(bytes)) {
    stop_arg("routine", "must name a library routine the package calls through .C; got ", describe(routine))
  }
  bytes
}

# The kernels' limits: list(boxes = the largest number of boxes per side of
# a grid (its box table of nb^2 + 1 entries must fit 32 bits), bins = the
# most bins of the mutual information, pixels = the largest recurrence
# picture per side, order = the largest |q| of the generalized sums,
# subdivision = boxes per radius of the recurrence sweep's grid).
native_limits <- function() .Call(C_chaosbox_limits)

native_max_boxes <- function() native_limits()$boxes

# The rules of a sum over the references rw .. n - rw - 1 (pairs |j - i| > rw)
# of n vectors: list(references M = n - 2 rw, pairs M (M - 1), max_window =
# the largest rw leaving two references, order_range = the orders whose powers
# and normaliser M (M - 1)^(q - 1) stay finite and nonzero).
native_sum_rules <- function(n, rw) {
  .Call(C_chaosbox_sum_rules, as.integer(n), as.integer(rw))
}

# The neighbour order k and the candidate count of the fixed-mass estimate for
# each mass, as the routine forms them (n rows, window rw with |i - j| > rw,
# cap max_neighbours): list(k, candidates, capped).
native_fixed_mass_order <- function(masses, n, rw, cap) {
  r <- .Call(C_chaosbox_fixed_mass_order, as.double(masses), as.integer(n), as.integer(rw),
             as.integer(cap))
  names(r) <- c("k", "candidates", "capped")
  r
}

# Refuses a .C call whose routine would need more native scratch than
# options(chaosbox.max_memory) allows, naming the argument that sizes it.
native_check_scratch <- function(routine, arg, ...) {
  bytes <- native_scratch_bytes(routine, ...)
  limit <- getOption("chaosbox.max_memory", 4e9)
  if (bytes > limit) {
    stop_arg(arg, sprintf("makes %s need about %.1f GB of working memory, more than the limit of %.1f GB; ",
                          routine, bytes / 1e9, limit / 1e9),
             "reduce it or raise options(chaosbox.max_memory)")
  }
  invisible(bytes)
}

# What the two dimension sweeps take from a series (checked by the caller,
# embeddable at the largest of `dimensions`, consecutive and ascending): the
# series as doubles and its delay embedding at the smallest dimension.
native_sweep_inputs <- function(x, dimensions, delay) {
  x <- as.double(x)
  dimensions <- as.integer(dimensions)
  delay <- as.integer(delay)
  lo <- dimensions[1]
  hi <- dimensions[length(dimensions)]
  rows <- length(x) - (lo - 1) * as.double(delay)
  if (rows * lo > .int_max) stop_arg("x", "gives a phase space of more than 2^31 - 1 entries")
  rows <- as.integer(rows)
  idx <- rep(seq_len(rows), lo) + rep((seq_len(lo) - 1L) * delay, each = rows)
  list(series = x, ps = matrix(x[idx], rows, lo), lo = lo, hi = hi, delay = delay)
}

# Correlation sums, bit for bit the routines' (which add into zeros here):
# with dimensions = NULL, x is a phase space and the result corrDimFromTakens
# over it (one value per radius; pairs j - i > theiler_window); otherwise x is
# a series and the result corrDim over the consecutive `dimensions` at
# `delay` (a dimensions x radii matrix; pairs j - i >= theiler_window). The
# window is the routine's own test, passed through as given.
# With counts = TRUE: list(sums, counts), the exact number of pairs behind
# each sum beside it.
native_correlation_sums <- function(x, radii, theiler_window = 0L, dimensions = NULL,
                                    delay = 1L, boxes = NULL, threads = 1L, progress = FALSE,
                                    counts = FALSE) {
  native_sums(x, radii, theiler_window, dimensions, delay, boxes, threads, progress,
              order = NULL, counts = counts)
}

# Generalized correlation sums of order q, bit for bit generalizedCorrDim
# (x a series, with dimensions) or generalizedCorrDimFromTakens (x a phase
# space, dimensions = NULL); partners |i - j| > theiler_window.
native_generalized_sums <- function(x, order, radii, theiler_window = 0L, dimensions = NULL,
                                    delay = 1L, boxes = NULL, threads = 1L, progress = FALSE) {
  native_sums(x, radii, theiler_window, dimensions, delay, boxes, threads, progress,
              order = order)
}

# The correlation sums (order = NULL) or the generalized sums of that order.
native_sums <- function(x, radii, theiler_window, dimensions, delay, boxes, threads, progress,
                        order, counts = FALSE) {
  radii <- as.double(radii)
  if (is.null(dimensions)) {
    ps <- native_matrix(x)
    series <- NULL
    lo <- hi <- ncol(ps)
    delay <- 0L
  } else {
    s <- native_sweep_inputs(x, dimensions, delay)
    ps <- s$ps
    series <- s$series
    lo <- s$lo
    hi <- s$hi
    delay <- s$delay
  }
  boxes <- native_boxes(boxes, ps, radii[1])
  theiler_window <- as.integer(theiler_window)
  threads <- as.integer(threads)
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  out <- if (is.null(order)) {
    .Call(C_chaosbox_correlation_sums, series, ps, nrow(ps), delay, lo, hi, radii, boxes,
          theiler_window, threads, bar)
  } else {
    .Call(C_chaosbox_generalized_sums, series, ps, nrow(ps), delay, lo, hi, as.integer(order),
          radii, boxes, theiler_window, threads, bar)
  }
  pairs <- attr(out, "pairs", exact = TRUE)
  attr(out, "pairs") <- NULL
  shape <- function(v) if (is.null(dimensions)) v else matrix(v, hi - lo + 1L, length(radii))
  if (counts) list(sums = shape(out), counts = shape(pairs)) else shape(out)
}

# Fixed-mass information-dimension data, bit for bit informationDimension:
# for each mass, the mean log10 distance of the first `references` vectors to
# their k-th nearest eligible vector (|i - j| > theiler_window).
native_information_dimension <- function(ps, masses, initial_radius, radius_factor = 1.5,
                                         references = nrow(ps), theiler_window = 0L,
                                         max_neighbours = 100L, boxes = NULL, threads = 1L,
                                         progress = FALSE) {
  ps <- native_matrix(ps)
  initial_radius <- as.double(initial_radius)
  boxes <- native_boxes(boxes, ps, initial_radius)
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  .Call(C_chaosbox_information_dimension, ps, nrow(ps), as.double(masses), initial_radius,
        as.double(radius_factor), boxes, as.integer(references), as.integer(theiler_window),
        as.integer(max_neighbours), as.integer(threads), bar)
}
