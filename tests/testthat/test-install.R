# The package installs from a clean clone of the repository: nothing it needs
# may live only in a working tree. Runs where the sources are a git checkout
# (scripts/r_package.sh test sets CHAOSBOX_SOURCE_DIR); skipped elsewhere.

source_dir <- function() {
  dir <- Sys.getenv("CHAOSBOX_SOURCE_DIR", "")
  if (!nzchar(dir)) dir <- normalizePath(file.path("..", ".."), mustWork = FALSE)
  desc <- file.path(dir, "DESCRIPTION")
  if (!file.exists(desc) || !dir.exists(file.path(dir, ".git"))) return(NULL)
  if (!identical(unname(read.dcf(desc, fields = "Package")[1, 1]), "chaosbox")) return(NULL)
  dir
}

test_that("a clean clone installs and loads, exporting exactly the declared routines", {
  skip_on_cran()
  dir <- source_dir()
  if (is.null(dir)) skip("not run from a git checkout of chaosbox")
  git <- Sys.which("git")
  if (!nzchar(git)) skip("git is not available")
  tmp <- tempfile("chaosbox-clone-")
  dir.create(tmp)
  on.exit(unlink(tmp, recursive = TRUE), add = TRUE)
  clone <- file.path(tmp, "chaosbox")
  status <- system2(git, c("clone", "--quiet", shQuote(dir), shQuote(clone)), stdout = FALSE, stderr = FALSE)
  if (status != 0) skip("git clone failed")
  needed <- c("DESCRIPTION", "NAMESPACE", "src/Makevars", "include/chaosbox.h", "R/correlation.R")
  if (!all(file.exists(file.path(clone, needed)))) skip("the package files are not committed yet")
  lib <- file.path(tmp, "lib")
  dir.create(lib)
  r <- file.path(R.home("bin"), "R")
  log <- system2(r, c("CMD", "INSTALL", "--no-multiarch", paste0("--library=", shQuote(lib)), shQuote(clone)),
                 stdout = TRUE, stderr = TRUE)
  expect_null(attr(log, "status"), info = paste(utils::tail(log, 20), collapse = "\n"))
  so <- file.path(lib, "chaosbox", "libs", "chaosbox.so")
  expect_true(file.exists(so))
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("--vanilla", "-e", shQuote(sprintf(
                   "library(chaosbox, lib.loc = '%s'); cat(round(correlation_sums(henon_map(500)[, 1], 2, radii = 0.5, theiler_window = 1)$sums, 6))",
                   lib))), stdout = TRUE, stderr = TRUE)
  expect_null(attr(out, "status"))
  nm <- Sys.which("nm")
  if (nzchar(nm)) {
    syms <- system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE)
    fields <- strsplit(trimws(syms), "[[:space:]]+")
    exported <- sort(vapply(Filter(function(f) length(f) == 3 && f[2] %in% c("T", "W", "i"), fields),
                            `[`, "", 3))
    header <- readLines(file.path(clone, "include", "chaosbox.h"))
    declared <- sort(sub("^CHAOSBOX_EXPORT[^(]*[ *]([A-Za-z0-9_]+)\\(.*", "\\1",
                         grep("^CHAOSBOX_EXPORT[^(]*\\(", header, value = TRUE)))
    expect_identical(exported, declared)
    expect_length(declared, 18)
  }
})
