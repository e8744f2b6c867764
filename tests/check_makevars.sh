#!/bin/sh
# Fails while the Windows build files are stale:
#   - src/Makevars.win must list exactly the objects that configure writes
#     into src/Makevars (configure is run on a copy of the sources);
#   - src/chaosbox-win.def must export exactly the routines of
#     inst/include/chaosbox.h and R_init_chaosbox;
#   - the CMake library's sources (given after the root, when given) must be
#     configure's objects outside src/r.
# `sh scripts/makevars_win.sh` rewrites both files.
# Usage: tests/check_makevars.sh ROOT [CMake library sources...]
set -u
root=$1; shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
objects_of() {  # the OBJECTS list of a Makevars file, one object a line, sorted
  sed -n '/^OBJECTS *=/,/^[^ ]/p' "$1" | tr -d '\\' | tr ' ' '\n' | grep '\.o$' | LC_ALL=C sort
}
status=0
mkdir -p "$tmp/pkg/src" "$tmp/pkg/inst"
cp -R "$root/src/." "$tmp/pkg/src/"
cp -R "$root/inst/include" "$tmp/pkg/inst/"
cp "$root/configure" "$tmp/pkg/"
rm -f "$tmp/pkg/src/Makevars"
if ! (cd "$tmp/pkg" && sh ./configure >"$tmp/configure.log" 2>&1); then
  echo "makevars: configure failed:"; cat "$tmp/configure.log"; exit 1
fi
objects_of "$tmp/pkg/src/Makevars" > "$tmp/configure.objects"
objects_of "$root/src/Makevars.win" > "$tmp/win.objects"
if ! diff "$tmp/configure.objects" "$tmp/win.objects" >"$tmp/diff"; then
  echo "makevars: src/Makevars.win's objects differ from configure's (< configure, > Makevars.win):"
  cat "$tmp/diff"; status=1
fi
{ sed -n 's/^CHAOSBOX_EXPORT[^(]*[ *]\([A-Za-z0-9_]*\)(.*/\1/p' "$root/inst/include/chaosbox.h"
  echo R_init_chaosbox; } | LC_ALL=C sort > "$tmp/want.exports"
sed -n '/^EXPORTS/,$p' "$root/src/chaosbox-win.def" | sed 1d | awk 'NF { print $1 }' | LC_ALL=C sort \
  > "$tmp/def.exports"
if ! diff "$tmp/want.exports" "$tmp/def.exports" >"$tmp/diff"; then
  echo "makevars: src/chaosbox-win.def differs from the header's routines and R_init_chaosbox (< header, > def):"
  cat "$tmp/diff"; status=1
fi
if [ $# -gt 0 ]; then
  for source in "$@"; do echo "${source#"${source%/*/*}"/}"; done | sed 's/\.cpp$/.o/' | LC_ALL=C sort \
    > "$tmp/cmake.objects"
  grep -v '^r/' "$tmp/configure.objects" > "$tmp/library.objects"
  if ! diff "$tmp/library.objects" "$tmp/cmake.objects" >"$tmp/diff"; then
    echo "makevars: the CMake library's sources differ from configure's outside src/r (< configure, > CMake):"
    cat "$tmp/diff"; status=1
  fi
fi
if [ $status -eq 0 ]; then
  echo "makevars: src/Makevars.win has configure's $(grep -c . "$tmp/win.objects") objects; chaosbox-win.def the $(grep -c . "$tmp/def.exports") exports${1:+; CMake builds the same library sources}"
else
  echo "makevars: run sh scripts/makevars_win.sh (and add a new folder to CHAOSBOX_SUBSYSTEMS in CMakeLists.txt)"
fi
exit $status
