// Nonlinear noise reduction: worked examples, brute force on coarse and wild
// data, summation order, and the calls that must leave the series untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"

using testing_util::bruteNoiseReduction;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

void reduce(std::vector<double>& series, const std::vector<double>& x, int n, int m, double eps,
            int nb) {
    nonlinearNoiseReduction(series.data(), x.data(), &n, &m, &eps, &nb);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!sameBits(a[k], b[k])) return false;
    return true;
}

}  // namespace

TEST(NoiseReduction, WorkedExampleOneColumn) {
    // Lists 1,3,2 / 0,3 / 0 / 0,1; every average reads the uncorrected values.
    const std::vector<double> x = {0.5, -0.4, 1.4, 0.2};
    std::vector<double> series = x;
    reduce(series, x, 4, 1, 1.0, 3);
    const std::vector<double> want = {(0.5 + -0.4 + 0.2 + 1.4) / 4.0, (-0.4 + 0.5 + 0.2) / 3.0,
                                      (1.4 + 0.5) / 2.0, (0.2 + 0.5 + -0.4) / 3.0};
    EXPECT_TRUE(sameBits(series, want));
    EXPECT_NEAR(series[0], 0.425, 1e-15);
    EXPECT_NEAR(series[1], 0.1, 1e-15);
    EXPECT_NEAR(series[2], 0.95, 1e-15);
    EXPECT_NEAR(series[3], 0.1, 1e-15);
}

TEST(NoiseReduction, WorkedExampleDelayEmbeddingOfThree) {
    // Vectors 0, 1, 2 are mutual neighbours (one box, ascending order); 3 and 4
    // have none. Column h = 1 is corrected, i.e. positions 1 .. 5.
    const std::vector<double> original = {0.0, 0.3, 0.1, 0.35, 0.05, 2.0, 0.2};
    const std::vector<double> x = testing_util::embed(original, 3, 1);
    std::vector<double> series = original;
    reduce(series, x, 5, 3, 0.5, 3);
    const std::vector<double> want = {0.0,  (0.3 + 0.1 + 0.35) / 3.0, (0.1 + 0.3 + 0.35) / 3.0,
                                      (0.35 + 0.3 + 0.1) / 3.0, 0.05, 2.0, 0.2};
    EXPECT_TRUE(sameBits(series, want));
    for (int p = 1; p <= 3; ++p) EXPECT_NEAR(series[p], 0.25, 1e-15) << p;
}

TEST(NoiseReduction, OwnValueFromSeriesNeighboursFromMatrix) {
    // The series disagrees with the matrix on purpose: the reference's own term
    // is its current sample, its neighbours' terms are matrix coordinates, and a
    // vector without neighbours keeps its sample bit for bit (even a NaN).
    const std::vector<double> x = {0.0, 0.5, 9.0, 20.0};
    std::vector<double> series = {10.0, 20.0, 0.1, kNaN};
    reduce(series, x, 4, 1, 1.0, 3);
    EXPECT_EQ(series[0], (10.0 + 0.5) / 2.0);
    EXPECT_EQ(series[1], (20.0 + 0.0) / 2.0);
    EXPECT_TRUE(sameBits(series[2], 0.1));
    EXPECT_TRUE(std::isnan(series[3]));
}

TEST(NoiseReduction, MatchesBruteForceOnCoarseData) {
    // Values on a grid of quarters: the sums are exact in any order, so the
    // result must agree bit for bit. The series is independent of the matrix,
    // has three extra samples at the end, and the matrix holds NaN in middle
    // columns (which never reject a neighbour) and, in some rows, huge or
    // infinite values in every column.
    const double radii[] = {0.3, 0.75, 1.0, 2.5, kInf};
    const int grids[] = {1, 2, 3, 7};
    std::mt19937 rng(11);
    for (int m = 1; m <= 5; ++m) {
        for (double eps : radii) {
            for (int nb : grids) {
                const int n = 90;
                std::vector<double> x = testing_util::coarseMatrix(n, m, rng(), 6, 0.25);
                if (m >= 3)
                    for (int i = 0; i < n; i += 9) x[i + (1 + i % (m - 2)) * n] = kNaN;
                const double wild[] = {kInf, -kInf, 1e300, -1e300};
                for (int i = 4; i < n; i += 17)
                    for (int c = 0; c < m; ++c) x[i + c * n] = wild[(i / 17) % 4];
                std::vector<double> series =
                    testing_util::coarseMatrix(n + m / 2 + 3, 1, rng(), 6, 0.25);
                const std::vector<double> want = bruteNoiseReduction(series, x, n, m, eps);
                reduce(series, x, n, m, eps, nb);
                EXPECT_TRUE(sameBits(series, want)) << "m=" << m << " eps=" << eps << " nb=" << nb;
            }
        }
    }
}

TEST(NoiseReduction, SumsInNeighbourListOrder) {
    // On real-valued data the rounding depends on the order of the terms: own
    // sample first, then the neighbours exactly as the exported search lists them.
    // Three boxes per side wrap heavily: far vectors share the nine boxes.
    const std::vector<double> s = testing_util::henon(3000);
    for (int m : {2, 4, 5, 7}) {
        for (int nb : {3, 10}) {
            std::vector<double> x = testing_util::embed(s, m, 1);
            int n = static_cast<int>(x.size()) / m;
            double eps = 0.08;
            std::vector<int> start(nb * nb + 1), points(n), list(n);
            boxAssistant(x.data(), &n, &m, &eps, &nb, start.data(), points.data());
            std::vector<double> want = s;
            const int h = m / 2;
            for (int i = 0; i < n; ++i) {
                int count = 0;
                neighbourSearchFromBoxes(x.data(), &i, &n, &m, &eps, &nb, start.data(),
                                         points.data(), list.data(), &count);
                if (count == 0) continue;
                double sum = s[i + h];
                for (int k = 0; k < count; ++k) sum += x[list[k] + h * n];
                want[i + h] = sum / (count + 1.0);
            }
            std::vector<double> series = s;
            reduce(series, x, n, m, eps, nb);
            EXPECT_TRUE(sameBits(series, want)) << "m=" << m << " nb=" << nb;
        }
    }
}

TEST(NoiseReduction, LeavesSeriesUntouchedOutsideTheDomain) {
    // Five close vectors, so that any pass that ran would change the series.
    struct Case {
        int n, m;
        double eps;
        int nb;
    };
    const Case cases[] = {
        {0, 2, 1.0, 3},     {-3, 2, 1.0, 3},  {5, 0, 1.0, 3},    {5, -1, 1.0, 3},
        {5, 2, 0.0, 3},     {5, 2, -1.0, 3},  {5, 2, kNaN, 3},   {5, 2, -kInf, 3},
        {5, 2, 1.0, 0},     {5, 2, 1.0, -4},  {5, 2, 1.0, 46341}, {5, 2, 1.0, 2147483647},
    };
    const std::vector<double> x = {0.1, 0.2, 0.3, 0.4, 0.5, 0.2, 0.3, 0.4, 0.5, 0.6};
    for (const Case& c : cases) {
        std::vector<double> series = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
        const std::vector<double> before = series;
        reduce(series, x, c.n, c.m, c.eps, c.nb);
        EXPECT_TRUE(sameBits(series, before))
            << "n=" << c.n << " m=" << c.m << " eps=" << c.eps << " nb=" << c.nb;
    }
    std::vector<double> series = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    reduce(series, x, 5, 2, 1.0, 3);
    EXPECT_NE(series[1], 0.2);  // the same data inside the domain are corrected
}
