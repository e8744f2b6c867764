// False nearest neighbours and Cao's sums, m = 1 .. 11, delay 10, Theiler
// window 100, on Lorenz x: the search structures' build against the counting,
// one thread, and a tied copy of the series (rounded to 0.1).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "embedding/drivers.hpp"
#include "embedding/false_neighbours.hpp"
#include "parallel/scheduler.hpp"
#include "harness.hpp"

namespace embedding = chaosbox::embedding;

// The benchmark's settings (delay 10, Theiler window 100, ratio 8) over the
// series x and the dimensions dims, which must outlive the input.
embedding::FalseNeighboursInput inputFor(const std::vector<double>& x, const std::vector<int>& dims,
                                         bool cao) {
    embedding::FalseNeighboursInput in;
    in.x = x.data();
    in.n = static_cast<int>(x.size());
    in.delay = 10;
    in.theilerWindow = 100;
    in.dimensions = dims.data();
    in.dimensionCount = static_cast<int>(dims.size());
    in.scale = 8.0;
    in.cao = cao;
    return in;
}

CHAOSBOX_BENCH("false neighbours: build and count per stage (Lorenz)") {
    for (int n : {20000, 100000})
        for (bool tied : {false, true}) {
            auto x = bench::lorenz(n);
            if (tied)
                for (double& v : x) v = std::round(v * 10.0) / 10.0;
            std::vector<int> dims;
            for (int m = 1; m <= 11; ++m) dims.push_back(m);
            const embedding::FalseNeighboursInput in = inputFor(x, dims, false);
            double tBuild = 0.0, tCount = 0.0;
            const double total = bench::seconds([&] {
                embedding::FalseNeighbours engine(in, 1);
                embedding::FalseNeighbours::Workspace w(engine);
                tBuild = tCount = 0.0;
                for (int s = 0; s < engine.stages(); ++s) {
                    const int tasks = engine.stageTasks(s);
                    const int dims = engine.stageDimensions(s);
                    tBuild += bench::seconds([&] {
                        for (int k = 0; k < dims; ++k) engine.run(s, k, w);
                    }, 1);
                    tCount += bench::seconds([&] {
                        for (int k = dims; k < tasks; ++k) engine.run(s, k, w);
                    }, 1);
                    engine.release(s);
                }
            }, 3);
            std::printf("N=%7d %s: %.4f s (build %.4f s, count %.4f s)\n", n,
                        tied ? "rounded to 0.1" : "as is         ", total, tBuild, tCount);
            std::fflush(stdout);
        }
}

// The library's driver as the package runs it, FNN (m 1..10) and Cao (m
// 1..11, its E1 looks one dimension up) on 1 and 15 threads, each against the
// machine's ceiling measured just before it: an embarrassingly parallel
// floating-point loop (a dependent chain per task) on 1 and 15 threads. The
// load average is printed with each figure (other programs' work lowers
// both).
CHAOSBOX_BENCH("false neighbours: driver on 1 and 15 threads against the ceiling (Lorenz 10^5)") {
    const int n = 100000;
    const auto x = bench::lorenz(n);
    for (const bool cao : {false, true}) {
        std::vector<int> dims;
        for (int m = 1; m <= (cao ? 11 : 10); ++m) dims.push_back(m);
        const embedding::FalseNeighboursInput in = inputFor(x, dims, cao);
        auto run = [&](int threads) {
            const int atOnce = embedding::falseNeighboursAtOnce(in, threads, 4e9, nullptr);
            chaosbox::parallel::Unwatched unwatched;
            return bench::seconds([&] {
                embedding::runFalseNeighbours(in, atOnce, threads, unwatched);
            }, 5);
        };
        const double c1 = bench::ceilingSeconds(1), t1 = run(1);
        const double c15 = bench::ceilingSeconds(15), t15 = run(15);
        double load[3] = {0, 0, 0};
        if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
            std::fclose(f);
        }
        std::printf("%s: 1 thread %.4f s, 15 threads %.4f s: %.2fx; ceiling %.2fx: %.2f of it "
                    "(load %.2f)\n",
                    cao ? "Cao, m 1..11" : "FNN, m 1..10", t1, t15, t1 / t15, c1 / c15,
                    (t1 / t15) / (c1 / c15), load[0]);
        std::fflush(stdout);
    }
}
