// The exact k-nearest-neighbour search against a brute-force scan of every
// pair: ties on a coarse grid, repeated vectors, Theiler windows, one and
// several coordinates, fewer eligible rows than k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "common.hpp"
#include "neighbours/nearest.hpp"

namespace {

using chaosbox::neighbours::NearestNeighbours;

struct Lists {
    std::vector<int> index;
    std::vector<double> distance;
};

constexpr int kMissing = -7;

// Every row j with |i - j| >= max(w, 1), by distance, ties by index; the
// first k of them, the rest of the row left at kMissing / NaN.
Lists brute(const std::vector<double>& x, int n, int m, int k, int w) {
    Lists out{std::vector<int>(static_cast<std::size_t>(n) * k, kMissing),
              std::vector<double>(static_cast<std::size_t>(n) * k,
                                  std::numeric_limits<double>::quiet_NaN())};
    const std::int64_t window = std::max(w, 1);
    std::vector<std::pair<double, int>> all;
    for (int i = 0; i < n; ++i) {
        all.clear();
        for (int j = 0; j < n; ++j)
            if (std::abs(std::int64_t{i} - j) >= window)
                all.emplace_back(testing_util::maxDistance(x, n, m, i, j), j);
        std::sort(all.begin(), all.end());
        for (int c = 0; c < k && c < static_cast<int>(all.size()); ++c) {
            out.index[i + static_cast<std::size_t>(c) * n] = all[c].second;
            out.distance[i + static_cast<std::size_t>(c) * n] = all[c].first;
        }
    }
    return out;
}

// The search with its blocks run in the given order by `threads` threads.
Lists search(const std::vector<double>& x, int n, int m, int k, int w, int threads = 1,
             bool reversed = false) {
    Lists out{std::vector<int>(static_cast<std::size_t>(n) * k, kMissing),
              std::vector<double>(static_cast<std::size_t>(n) * k,
                                  std::numeric_limits<double>::quiet_NaN())};
    NearestNeighbours s(x.data(), n, m, k, w);
    s.prepare();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            NearestNeighbours::Workspace workspace(s);
            for (int b = t; b < s.blocks(); b += threads)
                s.searchBlock(reversed ? s.blocks() - 1 - b : b, workspace, out.index.data(),
                              out.distance.data(), 0);
        });
    for (auto& th : pool) th.join();
    return out;
}

void expectSame(const Lists& got, const Lists& want, const char* what) {
    EXPECT_EQ(got.index, want.index) << what;
    ASSERT_EQ(got.distance.size(), want.distance.size());
    for (std::size_t t = 0; t < got.distance.size(); ++t) {
        const double a = got.distance[t], b = want.distance[t];
        EXPECT_TRUE(std::isnan(b) ? std::isnan(a) : a == b) << what << " entry " << t;
    }
}

}  // namespace

TEST(NearestNeighbours, MatchesBruteForce) {
    struct Case {
        int n, m, k, w;
        int half;  // coarse grid: values -half .. half in steps of 0.25 (ties)
        const char* what;
    };
    const std::vector<Case> cases = {
        {200, 1, 1, 0, 40, "m = 1, k = 1"},
        {200, 1, 5, 3, 4, "m = 1, many ties and copies"},
        {300, 2, 4, 0, 3, "m = 2, many copies"},
        {300, 2, 7, 10, 40, "m = 2, window 10"},
        {250, 3, 3, 1, 2, "m = 3, mostly copies"},
        {400, 5, 6, 20, 8, "m = 5"},
        {600, 2, 2, 0, 1000, "m = 2, several blocks, few ties"},
        {12, 2, 9, 4, 2, "k above the eligible rows"},
        {1, 1, 1, 0, 4, "one row: nothing eligible"},
        {5, 3, 2, 100, 4, "window beyond the rows"},
        // The tree's leaf scan is compiled per dimension up to 12 and reads
        // the dimension at run time above: both sides of that edge.
        {500, 12, 3, 5, 6, "m = 12"},
        {500, 14, 3, 5, 6, "m = 14"},
        {3000, 4, 2, 7, 3000, "m = 4, hundreds of leaves"},
    };
    for (const auto& c : cases) {
        const auto x = testing_util::coarseMatrix(c.n, c.m, 1000u + c.n + c.m, c.half);
        const auto want = brute(x, c.n, c.m, c.k, c.w);
        expectSame(search(x, c.n, c.m, c.k, c.w), want, c.what);
    }
}

// Every row the same vector: all neighbours at distance 0, ascending index.
TEST(NearestNeighbours, AllRowsEqualAndSignedZeros) {
    for (int m : {1, 3}) {
        const int n = 40;
        std::vector<double> x(static_cast<std::size_t>(n) * m, 1.5);
        expectSame(search(x, n, m, 6, 2), brute(x, n, m, 6, 2), "all equal");
        for (int i = 0; i < n; i += 2) x[i] = 0.0, x[i + 1] = -0.0;
        expectSame(search(x, n, m, 6, 0), brute(x, n, m, 6, 0), "signed zeros");
    }
}

// Off-grid data: blocks in any order, on several threads, give the same lists.
TEST(NearestNeighbours, IndependentOfBlockOrderAndThreads) {
    const int n = 1500;
    for (int m : {1, 3}) {
        const auto x = testing_util::uniform(static_cast<std::size_t>(n) * m, 7u + m);
        const auto want = brute(x, n, m, 4, 5);
        expectSame(search(x, n, m, 4, 5, 1), want, "serial");
        expectSame(search(x, n, m, 4, 5, 3, true), want, "three threads, reversed");
    }
}
