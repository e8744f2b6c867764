#!/bin/sh
# The R package around the library, from the repository root (which is the
# package):
#   install  build the package from the repository and install it into the
#            project-local library .Rlib/
#   test     run the testthat suite against the package installed in .Rlib/
#   check    R CMD build (vignettes included) + R CMD check --no-manual in a
#            temporary directory;
#            fails on any ERROR or WARNING
#   demo     install, then run demo/analysis.R (writes demo-output/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
lib="$root/.Rlib"
cmd=${1:-}

install_pkg() {
  mkdir -p "$lib"
  # Built from a source tarball in a temporary directory: nothing is compiled
  # inside the working tree (so concurrent builds there are not disturbed and
  # no stale object survives a change of a header), and what gets installed is
  # exactly what R CMD build ships.
  work=$(mktemp -d)
  status=0
  (cd "$work" && R CMD build --no-build-vignettes --no-manual "$root" >build.log 2>&1 &&
    R CMD INSTALL --no-multiarch --library="$lib" chaosbox_*.tar.gz) || status=$?
  if [ "$status" -ne 0 ] && [ -f "$work/build.log" ]; then cat "$work/build.log" >&2; fi
  rm -rf "$work"
  return "$status"
}

case "$cmd" in
  install)
    install_pkg
    ;;
  test)
    if [ ! -d "$lib/chaosbox" ]; then install_pkg; fi
    cd "$root/tests"
    NOT_CRAN=true CHAOSBOX_SOURCE_DIR="$root" R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript --vanilla -e '
      library(testthat)
      library(chaosbox)
      options(chaosbox.progress = FALSE)
      results <- test_dir("testthat", package = "chaosbox", load_package = "installed",
                          reporter = SummaryReporter$new(show_praise = FALSE),
                          stop_on_failure = FALSE)
      df <- as.data.frame(results)
      failed <- sum(df$failed) + sum(df$error)
      cat(sprintf("\nchaosbox R tests: %d expectations, %d failed, %d skipped, %d files with errors\n",
                  sum(df$nb), sum(df$failed), sum(df$skipped), sum(df$error)))
      quit(status = if (failed > 0) 1 else 0, save = "no")'
    ;;
  check)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    status=0
    (cd "$tmp" && R CMD build "$root" &&
      R CMD check --no-manual chaosbox_*.tar.gz) >"$tmp/check.out" 2>&1 || status=$?
    cat "$tmp/check.out"
    if [ "$status" -ne 0 ] || grep -E '^Status:.*(ERROR|WARNING)' "$tmp/check.out" >/dev/null; then
      echo "r_package.sh check: R CMD build/check failed or reported an ERROR or WARNING" >&2
      exit 1
    fi
    ;;
  demo)
    install_pkg
    cd "$root"
    R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript --vanilla demo/analysis.R
    ;;
  *)
    echo "usage: $0 install|test|check|demo" >&2
    exit 2
    ;;
esac
