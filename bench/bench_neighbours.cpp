// Neighbour search: the estimators' grid (coordinates kept in box order) against
// the plain search over the column-major matrix, same lists.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "harness.hpp"
#include "neighbours/box_grid.hpp"

namespace neighbours = chaosbox::neighbours;

CHAOSBOX_BENCH("neighbours: packed grid vs plain search (Lorenz)") {
    for (int n : {20000, 100000})
        for (int m : {2, 5}) {
            const auto x = bench::lorenz(n + (m - 1) * 10);
            const auto ps = bench::embed(x, m, 10);
            const double eps = 0.01 * bench::range(x);
            const int nb = 256;
            neighbours::BoxGrid grid(ps.data(), n, m, nb);
            std::vector<int> start(nb * nb + 1), points(n), list(n);
            std::vector<double> dist(n);
            long long plainPairs = 0, packedPairs = 0;
            const double tPlain = bench::seconds([&] {
                neighbours::buildGrid(ps.data(), n, m, eps, nb, start.data(), points.data());
                plainPairs = 0;
                for (int i = 0; i < n; ++i)
                    plainPairs += neighbours::searchGrid(ps.data(), i, n, m, eps, nb, start.data(),
                                                  points.data(), list.data());
            }, 1);
            const double tPacked = bench::seconds([&] {
                grid.build(eps);
                packedPairs = 0;
                for (int i = 0; i < n; ++i) packedPairs += grid.search(i, list.data(), dist.data());
            }, 1);
            std::printf("N=%7d m=%d eps=1%% range nb=%d: plain %.3fs, packed %.3fs (x%.2f), "
                        "%lld ordered pairs%s\n",
                        n, m, nb, tPlain, tPacked, tPlain / tPacked, packedPairs,
                        plainPairs == packedPairs ? "" : "  MISMATCH");
            std::fflush(stdout);
        }
}

CHAOSBOX_BENCH("neighbours: grid build, estimators' grid vs plain counting sort (Lorenz)") {
    const int n = 100000, m = 5;
    const auto x = bench::lorenz(n + (m - 1) * 10);
    const auto ps = bench::embed(x, m, 10);
    const double eps = 0.01 * bench::range(x);
    const int nb = 100;
    neighbours::BoxGrid grid(ps.data(), n, m, nb);
    std::vector<int> start(nb * nb + 1), points(n);
    const double tPlain = bench::seconds([&] {
        for (int r = 0; r < 20; ++r)
            neighbours::buildGrid(ps.data(), n, m, eps, nb, start.data(), points.data());
    }) / 20;
    const double tGrid = bench::seconds([&] {
        for (int r = 0; r < 20; ++r) grid.build(eps);
    }) / 20;
    std::printf("N=%d m=%d nb=%d: plain build %.2f ms, estimators' build (with packing) %.2f ms%s\n",
                n, m, nb, 1e3 * tPlain, 1e3 * tGrid,
                std::equal(points.begin(), points.end(), grid.boxedPoints()) ? "" : "  MISMATCH");
}
