#!/bin/sh
# The Windows build, proved on Linux with Debian's mingw-w64 cross compiler
# (posix threads, as Rtools builds it):
#   0. no source uses a POSIX-only header or call, or a plain `long` (32 bits
#      on Windows) - checked even where the cross compiler is missing;
#   1. every source that src/Makevars.win lists compiles with R's Windows
#      flags, -Wall -pedantic, against R's headers, without one warning;
#   2. the library's objects link as a DLL that exports exactly the routines of
#      inst/include/chaosbox.h, and all objects with src/chaosbox-win.def link
#      as the package's chaosbox.dll exporting those and R_init_chaosbox (R's
#      own symbols come from an import library made here, listing only names
#      that R's shared library on this machine defines);
#   3. no AVX code spills 32-byte vectors with aligned moves to the stack: the
#      Windows x64 ABI keeps the stack 16-byte aligned, which GCC does not
#      realign for AVX (GCC bug 54412), so such a move would fault there;
#   4. where wine64 runs, the C++ tests, cross-compiled with GoogleTest, pass
#      under it.
# Usage: tests/check_windows.sh [work directory]   (default build-windows/)
# Skips (exit 0, with a message saying so) only when the cross compiler is not
# installed; CHAOSBOX_WINDOWS_REQUIRED=1 makes that a failure.
#   MINGW_CXX   the cross compiler (default x86_64-w64-mingw32-g++-posix)
#   WINE        the wine loader (default: wine64, else /usr/lib/wine/wine64)
#   JOBS        parallel compilations (default 3)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build-windows}
mkdir -p "$work" && work=$(cd "$work" && pwd)
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
jobs=${JOBS:-3}
prefix=${cxx%-g++*}
tool() { if command -v "$prefix-$1" >/dev/null 2>&1; then echo "$prefix-$1"; else echo "x86_64-w64-mingw32-$1"; fi; }

# 0. What a compiler would accept on Linux but not on Windows, in every source
# and header of src/ and the public header (comments left out): POSIX-only
# headers and threads outside std::thread, and a plain `long` (32 bits on
# Windows; sizes and indices are std::size_t, std::ptrdiff_t or std::int64_t).
status=0
# The code of every file without its comments (// and /* */), as file:line:text.
code_lines() {
  for f in "$root"/src/*/*.[ch]pp "$root"/src/*.hpp "$root"/inst/include/chaosbox.h; do
    [ -f "$f" ] || continue
    awk -v file="${f#"$root"/}" '{
      line = $0; out = ""
      while (length(line) > 0) {
        if (inblock) {
          e = index(line, "*/"); if (e == 0) { line = ""; break }
          line = substr(line, e + 2); inblock = 0
        } else {
          b = index(line, "/*"); c = index(line, "//")
          if (c > 0 && (b == 0 || c < b)) { out = out substr(line, 1, c - 1); line = ""; break }
          if (b == 0) { out = out line; line = ""; break }
          out = out substr(line, 1, b - 1); line = substr(line, b + 2); inblock = 1
        }
      }
      if (out ~ /[^ \t]/) print file ":" NR ":" out
    }' "$f"
  done
}
code_lines > "$work/code.txt"
posix=$(grep -E ':[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|sys/[^>]*|pthread\.h|dlfcn\.h|fcntl\.h|sched\.h|semaphore\.h|poll\.h|termios\.h)>|\bpthread_[a-z_]+[[:space:]]*\(|\b(sysconf|getpid|mmap|posix_memalign|clock_gettime|usleep|fork|getrusage)[[:space:]]*\(' \
         "$work/code.txt" || true)
if [ -n "$posix" ]; then
  echo "windows: FAILED: POSIX-only headers or calls:"; printf '%s\n' "$posix"; status=1
fi
longs=$(grep -E '\blong\b' "$work/code.txt" | grep -vE '\blong[[:space:]]+(long|double)\b' || true)
if [ -n "$longs" ]; then
  echo "windows: FAILED: a plain long (32 bits on Windows):"; printf '%s\n' "$longs"; status=1
fi
[ $status -eq 0 ] && echo "windows: no POSIX-only header or call and no plain long in the sources"

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "windows: SKIPPED: the cross compiler $cxx is not installed (Debian package g++-mingw-w64-x86-64-posix; make deps installs it where apt-get works)"
  if [ -n "${CHAOSBOX_WINDOWS_REQUIRED:-}" ]; then exit 1; fi
  exit $status
fi
objdump=$(tool objdump)
dlltool=$(tool dlltool)
rinclude=$(R CMD config --cppflags 2>/dev/null | sed -n 's/.*-I\([^ ]*\).*/\1/p')
if [ -z "$rinclude" ] || [ ! -f "$rinclude/R.h" ]; then
  echo "windows: R's headers not found (R CMD config --cppflags)"; exit 1
fi

rm -rf "$work/obj" "$work/tests"
mkdir -p "$work/obj" "$work/tests"
fail() { echo "windows: FAILED: $*"; status=1; }

# R's flags on Windows x64 (Rtools): C++17 as CXX_STD = CXX17 asks, SSE
# arithmetic, stack realignment; NDEBUG as R CMD INSTALL defines it.
flags="-std=gnu++17 -O2 -Wall -pedantic -mfpmath=sse -msse2 -mstackrealign -DNDEBUG"
includes="-I$rinclude -I$root/inst/include -I$root/src"

# 1. Compile what Makevars.win lists (the same list configure writes: its
# consistency is tests/check_makevars.sh's job).
objects=$(sed -n '/^OBJECTS *=/,/^[^ ]/p' "$root/src/Makevars.win" | tr -d '\\' | tr ' ' '\n' |
          grep '\.o$' | grep -v '^OBJECTS')
[ -n "$objects" ] || { echo "windows: no objects in src/Makevars.win"; exit 1; }
count=$(printf '%s\n' $objects | grep -c .)
printf '%s\n' $objects | sed 's/\.o$//' |
  xargs -P "$jobs" -I{} sh -c '
    o="$1/obj/$(echo "$2" | tr / _).o"
    $3 $4 $5 -c "$6/src/$2.cpp" -o "$o" 2>"$o.log" || echo failed >>"$o.log"' \
    sh "$work" {} "$cxx" "$flags" "$includes" "$root"
for log in "$work"/obj/*.log; do
  if [ -s "$log" ]; then
    fail "$(basename "$log" .o.log | tr _ /): compiler output:"
    cat "$log"
  fi
done
built=$(ls "$work"/obj/*.o 2>/dev/null | grep -c .)
[ "$built" -eq "$count" ] || fail "$built of $count objects built"
[ $status -eq 0 ] && echo "windows: $count sources compiled by $cxx ($flags) without a warning"

# 3. Aligned 32-byte stack accesses (vmovaps/vmovapd/vmovdqa with a ymm
# register and an rsp- or rbp-relative operand).
for o in "$work"/obj/*.o; do
  hits=$("$objdump" -d "$o" | grep -E 'vmova(pd|ps)|vmovdqa' |
         grep -E 'ymm' | grep -cE '\((%rsp|%rbp)\)')
  [ "$hits" -eq 0 ] || fail "$(basename "$o"): $hits aligned 32-byte stack accesses"
done

# 2. Link. The library: the subsystem objects, not the package's glue (r_*).
want=$(sed -n 's/^CHAOSBOX_EXPORT[^(]*[ *]\([A-Za-z0-9_]*\)(.*/\1/p' "$root/inst/include/chaosbox.h" | sort)
exports() { "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                                      on && NF == 0 { on = 0 } on { print $NF }' | sort; }
lib_objects=$(ls "$work"/obj/*.o | grep -v '/r_[^/]*\.o$')
# The R symbols the objects need, as an import library for R.dll: only names
# R's own shared library defines (so a name R does not export fails the link).
rlib=$(R RHOME)/lib/libR.so
import_lib() {  # $1 = name, then objects
  name=$1; shift
  {
    echo "LIBRARY R.dll"; echo "EXPORTS"
    # Variables (R_NilValue, ...) are imported through __imp_ pointers and
    # listed as DATA.
    if [ -f "$rlib" ]; then
      nm -D --defined-only "$rlib" | awk '{ print $3, ($2 ~ /^[BDRGSV]$/ ? " DATA" : "") }' \
        > "$work/libR.names"
      nm -u "$@" 2>/dev/null | awk 'NF == 2 { sub(/^__imp_/, "", $2); print $2 }' | sort -u |
        awk 'NR == FNR { kind[$1] = $2; next } ($1 in kind) { print "  " $1 (kind[$1] == "" ? "" : " DATA") }' \
          "$work/libR.names" -
    fi
  } > "$work/$name.def"
  "$dlltool" -d "$work/$name.def" -l "$work/lib$name.a" -D R.dll
}
# Static runtime (libstdc++, libgcc, winpthread), as Rtools links.
link_flags="-shared -static"
# shellcheck disable=SC2086
import_lib Rlib $lib_objects
# shellcheck disable=SC2086
if $cxx -o "$work/libchaosbox.dll" $lib_objects -L"$work" -lRlib $link_flags 2>"$work/link-lib.log" &&
   [ ! -s "$work/link-lib.log" ]; then
  have=$(exports "$work/libchaosbox.dll")
  if [ "$have" = "$want" ]; then
    echo "windows: libchaosbox.dll links and exports exactly the $(echo "$want" | grep -c .) routines"
  else
    fail "libchaosbox.dll exports differ from the header:"
    printf '%s\n' "$want" > "$work/want"; printf '%s\n' "$have" | diff "$work/want" - | sed 's/^/  /'
  fi
else
  fail "libchaosbox.dll does not link:"; cat "$work/link-lib.log"
fi
all_objects=$(ls "$work"/obj/*.o)
# shellcheck disable=SC2086
import_lib Rpkg $all_objects
# shellcheck disable=SC2086
if $cxx -o "$work/chaosbox.dll" "$root/src/chaosbox-win.def" $all_objects -L"$work" -lRpkg $link_flags \
     2>"$work/link-pkg.log" && [ ! -s "$work/link-pkg.log" ]; then
  have=$(exports "$work/chaosbox.dll")
  want_pkg=$(printf '%s\nR_init_chaosbox\n' "$want" | sort)
  if [ "$have" = "$want_pkg" ]; then
    echo "windows: the package's chaosbox.dll links with src/chaosbox-win.def and exports the routines and R_init_chaosbox"
  else
    fail "chaosbox.dll exports differ from the header and R_init_chaosbox:"
    printf '%s\n' "$want_pkg" > "$work/want"; printf '%s\n' "$have" | diff "$work/want" - | sed 's/^/  /'
  fi
else
  fail "chaosbox.dll does not link:"; cat "$work/link-pkg.log"
fi

# 4. The C++ tests under wine.
wine=${WINE:-}
if [ -z "$wine" ]; then
  if command -v wine64 >/dev/null 2>&1; then wine=wine64
  elif [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
fi
gtest=${GTEST_SOURCE:-/usr/src/googletest/googletest}
if [ $status -ne 0 ]; then
  :
elif [ -z "$wine" ]; then
  echo "windows: wine64 not installed (Debian package wine64): the C++ tests were not run under Windows"
elif [ ! -f "$gtest/src/gtest-all.cc" ]; then
  echo "windows: GoogleTest's sources not found in $gtest (Debian package googletest): the C++ tests were not run under Windows"
else
  test_flags="-std=gnu++17 -O2 -mfpmath=sse -msse2 -mstackrealign -DNDEBUG"
  { echo "$gtest/src/gtest-all.cc"; echo "$gtest/src/gtest_main.cc"; ls "$root"/tests/cpp/*.cpp; } |
    xargs -P "$jobs" -I{} sh -c '
      o="$1/tests/$(basename "$2").o"
      $3 $4 -I"$5" -I"$5/include" -I"$6/inst/include" -I"$6/src" -I"$6/tests/cpp" -c "$2" -o "$o" \
        2>"$o.log" || echo failed >>"$o.log"' sh "$work" {} "$cxx" "$test_flags" "$gtest" "$root"
  if grep -l failed "$work"/tests/*.log >/dev/null 2>&1; then
    fail "the C++ tests do not compile for Windows:"; cat "$work"/tests/*.log
  # shellcheck disable=SC2086
  elif ! $cxx -static -o "$work/chaosbox_tests.exe" "$work"/tests/*.o $lib_objects -L"$work" -lRlib \
         2>"$work/link-tests.log"; then
    fail "the C++ tests do not link for Windows:"; cat "$work/link-tests.log"
  else
    # A prefix of its own, outside the source tree (R CMD build copies the
    # tree before it drops what .Rbuildignore lists; a prefix is ~700 MB),
    # removed at the end.
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/chaosbox-wine.XXXXXX")
    export WINEPREFIX WINEDEBUG=-all
    trap 'rm -rf "$WINEPREFIX"' EXIT
    # A new prefix is made on the first run; its messages are not the tests'.
    timeout 300 "$wine" cmd /c exit >/dev/null 2>&1 || true
    # The DLL itself: loaded by name, the README's neighbour search through
    # the exported routines (neighbours 0, 2 and 1 of vector 0, radius 1).
    cat > "$work/load_dll.cpp" <<'CPP'
#include <windows.h>
#include <cstdio>
typedef void (*Assist)(const double*, const int*, const int*, const double*, const int*, int*, int*);
typedef void (*Search)(const double*, const int*, const int*, const int*, const double*, const int*,
                       const int*, const int*, int*, int*);
int main() {
    HMODULE lib = LoadLibraryA("libchaosbox.dll");
    if (!lib) { std::puts("LoadLibrary failed"); return 1; }
    Assist assist = reinterpret_cast<Assist>(reinterpret_cast<void*>(GetProcAddress(lib, "boxAssistant")));
    Search search = reinterpret_cast<Search>(reinterpret_cast<void*>(GetProcAddress(lib, "neighbourSearchFromBoxes")));
    if (!assist || !search) { std::puts("GetProcAddress failed"); return 1; }
    const double x[4] = {0.5, -0.4, 1.4, 0.2};
    const int n = 4, m = 1, boxes = 3, reference = 0;
    const double radius = 1.0;
    int boxStart[10] = {0}, boxed[4] = {0}, neighbours[4] = {0}, count = 0;
    assist(x, &n, &m, &radius, &boxes, boxStart, boxed);
    search(x, &reference, &n, &m, &radius, &boxes, boxStart, boxed, neighbours, &count);
    for (int i = 0; i < count; ++i) std::printf("%d ", neighbours[i]);
    std::puts("");
    return count == 3 && neighbours[0] == 1 && neighbours[1] == 3 && neighbours[2] == 2 ? 0 : 1;
}
CPP
    if ! $cxx -std=gnu++17 -O2 -static -o "$work/load_dll.exe" "$work/load_dll.cpp" 2>"$work/load_dll.log"; then
      fail "the DLL loader does not build:"; cat "$work/load_dll.log"
    elif (cd "$work" && timeout 300 "$wine" load_dll.exe >"$work/load_dll.out" 2>&1); then
      found=$(tr -d '\015' < "$work/load_dll.out")
      echo "windows: libchaosbox.dll loads under wine and finds the README's neighbours ($found)"
    else
      fail "libchaosbox.dll under wine:"; cat "$work/load_dll.out"
    fi
    if timeout 1200 "$wine" "$work/chaosbox_tests.exe" --gtest_brief=1 >"$work/tests.log" 2>&1; then
      echo "windows: the C++ tests pass under wine ($(grep -E '^\[  PASSED  \]' "$work/tests.log" | sed 's/\[  PASSED  \] //'))"
    else
      fail "the C++ tests under wine:"; tail -50 "$work/tests.log"
    fi
    # Wine's server for this prefix and its programs are stopped, and waited
    # for, so that nothing of this test outlives it.
    server=$(dirname "$(command -v "$wine")")/wineserver
    if [ -x "$server" ]; then
      "$server" -k >/dev/null 2>&1 || true
      timeout 60 "$server" -w >/dev/null 2>&1 || true
    fi
  fi
fi
[ $status -eq 0 ] && echo "windows: passed"
exit $status
