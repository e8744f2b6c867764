// Simplex projection (src/prediction) against a brute-force forecast (the k
// nearest eligible rows by squared Euclidean distance, ties to the smaller
// index, exponential weights: within 1e-9), and S-map forecasts that do not
// depend on how the rows are split (bit for bit).
#include <algorithm>

#include "fuzz_input.hpp"
#include "prediction/prediction.hpp"

using namespace chaosbox::prediction;

// Forecasts the same random rows with two methods and checks each in its own way. The simplex
// forecast is recomputed per row by sorting all eligible rows and weighting the k nearest. The
// S-map has no independent reference; one run over all rows is compared with two runs over
// complementary ranges. Inputs point into x and futures, which must stay alive and unmoved while p
// is used.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    PredictionInputs p;
    p.rows = in.range(1, 60);
    p.columns = in.range(1, 3);
    p.horizons = in.range(1, 3);
    p.theilerWindow = in.range(0, 4);
    std::vector<double> x = in.values(static_cast<std::size_t>(p.rows) * p.columns);
    std::vector<double> futures = in.values(static_cast<std::size_t>(p.rows) * p.horizons);
    p.phaseSpace = x.data();
    p.futures = futures.data();
    FUZZ_CHECK(validPredictionInputs(p));
    const int k = in.range(1, 8);
    PredictionScratch scratch(p, k);
    std::vector<double> out(static_cast<std::size_t>(p.rows) * p.horizons, -1.0);
    simplexForecast(p, k, 0, p.rows, scratch, out.data());
    for (int i = 0; i < p.rows; ++i) {
        std::vector<std::pair<double, int>> d;
        for (int j = 0; j < p.rows; ++j) {
            // Windows 0 and 1 both exclude only the row itself; a window of 3 also drops rows at
            // distance 1 and 2.
            if (j == i || std::abs(i - j) < p.theilerWindow) continue;
            double s = 0.0;
            for (int c = 0; c < p.columns; ++c) {
                const double e = x[i + c * p.rows] - x[j + c * p.rows];
                s += e * e;
            }
            d.push_back({s, j});
        }
        // Pairs sort by squared distance first and index second, which settles ties towards the
        // smaller index.
        std::sort(d.begin(), d.end());
        for (int h = 0; h < p.horizons; ++h) {
            const double got = out[h * p.rows + i];
            // Fewer than k eligible rows must give NaN at each horizon, not an average of what is
            // there.
            if (static_cast<int>(d.size()) < k) {
                FUZZ_CHECK(std::isnan(got));
                continue;
            }
            // The nearest distance sets the scale: distances 2 and 4 give exponentials of -1 and
            // -2. When it is 0, dividing would fail, so exact matches weigh 1 and other rows get
            // the minimum.
            const double d1 = std::sqrt(d[0].first);
            double sw = 0.0, sum = 0.0;
            for (int c = 0; c < k; ++c) {
                const double dist = std::sqrt(d[c].first);
                const double wgt = d1 == 0.0 ? (dist == 0.0 ? 1.0 : kMinimumWeight)
                                             : std::max(std::exp(-dist / d1), kMinimumWeight);
                sw += wgt;
                sum += wgt * futures[h * p.rows + d[c].second];
            }
            FUZZ_CHECK(chaosbox::fuzz::close(got, sum / sw, 1e-9));
        }
    }
    const int thetaCount = in.range(1, 3);
    std::vector<double> thetas(static_cast<std::size_t>(thetaCount));
    for (auto& t : thetas) t = in.range(0, 16) / 2.0;
    PredictionScratch wide(p, p.rows);
    const std::size_t cells = static_cast<std::size_t>(thetaCount) * p.horizons * p.rows;
    std::vector<double> whole(cells, -1.0), split(cells, -1.0);
    smapForecast(p, thetas.data(), thetaCount, 0, p.rows, wide, whole.data());
    const int cut = in.range(0, p.rows);
    PredictionScratch other(p, p.rows);
    // The upper range runs first on a fresh scratch and the lower one on the scratch already used
    // for the whole run, so leftover state would show. A cut at 0 or p.rows leaves one range
    // empty.
    smapForecast(p, thetas.data(), thetaCount, cut, p.rows, other, split.data());
    smapForecast(p, thetas.data(), thetaCount, 0, cut, wide, split.data());
    for (std::size_t c = 0; c < cells; ++c)
        FUZZ_CHECK(chaosbox::fuzz::same_bits(whole[c], split[c]) || (std::isnan(whole[c]) && std::isnan(split[c])));
    return 0;
}
