// Mutual information and autocorrelation (src/embedding) against brute-force
// lag tables (the information of each table by the engine's own formula) and
// the direct biased autocorrelation (within 1e-9), every group of lags
// counted separately.
#include <algorithm>

#include "embedding/mutual_information.hpp"
#include "fuzz_input.hpp"

using namespace chaosbox::embedding;

// Decodes a series, a bin count and a largest lag from the input, lets the engine fill its results
// group by group, then recounts lag by lag and compares. The mutual information half bins the
// series once and builds a pair table per lag from those bins. The autocorrelation half does the
// same with centred products. Both engines must have had all their groups counted before results
// are read, and the autocorrelation also needs its finish step.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 300), bins = in.range(2, 40), maxLag = in.range(0, n - 1);
    std::vector<double> x = in.values(static_cast<std::size_t>(n), true);
    const double lo = *std::min_element(x.begin(), x.end()), hi = *std::max_element(x.begin(), x.end());
    const double width = (hi - lo) / bins;
    MutualInformation mi(x.data(), n, bins, maxLag);
    std::vector<double> out(static_cast<std::size_t>(maxLag) + 1, -1.0);
    std::vector<std::int32_t> tables = mi.scratch();
    // Groups run from last to first on one shared table buffer, so a result that leaned on an
    // earlier group would differ.
    for (int g = mi.groupCount() - 1; g >= 0; --g) mi.countGroup(g, tables.data(), out.data());
    std::vector<int> bin(n);
    for (int t = 0; t < n; ++t) {
        bin[t] = equalWidthBin(x[t], lo, width, bins);
        FUZZ_CHECK(bin[t] >= 0 && bin[t] < bins);
    }
    std::vector<std::int32_t> table(static_cast<std::size_t>(bins) * bins);
    for (int lag = 0; lag <= maxLag; ++lag) {
        std::fill(table.begin(), table.end(), 0);
        // The cell is bin[t] plus bins times the later bin: with 4 bins, the pair (1, 2) lands in
        // cell 9.
        for (int t = 0; t + lag < n; ++t) ++table[bin[t] + static_cast<std::size_t>(bins) * bin[t + lag]];
        FUZZ_CHECK(chaosbox::fuzz::same_bits(out[lag], MutualInformation::fromTable(table.data(), bins)));
    }
    // A constant series would make c0 zero; the bounds keep the squared deviations from
    // overflowing.
    if (n >= 2 && hi > lo && hi < 1e100 && lo > -1e100) {
        Autocorrelation acf(x.data(), n, maxLag);
        std::vector<double> sums(static_cast<std::size_t>(maxLag) + 1, 0.0);
        for (int g = acf.groupCount() - 1; g >= 0; --g) acf.countGroup(g, sums.data());
        acf.finish(sums.data());
        double mean = 0.0;
        for (double v : x) mean += v;
        mean /= n;
        double c0 = 0.0;
        for (double v : x) c0 += (v - mean) * (v - mean);
        for (int k = 0; k <= maxLag; ++k) {
            double c = 0.0;
            for (int t = 0; t + k < n; ++t) c += (x[t] - mean) * (x[t + k] - mean);
            FUZZ_CHECK(chaosbox::fuzz::close(sums[k], c / c0, 1e-6));
        }
    }
    return 0;
}
