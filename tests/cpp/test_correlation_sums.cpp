// Correlation sums: the repeated-addition shortcut against the plain loop, both
// routines against a per-cell brute force, the window and walk rules, and safety
// outside the preconditions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"
#include "sweep_oracle.hpp"
#include "dimensions/add_repeatedly.hpp"
#include "dimensions/correlation_sums.hpp"
#include "dimensions/pair_counting.hpp"
#include "dimensions/prefix_walks.hpp"

using chaosbox::dimensions::addRepeatedly;
using chaosbox::dimensions::RadiusCounter;

namespace {

using testing_util::makeSweep;
using testing_util::reaches;
using testing_util::sameBits;
using testing_util::Sweep;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double plainLoop(double s, double delta, std::uint64_t c) {
    for (std::uint64_t t = 0; t < c; ++t) s += delta;
    return s;
}

double increment(int n, int w) { return 1.0 / (0.5 * double(n - w) * double(n - w + 1)); }

// corrDim by brute force: every pair i < j < n with j - i >= w adds delta to
// each cell it reaches.
std::vector<double> bruteCorrDim(const Sweep& s, int w, std::vector<double> sums) {
    const int n = s.n(), D = s.maxDim - s.minDim + 1, R = static_cast<int>(s.radii.size());
    if (n <= 0) return sums;
    const double delta = increment(n, w);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (j - i < w) continue;
            for (int k = 0; k < D; ++k)
                for (int r = 0; r < R; ++r)
                    if (reaches(s, i, j, k, r)) sums[k + r * D] += delta;
        }
    return sums;
}

std::vector<double> callCorrDim(const Sweep& s, int w, int nb, std::vector<double> sums) {
    int length = static_cast<int>(s.series.size()), R = static_cast<int>(s.radii.size());
    corrDim(s.series.data(), &length, s.matrix.data(), &s.lag, &s.rows, &s.minDim, &s.maxDim,
            s.radii.data(), &R, &nb, &w, sums.data());
    return sums;
}

std::vector<double> callTakens(const std::vector<double>& x, int n, int m,
                               const std::vector<double>& radii, int w, int nb,
                               std::vector<double> sums) {
    int R = static_cast<int>(radii.size());
    corrDimFromTakens(x.data(), &n, &m, radii.data(), &R, &nb, &w, sums.data());
    return sums;
}

}  // namespace

// The shortcut must equal the plain loop bit for bit: start values the caller
// may leave, increments of the form 1/norm, ties (odd multiples of a power of
// two), and counts up to 10^7.
TEST(AddRepeatedly, MatchesThePlainLoop) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto logUniform = [&](double lo, double hi) {
        return std::exp(std::log(lo) + unit(rng) * (std::log(hi) - std::log(lo)));
    };
    for (int t = 0; t < 600; ++t) {
        double start;
        switch (t % 4) {
            case 0: start = 0.0; break;
            case 1: start = logUniform(1e-12, 1e3); break;
            case 2: start = std::ldexp(std::floor(unit(rng) * 64.0), -int(unit(rng) * 20)); break;
            default: start = -logUniform(1e-9, 1e-4); break;  // climbs through zero
        }
        double delta;
        switch ((t / 4) % 3) {
            case 0: delta = 1.0 / (0.5 * std::floor(logUniform(2.0, 1e6)) *
                                   std::floor(logUniform(2.0, 1e6)));
                    break;
            case 1: delta = std::ldexp(2.0 * std::floor(unit(rng) * 1000.0) + 1.0,
                                       -10 - int(unit(rng) * 40));  // ties at many binades
                    break;
            default: delta = logUniform(1e-10, 1e2); break;
        }
        const auto c = static_cast<std::uint64_t>(logUniform(1.0, 1e7));
        const double want = plainLoop(start, delta, c), got = addRepeatedly(start, delta, c);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
            << "start " << start << " delta " << delta << " c " << c << ": " << got << " vs "
            << want;
    }
}

TEST(AddRepeatedly, LongRunsAndSpecialValues) {
    struct Case {
        double start, delta;
        std::uint64_t c;
    };
    const std::vector<Case> cases = {
        {0.0, 0.1, 10000000},                   // many binades from zero
        {0.0, 1.0 / 3.0, 9999991},
        {1.0, std::ldexp(3.0, -53), 5000000},   // a tie on every step
        {1.0, std::ldexp(1.0, -53), 1000},      // exactly half an ulp: absorbed
        {0.5, std::ldexp(1.0, -54) * 3.0, 1000000},
        {-0.0, 0.25, 1000},
        {std::ldexp(1.0, -1070), std::ldexp(1.0, -1074), 1000000},  // subnormal steps
        {std::ldexp(1.0, 1022) * 1.5, std::ldexp(1.0, 1000), 5000},  // into the top binade
        {std::ldexp(1.0, 1023), std::ldexp(1.0, 971), 100},          // to infinity
        {kNaN, 1.0, 100},
        {kInf, 1.0, 100},
        {-kInf, 1.0, 100},
        {1.0, kNaN, 100},
        {1.0, -0.125, 100},
        {1.0, 0.0, 100},
        {2.0, 1.0, 0},
    };
    for (const auto& c : cases) {
        const double want = plainLoop(c.start, c.delta, c.c);
        const double got = addRepeatedly(c.start, c.delta, c.c);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
            << "start " << c.start << " delta " << c.delta << " c " << c.c;
    }
    // Absorbed increments end at once, however large the count.
    EXPECT_EQ(addRepeatedly(1e300, 1.0, std::uint64_t{1} << 62), 1e300);
    EXPECT_EQ(addRepeatedly(-1e300, 1.0, std::uint64_t{1} << 62), -1e300);
}

// The table lookups of the ordered-radius walk against a plain count, at the
// radii themselves, their neighbouring doubles, 0, +inf and NaN, for lists with
// repeated radii, one radius, and spans from a few ulps to hundreds of binades.
TEST(RadiusCounter, MatchesAPlainCount) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> lists = {
        {1.0}, {1.0, 1.0, 1.0}, {2.0, std::nextafter(2.0, 0.0), 1.0, 1.0, 0.5},
        {1e300, 1.0, 1e-300}, {std::numeric_limits<double>::max(), 4.9e-324},
        {kInf, 3.0, 2.0},
    };
    for (int t = 0; t < 40; ++t) {  // log-spaced lists with repeats
        const int R = 1 + static_cast<int>(unit(rng) * 40);
        const double hi = std::exp(unit(rng) * 20 - 10), decades = unit(rng) * 6;
        std::vector<double> radii(R);
        for (int r = 0; r < R; ++r) radii[r] = hi * std::pow(10.0, -decades * r / R);
        if (R > 2) radii[R / 2] = radii[R / 2 - 1];
        lists.push_back(radii);
    }
    int directTables = 0;
    for (const auto& radii : lists) {
        const int R = static_cast<int>(radii.size());
        ASSERT_TRUE(RadiusCounter::applies(radii.data(), R));
        const RadiusCounter counter(radii.data(), R);
        const auto view = counter.view();
        // With the table from pattern 0 where it fits in 2^21 entries.
        const RadiusCounter withDirect(radii.data(), R, std::size_t{1} << 21);
        const auto direct = withDirect.view();
        EXPECT_EQ(view.direct, nullptr);
        directTables += direct.direct != nullptr ? 1 : 0;
        std::vector<double> probes = {0.0, kInf, std::fabs(kNaN), 4.9e-324};
        for (double r : radii)
            for (double p : {r, std::nextafter(r, 0.0), std::nextafter(r, kInf), r * 0.999, r * 1.001})
                probes.push_back(p);
        for (int t = 0; t < 200; ++t)
            probes.push_back(radii.back() * 0.5 + unit(rng) * (radii.front() * 1.5 - radii.back() * 0.5));
        for (double d : probes) {
            int want = 0;
            while (want < R && d < radii[want]) ++want;
            const std::uint64_t bits = chaosbox::dimensions::bitsOf(d);
            EXPECT_EQ(view(bits), want) << "d " << d << " R " << R;
            // The walks' lookup by clamping, where the list allows it.
            if (view.clamps) {
                const int entry = view.entry(bits);
                EXPECT_EQ(entry < 0 ? counter.exact(bits) : entry, want) << "d " << d << " R " << R;
            }
            if (direct.direct != nullptr) {
                const int entry = direct.directEntry(d);
                EXPECT_EQ(entry < 0 ? withDirect.exact(bits) : entry, want) << "d " << d << " R " << R;
            }
        }
    }
    // The direct table is built for the log-spaced lists that span enough.
    EXPECT_GT(directTables, 20);
    // Lists the counter does not take: the walk then tests radius by radius.
    for (const auto& radii : std::vector<std::vector<double>>{
             {1.0, 2.0}, {1.0, 0.0}, {1.0, -1.0}, {kNaN}, {1.0, kNaN, 0.5}})
        EXPECT_FALSE(RadiusCounter::applies(radii.data(), static_cast<int>(radii.size())));
}

// Both walks against the per-cell definition on coarse data (ties, distances
// exactly equal to a radius, negative values), several dimensions, lags,
// windows and grid sizes, radii in and out of order, a non-zero start.
TEST(CorrDim, MatchesBruteForce) {
    const std::vector<std::vector<double>> radiusLists = {
        {1.0, 0.75, 0.5, 0.25},
        {0.75},
        {1.0, 0.5, 0.75, 0.25, 0.5},  // out of order: a pair failing 0.5 never counts at 0.75
    };
    int seed = 0;
    for (int minDim = 1; minDim <= 3; ++minDim)
        for (int maxDim = minDim; maxDim <= 5; maxDim += 2)
            for (int lag : {1, 2})
                for (const auto& radii : radiusLists) {
                    const auto series = testing_util::coarseMatrix(70, 1, 100 + seed++, 4, 0.25);
                    const Sweep s = makeSweep(series, minDim, maxDim, lag, radii);
                    const int D = maxDim - minDim + 1, R = static_cast<int>(radii.size());
                    std::vector<double> start(D * R);
                    for (std::size_t c = 0; c < start.size(); ++c) start[c] = 0.125 * c;
                    for (int w : {-3, 0, 1, 4, s.n() - 1, s.n(), s.n() + 3})
                        for (int nb : {3, 7}) {
                            const auto want = bruteCorrDim(s, w, start);
                            EXPECT_TRUE(sameBits(callCorrDim(s, w, nb, start), want))
                                << "m " << minDim << ".." << maxDim << " lag " << lag << " w " << w
                                << " nb " << nb << " R " << R;
                        }
                }
}

// Thousands of vectors and radii over five binades: the size at which the pair
// count looks distances up in the radius table from pattern 0. Data on and off
// a grid put many distances exactly on the radii and others just below them,
// in the table's runs that hold a radius; NaN samples of the series (not of the
// matrix) fail the rows that read them. One, two and seven dimensions walk the
// rows alone, in pairs and with one left over. At this size the oracle counts
// each cell with the rule for ordered radii (orderedPrefixes) and adds the
// increment that many times.
TEST(CorrDim, DirectRadiusTableMatchesBruteForce) {
    const auto series = testing_util::onAndOffGrid(4300, 2027);
    // Radii on the grid, and irrational ones inside the table's runs.
    const std::vector<double> radii = {3.0, std::sqrt(2.0), 0.75, 1 / M_PI, 0.1875, 0.09375};
    const int R = static_cast<int>(radii.size());
    for (int maxDim : {1, 2, 7}) {
        Sweep s = makeSweep(series, 1, maxDim, 3, radii);
        for (int at : {17, 999, 2500}) s.series[at] = kNaN;
        // The precondition of this test: the counter builds the direct table.
        ASSERT_NE(RadiusCounter(radii.data(), R, chaosbox::dimensions::directTableLimit(s.rows))
                      .view()
                      .direct,
                  nullptr);
        const int n = s.n(), D = s.D();
        // The oracle's rule against the per-cell definition, on the first vectors.
        std::vector<int> prefix(D);
        for (int i = 0; i < 60; ++i)
            for (int j = i + 1; j < 60; ++j) {
                testing_util::orderedPrefixes(s, i, j, prefix.data());
                for (int k = 0; k < D; ++k)
                    for (int r = 0; r < R; ++r) ASSERT_EQ(reaches(s, i, j, k, r), r < prefix[k]);
            }
        for (int w : {40, maxDim == 7 ? 0 : 40}) {
            std::vector<std::uint64_t> count(static_cast<std::size_t>(D) * R, 0);
            for (int i = 0; i < n; ++i)
                for (int j = i + std::max(w, 1); j < n; ++j) {
                    double d = std::fabs(s.matrix[i] - s.matrix[j]);
                    if (d != d) d = 0.0;
                    for (int k = 0; k < D; ++k) {
                        if (k > 0) {
                            const double a = std::fabs(s.series[i + k * s.lag] - s.series[j + k * s.lag]);
                            d = a == a ? std::max(d, a) : kInf;
                        }
                        for (int r = 0; r < R && d < radii[r]; ++r) ++count[k + r * D];
                    }
                }
            std::vector<double> want(count.size(), 0.0);
            for (std::size_t c = 0; c < want.size(); ++c)
                want[c] = addRepeatedly(0.0, increment(n, w), count[c]);
            EXPECT_TRUE(sameBits(callCorrDim(s, w, 16, std::vector<double>(want.size(), 0.0)), want))
                << "m 1.." << maxDim << " w " << w;
        }
    }
}

TEST(CorrDimFromTakens, MatchesBruteForce) {
    const std::vector<double> radii = {0.75, 0.5, 0.25, 0.5};
    for (int m = 1; m <= 5; ++m)
        for (std::uint32_t seed : {1u, 2u}) {
            const int n = 90, R = static_cast<int>(radii.size());
            const auto x = testing_util::coarseMatrix(n, m, seed * 31 + m, 3, 0.25);
            for (int w : {-1, 0, 2, n - 2, n - 1}) {
                std::vector<double> want(R, 0.0);
                const double delta = increment(n, w);
                for (int i = 0; i < n; ++i)
                    for (int j = i + 1; j < n; ++j) {
                        if (j - i <= w) continue;
                        for (int r = 0; r < R; ++r) {
                            bool in = true;
                            for (int q = 0; q <= r; ++q) in = in && testing_util::within(x, n, m, i, j, radii[q]);
                            if (in) want[r] += delta;
                        }
                    }
                EXPECT_TRUE(sameBits(callTakens(x, n, m, radii, w, 4, std::vector<double>(R, 0.0)), want))
                    << "m " << m << " w " << w;
            }
        }
}

// Results do not depend on the grid size, down to the smallest grids.
TEST(CorrDim, IndependentOfBoxesPerSide) {
    const auto series = testing_util::uniform(900, 5, -3.0, 3.0);
    const Sweep s = makeSweep(series, 2, 4, 3, {1.5, 1.0, 0.6, 0.3, 0.1});
    const std::vector<double> zeros(3 * 5, 0.0);
    const auto reference = callCorrDim(s, 5, 3, zeros);
    EXPECT_GT(reference[0], 0.0);
    for (int nb : {1, 2, 4, 10, 50}) EXPECT_TRUE(sameBits(callCorrDim(s, 5, nb, zeros), reference)) << nb;

    const auto takens = callTakens(s.matrix, s.rows, 2, s.radii, 5, 3, std::vector<double>(5, 0.0));
    for (int nb : {4, 10, 50})
        EXPECT_TRUE(sameBits(callTakens(s.matrix, s.rows, 2, s.radii, 5, nb, std::vector<double>(5, 0.0)),
                             takens));
}

// Small fixtures with known sums: the window rule of each routine, exact-radius
// distances, radii out of order.
TEST(CorrDim, WindowAndWalkRules) {
    // Vectors 0 and 3 are the only close pair: 3 steps apart.
    const std::vector<double> x = {0.0, 5.0, 10.0, 0.5, 20.0, 30.0};
    const std::vector<double> radii = {1.0};
    const Sweep s = makeSweep(x, 1, 1, 1, radii);
    const double delta = increment(6, 3);
    EXPECT_EQ(callCorrDim(s, 3, 3, {0.0}), std::vector<double>{delta});  // j - i >= w
    EXPECT_EQ(callCorrDim(s, 4, 3, {0.0}), std::vector<double>{0.0});
    EXPECT_EQ(callTakens(x, 6, 1, radii, 3, 3, {0.0}), std::vector<double>{0.0});  // j - i > w
    EXPECT_EQ(callTakens(x, 6, 1, radii, 2, 3, {0.0}), std::vector<double>{increment(6, 2)});

    // Distance 0.5 fails radius 0.5 exactly and the walk ends there: the larger
    // radius 0.75 after it is not counted.
    const std::vector<double> pair = {0.0, 0.5};
    const double d = increment(2, 0);
    EXPECT_EQ(callTakens(pair, 2, 1, {1.0, 0.5, 0.75}, 0, 3, {0.0, 0.0, 0.0}),
              (std::vector<double>{d, 0.0, 0.0}));
    EXPECT_EQ(callTakens(pair, 2, 1, {1.0, 0.75, 0.5}, 0, 3, {0.0, 0.0, 0.0}),
              (std::vector<double>{d, d, 0.0}));
    // The dimension walk: lag 1, dimension 2 adds the next sample.
    const Sweep s2 = makeSweep({0.0, 0.5, 1.4}, 1, 2, 1, {1.0, 0.6});
    // n = 2: pair (0, 1); dimension 1 distance 0.5, dimension 2 distance 0.9.
    const double d2 = increment(2, 0);
    EXPECT_EQ(callCorrDim(s2, 0, 3, {0, 0, 0, 0}), (std::vector<double>{d2, d2, d2, 0.0}));
}

// A NaN difference passes in the radius walk (it never reaches a radius) and
// fails in the dimension walk (it is never below one).
TEST(CorrDim, NaNDifferences) {
    // Three columns; the middle one (not gridded) is NaN for vector 0.
    const int n = 3, m = 3;
    std::vector<double> x = {0.0, 0.2, 5.0,  // column 0
                             kNaN, 0.0, 0.0,  // column 1
                             0.0, 0.1, 5.0};  // column 2
    const double d = increment(3, 0);
    EXPECT_EQ(callTakens(x, n, m, {1.0, 0.5, 0.15}, 0, 3, {0, 0, 0}),
              (std::vector<double>{d, d, 0.0}));
    // Series NaN read by the dimension walk: pair (0, 1) stops at dimension 2,
    // with radii in order and out of order.
    const std::vector<double> series = {0.0, 0.2, kNaN, 0.3};
    for (const auto& radii : std::vector<std::vector<double>>{{1.0, 0.5}, {1.0, 0.5, 0.75}}) {
        const Sweep s = makeSweep(series, 1, 2, 2, radii);
        EXPECT_EQ(s.n(), 2);
        const double d2 = increment(2, 0);
        std::vector<double> want(2 * radii.size(), 0.0);
        for (std::size_t r = 0; r < radii.size(); ++r) want[2 * r] = d2;  // row 0: 0.2 < every radius
        EXPECT_EQ(callCorrDim(s, 0, 3, std::vector<double>(want.size(), 0.0)), want);
    }

    // All differences NaN: such a pair passes even a radius of 0 or below,
    // while a pair at distance 0 does not.
    // m = 1: vectors 0 and 1 are NaN, so all five pairs with one of them have a
    // NaN difference; vectors 2 and 3 are equal.
    const std::vector<double> nan2 = {kNaN, kNaN, 1.0, 1.0};
    const double d4 = increment(4, 0);
    EXPECT_EQ(callTakens(nan2, 4, 1, {1.0, 0.0, -1.0}, 0, 3, {0, 0, 0}),
              (std::vector<double>{plainLoop(0.0, d4, 6), plainLoop(0.0, d4, 5),
                                   plainLoop(0.0, d4, 5)}));
}

TEST(CorrDim, EdgeCasesLeaveTheRestAlone) {
    const auto series = testing_util::coarseMatrix(60, 1, 9, 4, 0.25);
    // D = 1: the series is not read, so none needs to be passed.
    {
        Sweep s = makeSweep(series, 3, 3, 2, {1.0, 0.5});
        int length = 60, R = 2, nb = 5, w = 1;
        std::vector<double> out(2, 0.0);
        corrDim(nullptr, &length, s.matrix.data(), &s.lag, &s.rows, &s.minDim, &s.maxDim,
                s.radii.data(), &R, &nb, &w, out.data());
        EXPECT_TRUE(sameBits(out, bruteCorrDim(s, 1, {0.0, 0.0})));
        EXPECT_GT(out[0], 0.0);
    }
    // R = 1: only column 0 is written (sentinels after it stay).
    {
        Sweep s = makeSweep(series, 1, 3, 1, {0.75});
        std::vector<double> out(3 + 4, -2.5);
        std::vector<double> start(3, 0.0);
        const auto want = bruteCorrDim(s, 0, start);
        for (int c = 0; c < 3; ++c) out[c] = 0.0;
        int length = 60, R = 1, nb = 3, w = 0;
        corrDim(s.series.data(), &length, s.matrix.data(), &s.lag, &s.rows, &s.minDim,
                &s.maxDim, s.radii.data(), &R, &nb, &w, out.data());
        EXPECT_TRUE(sameBits(std::vector<double>(out.begin(), out.begin() + 3), want));
        for (int c = 3; c < 7; ++c) EXPECT_EQ(out[c], -2.5);
    }
}

// One dimension with radii the radius counter does not take (out of order,
// NaN, zero or negative): the pair walk runs without the added coordinates,
// whose copy is then empty (the sanitizers watch that no pointer is formed
// into it), and still counts as the definition says.
TEST(CorrDim, OneDimensionWithUnorderedRadii) {
    const auto series = testing_util::coarseMatrix(50, 1, 21, 4, 0.25);
    const std::vector<std::vector<double>> radiusLists = {
        {0.5, 1.0, 0.75}, {1.0, kNaN, 0.5}, {1.0, 0.0, -1.0}, {0.75, 0.75, 2.0}};
    for (const auto& radii : radiusLists)
        for (int m : {1, 2}) {
            const Sweep s = makeSweep(series, m, m, 1, radii);
            const int R = s.R();
            EXPECT_TRUE(sameBits(callCorrDim(s, 2, 3, std::vector<double>(R, 0.0)),
                                 bruteCorrDim(s, 2, std::vector<double>(R, 0.0))))
                << radii[1] << " m = " << m;
            // corrDimFromTakens: the window is strict, the increment over N - w.
            std::vector<double> want(R, 0.0);
            for (int i = 0; i < s.rows; ++i)
                for (int j = i + 2; j < s.rows; ++j)
                    for (int r = 0; r < R; ++r)
                        if (reaches(s, i, j, 0, r)) want[r] += increment(s.rows, 1);
            EXPECT_TRUE(sameBits(callTakens(s.matrix, s.rows, m, radii, 1, 4,
                                            std::vector<double>(R, 0.0)),
                                 want))
                << radii[1] << " m = " << m;
        }
}

// A NaN in a gridded column: the pairs walked are the lists of the exported
// search on the grid of box side radii[0], whatever grid the count uses
// inside. Vector 0 (NaN) lies in box 0; vector 1 at 1.7 radii scans it from
// box 1 of that grid, but not from box 3 of a grid of half the side.
TEST(CorrDimFromTakens, NaNInAGriddedColumnFollowsTheDescribedGrid) {
    const std::vector<double> radii = {1.0, 0.75, 0.5};
    for (int m : {1, 3})
        for (int nb : {3, 10, 64}) {
            const int n = 120, R = 3, w = 0;
            auto x = testing_util::uniform(static_cast<std::size_t>(n) * m, 40 + m, -6.0, 6.0);
            x[0] = kNaN;
            x[1] = 1.7;
            for (int i = 0; i < m; ++i) x[1 + i * n] = 1.7;
            x[5 + (m - 1) * n] = kNaN;
            x[9] = kNaN;
            std::vector<int> start(static_cast<std::size_t>(nb) * nb + 1), boxed(n), found(n);
            double r0 = radii[0];
            boxAssistant(x.data(), &n, &m, &r0, &nb, start.data(), boxed.data());
            std::vector<double> want(R, 0.0);
            const double delta = increment(n, w);
            for (int i = 0; i < n; ++i) {
                int count = 0;
                neighbourSearchFromBoxes(x.data(), &i, &n, &m, &r0, &nb, start.data(),
                                         boxed.data(), found.data(), &count);
                for (int t = 0; t < count; ++t) {
                    const int j = found[t];
                    if (j <= i) continue;
                    for (int r = 0; r < R; ++r)
                        if (testing_util::within(x, n, m, i, j, radii[r])) want[r] += delta;
                }
            }
            const auto got = callTakens(x, n, m, radii, w, nb, std::vector<double>(R, 0.0));
            EXPECT_TRUE(sameBits(got, want)) << "m " << m << " nb " << nb;
        }
}

// Outside the preconditions: nothing is read or written out of bounds (the
// sanitizers watch), and the stated cases leave the output bit for bit.
TEST(CorrDim, OutOfPreconditionArgumentsAreSafe) {
    const auto series = testing_util::coarseMatrix(40, 1, 3, 4, 0.25);
    const auto matrix = testing_util::embed(series, 2, 1);  // 39 x 2
    const std::vector<double> radii = {1.0, 0.5, 0.25};
    struct Args {
        int length, lag, rows, minDim, maxDim, R, nb, w;
    };
    const std::vector<Args> untouched = {
        {40, 1, 39, 2, 2, 0, 3, 0},        // no radius
        {40, 1, 39, 2, 2, -4, 3, 0},       // negative radius count
        {40, 1, 39, 2, 1, 3, 3, 0},        // maxEmbeddingDim < minEmbeddingDim
        {40, 1, 39, 0, 2, 3, 3, 0},        // minEmbeddingDim < 1
        {40, -1, 39, 2, 3, 3, 3, 0},       // negative lag
        {40, 0, 39, 2, 2, 3, 3, 0},        // lag 0: n = 40 > 39 rows
        {80, 1, 39, 2, 2, 3, 3, 0},        // series longer than the matrix: n > rows
        {2, 1, 39, 2, 5, 3, 3, 0},         // series too short: n <= 0
        {40, 1000000000, 39, 2, 2000000000, 3, 3, 0},  // (maxDim - 1)*lag beyond 32 bits
        {40, 1, 39, 2, 2, 3, 0, 0},        // no boxes
        {40, 1, 39, 2, 2, 3, -7, 0},
        {40, 1, 39, 2, 2, 3, 50000, 0},    // box table beyond 32 bits
        {40, 1, 39, 2, 2, 3, 3, 39},       // w >= n
        {40, 1, 39, 2, 2, 3, 3, 2147483647},
    };
    for (const auto& a : untouched) {
        std::vector<double> out(3 * 4, 0.75);
        const auto before = out;
        corrDim(series.data(), &a.length, matrix.data(), &a.lag, &a.rows, &a.minDim, &a.maxDim,
                radii.data(), &a.R, &a.nb, &a.w, out.data());
        EXPECT_TRUE(sameBits(out, before)) << a.length << " " << a.lag << " " << a.maxDim << " "
                                           << a.R << " " << a.nb << " " << a.w;
    }
    struct TakensArgs {
        int rows, m, R, nb, w;
    };
    const std::vector<TakensArgs> takensUntouched = {
        {0, 2, 3, 3, 0}, {-5, 2, 3, 3, 0}, {39, 0, 3, 3, 0}, {39, 2, 0, 3, 0},
        {39, 2, -1, 3, 0}, {39, 2, 3, 0, 0}, {39, 2, 3, 50000, 0}, {39, 2, 3, 3, 38},
        {39, 2, 3, 3, 2147483647},
    };
    for (const auto& a : takensUntouched) {
        std::vector<double> out(3, 0.75);
        const auto before = out;
        corrDimFromTakens(matrix.data(), &a.rows, &a.m, radii.data(), &a.R, &a.nb, &a.w,
                          out.data());
        EXPECT_TRUE(sameBits(out, before)) << a.rows << " " << a.m << " " << a.R << " " << a.nb
                                           << " " << a.w;
    }
    // Extreme windows and radii, and extreme data, run safely.
    std::vector<double> wild = series;
    wild[3] = kNaN;
    wild[7] = kInf;
    wild[8] = -kInf;
    wild[11] = 1e308;
    wild[12] = -1e308;
    wild[20] = 4.9e-324;
    const auto wildMatrix = testing_util::embed(wild, 2, 1);
    for (const auto& r : std::vector<std::vector<double>>{
             {1.0, 0.5}, {kNaN, 1.0}, {0.0, -1.0}, {-1.0}, {kInf, 1e-300}, {1e-300, 0.0}})
        for (int w : {std::numeric_limits<int>::min(), -5, 0, 3}) {
            int length = 40, lag = 1, rows = 39, minDim = 2, maxDim = 4, R = int(r.size()), nb = 3;
            std::vector<double> out(3 * R, 0.0);
            corrDim(wild.data(), &length, wildMatrix.data(), &lag, &rows, &minDim, &maxDim,
                    r.data(), &R, &nb, &w, out.data());
            std::vector<double> takens(R, 0.0);
            int m = 2;
            corrDimFromTakens(wildMatrix.data(), &rows, &m, r.data(), &R, &nb, &w, takens.data());
            for (double v : out) EXPECT_FALSE(v < 0.0);
        }
}

// The correlation dimension of the Henon map is about 1.2: the local slope of
// log C(r) against log r over small radii at embedding dimensions 2 to 4.
TEST(CorrDim, HenonReferenceRange) {
    const auto x = testing_util::henon(3000);
    const std::vector<double> radii = {0.1, 0.05, 0.025, 0.0125};
    const Sweep s = makeSweep(x, 1, 4, 1, radii);
    const auto sums = callCorrDim(s, 10, 20, std::vector<double>(4 * 4, 0.0));
    for (int k = 1; k < 4; ++k) {
        const double slope = std::log(sums[k] / sums[k + 3 * 4]) / std::log(0.1 / 0.0125);
        EXPECT_GT(slope, 1.1) << "m " << k + 1;
        EXPECT_LT(slope, 1.35) << "m " << k + 1;
    }
}

// Calls on separate buffers from several threads give the one-at-a-time result.
TEST(CorrDim, ConcurrentCallsAgree) {
    const auto series = testing_util::uniform(1500, 11, -1.0, 1.0);
    const Sweep s = makeSweep(series, 1, 4, 2, {0.5, 0.3, 0.1});
    const std::vector<double> zeros(4 * 3, 0.0);
    const auto serial = callCorrDim(s, 3, 8, zeros);
    std::vector<std::vector<double>> results(6);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = callCorrDim(s, 3, 8, zeros); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_TRUE(sameBits(r, serial));
}

// The block interface: the reference vectors cut into blocks of random sizes,
// counted on two alternating workspaces and finished together, give the bits of
// the routines, on coarse data (ties, exact-radius distances) with windows.
TEST(CorrelationBlocks, RandomBlocksMatchTheRoutines) {
    using chaosbox::dimensions::CorrelationCount;
    using chaosbox::dimensions::CorrelationPlan;
    std::mt19937 rng(4711);
    const auto blocked = [&](const CorrelationPlan& plan, std::vector<double> sums) {
        const CorrelationCount count(plan);
        CorrelationCount::Workspace first(count), second(count);
        std::vector<CorrelationCount::Block> blocks;
        std::uniform_int_distribution<int> size(1, 25);
        for (int at = 0; at < count.referenceEnd();) {
            const int end = std::min(count.referenceEnd(), at + size(rng));
            blocks.emplace_back(count);
            count.countBlock(at, end, blocks.size() % 2 ? first : second, blocks.back());
            at = end;
        }
        count.finish(blocks.data(), blocks.size(), sums.data());
        return sums;
    };
    int seed = 0;
    for (int minDim : {1, 2})
        for (int w : {0, 1, 6}) {
            const auto series = testing_util::coarseMatrix(150, 1, 900 + seed++, 4, 0.25);
            const Sweep s = makeSweep(series, minDim, minDim + 3, 2, {1.0, 0.75, 0.5, 0.25});
            std::vector<double> start(s.D() * s.R());
            for (std::size_t c = 0; c < start.size(); ++c) start[c] = 0.0625 * c;
            const int length = static_cast<int>(s.series.size());
            const auto plan = chaosbox::dimensions::corrDimPlan(
                s.series.data(), length, s.matrix.data(), s.lag, s.rows, s.minDim, s.maxDim,
                s.radii.data(), s.R(), 5, w);
            ASSERT_TRUE(plan.counts);
            EXPECT_TRUE(sameBits(blocked(plan, start), callCorrDim(s, w, 5, start)))
                << "m " << minDim << " w " << w;
            const auto takensPlan = chaosbox::dimensions::corrDimFromTakensPlan(
                s.matrix.data(), s.rows, s.minDim, s.radii.data(), s.R(), 5, w);
            ASSERT_TRUE(takensPlan.counts);
            const std::vector<double> zeros(s.R(), 0.0);
            EXPECT_TRUE(sameBits(blocked(takensPlan, zeros),
                                 callTakens(s.matrix, s.rows, s.minDim, s.radii, w, 5, zeros)))
                << "m " << minDim << " w " << w;
        }
}
