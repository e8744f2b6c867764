#!/bin/sh
# The macOS proxy: the library and its C++ tests built with clang and LLVM's
# standard library (libc++, as on macOS) instead of libstdc++, and the tests
# run. GoogleTest is compiled from its sources with the same standard library
# (Debian's prebuilt libgtest is built against libstdc++). The library links
# as a shared object without a version script, as Apple's linker does.
# Usage: tests/check_libcxx.sh ROOT [work directory]   (default ROOT/build-libcxx)
# Skips (exit 0, saying so) only when clang cannot link a libc++ program;
# CHAOSBOX_LIBCXX_REQUIRED=1 makes that a failure.
#   CLANG_CXX  clang (default clang++)   GTEST_SOURCE  GoogleTest's sources
#   JOBS       parallel compilations (default 3)
set -u
root=$1
work=${2:-$root/build-libcxx}
clang=${CLANG_CXX:-clang++}
gtest=${GTEST_SOURCE:-/usr/src/googletest/googletest}
mkdir -p "$work"
printf '#include <string>\nint main() { return std::string("ok").size() == 2 ? 0 : 1; }\n' > "$work/probe.cpp"
if ! "$clang" -stdlib=libc++ -std=c++17 -o "$work/probe" "$work/probe.cpp" >/dev/null 2>&1 || ! "$work/probe"; then
  echo "libcxx: SKIPPED: $clang cannot build with -stdlib=libc++ (Debian packages libc++-dev, libc++abi-dev; make deps installs them where apt-get works)"
  if [ -n "${CHAOSBOX_LIBCXX_REQUIRED:-}" ]; then exit 1; fi
  exit 0
fi
[ -f "$gtest/src/gtest-all.cc" ] || { echo "libcxx: GoogleTest's sources not found in $gtest (Debian package googletest)"; exit 1; }
rm -rf "$work/lib" "$work/tests"
mkdir -p "$work/lib" "$work/tests"
flags="-std=c++17 -stdlib=libc++ -O2 -fPIC -DNDEBUG"
compile() {  # $1 = output folder, $2 = extra flags; sources on standard input
  xargs -P "${JOBS:-3}" -I{} sh -c '
    o="$1/$(basename "$(dirname "$2")")_$(basename "$2").o"
    $3 $4 $5 -I"$6/inst/include" -I"$6/src" -I"$6/tests/cpp" -I"$7" -I"$7/include" \
      -c "$2" -o "$o" 2>"$o.log" || echo failed >>"$o.log"' sh "$1" {} "$clang" "$flags" "$2" "$root" "$gtest"
}
# Every source configure lists (the package's glue in src/r, against R's
# headers, included) at the CMake build's warnings, where any warning fails;
# the tests and GoogleTest as they are.
rinclude=$(R CMD config --cppflags 2>/dev/null | sed -n 's/.*-I\([^ ]*\).*/\1/p')
[ -n "$rinclude" ] || { echo "libcxx: R's headers not found (R CMD config --cppflags)"; exit 1; }
(cd "$root/src" && sh ../configure --print-objects) | sed "s|^|$root/src/|; s|\.o\$|.cpp|" |
  compile "$work/lib" "-Wall -Wextra -Wpedantic -fvisibility=hidden -I$rinclude"
{ ls "$root"/tests/cpp/*.cpp; echo "$gtest/src/gtest-all.cc"; echo "$gtest/src/gtest_main.cc"; } |
  compile "$work/tests" ""
status=0
for log in "$work"/lib/*.log; do
  [ -s "$log" ] && { echo "libcxx: $(basename "$log" .o.log):"; cat "$log"; status=1; }
done
if grep -l failed "$work"/tests/*.log >/dev/null 2>&1; then
  echo "libcxx: the C++ tests do not compile:"; cat "$work"/tests/*.log; status=1
fi
[ $status -eq 0 ] || exit 1
if ! "$clang" -stdlib=libc++ -shared -o "$work/libchaosbox.so" $(ls "$work"/lib/*.o | grep -v '/r_[^/]*$') -pthread \
     2>"$work/link.log"; then
  echo "libcxx: the library does not link:"; cat "$work/link.log"; exit 1
fi
missing=$(sed -n 's/^CHAOSBOX_EXPORT[^(]*[ *]\([A-Za-z0-9_]*\)(.*/\1/p' "$root/inst/include/chaosbox.h" |
          grep -vxF "$(nm -D --defined-only "$work/libchaosbox.so" | awk '$2 == "T" { print $3 }')")
[ -z "$missing" ] || { echo "libcxx: not exported with hidden visibility alone:" $missing; exit 1; }
if ! "$clang" -stdlib=libc++ -o "$work/chaosbox_tests" "$work"/tests/*.o $(ls "$work"/lib/*.o | grep -v '/r_[^/]*$') -pthread \
     2>"$work/link.log"; then
  echo "libcxx: the C++ tests do not link:"; cat "$work/link.log"; exit 1
fi
if ! ldd "$work/chaosbox_tests" | grep 'libc++\.so' >/dev/null; then
  echo "libcxx: the tests are not linked against libc++"; exit 1
fi
if "$work/chaosbox_tests" --gtest_brief=1 >"$work/tests.log" 2>&1; then
  echo "libcxx: every source (the glue too) and the C++ tests built with $clang -stdlib=libc++ without a warning; the 18 routines exported by visibility alone; $(grep -E '^\[  PASSED  \]' "$work/tests.log" | sed 's/\[  PASSED  \] //')"
else
  echo "libcxx: the C++ tests fail with libc++:"; tail -40 "$work/tests.log"; exit 1
fi
