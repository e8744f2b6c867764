// False nearest neighbours and Cao's sums, m = 1 .. 11, delay 10, Theiler
// window 100, on Lorenz x: the search structures' build against the counting,
// one thread, and a tied copy of the series (rounded to 0.1).
#include <cmath>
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
                    tBuild += bench::seconds([&] { engine.build(s, 0); }, 1);
                    tCount += bench::seconds([&] {
                        for (int b = 0; b < engine.blocks(s, 0); ++b) engine.count(s, 0, b, w);
                    }, 1);
                    engine.release(s);
                }
            }, 3);
            std::printf("N=%7d %s: %.4f s (build %.4f s, count %.4f s)\n", n,
                        tied ? "rounded to 0.1" : "as is         ", total, tBuild, tCount);
            std::fflush(stdout);
        }
}
