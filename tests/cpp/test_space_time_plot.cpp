// Space-time separation plot: worked examples, the walk that needs the last
// bin, brute force with unsorted levels, 64-bit targets, and the calls that
// leave the output untouched or must survive odd scales and data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kCanary = -777.0;

struct Plot {
    std::vector<double> x;
    int n, m;
    std::vector<double> levels;
    int t, s, f;
};

// Runs the routine on an output of `size` canaries (T*F by default).
std::vector<double> run(const Plot& p, long size = -1) {
    if (size < 0) size = p.t > 0 && p.f > 0 ? static_cast<long>(p.t) * p.f : 0;
    std::vector<double> out(static_cast<std::size_t>(size), kCanary);
    int n = p.n, m = p.m, b = static_cast<int>(p.levels.size()), t = p.t, s = p.s, f = p.f;
    spaceTimePlot(p.x.data(), &n, &m, p.levels.data(), &b, &t, &s, &f, out.data());
    return out;
}

// Direct evaluation: for each fraction, the smallest k >= 1 such that the pairs
// in bins below k reach the target, each pair's bin computed on its own; k = B
// stands for the top level.
std::vector<double> bruteForce(const Plot& p) {
    const int b = static_cast<int>(p.levels.size());
    const double top = p.levels[b - 1];
    const long first = static_cast<long>(p.t) * p.s;
    const long pairs = first < p.n ? p.n - first : 0;
    std::vector<double> out;
    for (int row = 0; row < p.t; ++row) {
        std::vector<int> bin;
        for (long j = first; j < p.n; ++j) {
            double d = 0.0;
            for (int c = 0; c < p.m; ++c)
                d = std::fmax(d, std::fabs(p.x[j + c * p.n] - p.x[j - row * p.s + c * p.n]));
            const double v = std::trunc(d / top * b);
            bin.push_back(v >= b - 1 ? b - 1 : static_cast<int>(v));
        }
        std::vector<std::int64_t> below(b);  // below[k]: pairs in bins 0 .. k-1
        for (int k = 1; k < b; ++k)
            for (int v : bin) below[k] += v < k;
        for (int q = 0; q < p.f; ++q) {
            const std::int64_t target = (std::int64_t(q) + 1) * pairs / p.f;
            int k = 0;
            if (target > 0)
                for (k = 1; k < b && below[k] < target;) ++k;
            out.push_back(p.levels[k < b ? k : b - 1]);
        }
    }
    return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool isLevel(double v, const std::vector<double>& levels) {
    for (double l : levels)
        if (std::memcmp(&v, &l, sizeof v) == 0) return true;
    return false;
}

}  // namespace

TEST(SpaceTimePlot, WorkedExamples) {
    struct Case {
        const char* what;
        Plot plot;
        std::vector<double> want;
    };
    const std::vector<double> ramp = {0, 1, 2, 3, 4, 5};
    const std::vector<double> seven = {0, 0, 0.5, 1.7, 1.9, 4.0, 4.2};
    const std::vector<Case> cases = {
        {"ramp: row 0 then unit distances", {ramp, 6, 1, {1, 2, 3, 4}, 2, 1, 2}, {2, 2, 3, 3}},
        {"seven samples, targets 1 2 3 5",
         {seven, 7, 1, {2, 4, 6, 8, 10}, 2, 1, 4},
         {4, 4, 4, 4, 4, 4, 4, 6}},
        {"T*s >= N", {seven, 7, 1, {2, 4, 6, 8, 10}, 4, 2, 4}, std::vector<double>(16, 2)},
        {"N = 0", {{}, 0, 1, {3, 5}, 2, 0, 3}, std::vector<double>(6, 3)},
        {"F > P: targets 0 0 1", {{0, 1, 2}, 3, 1, {7, 8, 9}, 1, 2, 3}, {7, 7, 8}},
        // Pair distance 10 beyond L = 4: only the last bin reaches the target.
        {"k = B gives the top level", {{0, 0, 10}, 3, 1, {1, 2, 3, 7}, 2, 1, 1}, {2, 7}},
        {"distance exactly L", {{0, 0, 4}, 3, 1, {1, 2, 3, 7}, 2, 1, 1}, {2, 7}},
        {"B = 1: the single level", {{0, 0.1, 5}, 3, 1, {5}, 2, 1, 2}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.plot), c.want) << c.what;
}

TEST(SpaceTimePlot, RowZeroPairsEachVectorWithItself) {
    // Distance 0 everywhere: a positive target yields level 1, a zero target level 0.
    const std::vector<double> x = testing_util::uniform(40, 3, -5.0, 5.0);
    const std::vector<double> got = run({x, 20, 2, {0.5, 1.5, 2.5}, 1, 5, 20});
    for (int q = 0; q < 20; ++q) EXPECT_EQ(got[q], (q + 1) * 15 / 20 > 0 ? 1.5 : 0.5) << q;
}

TEST(SpaceTimePlot, MatchesBruteForce) {
    // Levels unsorted and L chosen so that coarse distances fall exactly on bin
    // edges; includes s = 0, B = 1 and F above the pair count.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    int cases = 0;
    for (int m = 1; m <= 4; ++m) {
        for (int b : {1, 2, 5, 8}) {
            for (int trial = 0; trial < 6; ++trial) {
                const int n = 60 + pick(rng) % 200;
                Plot p{trial % 2 ? testing_util::coarseMatrix(n, m, rng(), 6, 0.25)
                                 : testing_util::uniform(static_cast<std::size_t>(n) * m, rng()),
                       n, m, testing_util::uniform(b, rng(), 0.0, 4.0), 1 + pick(rng) % 6,
                       pick(rng) % 5, 1 + pick(rng) % 9};
                p.levels[b - 1] = trial % 2 ? 2.0 : 1.3;
                if (trial == 4) p.f = n + 7;
                SCOPED_TRACE(testing::Message() << "m=" << m << " B=" << b << " trial=" << trial);
                EXPECT_TRUE(sameBits(run(p), bruteForce(p)));
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 96);
}

TEST(SpaceTimePlot, TargetsBeyondThirtyTwoBits) {
    // P = 29999 and F = 100000: (q+1)*P exceeds 2^31 for most fractions.
    const int n = 30001;
    const Plot p{testing_util::uniform(n, 23), n, 1, {0.2, 0.5, 1.0, 1.5, 2.0}, 2, 1, 100000};
    EXPECT_TRUE(sameBits(run(p), bruteForce(p)));
}

TEST(SpaceTimePlot, LeavesOutputUntouchedWithoutRowsLevelsOrFractions) {
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    struct Case {
        int levels, t, s, f;
    };
    const Case cases[] = {{4, 0, 1, 2}, {4, -3, 1, 2}, {0, 2, 1, 2},
                          {-1, 2, 1, 2}, {4, 2, 1, 0}, {4, 2, 1, -2}, {4, 2, -1, 2}};
    const std::vector<double> levels = {1, 2, 3, 4};
    for (const Case& c : cases) {
        std::vector<double> out(8, kCanary);
        int n = 6, m = 1, b = c.levels, t = c.t, s = c.s, f = c.f;
        spaceTimePlot(x.data(), &n, &m, levels.data(), &b, &t, &s, &f, out.data());
        EXPECT_EQ(out, std::vector<double>(8, kCanary))
            << "B=" << c.levels << " T=" << c.t << " s=" << c.s << " F=" << c.f;
    }
}

TEST(SpaceTimePlot, NoPairsForNegativeCountsAndOverflowingSeparations) {
    // T*s = 4.9e9 overflows 32 bits: still no pairs, the first level everywhere.
    // N < 0 behaves as N = 0; m < 1 measures every distance as 0 (like row 0).
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(run({x, 6, 1, {1, 2, 3}, 70000, 70000, 1}), std::vector<double>(70000, 1.0));
    EXPECT_EQ(run({x, -6, 1, {1, 2, 3}, 2, 1, 2}), std::vector<double>(4, 1.0));
    EXPECT_EQ(run({x, 6, 0, {1, 2, 3}, 2, 1, 2}), std::vector<double>(4, 2.0));
}

TEST(SpaceTimePlot, AnyScaleAndDataGiveLevels) {
    // L = 0, negative, NaN or infinite, and data with NaN, infinities and huge
    // values: every output is still one of the levels. A negative L puts every
    // distance in bin 0, L = 0 every distance in the last bin.
    std::vector<double> x = testing_util::uniform(120, 9, -1e300, 1e300);
    x[3] = kNaN, x[10] = kInf, x[11] = -kInf, x[70] = kNaN, x[100] = kInf;
    for (double top : {0.0, -1.0, kNaN, kInf, -kInf, 1e-310, 1.0}) {
        const Plot p{x, 60, 2, {0.5, 1.5, 2.5, top}, 5, 3, 7};
        for (double v : run(p)) EXPECT_TRUE(isLevel(v, p.levels)) << "L=" << top;
    }
    const std::vector<double> ramp = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(run({ramp, 6, 1, {1, 2, 3, -4}, 2, 1, 2}), (std::vector<double>{2, 2, 2, 2}));
    EXPECT_EQ(run({ramp, 6, 1, {1, 2, 3, 0}, 2, 1, 2}), (std::vector<double>{0, 0, 0, 0}));
}
