// Neighbour search: the estimators' grid (coordinates kept in box order) against
// the plain search over the column-major matrix, same lists.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "neighbours/box_grid.hpp"
#include "neighbours/nearest.hpp"

namespace neighbours = chaosbox::neighbours;

// Compares the neighbour structures used by the estimators with simpler methods on Lorenz
// embeddings. The first case times building a grid and searching it for every vector, the second
// times the builds alone, and the third sets the k-d search against sorting all distances. Results
// are checked outside the timers, and a disagreement adds MISMATCH to the printed line without
// stopping the run.
CHAOSBOX_BENCH("neighbours: packed grid vs plain search (Lorenz)") {
    for (int n : {20000, 100000})
        for (int m : {2, 5}) {
            const auto x = bench::lorenz(n + (m - 1) * 10);
            const auto ps = bench::embed(x, m, 10);
            const double eps = 0.01 * bench::range(x);
            // The radius is 1% of the range, so the data span about 100 boxes per side and fit
            // within 256.
            const int nb = 256;
            // Constructed outside the timer; only build and the searches are measured.
            neighbours::BoxGrid grid(ps.data(), n, m, nb);
            // list and dist have room for all n vectors, the most one search can return.
            std::vector<int> start(nb * nb + 1), points(n), list(n);
            std::vector<double> dist(n);
            long long plainPairs = 0, packedPairs = 0;
            const double tPlain = bench::seconds([&] {
                neighbours::buildGrid(ps.data(), n, m, eps, nb, start.data(), points.data());
                // Cleared in the lambda so that the total belongs to one run. The check below
                // compares these totals, not the lists entry by entry.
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
    // Twenty builds per measurement, divided out afterwards, give the time of one build. The final
    // comparison covers the order of points inside each box as well as their box.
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

CHAOSBOX_BENCH("nearest neighbours: exact k-d search vs brute force (Lorenz, k = 4, window 10)") {
    const int k = 4, w = 10;
    for (int m : {1, 3}) {
        const int n = 20000;
        const auto ps = bench::embed(bench::lorenz(n + (m - 1) * 10), m, 10);
        // Neighbour c of vector i is stored at i + c * n. The -1 fill is no valid index, so a slot
        // the search left unwritten would show up as a mismatch.
        std::vector<int> index(static_cast<std::size_t>(n) * k, -1), want(index);
        std::vector<double> distance(index.size());
        const double tOurs = bench::seconds([&] {
            neighbours::NearestNeighbours search(ps.data(), n, m, k, w);
            // The order matters: prepare first, then a workspace made from the prepared search,
            // then the blocks. All of it is timed.
            search.prepare();
            neighbours::NearestNeighbours::Workspace workspace(search);
            for (int b = 0; b < search.blocks(); ++b)
                search.searchBlock(b, workspace, index.data(), distance.data(), 0);
        }, 1);
        std::vector<std::pair<double, int>> all;
        const double tBrute = bench::seconds([&] {
            for (int i = 0; i < n; ++i) {
                all.clear();
                for (int j = 0; j < n; ++j) {
                    // Separations below 10 are skipped, the vector itself included. At most 19 of
                    // the 20000 go, which leaves far more than k candidates.
                    if (std::abs(i - j) < w) continue;
                    double d = 0.0;
                    for (int c = 0; c < m; ++c)
                        d = std::max(d, std::fabs(ps[i + c * std::size_t(n)] - ps[j + c * std::size_t(n)]));
                    // Pairs compare by distance and then by index, so among equal distances the
                    // smaller index comes first. The k-d search must break ties the same way for
                    // index == want to hold.
                    all.emplace_back(d, j);
                }
                std::partial_sort(all.begin(), all.begin() + k, all.end());
                for (int c = 0; c < k; ++c) want[i + static_cast<std::size_t>(c) * n] = all[c].second;
            }
        }, 1);
        std::printf("N=%d m=%d: ours %.3fs, brute force %.3fs (x%.0f)%s\n", n, m, tOurs, tBrute,
                    tBrute / tOurs, index == want ? "" : "  MISMATCH");
        std::fflush(stdout);
    }
}
