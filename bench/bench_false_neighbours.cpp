// False nearest neighbours and Cao's sums, m = 1 .. 11, delay 10, Theiler
// window 100, on Lorenz x: the search structures' build against the counting,
// one thread, and a tied copy of the series (rounded to 0.1).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <cstdio>
#include <vector>

#include "embedding/false_neighbours.hpp"
#include "harness.hpp"

namespace embedding = chaosbox::embedding;

CHAOSBOX_BENCH("false neighbours: build and count per stage (Lorenz)") {
    for (int n : {20000, 100000})
        for (bool tied : {false, true}) {
            auto x = bench::lorenz(n);
            if (tied)
                for (double& v : x) v = std::round(v * 10.0) / 10.0;
            std::vector<int> dims;
            for (int m = 1; m <= 11; ++m) dims.push_back(m);
            embedding::FalseNeighboursInput in;
            in.x = x.data();
            in.n = n;
            in.delay = 10;
            in.theilerWindow = 100;
            in.dimensions = dims.data();
            in.dimensionCount = static_cast<int>(dims.size());
            in.scale = 8.0;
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

// The phases on several threads as the package runs them (every dimension's
// structure built at once, then each dimension's blocks over the threads).
CHAOSBOX_BENCH("false neighbours: phases on 1 and 15 threads (Lorenz 10^5)") {
    const int n = 100000;
    const auto x = bench::lorenz(n);
    std::vector<int> dims;
    for (int m = 1; m <= 11; ++m) dims.push_back(m);
    embedding::FalseNeighboursInput in;
    in.x = x.data();
    in.n = n;
    in.delay = 10;
    in.theilerWindow = 100;
    in.dimensions = dims.data();
    in.dimensionCount = static_cast<int>(dims.size());
    in.scale = 8.0;
    // The machine's ceiling in the same run: an embarrassingly parallel
    // floating-point loop (a dependent chain per task), 1 and 15 threads.
    auto ceiling = [](int threads) {
        const int tasks = 240;
        std::vector<double> out(static_cast<std::size_t>(tasks));
        std::atomic<int> next{0};
        return bench::seconds([&] {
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
    };
    const double c1 = ceiling(1), c15 = ceiling(15);
    std::printf("ceiling loop: 1 thread %.4f s, 15 threads %.4f s: %.2fx\n", c1, c15, c1 / c15);
    double single = 0.0;
    for (const auto& [threads, atOnce] : {std::pair<int, int>{1, 1}, {15, 15}, {15, 1}}) {
        double tBuild = 0, tCount = 0, tRelease = 0;
        const double total = bench::seconds([&] {
            embedding::FalseNeighbours engine(in, atOnce);
            std::vector<embedding::FalseNeighbours::Workspace> scratch;
            for (int t = 0; t < threads; ++t) scratch.emplace_back(engine);
            tBuild = tCount = tRelease = 0;
            auto parallel = [threads](int tasks, auto&& task) {
                std::atomic<int> next{0};
                std::vector<std::thread> pool;
                for (int w = 0; w < std::min(threads, tasks); ++w)
                    pool.emplace_back([&, w] {
                        for (int k; (k = next++) < tasks;) task(k, w);
                    });
                for (auto& th : pool) th.join();
            };
            for (int s = 0; s < engine.stages(); ++s) {
                const int tasks = engine.stageTasks(s);
                tCount += bench::seconds([&] {
                    parallel(tasks, [&](int k, int w) {
                        while (!engine.ready(s, k)) std::this_thread::yield();
                        engine.run(s, k, scratch[w]);
                    });
                }, 1);
                tRelease += bench::seconds([&] { engine.release(s); }, 1);
            }
        }, 3);
        if (threads == 1) single = total;
        std::printf("threads %2d, %2d dimensions at once: %.4f s (builds and counts %.4f s, release %.4f s)",
                    threads, std::min(atOnce, 11), total, tCount, tRelease);
        if (threads > 1)
            std::printf(": %.2fx, %.2f of the ceiling", single / total, single / total / (c1 / c15));
        std::printf("\n");
        std::fflush(stdout);
    }
}
