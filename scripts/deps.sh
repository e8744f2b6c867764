#!/bin/sh
# Finds what building and testing chaosbox needs, by asking the tools
# themselves (the compiler compiles, CMake searches for GoogleTest, R loads its
# packages) rather than by looking for files where one system puts them.
# Where apt-get is the package manager, installs what is missing (as root) or
# prints the exact command; elsewhere prints what is missing.
#   CXX     the C++ compiler to probe (default: c++, else g++)
#   CLANG_CXX  the second compiler (default: clang++)
#   DEPS_VERBOSE=1  also lists what was found
set -u
missing=""    # what was not found, one item a line
packages=""   # their Debian packages
found() { if [ -n "${DEPS_VERBOSE:-}" ]; then echo "deps: found $1${2:+ ($2)}"; fi; }
lack() {
  missing="$missing
  $1"
  case " $packages " in *" $2 "*) ;; *) packages="${packages:+$packages }$2" ;; esac
}

tmp=$(mktemp -d 2>/dev/null || echo "${TMPDIR:-/tmp}/chaosbox-deps.$$")
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT

# cmake >= 3.16
if command -v cmake >/dev/null 2>&1; then
  v=$(cmake --version | sed -n 's/^cmake version \([0-9.]*\).*/\1/p')
  major=${v%%.*}; rest=${v#*.}; minor=${rest%%.*}
  if [ "${major:-0}" -gt 3 ] || { [ "${major:-0}" -eq 3 ] && [ "${minor:-0}" -ge 16 ]; }; then
    found cmake "$v"
  else
    lack "cmake >= 3.16 (have $v)" cmake
  fi
else
  lack cmake cmake
fi
if command -v make >/dev/null 2>&1; then found make; else lack make make; fi

# A C++17 compiler: compiles and links a program that needs C++17.
cat > "$tmp/probe.cpp" <<'CPP'
#include <optional>
#include <string_view>
int main() { std::optional<std::string_view> s{"ok"}; if constexpr (sizeof(int) == 4) return s ? 0 : 1; }
CPP
cxx=${CXX:-}
if [ -z "$cxx" ]; then
  if command -v c++ >/dev/null 2>&1; then cxx=c++; else cxx=g++; fi
fi
if $cxx -std=c++17 -o "$tmp/probe" "$tmp/probe.cpp" >/dev/null 2>&1 && "$tmp/probe"; then
  found "C++17 compiler" "$cxx"
  cxx_ok=1
else
  lack "C++17 compiler ($cxx)" g++
  cxx_ok=0
  echo "deps: no working C++17 compiler, so GoogleTest and the R headers are not probed"
fi
clang=${CLANG_CXX:-clang++}
if $clang -std=c++17 -o "$tmp/probe-clang" "$tmp/probe.cpp" >/dev/null 2>&1; then
  found "clang C++17 compiler" "$clang"
else
  lack "clang C++17 compiler ($clang)" clang
fi
# libFuzzer with clang (tests/fuzz, make test-fuzz and make fuzz): its runtime
# comes with the clang version's compiler-rt package; the coverage report of
# make fuzz needs llvm-profdata and llvm-cov.
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' > "$tmp/fuzz.cpp"
if $clang -fsanitize=fuzzer,address,undefined -o "$tmp/fuzz" "$tmp/fuzz.cpp" >/dev/null 2>&1; then
  found "libFuzzer" "$clang -fsanitize=fuzzer"
else
  clang_major=$($clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  lack "libFuzzer runtime ($clang -fsanitize=fuzzer)" "libclang-rt-${clang_major:-14}-dev"
fi
for tool in llvm-profdata llvm-cov; do
  if command -v "$tool" >/dev/null 2>&1; then found "$tool"; else lack "$tool" llvm; fi
done
if command -v nm >/dev/null 2>&1; then found nm; else lack nm binutils; fi
if command -v git >/dev/null 2>&1; then found git; else lack git git; fi

# GoogleTest, found the way the build finds it.
if [ "$cxx_ok" -eq 1 ] && command -v cmake >/dev/null 2>&1; then
  mkdir -p "$tmp/gtest"
  cat > "$tmp/gtest/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(gtest_probe LANGUAGES CXX)
find_package(GTest REQUIRED)
CMAKE
  if CXX=$cxx cmake -S "$tmp/gtest" -B "$tmp/gtest/build" >/dev/null 2>&1; then
    found GoogleTest "CMake find_package(GTest)"
  else
    lack "GoogleTest (CMake find_package(GTest))" libgtest-dev
  fi
fi

# R with its development headers, and the R packages the project uses.
if command -v R >/dev/null 2>&1 && command -v Rscript >/dev/null 2>&1; then
  rhome=$(R RHOME 2>/dev/null)
  found R "$rhome"
  rinclude=$(R CMD config --cppflags 2>/dev/null | sed -n 's/.*-I\([^ ]*\).*/\1/p')
  if [ "$cxx_ok" -eq 0 ]; then
    :
  elif [ -n "$rinclude" ] && printf '#include <R.h>\nint main() { return 0; }\n' > "$tmp/r.c" &&
     $cxx -x c++ -I"$rinclude" -fsyntax-only "$tmp/r.c" >/dev/null 2>&1; then
    found "R headers" "$rinclude"
  else
    lack "R headers (R CMD config --cppflags)" r-base-dev
  fi
  for pkg in testthat future future.apply parallelly progressr generics knitr rmarkdown; do
    if Rscript --vanilla -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" >/dev/null 2>&1; then
      found "R package $pkg"
    else
      lack "R package $pkg" "r-cran-$pkg"
    fi
  done
else
  lack "R (R and Rscript)" r-base-dev
fi
if command -v pandoc >/dev/null 2>&1; then found pandoc; else lack pandoc pandoc; fi
# What the complete R CMD check --as-cran, the Windows proof and the macOS
# proxy use. Installed like the rest where apt-get works; elsewhere their steps
# say they were skipped (tests/check_windows.sh, tests/check_libcxx.sh) or
# that the tool is missing (scripts/r_package.sh check), and deps does not fail
# for them.
optional=""; optional_packages=""
want() {
  optional="$optional
  $1"
  case " $optional_packages " in *" $2 "*) ;; *) optional_packages="${optional_packages:+$optional_packages }$2" ;; esac
}
if command -v checkbashisms >/dev/null 2>&1; then found checkbashisms; else want "checkbashisms (R CMD check --as-cran)" devscripts; fi
if command -v qpdf >/dev/null 2>&1; then found qpdf; else want "qpdf (R CMD check --as-cran)" qpdf; fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  found "mingw-w64 cross compiler" x86_64-w64-mingw32-g++-posix
else
  want "mingw-w64 cross compiler, posix threads (make test-windows)" g++-mingw-w64-x86-64-posix
fi
if command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]; then
  found wine64
else
  want "wine64 (the C++ tests under Windows, make test-windows)" wine64
fi
if [ -f /usr/src/googletest/googletest/src/gtest-all.cc ]; then
  found "GoogleTest sources" /usr/src/googletest
else
  want "GoogleTest's sources (make test-windows, make test-libcxx)" googletest
fi
if $clang -stdlib=libc++ -std=c++17 -o "$tmp/probe-libcxx" "$tmp/probe.cpp" >/dev/null 2>&1; then
  found "libc++" "$clang -stdlib=libc++"
else
  want "libc++ for clang (make test-libcxx)" "libc++-dev libc++abi-dev"
fi

can_install=0
if command -v apt-get >/dev/null 2>&1 && command -v dpkg >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
  can_install=1
fi
if [ -n "$optional" ]; then
  if [ "$can_install" -eq 1 ]; then
    missing="$missing$optional"
    packages="${packages:+$packages }$optional_packages"
  else
    echo "deps: not found (the steps that use them say so):$optional"
    if command -v apt-get >/dev/null 2>&1; then
      echo "deps: to install them, run as root:"
      echo "  apt-get update && apt-get install -y --no-install-recommends $optional_packages"
    else
      echo "deps: no apt-get here; Debian names: $optional_packages"
    fi
  fi
fi

if [ -z "$missing" ]; then
  if [ -z "$optional" ]; then echo "deps: everything is installed"; fi
  exit 0
fi
echo "deps: not found:$missing"
if command -v apt-get >/dev/null 2>&1 && command -v dpkg >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "deps: installing $packages"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || exit 1
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $packages || exit 1
    exit 0
  fi
  echo "deps: missing; run as root:"
  echo "  apt-get update && apt-get install -y --no-install-recommends $packages"
  exit 1
fi
echo "deps: missing (install them with your system's package manager; Debian names: $packages)"
exit 1
