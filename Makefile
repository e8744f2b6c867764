# chaosbox: `make demo` runs the main job, `make test` runs every test.
BUILD ?= build
SANBUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build build-asan test test-release test-asan demo bench check clean

deps:
	@sh scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHAOSBOX_SANITIZE=ON
	cmake --build $(SANBUILD) -j $(JOBS)

# The release ctest run includes the R host tests and the R package's tests
# (installed into .Rlib/) and R CMD check.
test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS)

test: test-release test-asan

# The main job: installs the R package into .Rlib/ and runs the analysis,
# writing plots and a summary into demo-output/.
demo: deps
	sh scripts/r_package.sh demo

check: deps
	sh scripts/r_package.sh check

bench: build
	$(BUILD)/chaosbox_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SANBUILD)
