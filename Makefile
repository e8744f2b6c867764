# chaosbox: `make demo` runs the main job, `make test` runs every test.
BUILD ?= build
SANBUILD ?= build-asan
CLANGBUILD ?= build-clang
TSANBUILD ?= build-tsan
CLANG_CXX ?= clang++
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

WINBUILD ?= build-windows
LIBCXXBUILD ?= build-libcxx
FUZZ_SECONDS ?= 20

.PHONY: deps build build-asan build-clang build-tsan test test-release test-asan test-clang \
        test-tsan test-windows test-libcxx test-fuzz fuzz makevars-win demo bench bench-quick check \
        clean

deps:
	@sh scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHAOSBOX_SANITIZE=ON
	cmake --build $(SANBUILD) -j $(JOBS)

# The second compiler: the C++ tests only (R and the package are covered by
# the release build), optimised and under clang's UndefinedBehaviorSanitizer in
# trap mode, which needs no sanitizer runtime: any undefined behaviour (a
# pointer formed from a null base included) stops the test.
build-clang: deps
	cmake -S . -B $(CLANGBUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CLANG_CXX) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=undefined -fsanitize-trap=all" \
	  -DCHAOSBOX_R_TESTS=OFF -DCHAOSBOX_BENCH=OFF
	cmake --build $(CLANGBUILD) -j $(JOBS)

# The C++ tests under ThreadSanitizer (the library's drivers and scheduler
# run every engine on several threads there): about half a minute.
build-tsan: deps
	cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHAOSBOX_TSAN=ON \
	  -DCHAOSBOX_R_TESTS=OFF -DCHAOSBOX_BENCH=OFF
	cmake --build $(TSANBUILD) -j $(JOBS)

# The release ctest run includes the R host tests, the R package's tests
# (installed into .Rlib/), the package-against-library comparison and
# R CMD check --as-cran.
test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS)

test-clang: build-clang
	ctest --test-dir $(CLANGBUILD) --output-on-failure -j $(JOBS)

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSANBUILD) --output-on-failure -j $(JOBS)

# The fuzz targets of tests/fuzz (clang's libFuzzer, ASan + UBSan): every
# input of the corpus and every past finding replayed once, no fuzzing.
test-fuzz: deps
	JOBS=$(JOBS) sh scripts/fuzz.sh replay

# Windows, proved here: every source cross-compiled with mingw-w64 at -Wall
# -pedantic against R's headers, both DLLs linked and their exports checked,
# and the C++ tests run under wine64 (tests/check_windows.sh; skipped, saying
# so, only where the cross compiler is not installed).
test-windows: deps
	JOBS=$(JOBS) sh tests/check_windows.sh $(WINBUILD)

# The macOS proxy: every source and the C++ tests with clang and libc++.
test-libcxx: deps
	JOBS=$(JOBS) CLANG_CXX=$(CLANG_CXX) sh tests/check_libcxx.sh $(CURDIR) $(LIBCXXBUILD)

test: test-release test-asan test-clang test-tsan test-windows test-libcxx test-fuzz

# Fuzzing by hand (not part of test): each target for FUZZ_SECONDS, findings
# kept in tests/fuzz/findings/, then the line coverage of src/ (src/r excluded).
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) sh scripts/fuzz.sh run

# Rewrites src/Makevars.win and src/chaosbox-win.def after a source file, a
# folder or a routine was added or removed.
makevars-win:
	sh scripts/makevars_win.sh

# The main job: installs the R package into .Rlib/ and runs the analysis,
# writing plots and a summary into demo-output/.
demo: deps
	sh scripts/r_package.sh demo

check: deps
	sh scripts/r_package.sh check

# BENCH_ARGS=name runs the cases whose name contains it; BENCH_QUICK=1 (or
# make bench-quick) keeps the whole run under a minute.
bench: build
	$(BUILD)/chaosbox_bench $(BENCH_ARGS)

bench-quick: build
	BENCH_QUICK=1 $(BUILD)/chaosbox_bench $(BENCH_ARGS)

# Everything the builds, the tests and the demo write.
clean:
	rm -rf $(BUILD) $(SANBUILD) $(CLANGBUILD) $(TSANBUILD) $(WINBUILD) $(LIBCXXBUILD) build-fuzz .Rlib \
	  demo-output chaosbox.Rcheck
	rm -f chaosbox_*.tar.gz Rplots.pdf demo/Rplots.pdf
	sh cleanup
