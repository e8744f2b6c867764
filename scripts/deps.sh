#!/bin/sh
# Installs what building and testing chaosbox needs (Debian packages), or, when
# not run as root, prints the command that would.
set -eu
missing=""
need() { # need PACKAGE TEST...
  pkg=$1; shift
  if ! "$@" >/dev/null 2>&1; then missing="$missing $pkg"; fi
}
need cmake command -v cmake
need make command -v make
need g++ command -v g++
need binutils command -v nm
need r-base-core command -v Rscript
need r-base-dev test -f /usr/share/R/include/R.h
need libgtest-dev test -f /usr/include/gtest/gtest.h
need r-cran-testthat Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))'
if [ -z "$missing" ]; then
  echo "deps: everything is installed"
  exit 0
fi
cmd="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086
  apt-get install -y -q --no-install-recommends $missing
else
  echo "deps: missing$missing; run as root:"
  echo "  apt-get update && $cmd"
  exit 1
fi
