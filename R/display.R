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
