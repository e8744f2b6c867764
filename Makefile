# chaosbox: `make demo` runs the main job, `make test` runs every test.
BUILD ?= build
SANBUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build build-asan test test-release test-asan demo bench clean

deps:
	@sh scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHAOSBOX_SANITIZE=ON
	cmake --build $(SANBUILD) -j $(JOBS)

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS)

test: test-release test-asan

demo: build
	Rscript --vanilla demo/demo.R $(BUILD)/libchaosbox.so

bench: build
	$(BUILD)/chaosbox_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SANBUILD)
