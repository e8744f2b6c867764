# Progress of long calls, in one place: every report goes through progressr
# (Bengtsson), never to standard output, so sink() and knitr output stay
# clean. Documented in ?`chaosbox-progress` (man/chaosbox-vocabulary.Rd).
#
# options(chaosbox.progress): TRUE (default in interactive sessions) reports
# progress; FALSE reports none. When progress is reported and the user has set
# no handlers of their own (no progressr::with_progress() around the call, no
# global handlers), the long call shows progressr's handlers() itself
# (progress_shown()); otherwise the user's handlers receive it.

show_progress <- function() {
  isTRUE(getOption("chaosbox.progress", interactive()))
}

# Whether a long call should set up the handlers itself: progress wanted and
# no handlers active (ours, from an enclosing call, or the user's).
progress_wanted <- function() {
  show_progress() && !isTRUE(getOption("chaosbox.progress_shown")) &&
    !isTRUE(tryCatch(progressr::handlers(global = NA), error = function(e) FALSE)) &&
    !inside_with_progress()
}

# Whether the call runs inside the user's progressr::with_progress().
inside_with_progress <- function() {
  any(vapply(sys.calls(), function(cl) {
    f <- cl[[1]]
    identical(f, quote(progressr::with_progress)) || identical(f, quote(with_progress))
  }, logical(1)))
}

# Evaluates expr (lazily, inside) under progressr::with_progress() when
# progress_wanted(), else as it is.
progress_shown <- function(expr) {
  if (!progress_wanted()) return(expr)
  old <- options(chaosbox.progress_shown = TRUE)
  on.exit(options(old))
  progressr::with_progress(expr)
}

# A progressor of `total` steps for the calling function, or NULL when no
# progress is shown. The progressor finishes when the caller returns.
progress_start <- function(progress, total) {
  if (!isTRUE(progress) || !show_progress() || total < 1) return(NULL)
  progressr::progressor(steps = total, envir = parent.frame())
}

progress_step <- function(bar, value) {
  if (!is.null(bar)) bar()
}

progress_end <- function(bar) {
  if (!is.null(bar)) bar(type = "finish")
}

# A progress callback for the native code (a function of the fraction done,
# called between blocks of work on the main thread), or NULL when no progress
# is shown: the fraction in steps of 1/1000 of a progressr progressor.
native_progress <- function(progress) {
  if (!isTRUE(progress) || !show_progress()) return(NULL)
  p <- progressr::progressor(steps = 1000L, on_exit = FALSE)
  done <- 0L
  update <- function(fraction) {
    now <- as.integer(floor(1000 * min(max(fraction, 0), 1)))
    if (now > done) {
      p(amount = now - done)
      done <<- now
    }
  }
  attr(update, "close") <- function() p(type = "finish")
  update
}

native_progress_close <- function(callback) {
  if (!is.null(callback)) attr(callback, "close")()
}
