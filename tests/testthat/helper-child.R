# Runs R lines in a child process with the package loaded, under a shell
# prefix (a ulimit, say), and returns its output lines: for the cases that
# must not take the test session with them (memory limits, interrupts).
run_child <- function(lines, prefix = "") {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("suppressMessages(library(chaosbox))",
               "options(chaosbox.progress = FALSE, chaosbox.warn_theiler = FALSE)", lines), script)
  r <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = ":")
  cmd <- sprintf("%s R_LIBS=%s %s --vanilla %s", prefix, shQuote(libs), shQuote(r), shQuote(script))
  suppressWarnings(system2(Sys.which("sh"), c("-c", shQuote(cmd)), stdout = TRUE, stderr = TRUE))
}
