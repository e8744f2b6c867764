// Tests of the cross-map engine: every library's skill against a brute-force
// search of the same library (ties in distance, the Theiler exclusion, tiny
// libraries), the S-map fit against a direct solution, the random libraries'
// draws, and the independence of a library's result from the scratch's past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <vector>

#include "common.hpp"
#include "coupling/cross_map.hpp"

namespace {

using chaosbox::coupling::CrossMap;
using chaosbox::coupling::CrossMapInputs;
using chaosbox::coupling::CrossMapWeights;
using chaosbox::coupling::LibrarySkill;

// Marks a row with no estimate; skillOf skips such rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The library rows of block b, as the engine forms them.
std::vector<int> libraryRows(const CrossMapInputs& in, int b) {
    // Blocks run through all samples of one size before the next size, so b / samples picks the
    // size: with 3 samples, block 7 takes the third size. A sequential library has one block per
    // size.
    const int samples = in.random ? in.samples : 1;
    const int size = in.librarySizes[b / samples];
    std::vector<int> rows(static_cast<std::size_t>(size));
    // A sequential library is simply the first size rows, so it uses no seed.
    if (!in.random) {
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    std::vector<int> perm(static_cast<std::size_t>(in.rows)), swaps(static_cast<std::size_t>(size));
    std::iota(perm.begin(), perm.end(), 0);
    // drawLibrary leaves the drawn rows in the first size entries of perm. The swaps are needed
    // only to undo the draw, and perm is thrown away here.
    chaosbox::coupling::drawLibrary(in.seeds[b], in.rows, size, perm.data(), swaps.data());
    std::copy(perm.begin(), perm.begin() + size, rows.begin());
    return rows;
}

// Pearson's correlation, the errors, two passes over the rows in order.
LibrarySkill skillOf(const std::vector<double>& e, const double* target) {
    double se = 0, so = 0;
    int count = 0;
    // Rows without an estimate drop out of the target's mean too, so both means cover the same
    // rows.
    for (std::size_t i = 0; i < e.size(); ++i)
        if (!std::isnan(e[i])) se += e[i], so += target[i], ++count;
    LibrarySkill out{kNaN, kNaN, kNaN, count};
    if (count == 0) return out;
    const double me = se / count, mo = so / count;
    double see = 0, soo = 0, seo = 0, abs = 0, sq = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (std::isnan(e[i])) continue;
        const double de = e[i] - me, d0 = target[i] - mo, err = e[i] - target[i];
        see += de * de, soo += d0 * d0, seo += de * d0, abs += std::fabs(err), sq += err * err;
    }
    out.mae = abs / count;
    out.rmse = std::sqrt(sq / count);
    // The correlation needs three estimates and some spread in both series; otherwise it stays NaN
    // while the two errors are still reported.
    if (count >= 3 && see > 0 && soo > 0) out.rho = seo / std::sqrt(see * soo);
    return out;
}

// Simplex estimates from a brute-force search of the library: the k smallest
// (squared distance, row), weights exp(-d / d1) (d1 = 0: 1 at distance 0).
LibrarySkill bruteSimplex(const CrossMapInputs& in, int b) {
    const std::vector<int> lib = libraryRows(in, b);
    const int n = in.rows, m = in.dimension, k = in.neighbours;
    // A window of at least 1 keeps a row from being its own neighbour even when the exclusion is
    // 0. A window of 4 bars rows i - 3 to i + 3.
    const int window = std::max(in.theilerWindow, 1);
    std::vector<double> e(static_cast<std::size_t>(n), kNaN);
    for (int i = 0; i < n; ++i) {
        std::vector<std::pair<double, int>> c;
        for (int j : lib) {
            if (std::abs(i - j) < window) continue;
            double d2 = 0;
            for (int col = 0; col < m; ++col) {
                // The manifold is stored column by column: coordinate col of row i sits at col * n
                // + i.
                const double d = in.manifold[col * n + i] - in.manifold[col * n + j];
                d2 += d * d;
            }
            c.push_back({d2, j});
        }
        // Too few candidates leave the row NaN. With a library of 3 out of 50 rows and k = 3, the
        // 3 library rows lose themselves as candidates, so 47 rows are estimated.
        if (static_cast<int>(c.size()) < k) continue;
        // Pairs compare by distance, then by row, so ties go to the lower row whatever order the
        // library was drawn in.
        std::sort(c.begin(), c.end());
        const double nearest = std::sqrt(c[0].first);
        double sum = 0, weights = 0;
        for (int t = 0; t < k; ++t) {
            const double d = std::sqrt(c[static_cast<std::size_t>(t)].first);
            // At nearest = 0 the ratio would be 0 / 0, so only exact matches count, equally. The
            // sum of weights stays positive in both branches: the nearest neighbour adds exp(-1)
            // or 1.
            const double w = nearest > 0 ? std::exp(-d / nearest) : (d == 0 ? 1.0 : 0.0);
            sum += w * in.target[c[static_cast<std::size_t>(t)].second];
            weights += w;
        }
        e[static_cast<std::size_t>(i)] = sum / weights;
    }
    return skillOf(e, in.target);
}

// Owns the buffers that in points to. Moving a Fixture keeps those pointers good, since a moved
// vector hands over its storage; a copy's in would still point into the source.
struct Fixture {
    std::vector<double> x, target;
    std::vector<int> sizes;
    std::vector<std::int32_t> seeds;
    CrossMapInputs in;
};

Fixture fixture(int n, int m, bool coarse, bool random, int samples, std::vector<int> sizes,
                int window, int k) {
    Fixture f;
    f.x = coarse ? testing_util::coarseMatrix(n, m, 7, 3, 0.5) : testing_util::uniform(n * m, 11);
    f.target = testing_util::uniform(n, 12);
    f.sizes = sizes;
    const int libraries = static_cast<int>(sizes.size()) * (random ? samples : 1);
    // One seed per block, deliberately not ascending: 1000, 617, 234, 1051 and so on.
    for (int b = 0; b < libraries; ++b) f.seeds.push_back(1000 + 17 * b - 400 * (b % 3));
    f.in.manifold = f.x.data();
    f.in.rows = n;
    f.in.dimension = m;
    f.in.target = f.target.data();
    f.in.theilerWindow = window;
    f.in.neighbours = k;
    // Points into the member, not the parameter, which is gone once the function returns.
    f.in.librarySizes = f.sizes.data();
    f.in.sizeCount = static_cast<int>(f.sizes.size());
    f.in.samples = samples;
    f.in.random = random;
    f.in.seeds = f.seeds.data();
    return f;
}

// The plan with its neighbour lists made, blocks in reverse order.
void makeLists(CrossMap& plan) {
    CrossMap::Scratch scratch(plan);
    // Going backwards would expose a list block that relies on an earlier one having been made.
    for (int b = plan.listBlocks() - 1; b >= 0; --b) plan.listBlock(b, scratch);
}

// Equality is exact, so the engine has to add its terms in an order that rounds as the brute-force
// search does. NaN never equals itself and needs its own branch; b decides which branch applies.
void expectSame(const LibrarySkill& a, const LibrarySkill& b) {
    EXPECT_EQ(a.estimated, b.estimated);
    if (std::isnan(b.rho)) EXPECT_TRUE(std::isnan(a.rho)); else EXPECT_EQ(a.rho, b.rho);
    if (std::isnan(b.mae)) EXPECT_TRUE(std::isnan(a.mae)); else EXPECT_EQ(a.mae, b.mae);
    if (std::isnan(b.rmse)) EXPECT_TRUE(std::isnan(a.rmse)); else EXPECT_EQ(a.rmse, b.rmse);
}

TEST(CrossMap, SimplexMatchesBruteForce) {
    struct Case {
        int n, m;
        bool coarse, random;
        int samples;
        std::vector<int> sizes;
        int window, k;
    };
    // Sizes reach from below k up to all rows. In the fourth case, a library of rows 0 to 5 with
    // window 10 and k = 5 first gives an estimate at row 14, where rows 0 to 4 are all at least 10
    // away.
    const std::vector<Case> cases = {
        {400, 2, false, true, 3, {10, 60, 400}, 0, 3},   // random libraries, up to all rows
        {300, 3, true, true, 2, {5, 40, 300}, 4, 4},     // many ties and an exclusion
        {250, 1, true, false, 1, {3, 30, 250}, 0, 2},    // sequential, one coordinate, ties
        {200, 4, false, false, 1, {6, 200}, 10, 5},      // wide exclusion
        {50, 2, false, true, 2, {2, 3}, 1, 3},           // libraries too small for k
        // Libraries served by the neighbour lists, some rows falling back to
        // the search of all rows.
        {2000, 2, true, true, 2, {380, 1000}, 3, 3},
        {1500, 3, false, true, 2, {300, 1500}, 0, 4},
    };
    for (const Case& c : cases) {
        Fixture f = fixture(c.n, c.m, c.coarse, c.random, c.samples, c.sizes, c.window, c.k);
        ASSERT_TRUE(chaosbox::coupling::validCrossMapInputs(f.in));
        CrossMap plan(f.in);
        makeLists(plan);
        // One scratch serves all blocks of a case, so a small library is followed by larger ones
        // on the same buffers.
        CrossMap::Scratch scratch(plan);
        for (int b = 0; b < plan.blocks(); ++b) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " m " << c.m << " block " << b);
            expectSame(plan.count(b, scratch), bruteSimplex(f.in, b));
        }
    }
}

TEST(CrossMap, ResultDoesNotDependOnTheScratchsPast) {
    Fixture f = fixture(500, 2, true, true, 4, {20, 100, 500}, 2, 3);
    CrossMap plan(f.in);
    makeLists(plan);
    // The two scratches meet the 12 blocks in opposite orders, one starting with 20-row libraries
    // and the other with all 500 rows, so anything left behind by a block would show as a
    // difference.
    CrossMap::Scratch forward(plan), backward(plan);
    std::vector<LibrarySkill> a, b(static_cast<std::size_t>(plan.blocks()));
    for (int i = 0; i < plan.blocks(); ++i) a.push_back(plan.count(i, forward));
    for (int i = plan.blocks() - 1; i >= 0; --i) b[static_cast<std::size_t>(i)] = plan.count(i, backward);
    for (int i = 0; i < plan.blocks(); ++i) expectSame(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]);
}

TEST(CrossMap, LibrariesAreDistinctRowsFromTheirSeed) {
    const int rows = 1000;
    std::vector<int> perm(rows), swaps(rows);
    // Each draw below starts from the identity, which is why every one is undone before the next.
    std::iota(perm.begin(), perm.end(), 0);
    for (int size : {1, 10, 999, 1000}) {
        chaosbox::coupling::drawLibrary(-5 + size, rows, size, perm.data(), swaps.data());
        // The set drops duplicates, so its size equals the library's only if all drawn rows
        // differ.
        std::set<int> drawn(perm.begin(), perm.begin() + size);
        EXPECT_EQ(static_cast<int>(drawn.size()), size);
        EXPECT_GE(*drawn.begin(), 0);
        EXPECT_LT(*drawn.rbegin(), rows);
        const std::vector<int> first(perm.begin(), perm.begin() + size);
        // Swaps are undone last to first, as each acted on what the earlier ones left. With swaps
        // {2, 2}, 0 1 2 becomes 2 1 0, then 2 0 1; undoing in forward order would end at 1 2 0.
        for (int r = size - 1; r >= 0; --r) std::swap(perm[r], perm[swaps[r]]);
        for (int i = 0; i < rows; ++i) ASSERT_EQ(perm[i], i);  // undone exactly
        chaosbox::coupling::drawLibrary(-5 + size, rows, size, perm.data(), swaps.data());
        // The same seed must give the same rows in the same order, not just the same set.
        EXPECT_TRUE(std::equal(first.begin(), first.end(), perm.begin()));
        for (int r = size - 1; r >= 0; --r) std::swap(perm[r], perm[swaps[r]]);
    }
    // Every row about equally often over many libraries of 10.
    std::vector<int> hits(rows);
    // 5000 draws of 10 from 1000 rows give 50 hits a row, with a standard deviation near 7, so
    // both bounds lie over four deviations out. The seeds are fixed, so the outcome does not vary
    // between runs.
    for (int s = 0; s < 5000; ++s) {
        chaosbox::coupling::drawLibrary(s, rows, 10, perm.data(), swaps.data());
        for (int r = 0; r < 10; ++r) ++hits[perm[r]];
        for (int r = 9; r >= 0; --r) std::swap(perm[r], perm[swaps[r]]);
    }
    const auto range = std::minmax_element(hits.begin(), hits.end());
    EXPECT_GT(*range.first, 20);   // expected 50 each
    EXPECT_LT(*range.second, 90);
}

// The S-map estimate of each row from a direct weighted least-squares fit
// (normal equations solved by Gaussian elimination).
TEST(CrossMap, SmapMatchesDirectFit) {
    // Theta 0 gives every library row weight 1, an ordinary regression; theta 2 favours near rows.
    for (double theta : {0.0, 2.0}) {
        Fixture f = fixture(120, 2, false, true, 2, {15, 120}, 1, 1);
        f.in.weights = CrossMapWeights::smap;
        f.in.theta = theta;
        // No neighbour lists are made here: the S-map fit weighs the whole library.
        const CrossMap plan(f.in);
        CrossMap::Scratch scratch(plan);
        for (int b = 0; b < plan.blocks(); ++b) {
            const std::vector<int> lib = libraryRows(f.in, b);
            // An intercept and two coordinates make three unknowns, which ties the arrays below to
            // a manifold of dimension 2.
            const int n = f.in.rows, p = 3;
            std::vector<double> e(static_cast<std::size_t>(n), kNaN);
            for (int i = 0; i < n; ++i) {
                std::vector<int> use;
                std::vector<double> d;
                for (int j : lib) {
                    if (j == i) continue;
                    use.push_back(j);
                    d.push_back(std::hypot(f.x[i] - f.x[j], f.x[n + i] - f.x[n + j]));
                }
                const double mean = std::accumulate(d.begin(), d.end(), 0.0) / d.size();
                double a[3][4] = {};
                for (std::size_t t = 0; t < use.size(); ++t) {
                    // Distances are scaled by their mean for this row: at theta 2, a library row
                    // at the mean distance weighs exp(-2), about 0.135.
                    const double w = std::exp(-theta * d[t] / mean);
                    const double z[3] = {1.0, f.x[use[t]], f.x[n + use[t]]};
                    for (int r = 0; r < p; ++r) {
                        // The weight multiplies each equation, hence enters the normal equations
                        // squared. The fourth column of a holds the right-hand side.
                        for (int c = 0; c < p; ++c) a[r][c] += w * w * z[r] * z[c];
                        a[r][3] += w * w * z[r] * f.target[use[t]];
                    }
                }
                // No pivoting is needed: with at least 14 scattered rows the matrix is symmetric
                // positive definite, so the pivots stay positive.
                for (int c = 0; c < p; ++c)
                    for (int r = c + 1; r < p; ++r) {
                        const double g = a[r][c] / a[c][c];
                        for (int q = c; q < 4; ++q) a[r][q] -= g * a[c][q];
                    }
                double beta[3];
                for (int r = p - 1; r >= 0; --r) {
                    double v = a[r][3];
                    for (int q = r + 1; q < p; ++q) v -= a[r][q] * beta[q];
                    beta[r] = v / a[r][r];
                }
                e[static_cast<std::size_t>(i)] = beta[0] + beta[1] * f.x[i] + beta[2] * f.x[n + i];
            }
            const LibrarySkill want = skillOf(e, f.target.data());
            const LibrarySkill got = plan.count(b, scratch);
            EXPECT_EQ(got.estimated, want.estimated);
            // A tolerance replaces exact equality because a different way of solving the fit
            // rounds differently.
            EXPECT_NEAR(got.rho, want.rho, 1e-9);
            EXPECT_NEAR(got.mae, want.mae, 1e-9);
        }
    }
}

// Cross mapping a series from its own manifold recovers it almost exactly
// once the library is dense; with a tiny library the skill is poorer.
TEST(CrossMap, SkillRisesWithLibrarySizeOnTheHenonMap) {
    const int n = 3000;
    std::vector<double> x(n), y(n);
    double a = 0.1, b = 0.1;
    for (int i = 0; i < 100 + n; ++i) {
        // Both new values come from the old pair; a must not be overwritten before nb is computed.
        const double na = 1 - 1.4 * a * a + b, nb = 0.3 * a;
        a = na, b = nb;
        // The first 100 steps are dropped so that the orbit has settled on the attractor.
        if (i >= 100) x[i - 100] = a, y[i - 100] = b;
    }
    // The manifold (x_t, x_{t-1}); the target y_t = 0.3 x_{t-1}.
    std::vector<double> ps(2 * (n - 1)), target(n - 1);
    // Row i holds x[i + 1] and x[i], and its target y[i + 1] is 0.3 x[i], so the target is a
    // multiple of the second coordinate. Pairing costs one row: 2999 remain.
    for (int i = 0; i < n - 1; ++i) ps[i] = x[i + 1], ps[n - 1 + i] = x[i], target[i] = y[i + 1];
    // The large library has 2998 of the 2999 rows, so it is still a real draw.
    std::vector<int> sizes = {20, 2999 - 1};
    std::vector<std::int32_t> seeds = {1, 2};
    CrossMapInputs in;
    in.manifold = ps.data();
    in.rows = n - 1;
    in.dimension = 2;
    in.target = target.data();
    in.neighbours = 3;
    in.librarySizes = sizes.data();
    in.sizeCount = 2;
    in.samples = 1;
    in.random = true;
    in.seeds = seeds.data();
    CrossMap plan(in);
    makeLists(plan);
    CrossMap::Scratch scratch(plan);
    const LibrarySkill small = plan.count(0, scratch), large = plan.count(1, scratch);
    EXPECT_GT(large.rho, 0.9999);
    // This also fails if the small library's correlation is NaN, as comparisons with NaN are
    // false.
    EXPECT_LT(small.rho, large.rho);
    EXPECT_EQ(large.estimated, n - 1);
}

}  // namespace
