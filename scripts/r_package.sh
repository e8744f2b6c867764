#!/bin/sh
# The R package around the library, from the repository root (which is the
# package):
#   install  build the package from the repository and install it into the
#            project-local library .Rlib/
#   test     run the testthat suite against the package installed in .Rlib/
#   check    R CMD build + R CMD check --as-cran --no-manual in a temporary
#            directory, the library stripped as CRAN does; fails on any ERROR
#            or WARNING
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
    # The tarball is built with its vignette, as a release would be. The
    # installed library is stripped of its debug information the way R strips
    # (_R_SHLIB_STRIP_=true, as R CMD INSTALL --strip: R runs
    # R_STRIP_SHARED_LIB on the installed shared object), so the size check
    # sees what ships, not the debugging information of R's -g; the compile
    # flags stay R's. Only the debug sections go (strip --strip-debug): the
    # symbol table stays for the check of the compiled code.
    (cd "$tmp" && R CMD build "$root" &&
      _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB=${R_STRIP_SHARED_LIB:-strip --strip-debug} \
        R CMD check --as-cran --no-manual chaosbox_*.tar.gz) >"$tmp/check.out" 2>&1 || status=$?
    cat "$tmp/check.out"
    # --as-cran warns when a tool it uses is not installed: checkbashisms
    # (Debian package devscripts) to scan configure and cleanup, qpdf to check
    # the size of PDFs. make deps installs both where apt-get works, so there a
    # missing tool fails the check like any WARNING; only where there is no
    # apt-get is its WARNING not counted, and this says so.
    tolerated=0
    # (The quotes around the tool's name depend on the locale.)
    for tool_message in "checkbashisms:A complete check needs the .checkbashisms. script" \
                        "qpdf:.qpdf. is needed for checks on size reduction of PDFs"; do
      tool=${tool_message%%:*}
      message=${tool_message#*:}
      if ! command -v "$tool" >/dev/null 2>&1 && grep -E "$message" "$tmp/check.out" >/dev/null; then
        if command -v apt-get >/dev/null 2>&1; then
          echo "r_package.sh check: $tool is not installed (make deps installs it as root): the check is incomplete" >&2
        else
          tolerated=$((tolerated + 1))
          echo "r_package.sh check: $tool is not installed and there is no apt-get here; its WARNING is not counted, so this check is incomplete"
        fi
      fi
    done
    status_line=$(grep '^Status:' "$tmp/check.out" || true)
    warnings=$(printf '%s\n' "$status_line" | sed -n 's/.* \([0-9][0-9]*\) WARNINGs*.*/\1/p')
    if [ "$status" -ne 0 ] || [ -z "$status_line" ] ||
       printf '%s\n' "$status_line" | grep ERROR >/dev/null ||
       [ "${warnings:-0}" -gt "$tolerated" ]; then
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
