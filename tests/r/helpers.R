# Shared by the host tests: loads the module given on the command line and
# counts checks. Each test script sources this file, runs its checks and calls
# finish().
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript test_x.R path/to/libchaosbox.so")
lib_path <- normalizePath(args[1])
dll <- dyn.load(lib_path)
PKG <- sub("\\.so$", "", basename(lib_path))

.checks <- new.env()
.checks$passed <- 0L
.checks$failed <- 0L

# check(label, condition): records one check and reports a failure.
check <- function(label, ok) {
  if (isTRUE(ok)) {
    .checks$passed <- .checks$passed + 1L
  } else {
    .checks$failed <- .checks$failed + 1L
    cat("FAILED:", label, "\n")
  }
  invisible(ok)
}

# Exact or tolerant equality, printed on failure.
check_equal <- function(label, got, want, tolerance = 0) {
  ok <- length(got) == length(want) &&
    (if (tolerance == 0) identical(as.vector(got), as.vector(want))
     else isTRUE(all.equal(as.vector(got), as.vector(want), tolerance = tolerance)))
  if (!ok) {
    cat("  got: ", format(head(got, 20)), "\n  want:", format(head(want, 20)), "\n")
  }
  check(label, ok)
}

# Column-major delay embedding of x with m columns and delay lag.
embed_series <- function(x, m, lag) {
  n <- length(x) - (m - 1) * lag
  as.double(sapply(seq_len(m) - 1L, function(c) x[seq_len(n) + c * lag]))
}

finish <- function() {
  cat(sprintf("%d passed, %d failed\n", .checks$passed, .checks$failed))
  quit(status = if (.checks$failed > 0) 1 else 0, save = "no")
}
