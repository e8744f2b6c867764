// Tests of the locally constant forecasts: the radius form and the k form
// against a brute-force search of every eligible row (the sums taken in the
// order the engine promises, so the comparison is bit for bit), on coarse
// data with ties and distances equal to the radius, several horizons and
// Theiler windows, for every thread count and block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common.hpp"
#include "prediction/local_constant.hpp"

namespace {

using chaosbox::prediction::PredictionInputs;

// The matrix is stored column after column, so coordinate c of row i sits at x[c * n + i]. The
// result is the largest absolute coordinate difference, for example 0.75 for rows (0, 1) and (0.5,
// 0.25).
double maxDistance(const std::vector<double>& x, int n, int m, int i, int j) {
    double d = 0.0;
    for (int c = 0; c < m; ++c) d = std::max(d, std::fabs(x[c * n + i] - x[c * n + j]));
    return d;
}

// Raising w to at least 1 keeps a row from being its own neighbour when w is 0. The bound itself
// is eligible: with w = 3, rows 3 apart count and rows 2 apart do not.
bool eligible(int i, int j, int w) { return std::abs(i - j) >= std::max(w, 1); }

// Futures and results share one layout, horizon h of row i at h * n + i. Neighbours depend on the
// row alone, so one count per row serves all H horizons. The strict comparison leaves out rows
// exactly at the radius.
std::vector<double> bruteRadius(const std::vector<double>& x, const std::vector<double>& f, int n,
                                int m, int H, double radius, int w, std::vector<int>& counts) {
    std::vector<double> out(static_cast<std::size_t>(n) * H);
    counts.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        std::vector<int> nb;
        for (int j = 0; j < n; ++j)
            if (eligible(i, j, w) && maxDistance(x, n, m, i, j) < radius) nb.push_back(j);
        counts[i] = static_cast<int>(nb.size());
        for (int h = 0; h < H; ++h) {
            double s = 0.0;
            // Rows were collected in ascending j and are added in that order. Floating-point
            // addition depends on order, so another order could change the last bits and fail the
            // comparison.
            for (int j : nb) s += f[h * n + j];
            out[h * n + i] = nb.empty() ? std::nan("") : s / static_cast<double>(nb.size());
        }
    }
    return out;
}

std::vector<double> bruteNearest(const std::vector<double>& x, const std::vector<double>& f, int n,
                                 int m, int H, int k, int w) {
    std::vector<double> out(static_cast<std::size_t>(n) * H);
    for (int i = 0; i < n; ++i) {
        std::vector<std::pair<double, int>> c;
        for (int j = 0; j < n; ++j)
            if (eligible(i, j, w)) c.push_back({maxDistance(x, n, m, i, j), j});
        // Pairs sort by distance, then by row number, so of two equally distant rows the lower one
        // comes first. This settles which tied rows are among the k, and also the order of the sum
        // below.
        std::sort(c.begin(), c.end());
        for (int h = 0; h < H; ++h) {
            if (static_cast<int>(c.size()) < k) {
                out[h * n + i] = std::nan("");
                continue;
            }
            // The sum runs from nearest to farthest in long double and is rounded to double once,
            // after the division; a plain double sum could differ in the last bit.
            long double s = 0.0L;
            for (int t = 0; t < k; ++t) s += f[h * n + c[t].second];
            out[h * n + i] = static_cast<double>(s / static_cast<long double>(k));
        }
    }
    return out;
}

// Equal bit for bit, NaN where the reference is NaN.
void expectSame(const std::vector<double>& want, const std::vector<double>& got) {
    // A size mismatch ends this helper here, before got is indexed by want's length.
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << i;
        } else {
            // Comparing bytes also tells 0.0 from -0.0, which == treats as equal. NaN is handled
            // above because its bit pattern may vary.
            EXPECT_EQ(0, std::memcmp(&want[i], &got[i], sizeof(double))) << i << ": " << want[i]
                                                                         << " vs " << got[i];
        }
    }
}

TEST(LocalConstant, BothFormsMatchBruteForceOnEveryThreadCount) {
    struct Case {
        int n, m, H, w;
        double radius;
        int k;
    };
    const Case cases[] = {{150, 1, 2, 0, 0.5, 3}, {200, 2, 3, 3, 0.75, 5}, {180, 3, 1, 1, 1.0, 1},
                          {120, 4, 2, 5, 1.25, 7}, {60, 3, 2, 0, 0.25, 2}};
    for (const Case& c : cases) {
        const std::vector<double> x = testing_util::coarseMatrix(c.n, c.m, 7u + c.m, 4);
        const std::vector<double> f =
            testing_util::uniform(static_cast<std::size_t>(c.n) * c.H, 3u + c.n, -5.0, 5.0);
        PredictionInputs in;
        in.phaseSpace = x.data();
        in.rows = c.n;
        in.columns = c.m;
        in.futures = f.data();
        in.horizons = c.H;
        in.theilerWindow = c.w;
        std::vector<int> wantCounts;
        const std::vector<double> wantR = bruteRadius(x, f, c.n, c.m, c.H, c.radius, c.w, wantCounts);
        const std::vector<double> wantK = bruteNearest(x, f, c.n, c.m, c.H, c.k, c.w);
        for (int threads : {1, 2, 4}) {
            // Block 1 is the smallest split, 7 divides none of the row counts, and 256 exceeds the
            // largest, 200.
            for (int block : {1, 7, 256}) {
                chaosbox::parallel::Unwatched monitor;
                std::vector<double> got(wantR.size(), -1.0);
                // No real count is -1, so an entry left unwritten shows up as a mismatch.
                std::vector<int> counts(static_cast<std::size_t>(c.n), -1);
                chaosbox::prediction::runRadiusForecast(in, c.radius, 5, threads, monitor, got.data(),
                                                        counts.data(), block);
                expectSame(wantR, got);
                EXPECT_EQ(wantCounts, counts);
                std::vector<double> gotK(wantK.size(), -1.0);
                chaosbox::prediction::runNeighbourForecast(in, c.k, threads, monitor, gotK.data(), block);
                expectSame(wantK, gotK);
            }
        }
    }
}

TEST(LocalConstant, RowsWithoutNeighboursAreNaN) {
    // Two far clusters and one isolated row: the isolated row has no
    // neighbour within the radius, nor fewer than k eligible rows in the k form.
    const int n = 9;
    std::vector<double> x = {0, 0.1, 0.2, 0.3, 50, 10, 10.1, 10.2, 10.3};
    std::vector<double> f = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PredictionInputs in;
    in.phaseSpace = x.data();
    in.rows = n;
    in.futures = f.data();
    chaosbox::parallel::Unwatched monitor;
    std::vector<double> out(n);
    std::vector<int> counts(n);
    chaosbox::prediction::runRadiusForecast(in, 0.5, 3, 1, monitor, out.data(), counts.data());
    EXPECT_TRUE(std::isnan(out[4]));
    EXPECT_EQ(0, counts[4]);
    // Rows 1, 2 and 3 lie within 0.5 of row 0, giving 9 / 3 = 3. Counting row 0 itself would give
    // 2.5.
    EXPECT_DOUBLE_EQ((2.0 + 3.0 + 4.0) / 3.0, out[0]);
    in.theilerWindow = 8;  // only rows 0 and 8 are 8 apart
    chaosbox::prediction::runNeighbourForecast(in, 1, 2, monitor, out.data());
    // Row 0's only candidate is row 8, taken despite its distance of 10.3 since this form has no
    // radius; row 8 likewise gets row 0's future, 1.
    EXPECT_EQ(9.0, out[0]);
    EXPECT_EQ(1.0, out[8]);
    // Row 4 is at most 4 rows from any other, so it has no candidate and k = 1 cannot be met.
    EXPECT_TRUE(std::isnan(out[4]));
}

}  // namespace
