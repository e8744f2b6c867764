#!/bin/sh
# Installs the package the way R builds it on Windows, without configure:
# src/Makevars.win copied to src/Makevars in a copy of the package's tarball,
# then R CMD INSTALL --no-configure into a temporary library; the package must
# load and compute.
# Usage: tests/check_no_configure.sh ROOT
set -u
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
if ! R CMD build --no-build-vignettes --no-manual "$root" >build.log 2>&1; then
  cat build.log; exit 1
fi
tar xzf chaosbox_*.tar.gz
cp chaosbox/src/Makevars.win chaosbox/src/Makevars
mkdir lib
if ! MAKEFLAGS="-j${JOBS:-3}" R CMD INSTALL --no-configure --no-multiarch --library=lib chaosbox \
     >install.log 2>&1; then
  echo "no-configure: R CMD INSTALL --no-configure with Makevars.win as src/Makevars failed:"
  tail -40 install.log; exit 1
fi
if R_LIBS="$tmp/lib" Rscript --vanilla -e '
    library(chaosbox)
    x <- henon_map(2000)[, 1]
    cs <- correlation_sums(x, dimensions = 2, theiler_window = 1)
    stopifnot(inherits(cs, "chaosbox_correlation_sums") || is.list(cs))' >run.log 2>&1; then
  echo "no-configure: installed with Makevars.win as src/Makevars and no configure; the package loads and computes"
else
  echo "no-configure: the package installed without configure does not work:"; cat run.log; exit 1
fi
