// Box grid and neighbour search: worked examples, brute force, wrap-around and
// the behaviour for out-of-range data and small grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"
#include "neighbours/box_grid.hpp"

using chaosbox::neighbours::BoxGrid;
using testing_util::within;

namespace {

struct Grid {
    std::vector<int> start, points;
};

Grid build(const std::vector<double>& x, int n, int m, double eps, int nb) {
    Grid g{std::vector<int>(nb * nb + 1, -7), std::vector<int>(n, -7)};
    boxAssistant(x.data(), &n, &m, &eps, &nb, g.start.data(), g.points.data());
    return g;
}

std::vector<int> search(const std::vector<double>& x, int n, int m, double eps, int nb,
                        const Grid& g, int i) {
    std::vector<int> out(std::max(n, 1), -1);
    int count = -5;
    neighbourSearchFromBoxes(x.data(), &i, &n, &m, &eps, &nb, g.start.data(), g.points.data(),
                             out.data(), &count);
    out.resize(count);
    return out;
}

}  // namespace

TEST(BoxGrid, WorkedExampleOneColumn) {
    const std::vector<double> x = {0.5, -0.4, 1.4, 0.2};
    const Grid g = build(x, 4, 1, 1.0, 3);
    EXPECT_EQ(g.start, (std::vector<int>{0, 3, 3, 3, 3, 4, 4, 4, 4, 4}));
    EXPECT_EQ(g.points, (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(search(x, 4, 1, 1.0, 3, g, 0), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(search(x, 4, 1, 1.0, 3, g, 1), (std::vector<int>{0, 3}));
    EXPECT_EQ(search(x, 4, 1, 1.0, 3, g, 2), (std::vector<int>{0}));
    int boxes[9];
    ASSERT_EQ(chaosbox::neighbours::boxesAround(0, 0, 3, boxes), 9);
    EXPECT_EQ(std::vector<int>(boxes, boxes + 9), (std::vector<int>{8, 6, 7, 2, 0, 1, 5, 3, 4}));
}

TEST(BoxGrid, StrictRadiusNegativeValuesAndWrapAround) {
    struct Case {
        std::vector<double> x;
        int reference;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{0.5, -0.5, 1.5, 0.2}, 0, {3}},            // exactly 1.0 away is not within
        {{-0.3, -1.2, 0.5, -0.5}, 0, {1, 2, 3}},    // box 8 (a = b = -1) scanned first
        {{0.5, 3.5}, 0, {}},                        // same box, far apart
        {{2.5, 3.2}, 0, {1}},                       // boxes 8 and 0 across the wrap
        {{2.5, 3.2}, 1, {0}},
        {{1.0, 1.0, 1.0}, 1, {0, 2}},               // identical vectors listed, not itself
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.x.size());
        const Grid g = build(c.x, n, 1, 1.0, 3);
        EXPECT_EQ(search(c.x, n, 1, 1.0, 3, g, c.reference), c.expected);
    }
}

TEST(BoxGrid, EmptyMatrixClearsTable) {
    const std::vector<double> x;
    const Grid g = build(x, 0, 2, 1.0, 4);
    EXPECT_EQ(g.start, std::vector<int>(17, 0));
}

TEST(BoxGrid, OneColumnOccupiesDiagonalBoxesOnly) {
    const auto x = testing_util::uniform(200, 3, -10, 10);
    const int nb = 5;
    const Grid g = build(x, 200, 1, 0.7, nb);
    for (int k = 0; k < nb * nb; ++k)
        if (k % (nb + 1) != 0) {
            EXPECT_EQ(g.start[k], g.start[k + 1]) << "box " << k;
        }
}

TEST(BoxGrid, NaNOutsideGriddedColumnsNeverRejects) {
    const int n = 2, m = 3;
    // column 1 (not gridded) holds a NaN for vector 1
    const std::vector<double> x = {0.0, 0.1, 5.0, NAN, 0.0, 0.1};
    const Grid g = build(x, n, m, 1.0, 3);
    EXPECT_EQ(search(x, n, m, 1.0, 3, g, 0), (std::vector<int>{1}));
}

// Brute force over random coarse data: same set, each once, in box-scan order.
TEST(BoxGrid, MatchesBruteForceAndScanOrder) {
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (int m = 1; m <= 5; ++m)
            for (int nb : {1, 2, 3, 4, 7, 32})
                for (double eps : {0.25, 0.5, 1.3}) {
                    const int n = 150;
                    const auto x = testing_util::coarseMatrix(n, m, seed * 31 + m);
                    const Grid g = build(x, n, m, eps, nb);
                    ASSERT_EQ(g.start[0], 0);
                    ASSERT_EQ(g.start[nb * nb], n);
                    std::vector<int> perm = g.points;
                    std::sort(perm.begin(), perm.end());
                    for (int i = 0; i < n; ++i) ASSERT_EQ(perm[i], i);
                    BoxGrid grid(x.data(), n, m, nb);
                    grid.build(eps);
                    ASSERT_TRUE(std::equal(g.start.begin(), g.start.end(), grid.boxStart()));
                    ASSERT_TRUE(std::equal(g.points.begin(), g.points.end(), grid.boxedPoints()));
                    std::vector<int> fast(n);
                    std::vector<double> dist(n);
                    for (int i = 0; i < n; ++i) {
                        const auto list = search(x, n, m, eps, nb, g, i);
                        std::vector<int> sorted = list, brute;
                        std::sort(sorted.begin(), sorted.end());
                        for (int j = 0; j < n; ++j)
                            if (j != i && within(x, n, m, i, j, eps)) brute.push_back(j);
                        ASSERT_EQ(sorted, brute) << "seed " << seed << " m " << m << " nb " << nb;
                        // The owning grid lists the same entries in the same order.
                        const int count = grid.search(i, fast.data(), dist.data());
                        ASSERT_EQ(std::vector<int>(fast.begin(), fast.begin() + count), list);
                        for (int k = 0; k < count; ++k)
                            ASSERT_EQ(dist[k], testing_util::maxDistance(x, n, m, i, list[k]));
                    }
                }
}

// Whatever the values (NaN, infinities, huge magnitudes, a zero or NaN radius),
// building and searching stay inside the arrays and lists stay below N entries.
TEST(BoxGrid, ExtremeValuesAreSafe) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {NAN, inf, -inf, 1e300, -1e300, 3e9, -3e9, 0.0, 1.0, -1.0};
    const int n = static_cast<int>(values.size());
    std::vector<double> x;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i) x.push_back(values[(i + 3 * c) % n]);
    for (double eps : std::vector<double>{1.0, 1e-300, 0.0, -1.0, NAN, inf})
        for (int nb : {1, 2, 3, 5}) {
            const Grid g = build(x, n, 2, eps, nb);
            ASSERT_EQ(g.start[nb * nb], n);
            for (int i = 0; i < n; ++i) ASSERT_LE(search(x, n, 2, eps, nb, g, i).size(), size_t(n - 1));
        }
    // Saturated coordinates: a huge value and its neighbour are still found.
    const std::vector<double> big = {1e20, 1e20 + 1e4};
    const Grid g = build(big, 2, 1, 1e6, 3);
    EXPECT_EQ(search(big, 2, 1, 1e6, 3, g, 0), (std::vector<int>{1}));
}

TEST(BoxGrid, InvalidGridSizesWriteNothing) {
    const std::vector<double> x = {0.0, 1.0};
    int n = 2, m = 1, nb = 0, i = 0, count = -1;
    double eps = 1.0;
    std::vector<int> start(4, 9), points(2, 9), out(2, 9);
    boxAssistant(x.data(), &n, &m, &eps, &nb, start.data(), points.data());
    EXPECT_EQ(start, std::vector<int>(4, 9));
    neighbourSearchFromBoxes(x.data(), &i, &n, &m, &eps, &nb, start.data(), points.data(),
                             out.data(), &count);
    EXPECT_EQ(count, 0);
    nb = 50000;  // nb*nb + 1 exceeds the 32-bit range
    boxAssistant(x.data(), &n, &m, &eps, &nb, start.data(), points.data());
    EXPECT_EQ(start, std::vector<int>(4, 9));
    EXPECT_THROW(BoxGrid(x.data(), n, m, nb), std::length_error);
}

// Box coordinates at the 32-bit limits keep their truncated values, and the
// neighbouring coordinates +-1 wrap as 64-bit values would.
TEST(BoxGrid, CoordinatesAtThe32BitLimits) {
    using chaosbox::neighbours::boxCoordinate;
    struct Case {
        double x;
        int q;
    };
    const std::vector<Case> cases = {
        {-2147483648.0, INT_MIN},        {2147483647.0, INT_MAX},
        {2147483646.5, 2147483646},      {-2147483647.5, -2147483647},
        {2147483647.9, INT_MAX},         {-2147483648.9, INT_MIN},
        {2147483648.0, INT_MAX},         {-2147483649.0, INT_MIN},  // beyond: saturated
        {1e300, INT_MAX},                {-1e300, INT_MIN},
        {-0.7, 0},                       {0.7, 0},
        {NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(boxCoordinate(c.x, 1.0), c.q) << c.x;

    // The two extremes both lie in box 4 of a 3 x 3 grid (m = 1, radius 1):
    // -2^31 and 2^31 - 1 are both 1 modulo 3 (box 3*1 + 1).
    const std::vector<double> x = {-2147483648.0, 2147483647.0};
    const Grid g = build(x, 2, 1, 1.0, 3);
    EXPECT_EQ(g.start, (std::vector<int>{0, 0, 0, 0, 0, 2, 2, 2, 2, 2}));
    EXPECT_EQ(g.points, (std::vector<int>{1, 0}));

    // Neighbours across the limits are found, with the boxes +-1 formed in 64
    // bits: around INT_MAX (box 1 mod nb) and INT_MIN, for several grid sizes.
    const std::vector<double> edge = {2147483647.2, 2147483646.8, 2147483646.3,
                                      -2147483648.3, -2147483647.9, -2147483647.2};
    for (int nb : {3, 4, 5, 7}) {
        const Grid e = build(edge, 6, 1, 1.0, nb);
        EXPECT_EQ(search(edge, 6, 1, 1.0, nb, e, 0), (std::vector<int>{1, 2})) << nb;
        EXPECT_EQ(search(edge, 6, 1, 1.0, nb, e, 4), (std::vector<int>{3, 5})) << nb;
        BoxGrid grid(edge.data(), 6, 1, nb);
        grid.build(1.0);
        std::vector<int> list(6);
        EXPECT_EQ(grid.search(4, list.data()), 2) << nb;
    }
}

// A grid points into its buffers: it is never copied.
static_assert(!std::is_copy_constructible_v<BoxGrid>);

// A grid of half-size boxes scanned two boxes to each side lists the same
// neighbours as brute force (in another order), also with heavy wrap-around
// and at radii where values fall exactly on box edges.
TEST(BoxGrid, SubdividedGridListsTheSameNeighbours) {
    for (unsigned seed = 1; seed <= 3; ++seed)
        for (int m : {1, 2, 4})
            for (int nb : {1, 2, 3, 6, 40})
                for (double eps : {0.25, 0.5, 1.3}) {
                    const int n = 120;
                    const auto x = testing_util::coarseMatrix(n, m, seed * 17 + m);
                    ASSERT_TRUE(BoxGrid::subdivides(eps));
                    BoxGrid grid(x.data(), n, m, nb, nullptr, 2);
                    grid.build(eps);
                    std::vector<int> list(n);
                    for (int i = 0; i < n; ++i) {
                        const int count = grid.search(i, list.data());
                        std::vector<int> sorted(list.begin(), list.begin() + count), brute;
                        std::sort(sorted.begin(), sorted.end());
                        for (int j = 0; j < n; ++j)
                            if (j != i && within(x, n, m, i, j, eps)) brute.push_back(j);
                        ASSERT_EQ(sorted, brute) << "m " << m << " nb " << nb << " eps " << eps;
                    }
                }
    EXPECT_FALSE(BoxGrid::subdivides(std::numeric_limits<double>::min()));
    EXPECT_FALSE(BoxGrid::subdivides(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(BoxGrid::subdivides(NAN));
    EXPECT_FALSE(BoxGrid::subdivides(0.0));
}
