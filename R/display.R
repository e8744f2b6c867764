# How results are shown: the frames of a multi-panel plot, and printed lines
# that fit the console.
#
# The frames of a multi-panel plot. A plot method that draws several panels
# draws them into the user's own layout when one is set (par(mfrow) or
# par(mfcol) with more than one frame: one panel per frame, in the layout's
# order), and otherwise sets a layout of nrow x ncol frames (and any other
# par() given) for itself. Returns the par() values to restore with par():
# an empty list when the user's layout was kept.
panel_layout <- function(nrow, ncol, ...) {
  if (prod(graphics::par("mfrow")) > 1) return(list())
  graphics::par(mfrow = c(nrow, ncol), ...)
}

# An axis label for a count of samples (lags, steps, horizons): the sampling
# step, when known, is given once with a few significant digits.
steps_label <- function(what, dt, unit = "samples") {
  if (is.null(dt)) return(sprintf("%s (%s)", what, unit))
  sprintf("%s (%s; 1 sample = %s time units)", what, unit, format(signif(dt, 3)))
}

# The verdict line of an estimate's plot, under the panel's title: the value
# with its verdict, or that none was given and why (the verdict; the full
# note is in print()). `value`, `verdict` and `symbol` as an estimate carries
# them (R/scaling.R), or as a result that holds its own.
estimate_subtitle <- function(value, verdict, symbol, unit = NULL) {
  v <- if (is.null(verdict) || !length(verdict) || is.na(verdict[1])) "" else verdict[1]
  text <- if (length(value) && is.finite(value[1])) {
    sprintf("%s = %s%s%s", symbol, format(signif(value[1], 3)), if (length(unit) && nzchar(unit)) paste0(" ", unit) else "",
            if (nzchar(v)) sprintf(" (%s)", v) else "")
  } else {
    sprintf("%s: no value%s", symbol, if (nzchar(v)) sprintf(" (%s)", v) else "")
  }
  graphics::mtext(text, side = 3, line = 0.25, cex = 0.8, col = "firebrick")
  invisible(text)
}

# Lines of prose printed by print() and summary() methods, wrapped at
# getOption("width"): the first line indented by `indent` spaces, the lines it
# continues on by `exdent`.
cat_wrapped <- function(text, indent = 0, exdent = indent + 2) {
  width <- max(20L, getOption("width", 80L) - 1L)
  for (line in text) {
    cat(strwrap(line, width = width, indent = indent, exdent = exdent), sep = "\n")
  }
  invisible()
}
