#!/bin/sh
# The fuzz targets of tests/fuzz (libFuzzer, clang):
#   sh scripts/fuzz.sh replay   builds them under ASan + UBSan and runs every
#                               input of the corpus and of the findings once
#                               through its target (no fuzzing; a few seconds)
#   sh scripts/fuzz.sh run      fuzzes each target for FUZZ_SECONDS (default
#                               20), new inputs kept in build-fuzz/fuzz/corpus,
#                               crashes and oracle failures written to
#                               tests/fuzz/findings/<target>/, then reports the
#                               line coverage of src/ (src/r excluded: the R
#                               glue is not part of the library)
#   FUZZ_TARGETS="fuzz_fft fuzz_nearest"  only these; JOBS  parallel builds.
set -u
mode=${1:-replay}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}
seconds=${FUZZ_SECONDS:-20}
case "$mode" in
  replay) build=replay ;;
  run) build=fuzz ;;
  *) echo "usage: sh scripts/fuzz.sh replay|run" >&2; exit 2 ;;
esac
out="$root/build-fuzz/$build"
make -s -C "$root/tests/fuzz" MODE="$build" OUT="$out" -j "$jobs" || exit 1
targets=${FUZZ_TARGETS:-$(cd "$root/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')}
failed=""
passed=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
for t in $targets; do
  corpus="$root/tests/fuzz/corpus/$t"
  findings="$root/tests/fuzz/findings/$t"
  mkdir -p "$corpus"
  if [ "$mode" = replay ]; then
    dirs="$corpus"
    [ -d "$findings" ] && dirs="$dirs $findings"
    # shellcheck disable=SC2086
    if "$out/$t" -runs=0 $dirs > "$out/$t.log" 2>&1; then
      passed=$((passed + 1))
      echo "fuzz replay of $t: $(find $dirs -type f | wc -l) inputs"
    else
      failed="$failed $t"
      tail -n 30 "$out/$t.log"
    fi
  else
    work="$out/corpus/$t"
    mkdir -p "$work" "$findings" "$out/profiles"
    rm -f "$out/profiles/$t".*.profraw
    echo "fuzz: $t for $seconds s"
    if LLVM_PROFILE_FILE="$out/profiles/$t.%p.profraw" \
       "$out/$t" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=3000 \
         -artifact_prefix="$findings/" -print_final_stats=1 "$work" "$corpus" > "$out/$t.log" 2>&1; then
      passed=$((passed + 1))
      grep -E "^stat::number_of_executed_units|cov:" "$out/$t.log" | tail -n 2
    else
      failed="$failed $t"
      tail -n 30 "$out/$t.log"
    fi
    rmdir "$findings" 2>/dev/null || true
  fi
done
if [ "$mode" = run ]; then
  profdata=${LLVM_PROFDATA:-llvm-profdata}
  cov=${LLVM_COV:-llvm-cov}
  if command -v "$profdata" >/dev/null 2>&1 && command -v "$cov" >/dev/null 2>&1; then
    "$profdata" merge -sparse "$out"/profiles/*.profraw -o "$out/fuzz.profdata"
    objects=""
    for t in $targets; do objects="$objects -object $out/$t"; done
    # shellcheck disable=SC2086
    "$cov" report -instr-profile="$out/fuzz.profdata" $objects \
      -ignore-filename-regex='(/src/r/|/tests/|^/usr/)' > "$out/coverage.txt"
    cat "$out/coverage.txt"
  else
    echo "fuzz: $profdata or $cov not found (Debian package llvm): no coverage report"
  fi
fi
echo "fuzz: $passed passed, $(echo $failed | wc -w) failed${failed:+ ($failed )}"
[ -z "$failed" ]
