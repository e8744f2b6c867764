// Tests of the divergence curves maxLyapunov and maxLyapunovFromTakens: small
// worked cases, an all-pairs oracle on random data, the early-return paths.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"
#include "lyapunov/divergence.hpp"
#include "neighbours/box_grid.hpp"

namespace {

using testing_util::coarseMatrix;
using testing_util::embed;
using testing_util::uniform;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Args {
    double radius;
    int steps, maxRef, minNb, nb, w;
};

// Both routines through their exported entry points. The output is prefilled
// with `fill` so that zeroing is visible; `extra` entries beyond steps + 1 are
// guards that must stay untouched.
std::vector<double> callSeries(const std::vector<double>& s, const std::vector<double>& x,
                               int lag, int n, int m, const Args& a, int extra = 0,
                               double fill = 7.0) {
    std::vector<double> out(static_cast<std::size_t>(std::max(a.steps + 1, 0) + extra), fill);
    maxLyapunov(s.data(), x.data(), &lag, &n, &m, &a.radius, out.data(), &a.steps, &a.maxRef,
                &a.minNb, &a.nb, &a.w);
    return out;
}

std::vector<double> callTakens(const std::vector<double>& x, int n, int m, const Args& a,
                               int extra = 0, double fill = 7.0) {
    std::vector<double> out(static_cast<std::size_t>(std::max(a.steps + 1, 0) + extra), fill);
    maxLyapunovFromTakens(x.data(), &n, &m, &a.radius, out.data(), &a.steps, &a.maxRef, &a.minNb,
                          &a.nb, &a.w);
    return out;
}

// Equal bit for bit, NaN equal to NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Equal up to rounding: infinities and NaN must match exactly.
bool close(double a, double b, double tol = 1e-12) {
    if (!std::isfinite(a) || !std::isfinite(b)) return same(a, b);
    return std::fabs(a - b) <= tol * std::max(1.0, std::fabs(b));
}

// Neighbour lists: all vectors j != i within the radius, tested column by
// column with a NaN difference never rejecting; either in ascending order or in
// the grid's own order (plain build and search of the neighbour module).
using Lister = std::function<std::vector<int>(int)>;

Lister ascendingLister(const std::vector<double>& x, int n, int m, double eps) {
    return [&x, n, m, eps](int i) {
        std::vector<int> out;
        for (int j = 0; j < n; ++j)
            if (j != i && testing_util::within(x, n, m, i, j, eps)) out.push_back(j);
        return out;
    };
}

struct GridLister {
    std::vector<int> start, points;
    Lister make(const std::vector<double>& x, int n, int m, double eps, int nb) {
        start.assign(static_cast<std::size_t>(nb) * nb + 1, 0);
        points.assign(n, 0);
        chaosbox::neighbours::buildGrid(x.data(), n, m, eps, nb, start.data(), points.data());
        return [this, &x, n, m, eps, nb](int i) {
            std::vector<int> out(n);
            out.resize(chaosbox::neighbours::searchGrid(x.data(), i, n, m, eps, nb, start.data(),
                                                       points.data(), out.data()));
            return out;
        };
    }
};

// The curve as a direct transcription of its definition; sep(i, j, k) = d_k(i, j).
std::vector<double> oracle(int n, const Args& a, const Lister& list,
                           const std::function<double(int, int, int)>& sep) {
    const int T = a.steps, L = n - T - 1;
    std::vector<double> out(T + 1, 0.0), sums(T + 1);
    int used = 0;
    for (int i = 0; i <= L && used < a.maxRef; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        int counted = 0;
        for (int j : list(i)) {
            if (j > L || std::abs(j - i) < a.w) continue;
            ++counted;
            const double d0 = sep(i, j, 0);
            if (d0 == 0.0) continue;
            for (int k = 0; k <= T; ++k) sums[k] += sep(i, j, k) / d0;
        }
        if (counted < a.minNb) continue;
        ++used;
        for (int k = 0; k <= T; ++k) out[k] += std::log(sums[k] / counted);
    }
    if (used > 0)
        for (double& v : out) v /= used;
    return out;
}

std::function<double(int, int, int)> lastCoordinate(const std::vector<double>& s, int m,
                                                    int lag) {
    const int o = (m - 1) * lag;
    return [&s, o](int i, int j, int k) { return std::fabs(s[i + o + k] - s[j + o + k]); };
}

std::function<double(int, int, int)> rowDistance(const std::vector<double>& x, int n, int m) {
    return [&x, n, m](int i, int j, int k) {
        return testing_util::maxDistance(x, n, m, i + k, j + k);
    };
}

// ---------------------------------------------------------------------------
// Small worked cases with m = 1, where both routines measure the same separation.

const std::vector<double> kExample = {0, 0.125, 1, 0.0625, 0.5, 2};

struct SmallCase {
    std::string name;
    std::vector<double> values;
    Args args;
    std::vector<double> want;
};

// Readable test names instead of the bytes of the case.
void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.name; }

class SmallCases : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallCases, BothRoutinesGiveTheCurve) {
    const SmallCase& c = GetParam();
    const int n = static_cast<int>(c.values.size());
    const std::vector<double> a = callSeries(c.values, c.values, 1, n, 1, c.args);
    const std::vector<double> b = callTakens(c.values, n, 1, c.args);
    ASSERT_EQ(a.size(), c.want.size());
    for (std::size_t k = 0; k < c.want.size(); ++k) {
        EXPECT_TRUE(same(a[k], c.want[k])) << "maxLyapunov k=" << k << ": " << a[k];
        EXPECT_TRUE(same(b[k], c.want[k])) << "fromTakens k=" << k << ": " << b[k];
    }
}

// Vector 0 has ratios 7 and 6, vector 1 has 7 and 8, vector 3 has 6 and 8;
// vectors 2 and 4 have no neighbour, vector 5 lies beyond L = 4.
INSTANTIATE_TEST_SUITE_P(
    Lyapunov, SmallCases,
    ::testing::Values(
        SmallCase{"example", kExample, {0.25, 1, 10, 1, 3, 1},
                  {0, (std::log(6.5) + std::log(7.5) + std::log(7.0)) / 3}},
        SmallCase{"example_min2", kExample, {0.25, 1, 10, 2, 3, 1},
                  {0, (std::log(6.5) + std::log(7.5) + std::log(7.0)) / 3}},
        SmallCase{"example_max2", kExample, {0.25, 1, 2, 1, 3, 1},
                  {0, (std::log(6.5) + std::log(7.5)) / 2}},
        // |3 - 1| = 2 equals the window and is counted.
        SmallCase{"example_window2", kExample, {0.25, 1, 10, 1, 3, 2},
                  {0, (std::log(6.0) + std::log(8.0) + std::log(7.0)) / 3}},
        SmallCase{"example_min3", kExample, {0.25, 1, 10, 3, 3, 1}, {0, 0}},
        // No j == i is ever listed, so window 0 counts like window 1.
        SmallCase{"example_window0", kExample, {0.25, 1, 10, 1, 3, 0},
                  {0, (std::log(6.5) + std::log(7.5) + std::log(7.0)) / 3}},
        SmallCase{"example_max1", kExample, {0.25, 1, 1, 1, 3, 1}, {0, std::log(6.5)}},
        // Vectors 0 and 1 keep one neighbour each and are not used; they do
        // not count towards maxReferenceVectors, vector 3 is the first used.
        SmallCase{"unused_do_not_count", kExample, {0.25, 1, 1, 2, 3, 2}, {0, std::log(7.0)}},
        // Grids of one and two boxes per side scan each box once.
        SmallCase{"example_nb1", kExample, {0.25, 1, 10, 1, 1, 1},
                  {0, (std::log(6.5) + std::log(7.5) + std::log(7.0)) / 3}},
        SmallCase{"example_nb2", kExample, {0.25, 1, 10, 1, 2, 1},
                  {0, (std::log(6.5) + std::log(7.5) + std::log(7.0)) / 3}},
        // T = 2, L = 3: the same pairs; ratios d_2 / d_0 are 7.5 for (0, 1)
        // and (1, 0), 16 for (0, 3) and (3, 0), 31 for (1, 3) and (3, 1).
        SmallCase{"example_T2", kExample, {0.25, 2, 10, 1, 3, 1},
                  {0,
                   (std::log(6.5) + std::log(7.5) + std::log(7.0)) / 3,
                   (std::log((7.5 + 16.0) / 2) + std::log((7.5 + 31.0) / 2) +
                    std::log((16.0 + 31.0) / 2)) /
                       3}},
        // L = 1: the only neighbour of vector 0 (index 2) lies beyond L and is
        // never counted, whatever the window; vector 2 is never examined.
        SmallCase{"neighbour_beyond_last", {0, 0.5, 0.125}, {0.25, 1, 10, 1, 3, 0}, {0, 0}},
        // Identical vectors: counted, zero initial separation, ln 0 everywhere.
        SmallCase{"all_zero_initial", {0, 0, 1, 2}, {0.25, 1, 10, 1, 3, 1}, {-kInf, -kInf}},
        // minNeighbours 0 uses vector 2, which has no counted neighbour: ln(0/0).
        SmallCase{"min_neighbours_0", kExample, {0.25, 1, 10, 0, 3, 1}, {kNaN, kNaN}}),
    [](const auto& info) { return info.param.name; });

// m = 2: vector 2 = (0.125, 0.5) shares its last coordinate with vector
// 0 = (0, 0.5); vector 4 = (0.0625, 0.625). maxLyapunov counts vector 2 without
// a ratio, fromTakens sees a separation of 0.125.
TEST(Lyapunov, ZeroLastCoordinateSeparation) {
    const std::vector<double> s = {0, 0.5, 0.125, 0.5, 0.0625, 0.625, 0.875};
    const std::vector<double> x = embed(s, 2, 1);  // N = 6, L = 4
    const Args a{0.25, 1, 1, 1, 3, 0};
    const std::vector<double> bySeries = callSeries(s, x, 1, 6, 2, a);
    EXPECT_EQ(bySeries[0], std::log(0.5));  // half the counted neighbours have d_0 != 0
    EXPECT_EQ(bySeries[1], std::log(6.0 / 2));
    const std::vector<double> byRows = callTakens(x, 6, 2, a);
    EXPECT_EQ(byRows[0], 0.0);
    EXPECT_EQ(byRows[1], std::log((0.5 + 6.0) / 2));
}

// ---------------------------------------------------------------------------
// Paths that write nothing but zeros, or nothing at all.

TEST(Lyapunov, NegativeStepsWriteNothing) {
    const Args a{0.25, -1, 10, 1, 3, 1};
    for (const auto& out : {callSeries(kExample, kExample, 1, 6, 1, a, 3),
                            callTakens(kExample, 6, 1, a, 3)})
        EXPECT_EQ(out, std::vector<double>(3, 7.0));
}

struct ZeroCase {
    std::string name;
    int n, m, lag;
    Args args;
};

void PrintTo(const ZeroCase& c, std::ostream* os) { *os << c.name; }

class ZeroCases : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroCases, OutputAllZero) {
    const ZeroCase& c = GetParam();
    const std::vector<double> s = uniform(64, 3, -1, 1);
    const int extra = 2;
    const bool fromTakensToo = c.lag >= 0;  // timeLag exists only for maxLyapunov
    std::vector<double> want(c.args.steps + 1, 0.0);
    want.insert(want.end(), extra, 7.0);
    EXPECT_EQ(callSeries(s, s, c.lag, c.n, c.m, c.args, extra), want);
    if (fromTakensToo) {
        EXPECT_EQ(callTakens(s, c.n, c.m, c.args, extra), want);
    }
}

// The series doubles as a matrix of 64 / m rows; radius 0.5 gives every
// vector neighbours, so only the case under test empties the curve.
INSTANTIATE_TEST_SUITE_P(
    Lyapunov, ZeroCases,
    ::testing::Values(ZeroCase{"steps_equal_n", 6, 1, 1, {0.5, 6, 10, 1, 3, 0}},
                      ZeroCase{"steps_above_n", 6, 1, 1, {0.5, 9, 10, 1, 3, 0}},
                      ZeroCase{"no_vectors", 0, 1, 1, {0.5, 0, 10, 1, 3, 0}},
                      ZeroCase{"negative_n", -5, 1, 1, {0.5, 2, 10, 1, 3, 0}},
                      ZeroCase{"n_int_min", INT_MIN, 1, 1, {0.5, 2, 10, 0, 3, 0}},
                      ZeroCase{"max_ref_0", 60, 1, 1, {0.5, 3, 0, 1, 3, 0}},
                      ZeroCase{"max_ref_negative", 60, 1, 1, {0.5, 3, -4, 1, 3, 0}},
                      ZeroCase{"min_nb_unreachable", 60, 1, 1, {0.5, 3, 10, 61, 3, 0}},
                      ZeroCase{"window_wider_than_data", 60, 1, 1, {0.5, 3, 10, 1, 3, 60}},
                      ZeroCase{"m_0", 60, 0, 1, {0.5, 3, 10, 0, 3, 0}},
                      ZeroCase{"radius_0", 60, 1, 1, {0.0, 3, 10, 0, 3, 0}},
                      ZeroCase{"radius_negative", 60, 1, 1, {-1.0, 3, 10, 0, 3, 0}},
                      ZeroCase{"radius_nan", 60, 1, 1, {kNaN, 3, 10, 0, 3, 0}},
                      ZeroCase{"boxes_0", 60, 1, 1, {0.5, 3, 10, 1, 0, 0}},
                      ZeroCase{"boxes_negative", 60, 1, 1, {0.5, 3, 10, 1, -3, 0}},
                      ZeroCase{"boxes_too_many", 60, 1, 1, {0.5, 3, 10, 1, 50000, 0}},
                      ZeroCase{"negative_lag", 30, 2, -1, {0.5, 3, 10, 1, 3, 0}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Oracle comparisons on random data.

struct RandomCase {
    int n, m, lag;
    Args args;
    bool coarse;
};

void PrintTo(const RandomCase& c, std::ostream* os) {
    *os << "n=" << c.n << " m=" << c.m << " lag=" << c.lag << " radius=" << c.args.radius
        << " steps=" << c.args.steps << " w=" << c.args.w << (c.coarse ? " coarse" : "");
}

class RandomCases : public ::testing::TestWithParam<RandomCase> {};

// maxLyapunov on the delay embedding of a random series: bit for bit against
// the definition summed in the grid's list order, and within rounding against
// ascending all-pairs neighbours. Coarse values give ties, exact radius
// distances and zero initial separations.
TEST_P(RandomCases, SeriesSeparationMatchesOracle) {
    const RandomCase& c = GetParam();
    const Args& a = c.args;
    const int len = c.n + (c.m - 1) * c.lag;
    const std::vector<double> s =
        c.coarse ? coarseMatrix(len, 1, 11u + c.n) : uniform(len, 11u + c.n, -2, 2);
    const std::vector<double> x = embed(s, c.m, c.lag);
    const std::vector<double> got = callSeries(s, x, c.lag, c.n, c.m, a);
    GridLister grid;
    const auto exact = oracle(c.n, a, grid.make(x, c.n, c.m, a.radius, a.nb),
                              lastCoordinate(s, c.m, c.lag));
    const auto plain =
        oracle(c.n, a, ascendingLister(x, c.n, c.m, a.radius), lastCoordinate(s, c.m, c.lag));
    for (int k = 0; k <= a.steps; ++k) {
        EXPECT_TRUE(same(got[k], exact[k])) << "k=" << k << " " << got[k] << " " << exact[k];
        EXPECT_TRUE(close(got[k], plain[k])) << "k=" << k << " " << got[k] << " " << plain[k];
    }
}

// maxLyapunovFromTakens on a random matrix, NaN in some entries of the
// middle columns (never gridded, so the all-pairs lists equal the grid's).
TEST_P(RandomCases, RowSeparationMatchesOracle) {
    const RandomCase& c = GetParam();
    const Args& a = c.args;
    const int n = c.n, m = c.m;
    std::vector<double> x = c.coarse ? coarseMatrix(n, m, 29u + n)
                                     : uniform(static_cast<std::size_t>(n) * m, 29u + n, -2, 2);
    if (m >= 3)
        for (int i = 0; i < n; i += 7) x[i + (1 + i % (m - 2)) * n] = kNaN;
    const std::vector<double> got = callTakens(x, n, m, a);
    GridLister grid;
    const auto exact = oracle(n, a, grid.make(x, n, m, a.radius, a.nb), rowDistance(x, n, m));
    const auto plain = oracle(n, a, ascendingLister(x, n, m, a.radius), rowDistance(x, n, m));
    for (int k = 0; k <= a.steps; ++k) {
        EXPECT_TRUE(same(got[k], exact[k])) << "k=" << k << " " << got[k] << " " << exact[k];
        EXPECT_TRUE(close(got[k], plain[k])) << "k=" << k << " " << got[k] << " " << plain[k];
    }
}

// {n, m, lag, {radius, steps, maxRef, minNb, nb, w}, coarse}
INSTANTIATE_TEST_SUITE_P(
    Lyapunov, RandomCases,
    ::testing::Values(RandomCase{300, 1, 1, {0.3, 5, 1000, 1, 3, 0}, false},
                      RandomCase{300, 2, 1, {0.4, 8, 1000, 2, 5, 3}, false},
                      RandomCase{300, 3, 2, {0.6, 4, 40, 3, 7, 5}, false},
                      RandomCase{250, 4, 3, {0.9, 10, 1000, 1, 3, 2}, false},
                      RandomCase{200, 3, 1, {1.0, 6, 1000, 3, 3, 1}, true},
                      RandomCase{200, 2, 2, {0.75, 3, 1000, 4, 4, 0}, true},
                      RandomCase{200, 5, 1, {1.3, 2, 25, 2, 2, 10}, true},
                      // L = 19: most listed neighbours lie beyond L.
                      RandomCase{120, 3, 1, {1.5, 100, 1000, 2, 1, 0}, true},
                      // L = 1: only vectors 0 and 1 can be examined or counted.
                      RandomCase{40, 2, 1, {10.0, 38, 1000, 1, 3, 0}, false},
                      RandomCase{150, 3, 1, {0.7, 7, 1000, 1, 9, -5}, false}));

// NaN in the series: the vectors that contain it carry it in their gridded
// columns; the curve still equals the definition over the grid's own lists.
TEST(Lyapunov, NaNSeriesMatchesGridOracle) {
    const int n = 200, m = 3, lag = 2;
    std::vector<double> s = coarseMatrix(n + (m - 1) * lag, 1, 5, 4, 0.25);
    s[37] = kNaN;
    s[150] = kNaN;
    const std::vector<double> x = embed(s, m, lag);
    for (int minNb : {1, 4}) {
        const Args a{0.6, 6, 1000, minNb, 5, 0};
        const std::vector<double> got = callSeries(s, x, lag, n, m, a);
        GridLister grid;
        const auto want =
            oracle(n, a, grid.make(x, n, m, a.radius, a.nb), lastCoordinate(s, m, lag));
        for (int k = 0; k <= a.steps; ++k) EXPECT_TRUE(same(got[k], want[k])) << "k=" << k;
    }
}

// Infinities, NaN, huge and subnormal values at radii from tiny to infinite:
// box coordinates saturate and separations overflow, and the curve still
// equals the definition over the grid's lists.
TEST(Lyapunov, ExtremeValuesMatchGridOracle) {
    const int n = 120, m = 2, lag = 3;
    std::vector<double> s = uniform(n + (m - 1) * lag, 17, -1, 1);
    const double extremes[] = {kInf, -kInf, kNaN, 1e308, -1e308, 4e-320, 0.0, -0.0};
    for (int t = 0; t < static_cast<int>(s.size()); t += 5) s[t] = extremes[(t / 5) % 8];
    const std::vector<double> x = embed(s, m, lag);
    for (double eps : {1e-300, 0.5, 1e300, kInf}) {
        const Args a{eps, 4, 1000, 1, 3, 0};
        const auto bySeries = callSeries(s, x, lag, n, m, a);
        const auto byRows = callTakens(x, n, m, a);
        GridLister grid;
        const Lister list = grid.make(x, n, m, eps, a.nb);
        const auto wantSeries = oracle(n, a, list, lastCoordinate(s, m, lag));
        const auto wantRows = oracle(n, a, list, rowDistance(x, n, m));
        for (int k = 0; k <= a.steps; ++k) {
            EXPECT_TRUE(same(bySeries[k], wantSeries[k])) << eps << " k=" << k;
            EXPECT_TRUE(same(byRows[k], wantRows[k])) << eps << " k=" << k;
        }
    }
}

// The curve does not depend on the grid size beyond rounding.
TEST(Lyapunov, IndependentOfBoxesPerSide) {
    const int n = 400, m = 3;
    const std::vector<double> x = uniform(static_cast<std::size_t>(n) * m, 8, -3, 3);
    const auto base = callTakens(x, n, m, {0.7, 6, 1000, 2, 3, 4});
    for (int nb : {1, 2, 4, 16, 256}) {
        const auto other = callTakens(x, n, m, {0.7, 6, 1000, 2, nb, 4});
        for (int k = 0; k <= 6; ++k) EXPECT_TRUE(close(other[k], base[k])) << nb << " " << k;
    }
}

// ---------------------------------------------------------------------------
// Reference range and concurrency.

// Henon map: the early linear part of the curve rises by about 0.42 per step.
TEST(Lyapunov, HenonSlopeNearPublishedExponent) {
    const int n = 20000;
    const std::vector<double> s = testing_util::henon(n + 1);
    const std::vector<double> x = embed(s, 2, 1);
    double lo = s[0], hi = s[0];
    for (double v : s) lo = std::min(lo, v), hi = std::max(hi, v);
    const auto d = callSeries(s, x, 1, n, 2, {0.01 * (hi - lo), 10, 2000, 5, 100, 10});
    const double slope = (d[6] - d[1]) / 5;
    EXPECT_GT(slope, 0.38);
    EXPECT_LT(slope, 0.48);
}

TEST(Lyapunov, ConcurrentCallsAgreeBitForBit) {
    const int n = 3000, m = 3;
    const std::vector<double> x = uniform(static_cast<std::size_t>(n) * m, 21, -1, 1);
    const Args a{0.2, 8, 500, 2, 16, 5};
    const auto want = callTakens(x, n, m, a);
    std::vector<std::vector<double>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got) threads.emplace_back([&] { g = callTakens(x, n, m, a); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, want);
}

// The scan driven as the threaded glue drives it (rounds of blocks, the blocks
// of a round counted in any order by several workers' scratch) gives the
// routines' curve bit for bit, whatever the number of workers, on both
// separations and with the scan stopping at maxReferenceVectors.
TEST(Lyapunov, ScanOnAnyWorkerCountIsTheRoutinesCurve) {
    const int n0 = 2500, lag = 3, m = 3;
    const std::vector<double> s = coarseMatrix(n0, 1, 33, 16);
    const int n = n0 - (m - 1) * lag;
    const std::vector<double> x = embed(s, m, lag);
    for (const Args& a : {Args{0.3, 12, 5, 2, 8, 4}, Args{0.3, 12, 700, 3, 8, 0},
                          Args{0.5, 40, 100000, 1, 5, 30}}) {
        for (const bool last : {true, false}) {
            const auto want = last ? callSeries(s, x, lag, n, m, a) : callTakens(x, n, m, a);
            const chaosbox::lyapunov::CurveSettings cs{a.radius, a.steps, a.maxRef,
                                                       a.minNb,  a.nb,    a.w};
            const chaosbox::lyapunov::DivergenceTerms curve(last ? s.data() : nullptr, x.data(),
                                                            lag, n, m, cs);
            for (const int workers : {1, 2, 3, 7}) {
                chaosbox::lyapunov::DivergenceScan scan(curve, workers);
                std::vector<chaosbox::lyapunov::DivergenceTerms::Scratch> scratch;
                for (int w = 0; w < workers; ++w) scratch.push_back(curve.scratch());
                while (const int blocks = scan.nextRound()) {
                    for (int b = blocks - 1; b >= 0; --b)
                        scan.countBlock(b, scratch[static_cast<std::size_t>(b % workers)]);
                    scan.endRound();
                }
                std::vector<double> got(static_cast<std::size_t>(a.steps) + 1, 7.0);
                scan.finish(got.data());
                for (std::size_t k = 0; k < got.size(); ++k)
                    EXPECT_TRUE(same(got[k], want[k]))
                        << "workers=" << workers << " last=" << last << " k=" << k;
            }
        }
    }
}

}  // namespace
