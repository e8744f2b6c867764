# Independent pieces of work (surrogates, windows, several series, parameter
# grids) through future.apply, so that the user's future::plan() decides where
# they run: sequentially, in several R processes, on a cluster. Random numbers
# come from one L'Ecuyer-CMRG stream per element (future.seed), so results do
# not depend on the plan or the number of workers. Progress through progressr.

# `seed`: NULL draws the streams from the session's generator (reproducible
# after set.seed()); a number fixes them whatever the session's state.
check_seed <- function(seed, arg = "seed") {
  if (is.null(seed)) return(TRUE)
  if (!is_plain_numeric(seed) || length(seed) != 1 || !is.finite(seed) || seed != round(seed) ||
      abs(seed) > .int_max) {
    stop_arg(arg, "must be NULL or a single whole number; got ", describe(seed))
  }
  as.integer(seed)
}

# The caller's random stream is put back as it was by every function that
# takes a seed, and by those that draw nothing: .Random.seed saved on entry
# (NULL when the session has drawn nothing yet) and restored, or removed again,
# on exit, together with the generator's kind. (A stream set up for parallel
# work switches the session to L'Ecuyer-CMRG; without .Random.seed to carry
# the kind, a later set.seed() would otherwise draw from that generator.)
random_state <- function() {
  list(seed = get0(".Random.seed", envir = globalenv(), inherits = FALSE), kind = RNGkind())
}

restore_random_state <- function(state) {
  if (is.null(state$seed)) {
    # RNGkind() seeds the generator it selects: set the kind first, then
    # remove the seed it wrote, so that the session is as it was.
    if (!identical(RNGkind(), state$kind)) {
      suppressWarnings(RNGkind(state$kind[1], state$kind[2], state$kind[3]))
    }
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) rm(".Random.seed", envir = globalenv())
  } else {
    assign(".Random.seed", state$seed, envir = globalenv())
  }
}

# Runs draw() on the stream of `seed` (a number from check_seed()) and puts
# the caller's stream back afterwards; with seed TRUE, on the session's own
# stream, which it advances.
with_seed <- function(seed, draw) {
  if (isTRUE(seed)) return(draw())
  state <- random_state()
  on.exit(restore_random_state(state))
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
  draw()
}

# A function of the package looked up by name in the namespace loaded where
# the code runs. Work sent to future workers calls the package's internal
# functions through this: a function named directly is a free variable of the
# worker's closure, which future then exports as a copy with every chunk
# (measured: about twice the time of 99 surrogate evaluations on 8 workers),
# while the worker has the installed function already.
internal <- function(name) get(name, envir = asNamespace("chaosbox"), inherits = FALSE)

# lapply over X through future.apply, with a progressr step per element. FUN
# must not fail: callers catch errors inside FUN and report them afterwards,
# naming the element, so that nothing is half-written.
#
# Inside a worker process the package's functions default to one native
# thread: a plan of n workers already keeps n cores busy, and two threads each
# would ask for twice the cores. A chaosbox.threads option the user set in the
# calling session is carried to the workers instead, and a `threads` argument
# given explicitly always wins. Under a sequential plan the calls run in the
# calling session and its own default holds.
#
# The caller's .Random.seed: with a seed the elements' streams derive from it
# alone and the caller's stream is restored; without one (seed TRUE) they are
# drawn from the session's stream, which stays advanced only when some element
# drew random numbers (a statistic that draws nothing leaves it untouched).
chaosbox_lapply <- function(X, FUN, ..., seed = TRUE) {
  p <- progressr::progressor(steps = length(X))
  threads <- getOption("chaosbox.threads")  # NULL unless the user set it
  origin <- calling_process()
  state <- random_state()
  if (!isTRUE(seed)) on.exit(restore_random_state(state))
  res <- future.apply::future_lapply(X, function(el, ...) {
    old <- internal("worker_thread_option")(threads, origin)
    on.exit(options(old))
    # One progressor per call, this one: the package's functions that FUN
    # calls show none of their own.
    quiet <- options(chaosbox.progress = FALSE)
    on.exit(options(quiet), add = TRUE)
    before <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
    out <- FUN(el, ...)
    p()
    list(out, !identical(before, get0(".Random.seed", envir = globalenv(), inherits = FALSE)))
  }, ..., future.seed = seed, future.packages = "chaosbox")
  if (isTRUE(seed) && !any(vapply(res, `[[`, logical(1), 2L))) restore_random_state(state)
  lapply(res, `[[`, 1L)
}

# The process and machine the code runs in.
calling_process <- function() c(pid = Sys.getpid(), node = Sys.info()[["nodename"]])

# In a worker other than the calling process, sets chaosbox.threads to the
# caller's value (`threads`, NULL when unset there) or else 1, unless the
# worker has the option set itself; returns the old options for options().
worker_thread_option <- function(threads, origin) {
  if (!is.null(getOption("chaosbox.threads")) || identical(calling_process(), origin)) return(list())
  options(chaosbox.threads = if (is.null(threads)) 1L else threads)
}

# The thread count a function run inside chaosbox_lapply() uses: the caller's
# `threads` when given explicitly, else the default of the process it runs in.
worker_threads <- function(threads, given) {
  if (given) threads else check_threads(getOption("chaosbox.threads", 2L))
}

# FUN(el, ...) with any error turned into a value that carries its message.
catch_call <- function(FUN, el, ...) {
  tryCatch(FUN(el, ...), error = function(e) structure(list(message = conditionMessage(e)),
                                                       class = "chaosbox_failure"))
}

stop_on_failure <- function(results, what, labels = seq_along(results)) {
  failed <- which(vapply(results, inherits, logical(1), "chaosbox_failure"))
  if (length(failed)) {
    stop(sprintf("`FUN` failed on %s %s (%d of %d failed): %s", what, labels[failed[1]], length(failed),
                 length(results), results[[failed[1]]]$message), call. = FALSE)
  }
  invisible(results)
}

# Results that are all numbers (or named numeric vectors of one length) become
# columns beside `keys`; anything else a list column `result`.
bind_results <- function(keys, results) {
  lens <- vapply(results, length, integer(1))
  numeric_rows <- all(vapply(results, function(r) is.numeric(r) && is.null(dim(r)), logical(1))) &&
    length(unique(lens)) == 1 && lens[1] >= 1
  if (numeric_rows) {
    vals <- do.call(rbind, lapply(results, as.double))
    nm <- names(results[[1]])
    colnames(vals) <- if (is.null(nm)) (if (ncol(vals) == 1) "value" else paste0("value", seq_len(ncol(vals)))) else nm
    return(cbind(keys, as.data.frame(vals)))
  }
  keys$result <- results
  keys
}

# One analysis on each of several series: FUN(series, ...) for every element of
# the list `series`; a data frame (numeric results) or a list column.
analyse_series <- function(series, FUN, ..., seed = NULL) progress_shown({
  if (!is.list(series) || is.data.frame(series) || length(series) < 1) {
    stop_arg("series", "must be a non-empty list of series; got ", describe(series))
  }
  FUN <- check_function(FUN, "FUN")
  seed <- check_seed(seed)
  results <- chaosbox_lapply(series, function(s, ...) internal("catch_call")(FUN, s, ...), ..., seed = seed)
  nm <- names(series)
  labels <- if (is.null(nm)) seq_along(series) else ifelse(nm == "", seq_along(series), nm)
  stop_on_failure(results, "series", labels)
  keys <- data.frame(series = labels, stringsAsFactors = FALSE)
  bind_results(keys, results)
})

# One analysis over a grid of parameters: FUN called with the columns of each
# row of `grid` as named arguments (plus ...); the grid with the results.
analyse_grid <- function(grid, FUN, ..., seed = NULL) progress_shown({
  if (!is.data.frame(grid) || nrow(grid) < 1 || ncol(grid) < 1 || is.null(names(grid)) ||
      any(names(grid) == "")) {
    stop_arg("grid", "must be a data frame with named columns and at least one row, such as ",
             "expand.grid(dimension = 2:4, delay = c(5, 10)); got ", describe(grid))
  }
  FUN <- check_function(FUN, "FUN")
  seed <- check_seed(seed)
  rows <- lapply(seq_len(nrow(grid)), function(i) as.list(grid[i, , drop = FALSE]))
  results <- chaosbox_lapply(rows, function(args, ...) {
    internal("catch_call")(function(a, ...) do.call(FUN, c(a, list(...))), args, ...)
  }, ..., seed = seed)
  stop_on_failure(results, "grid row")
  bind_results(grid, results)
})
