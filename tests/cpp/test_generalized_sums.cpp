// Generalized correlation sums: both routines against a brute force of the
// per-reference definition C_q = (1/M) sum_i [n_i / (M - 1)]^(q-1), the window
// and reference-range rules, the IEEE edge cases, and safety outside the
// preconditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"
#include "sweep_oracle.hpp"
#include "dimensions/generalized_sums.hpp"

namespace {

using testing_util::makeSweep;
using testing_util::reaches;
using testing_util::sameBits;
using testing_util::Sweep;

constexpr double kInf = std::numeric_limits<double>::infinity();

// n_i per cell (k + r*D): partners j < n on either side with |j - i| > w.
std::vector<int> partners(const Sweep& s, int w, int i) {
    const int n = s.n(), D = s.D(), R = s.R();
    std::vector<int> count(D * R, 0);
    for (int j = 0; j < n; ++j) {
        if (std::abs(j - i) <= w) continue;
        for (int k = 0; k < D; ++k)
            for (int r = 0; r < R; ++r)
                if (reaches(s, i, j, k, r)) ++count[k + r * D];
    }
    return count;
}

// The routine's arithmetic, written out: per cell the powers summed over the
// references in ascending order, the start value added, divided by the norm.
std::vector<double> bruteGeneralized(const Sweep& s, int w, int q, std::vector<double> sums) {
    const int n = s.n(), M = n - 2 * w;
    const double e = q - 1;
    std::vector<double> total(sums.size(), 0.0);
    for (int i = w; i < n - w; ++i) {
        const auto count = partners(s, w, i);
        for (std::size_t c = 0; c < total.size(); ++c) total[c] += std::pow(double(count[c]), e);
    }
    const double norm = double(M) * std::pow(double(M - 1), e);
    for (std::size_t c = 0; c < sums.size(); ++c) sums[c] = (sums[c] + total[c]) / norm;
    return sums;
}

std::vector<double> callGeneralized(const Sweep& s, int q, int w, int nb,
                                    std::vector<double> sums) {
    int length = static_cast<int>(s.series.size()), R = s.R();
    generalizedCorrDim(s.series.data(), &length, s.matrix.data(), &s.lag, &s.rows, &s.minDim,
                       &s.maxDim, &q, s.radii.data(), &R, &nb, &w, sums.data());
    return sums;
}

std::vector<double> callTakens(const std::vector<double>& x, int n, int m, int q,
                               const std::vector<double>& radii, int w, int nb,
                               std::vector<double> sums) {
    int R = static_cast<int>(radii.size());
    generalizedCorrDimFromTakens(x.data(), &n, &m, &q, radii.data(), &R, &nb, &w, sums.data());
    return sums;
}

}  // namespace

// Bit for bit against the written-out arithmetic, and within rounding of the
// textbook formula, for several orders, dimensions, lags, windows (up to the
// end of the reference range) and radius lists in and out of order.
TEST(GeneralizedCorrDim, MatchesTheStandardDefinition) {
    const std::vector<std::vector<double>> radiusLists = {{1.0, 0.75, 0.5, 0.25},
                                                         {1.0, 0.25, 0.75}};
    int seed = 0;
    for (int minDim = 1; minDim <= 2; ++minDim)
        for (int maxDim : {minDim, minDim + 2})
            for (int lag : {1, 3})
                for (const auto& radii : radiusLists) {
                    const auto series = testing_util::coarseMatrix(61, 1, 500 + seed++, 4, 0.25);
                    const Sweep s = makeSweep(series, minDim, maxDim, lag, radii);
                    const int n = s.n();
                    std::vector<double> zeros(s.D() * s.R(), 0.0);
                    for (int q : {3, 0, 2, 4, -1})
                        for (int w : {0, 1, 5, (n - 1) / 2 - 1, (n - 1) / 2}) {
                            const auto got = callGeneralized(s, q, w, 4, zeros);
                            EXPECT_TRUE(sameBits(got, bruteGeneralized(s, w, q, zeros)))
                                << "q " << q << " w " << w << " m " << minDim << ".." << maxDim;
                            // C_q = (1/M) sum_i (n_i / (M - 1))^(q - 1).
                            const int M = n - 2 * w;
                            if (M < 2) continue;
                            for (std::size_t c = 0; c < got.size(); ++c) {
                                const int k = static_cast<int>(c) % s.D(), r = static_cast<int>(c) / s.D();
                                double textbook = 0.0;
                                for (int i = w; i < n - w; ++i) {
                                    int ni = 0;
                                    for (int j = 0; j < n; ++j)
                                        if (std::abs(j - i) > w && reaches(s, i, j, k, r)) ++ni;
                                    textbook += std::pow(double(ni) / (M - 1), q - 1);
                                }
                                textbook /= M;
                                if (std::isinf(textbook))
                                    EXPECT_EQ(got[c], textbook);
                                else
                                    EXPECT_NEAR(got[c], textbook, 1e-12 * std::fabs(textbook));
                            }
                        }
                }
}

// A long ordered radius list (walked through the radius table), with radii
// that coincide with distances of the coarse data.
TEST(GeneralizedCorrDim, LongRadiusList) {
    std::vector<double> radii;
    for (int r = 0; r < 40; ++r) radii.push_back(r < 8 ? 2.0 - 0.25 * r : 1.5 * std::pow(0.9, r));
    std::sort(radii.rbegin(), radii.rend());
    const Sweep s = makeSweep(testing_util::coarseMatrix(45, 1, 4242, 4, 0.25), 1, 3, 2, radii);
    const std::vector<double> zeros(3 * 40, 0.0);
    for (int q : {3, 0})
        EXPECT_TRUE(sameBits(callGeneralized(s, q, 2, 4, zeros), bruteGeneralized(s, 2, q, zeros)))
            << q;
}

// Thousands of vectors and radii over five binades, so that the pair count
// looks distances up in its direct table; data on and off a grid put distances
// on the radii and just below them, and NaN samples of the series fail the
// rows that read them. The oracle counts each cell with the rule for ordered
// radii (orderedPrefixes).
TEST(GeneralizedCorrDim, DirectRadiusTable) {
    // Radii on the grid, and irrational ones inside the table's runs.
    const std::vector<double> radii = {3.0, std::sqrt(2.0), 0.75, 1 / M_PI, 0.1875, 0.09375};
    Sweep s = makeSweep(testing_util::onAndOffGrid(4300, 77), 1, 6, 3, radii);
    for (int at : {17, 999, 2500}) s.series[at] = std::numeric_limits<double>::quiet_NaN();
    const int n = s.n(), D = s.D(), R = s.R(), w = 10, q = 3;
    std::vector<double> total(static_cast<std::size_t>(D) * R, 0.0);
    std::vector<int> count(total.size()), prefix(D);
    for (int i = w; i < n - w; ++i) {
        std::fill(count.begin(), count.end(), 0);
        for (int j = 0; j < n; ++j) {
            if (std::abs(j - i) <= w) continue;
            testing_util::orderedPrefixes(s, i, j, prefix.data());
            for (int k = 0; k < D; ++k)
                for (int r = 0; r < prefix[k]; ++r) ++count[k + r * D];
        }
        for (std::size_t c = 0; c < total.size(); ++c) total[c] += std::pow(double(count[c]), q - 1);
    }
    const int M = n - 2 * w;
    const double norm = double(M) * std::pow(double(M - 1), q - 1);
    for (auto& v : total) v /= norm;
    EXPECT_TRUE(sameBits(callGeneralized(s, q, w, 16, std::vector<double>(total.size(), 0.0)), total));
}

// q = 2: the ordered pair count over M (M - 1), exactly; and the matrix form.
TEST(GeneralizedCorrDim, OrderTwoIsThePairCount) {
    const int n = 120, m = 3, w = 4, M = n - 2 * w;
    const auto x = testing_util::coarseMatrix(n, m, 77, 3, 0.25);
    const std::vector<double> radii = {0.75, 0.5, 0.25};
    std::vector<double> want(3);
    for (int r = 0; r < 3; ++r) {
        std::int64_t pairs = 0;
        for (int i = w; i < n - w; ++i)
            for (int j = 0; j < n; ++j) {
                if (std::abs(j - i) <= w) continue;
                bool in = true;
                for (int q = 0; q <= r; ++q) in = in && testing_util::within(x, n, m, i, j, radii[q]);
                pairs += in;
            }
        want[r] = double(pairs) / (double(M) * double(M - 1));
    }
    EXPECT_GT(want[2], 0.0);
    EXPECT_TRUE(sameBits(callTakens(x, n, m, 2, radii, w, 5, {0, 0, 0}), want));
}

// The window is strict and two-sided, partners outside the reference range
// count once, a pair of reference vectors counts from both sides.
TEST(GeneralizedCorrDim, WindowAndReferenceRange) {
    // Close pairs within 1: (0, 3), (0, 4), (3, 4).
    const std::vector<double> x = {0.0, 10.0, 20.0, 0.2, 0.5, 40.0};
    struct Case {
        int w;
        double pairs, M;
    };
    // w = 1: references 1 .. 4; i = 3 and 4 each have partner 0 only ((3, 4) is
    // exactly 1 apart). w = 0: every vector is a reference; each close pair counts
    // twice. w = 2: references 2 and 3; only 3 has a partner, 0.
    for (const Case& c : {Case{1, 2.0, 4.0}, Case{0, 6.0, 6.0}, Case{2, 1.0, 2.0}}) {
        EXPECT_EQ(callTakens(x, 6, 1, 2, {1.0}, c.w, 3, {0.0}),
                  std::vector<double>{c.pairs / (c.M * (c.M - 1))})
            << c.w;
    }
    // Identical vectors: each reference has exactly M - 1 partners (n - 1 minus
    // 2w inside the window), so every order gives 1 (M - 1 = 8, 4, 2: powers of
    // two, so the sums are exact).
    const std::vector<double> same(9, 0.5);
    for (int q : {-1, 0, 1, 2, 3, 5})
        for (int w : {0, 2, 3})
            EXPECT_EQ(callTakens(same, 9, 1, q, {1.0, 0.5}, w, 3, {0.0, 0.0}),
                      (std::vector<double>{1.0, 1.0}))
                << q << " " << w;
}

TEST(GeneralizedCorrDim, OrderEdgeCasesAndIEEEResults) {
    const auto x = testing_util::coarseMatrix(50, 2, 8, 6, 0.25);
    const std::vector<double> radii = {1.0, 0.3};
    // q = 1: 1 in every cell whatever the counts (M >= 1).
    EXPECT_EQ(callTakens(x, 50, 2, 1, radii, 3, 3, {0.0, 0.0}), (std::vector<double>{1.0, 1.0}));
    // q < 1: +inf where some reference has no partner (radius 0.3 on this data).
    const auto low = callTakens(x, 50, 2, 0, radii, 3, 3, {0.0, 0.0});
    EXPECT_EQ(low[1], kInf);
    EXPECT_TRUE(std::isfinite(low[0]));
    // M <= 0: nothing counted, the division still runs.
    const auto nan0 = callTakens(x, 50, 2, 3, radii, 25, 3, {0.0, 0.0});  // M = 0: 0/0
    EXPECT_TRUE(std::isnan(nan0[0]) && std::isnan(nan0[1]));
    EXPECT_TRUE(std::isnan(callTakens(x, 50, 2, 1, radii, 25, 3, {0.0, 0.0})[0]));
    // M = -2, q = 3: norm = -2 * 9; the start value divided by it, a zero to -0.
    const auto neg = callTakens(x, 50, 2, 3, radii, 26, 3, {0.0, 36.0});
    EXPECT_TRUE(neg[0] == 0.0 && std::signbit(neg[0]));
    EXPECT_EQ(neg[1], -2.0);
    // The start value is part of the count: 5 + 0 pairs, q = 2, M = 44.
    std::vector<double> apart(50);
    for (int i = 0; i < 50; ++i) apart[i] = i;
    const auto start = callTakens(apart, 50, 1, 2, {0.5}, 3, 3, {5.0});
    EXPECT_EQ(start[0], 5.0 / (44.0 * 43.0));
}

TEST(GeneralizedCorrDim, IndependentOfBoxesPerSideAndSmallShapes) {
    const auto series = testing_util::uniform(700, 21, -2.0, 2.0);
    const Sweep s = makeSweep(series, 2, 4, 2, {1.2, 0.8, 0.4, 0.2});
    const std::vector<double> zeros(3 * 4, 0.0);
    const auto reference = callGeneralized(s, 3, 6, 3, zeros);
    for (int nb : {1, 2, 4, 10, 50})
        EXPECT_TRUE(sameBits(callGeneralized(s, 3, 6, nb, zeros), reference)) << nb;

    // D = 1 reads no series; R = 1 leaves everything after column 0 alone.
    Sweep d1 = makeSweep(series, 2, 2, 2, {0.5});
    int length = 700, R = 1, nb = 4, w = 2, q = 3;
    std::vector<double> out = {0.0, -9.0, -9.0};
    generalizedCorrDim(nullptr, &length, d1.matrix.data(), &d1.lag, &d1.rows, &d1.minDim,
                       &d1.maxDim, &q, d1.radii.data(), &R, &nb, &w, out.data());
    EXPECT_TRUE(sameBits(out, {bruteGeneralized(d1, 2, 3, {0.0})[0], -9.0, -9.0}));
}

// One dimension with radii out of order, NaN or not positive: the walk without
// added coordinates (an empty copy, into which no pointer may be formed).
TEST(GeneralizedCorrDim, OneDimensionWithUnorderedRadii) {
    const auto series = testing_util::coarseMatrix(50, 1, 22, 4, 0.25);
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (const auto& radii : std::vector<std::vector<double>>{
             {0.5, 1.0, 0.75}, {1.0, kNaN, 0.5}, {1.0, 0.0, -1.0}})
        for (int m : {1, 2}) {
            const Sweep s = makeSweep(series, m, m, 1, radii);
            const std::vector<double> zeros(s.R(), 0.0);
            const auto want = bruteGeneralized(s, 1, 2, zeros);
            EXPECT_TRUE(sameBits(callGeneralized(s, 2, 1, 3, zeros), want)) << m;
            EXPECT_TRUE(sameBits(callTakens(s.matrix, s.rows, m, 2, radii, 1, 3, zeros), want))
                << m;
        }
}

// Outside the preconditions: stated cases leave the output bit for bit; a series
// too short still gets the closing division (M <= 0); no case reads out of bounds.
TEST(GeneralizedCorrDim, OutOfPreconditionArgumentsAreSafe) {
    const auto series = testing_util::coarseMatrix(40, 1, 3, 4, 0.25);
    const auto matrix = testing_util::embed(series, 2, 1);  // 39 x 2
    const std::vector<double> radii = {1.0, 0.5};
    struct Args {
        int length, lag, rows, minDim, maxDim, R, nb, w;
    };
    const std::vector<Args> untouched = {
        {40, 1, 39, 2, 2, 0, 3, 0},   {40, 1, 39, 2, 2, -3, 3, 0},  {40, 1, 39, 2, 1, 2, 3, 0},
        {40, 1, 39, 0, 2, 2, 3, 0},   {40, -2, 39, 2, 3, 2, 3, 0},  {40, 0, 39, 2, 2, 2, 3, 0},
        {90, 1, 39, 2, 2, 2, 3, 0},   {40, 1, 39, 2, 2, 2, 0, 0},   {40, 1, 39, 2, 2, 2, 50000, 0},
        {40, 1, 39, 2, 2, 2, 3, -1},  {40, 1, 39, 2, 2, 2, 3, std::numeric_limits<int>::min()},
    };
    for (const auto& a : untouched) {
        std::vector<double> out(2 * 2, 0.75);
        const auto before = out;
        int q = 2;
        generalizedCorrDim(series.data(), &a.length, matrix.data(), &a.lag, &a.rows, &a.minDim,
                           &a.maxDim, &q, radii.data(), &a.R, &a.nb, &a.w, out.data());
        EXPECT_TRUE(sameBits(out, before)) << a.length << " " << a.lag << " " << a.R << " " << a.w;
        int m = 2;
        if (a.R < 1 || a.nb < 1 || a.nb == 50000 || a.w < 0) {
            generalizedCorrDimFromTakens(matrix.data(), &a.rows, &m, &q, radii.data(), &a.R, &a.nb,
                                         &a.w, out.data());
            EXPECT_TRUE(sameBits(out, before));
        }
    }
    // n = 2 - 3 = -1 (series too short), w = 0: M = -1, norm = -1 * pow(-2, 1) = 2.
    {
        int length = 2, lag = 1, rows = 39, minDim = 2, maxDim = 4, R = 2, nb = 3, w = 0, q = 2;
        std::vector<double> out = {3.0, 0.0, 0.0, 0.0, 0.0, 6.0};  // D = 3, R = 2
        generalizedCorrDim(series.data(), &length, matrix.data(), &lag, &rows, &minDim, &maxDim,
                           &q, radii.data(), &R, &nb, &w, out.data());
        EXPECT_EQ(out, (std::vector<double>{1.5, 0.0, 0.0, 0.0, 0.0, 3.0}));
    }
    // Extreme orders, windows, radii and data run safely.
    std::vector<double> wild = matrix;
    wild[3] = std::nan("");
    wild[7] = kInf;
    wild[40] = -1e308;
    for (int q : {std::numeric_limits<int>::min(), -3, 0, 1, 7, std::numeric_limits<int>::max()})
        for (int w : {0, 19, 20, std::numeric_limits<int>::max()})
            for (const auto& r : std::vector<std::vector<double>>{{1.0, 0.5}, {std::nan(""), 0.0}, {-1.0}}) {
                int n = 39, m = 2, R = int(r.size()), nb = 3;
                std::vector<double> out(R, 0.0);
                generalizedCorrDimFromTakens(wild.data(), &n, &m, &q, r.data(), &R, &nb, &w,
                                             out.data());
            }
}

TEST(GeneralizedCorrDim, ConcurrentCallsAgree) {
    const auto series = testing_util::uniform(1200, 31, -1.0, 1.0);
    const Sweep s = makeSweep(series, 1, 3, 2, {0.5, 0.25, 0.1});
    const std::vector<double> zeros(3 * 3, 0.0);
    const auto serial = callGeneralized(s, 3, 4, 8, zeros);
    std::vector<std::vector<double>> results(6);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = callGeneralized(s, 3, 4, 8, zeros); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_TRUE(sameBits(r, serial));
}

// The block interface: random contiguous blocks, counted on two workspaces and
// merged in reference order, give the routines' bits; so do blocks counted out
// of order as long as they are merged in order.
TEST(GeneralizedBlocks, RandomBlocksMatchTheRoutines) {
    using chaosbox::dimensions::GeneralizedCount;
    using chaosbox::dimensions::GeneralizedPlan;
    std::mt19937 rng(1234);
    const auto blocked = [&](const GeneralizedPlan& plan, std::vector<double> sums) {
        const GeneralizedCount count(plan);
        GeneralizedCount::Workspace first(count), second(count);
        std::vector<GeneralizedCount::Block> blocks;
        std::uniform_int_distribution<int> size(1, 17);
        for (int at = count.referenceBegin(); at < count.referenceEnd();) {
            const int length = size(rng);
            blocks.emplace_back(count, length);
            at = std::min(count.referenceEnd(), at + length);
        }
        // Counted back to front, merged front to back.
        int at = count.referenceBegin();
        std::vector<int> starts;
        for (auto& b : blocks) {
            starts.push_back(at);
            at += static_cast<int>(b.counts().size()) / std::max(count.cells(), 1);
        }
        for (std::size_t b = blocks.size(); b-- > 0;)
            count.countBlock(starts[b], count.referenceEnd(), b % 2 ? first : second, blocks[b]);
        GeneralizedCount::Totals totals(count);
        for (const auto& b : blocks) count.merge(b, totals);
        count.finish(totals, sums.data());
        return sums;
    };
    int seed = 0;
    for (int q : {3, 0, 2})
        for (int w : {0, 2, 7}) {
            const auto series = testing_util::coarseMatrix(120, 1, 300 + seed++, 4, 0.25);
            const Sweep s = makeSweep(series, 2, 4, 1, {1.0, 0.5, 0.75, 0.25});
            const std::vector<double> start(s.D() * s.R(), 0.5);
            const int length = static_cast<int>(s.series.size());
            const auto plan = chaosbox::dimensions::generalizedCorrDimPlan(
                s.series.data(), length, s.matrix.data(), s.lag, s.rows, s.minDim, s.maxDim, q,
                s.radii.data(), s.R(), 4, w);
            ASSERT_TRUE(plan.runs);
            EXPECT_TRUE(sameBits(blocked(plan, start), callGeneralized(s, q, w, 4, start)))
                << "q " << q << " w " << w;
            const auto takensPlan = chaosbox::dimensions::generalizedCorrDimFromTakensPlan(
                s.matrix.data(), s.rows, s.minDim, q, s.radii.data(), s.R(), 4, w);
            const std::vector<double> zeros(s.R(), 0.0);
            EXPECT_TRUE(sameBits(blocked(takensPlan, zeros),
                                 callTakens(s.matrix, s.rows, s.minDim, q, s.radii, w, 4, zeros)))
                << "q " << q << " w " << w;
        }
}
