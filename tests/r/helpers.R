# Shared by the host tests: loads the module given on the command line and
# counts checks. Each test script sources this file, runs its checks and calls
# finish(). The plain-R brute forces (maxnorm, embed_plain, ...) are those of
# the package's testthat suite, sourced from there so both suites use one copy.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript test_x.R path/to/libchaosbox.so")
lib_path <- normalizePath(args[1])
dll <- dyn.load(lib_path)
source(file.path(script_dir, "..", "testthat", "helper-brute.R"))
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

# Column-major delay embedding of x with m columns and delay lag, as .C takes it.
embed_series <- function(x, m, lag) as.double(embed_plain(x, m, lag))

finish <- function() {
  cat(sprintf("%d passed, %d failed\n", .checks$passed, .checks$failed))
  quit(status = if (.checks$failed > 0) 1 else 0, save = "no")
}
