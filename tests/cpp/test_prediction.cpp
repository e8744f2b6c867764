// Tests of the simplex and S-map forecasts: simplex against a sort of every
// eligible row (ties by index, Theiler windows), S-map against exact linear
// data and a closed-form weighted regression, independence of the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "common.hpp"
#include "prediction/prediction.hpp"

namespace {

using chaosbox::prediction::PredictionInputs;
using chaosbox::prediction::PredictionScratch;

// Matrices are stored by column: coordinate a of row i is x[a * n + i], and horizon h of row i is
// y[h * n + i]. The result has the layout of y.
std::vector<double> bruteSimplex(const std::vector<double>& x, const std::vector<double>& y, int n,
                                 int m, int H, int k, int w) {
    std::vector<double> out(static_cast<std::size_t>(n) * H);
    for (int i = 0; i < n; ++i) {
        std::vector<std::pair<double, int>> c;
        for (int j = 0; j < n; ++j) {
            // The row itself is left out even when w = 0. With w = 3, rows one and two steps away
            // are skipped and a row three steps away is eligible.
            if (j == i || std::abs(i - j) < w) continue;
            double s = 0.0;
            for (int a = 0; a < m; ++a)
                s += (x[a * n + i] - x[a * n + j]) * (x[a * n + i] - x[a * n + j]);
            // Sorting these pairs orders by squared distance and then by row index, which is the
            // tie rule. The root is not needed for the order.
            c.push_back({s, j});
        }
        std::sort(c.begin(), c.end());
        for (int h = 0; h < H; ++h) {
            // Fewer than k eligible rows give NaN at every horizon, not a forecast from a shorter
            // list.
            if (static_cast<int>(c.size()) < k) {
                out[h * n + i] = std::nan("");
                continue;
            }
            const double d1 = std::sqrt(c[0].first);
            double sum = 0.0, ws = 0.0;
            for (int t = 0; t < k; ++t) {
                const double d = std::sqrt(c[t].first);
                // Distances are scaled by the nearest one, so the nearest row weighs exp(-1). If
                // that distance is zero, the exact copies weigh 1 and the others drop to the floor
                // below.
                double wt = d1 > 0 ? std::exp(-d / d1) : (d == 0 ? 1.0 : 0.0);
                wt = std::max(wt, chaosbox::prediction::kMinimumWeight);
                sum += wt * y[h * n + c[t].second];
                ws += wt;
            }
            out[h * n + i] = sum / ws;
        }
    }
    return out;
}

TEST(Prediction, SimplexEqualsSortedNeighbours) {
    for (int m : {1, 2, 4})
        for (int w : {0, 3})
            for (int k : {1, 3, 5}) {
                SCOPED_TRACE(testing::Message() << "m=" << m << " w=" << w << " k=" << k);
                const int n = 120, H = 2;
                // A coarse grid: equal distances, so the tie rule matters.
                const std::vector<double> x = testing_util::coarseMatrix(n, m, 17, 3, 0.5);
                const std::vector<double> y =
                    testing_util::uniform(static_cast<std::size_t>(n) * H, 4);
                PredictionInputs in{x.data(), n, m, y.data(), H, w};
                PredictionScratch scratch(in, k);
                std::vector<double> got(static_cast<std::size_t>(n) * H);
                // Two blocks, as two workers would cut them.
                chaosbox::prediction::simplexForecast(in, k, 0, 50, scratch, got.data());
                // The second block reuses the scratch of the first, so nothing left from rows 0 to
                // 49 may influence rows 50 to n - 1.
                chaosbox::prediction::simplexForecast(in, k, 50, n, scratch, got.data());
                const std::vector<double> want = bruteSimplex(x, y, n, m, H, k, w);
                for (std::size_t t = 0; t < got.size(); ++t) EXPECT_DOUBLE_EQ(got[t], want[t]);
            }
}

TEST(Prediction, SimplexWithTooFewRowsIsNaN) {
    const std::vector<double> x = {0.0, 1.0, 2.0}, y = {5.0, 6.0, 7.0};
    PredictionInputs in{x.data(), 3, 1, y.data(), 1, 2};
    PredictionScratch scratch(in, 2);
    std::vector<double> out(3);
    chaosbox::prediction::simplexForecast(in, 2, 0, 3, scratch, out.data());
    // Rows 0 and 2 have one eligible row each, row 1 none.
    for (double v : out) EXPECT_TRUE(std::isnan(v));
    // The scratch was built for k = 2 and now serves k = 1.
    chaosbox::prediction::simplexForecast(in, 1, 0, 3, scratch, out.data());
    // Row 2 is the one row at least two steps from row 0. With a single neighbour the weight
    // cancels, leaving y[2] = 7.
    EXPECT_DOUBLE_EQ(out[0], 7.0);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_DOUBLE_EQ(out[2], 5.0);
}

TEST(Prediction, SmapIsExactOnLinearDataAndMatchesWeightedRegression) {
    const int n = 80, m = 2;
    const std::vector<double> x = testing_util::uniform(static_cast<std::size_t>(n) * m, 8);
    std::vector<double> y(n);
    // The target is exactly linear in both coordinates, so a weighted fit recovers it whatever
    // theta does to the weights.
    for (int i = 0; i < n; ++i) y[i] = 2.0 + 3.0 * x[i] - 0.5 * x[n + i];
    const double thetas[] = {0.0, 1.0, 4.0};
    PredictionInputs in{x.data(), n, m, y.data(), 1, 2};
    PredictionScratch scratch(in, 1);
    std::vector<double> out(static_cast<std::size_t>(n) * 3);
    chaosbox::prediction::smapForecast(in, thetas, 3, 0, n, scratch, out.data());
    // The forecasts for theta number t fill the n values from t * n.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < n; ++i) EXPECT_NEAR(out[t * n + i], y[i], 1e-10);

    // m = 1, nonlinear data: the weighted least-squares line in closed form.
    std::vector<double> z = testing_util::uniform(n, 9), f(n);
    for (int i = 0; i < n; ++i) f[i] = std::sin(3.0 * z[i]);
    PredictionInputs one{z.data(), n, 1, f.data(), 1, 1};
    PredictionScratch s1(one, 1);
    std::vector<double> got(static_cast<std::size_t>(n));
    const double theta = 2.0;
    chaosbox::prediction::smapForecast(one, &theta, 1, 0, n, s1, got.data());
    for (int i = 0; i < n; ++i) {
        double mean = 0.0;
        // The distance scale is the mean over the eligible rows of this point, which for a window
        // of 1 is every row but itself.
        for (int j = 0; j < n; ++j)
            if (j != i) mean += std::fabs(z[i] - z[j]);
        mean /= n - 1;
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            const double w = std::exp(-theta * std::fabs(z[i] - z[j]) / mean);
            // The weight multiplies each equation of the least-squares system, so it enters the
            // normal equations squared.
            const double w2 = w * w;
            sw += w2, sx += w2 * z[j], sy += w2 * f[j], sxx += w2 * z[j] * z[j],
                sxy += w2 * z[j] * f[j];
        }
        // The line solves the two normal equations. Its denominator vanishes when all z are equal,
        // the situation that the singular test below sets up.
        const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
        const double icept = (sy - slope * sx) / sw;
        EXPECT_NEAR(got[i], icept + slope * z[i], 1e-9);
    }
}

TEST(Prediction, SmapSingularFitIsNaN) {
    // Every row equal: the fit cannot separate intercept and slope.
    const std::vector<double> x(10, 1.5), y(10, 2.0);
    PredictionInputs in{x.data(), 10, 1, y.data(), 1, 0};
    PredictionScratch scratch(in, 1);
    std::vector<double> out(10);
    const double theta = 1.0;
    chaosbox::prediction::smapForecast(in, &theta, 1, 0, 10, scratch, out.data());
    for (double v : out) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
