// Benchmark harness: each bench_*.cpp registers cases with CHAOSBOX_BENCH; the
// program runs those whose name contains the first argument (all without one).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../tests/cpp/common.hpp"

namespace bench {

struct Case {
    std::string name;
    std::function<void()> run;
};

inline std::vector<Case>& registry() {
    static std::vector<Case> cases;
    return cases;
}

struct Registrar {
    Registrar(const char* name, void (*fn)()) { registry().push_back({name, fn}); }
};

#define CHAOSBOX_BENCH_CAT2(a, b) a##b
#define CHAOSBOX_BENCH_CAT(a, b) CHAOSBOX_BENCH_CAT2(a, b)
#define CHAOSBOX_BENCH(name)                                                             \
    static void CHAOSBOX_BENCH_CAT(bench_fn_, __LINE__)();                               \
    static ::bench::Registrar CHAOSBOX_BENCH_CAT(bench_reg_, __LINE__)(                  \
        name, &CHAOSBOX_BENCH_CAT(bench_fn_, __LINE__));                                 \
    static void CHAOSBOX_BENCH_CAT(bench_fn_, __LINE__)()

// Quick mode (BENCH_QUICK set and not "0"; bench_main also sets it for
// --quick): every measurement is a single run.
inline bool quick() {
    const char* v = std::getenv("BENCH_QUICK");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Wall-clock seconds of the fastest of `repeats` runs of f (one in quick mode).
template <class F>
double seconds(F&& f, int repeats = 3) {
    if (quick()) repeats = 1;
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// The generators (lorenz, henon, embed, range, logRadii) are the tests' own.
using testing_util::embed;
using testing_util::henon;
using testing_util::logRadii;
using testing_util::lorenz;
using testing_util::range;

// The machine's ceiling in the same run: the time of an embarrassingly
// parallel floating-point loop (a dependent chain per task, 240 tasks) on
// `threads` threads. ceilingSeconds(1) / ceilingSeconds(t) is the best
// speed-up the machine gives t threads at the moment (other programs' work
// lowers it).
inline double ceilingSeconds(int threads) {
    const int tasks = 240;
    std::vector<double> out(static_cast<std::size_t>(tasks));
    std::atomic<int> next{0};
    return seconds([&] {
        next = 0;
        std::vector<std::thread> pool;
        for (int w = 0; w < threads; ++w)
            pool.emplace_back([&] {
                for (int k; (k = next++) < tasks;) {
                    double v = 1.0 + k * 1e-9;
                    for (int r = 0; r < 400000; ++r) v = v * 0.9999999 + 1e-7;
                    out[static_cast<std::size_t>(k)] = v;
                }
            });
        for (auto& th : pool) th.join();
    }, 3);
}

}  // namespace bench
