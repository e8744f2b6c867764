// Space-time separation plot (Provenzale, Smith, Vio & Murante 1992): per time
// separation, a histogram of max-norm pair distances and its cumulative walk.
#include "fp_contract.hpp"
#include "space_time_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chaosbox.h"

namespace chaosbox::phase_space {

int distanceBin(double d, double top, int bins) noexcept {
    const double v = d / top * static_cast<double>(bins);
    // Compared before converting, so that the conversion to int is always in
    // range: at or beyond the scale (and NaN) go to the last bin, below 1 (and
    // negative quotients of a negative top) to bin 0.
    if (!(v < static_cast<double>(bins))) return bins - 1;
    if (!(v >= 1.0)) return 0;
    return static_cast<int>(v);  // 1 <= v < bins: truncation toward zero
}

std::size_t spaceTimePlotScratchBytes(int levelCount) noexcept {
    return levelCount > 0 ? sizeof(int) * static_cast<std::size_t>(levelCount) : 0;
}

void spaceTimePlot(const double* phaseSpace, int vectorCount, int embeddingDim,
                   const double* distanceLevels, int levelCount, int timeSeparationCount,
                   int timeSeparationStep, int fractionCount, double* contourValues) {
    const int bins = levelCount, rows = timeSeparationCount, fractions = fractionCount;
    const int step = timeSeparationStep;
    if (rows < 1 || bins < 1 || fractions < 1 || step < 0) return;

    const std::int64_t n = std::max(vectorCount, 0);
    // T*s in 64 bits: it cannot overflow, and a product beyond the series
    // simply leaves no pairs.
    const std::int64_t first = static_cast<std::int64_t>(rows) * step;
    const std::int64_t pairs = first < n ? n - first : 0;  // P, the same for every row

    if (pairs == 0) {
        // Every target is 0: the first level everywhere.
        const std::int64_t total = static_cast<std::int64_t>(rows) * fractions;
        std::fill(contourValues, contourValues + total, distanceLevels[0]);
        return;
    }

    // From here N > T*s >= 0, so every index below is a 32-bit int.
    std::vector<int> histogram(static_cast<std::size_t>(bins));  // see spaceTimePlotScratchBytes
    const double top = distanceLevels[bins - 1];
    const int m = embeddingDim;
    const std::ptrdiff_t ld = vectorCount;
    const int firstReference = static_cast<int>(first);
    for (int t = 0; t < rows; ++t) {
        std::fill(histogram.begin(), histogram.end(), 0);
        const int lag = t * step;  // <= T*s < N
        for (int j = firstReference; j < vectorCount; ++j) {
            double d = 0.0;
            for (int c = 0; c < m; ++c) {
                const double* col = phaseSpace + c * ld;
                const double diff = std::fabs(col[j] - col[j - lag]);
                if (diff > d) d = diff;  // a NaN difference never raises the distance
            }
            ++histogram[distanceBin(d, top, bins)];
        }

        // Targets (q+1)*P/F are formed in 64 bits (P < 2^31, q+1 <= F < 2^31) and
        // do not decrease with q, so one walk up the bins serves the whole row:
        // k is the number of bins summed, at least one for a positive target,
        // stopping once the sum reaches the target or all B bins are in.
        double* out = contourValues + static_cast<std::ptrdiff_t>(t) * fractions;
        int k = 0;
        std::int64_t sum = 0;
        for (int q = 0; q < fractions; ++q) {
            const std::int64_t target = (static_cast<std::int64_t>(q) + 1) * pairs / fractions;
            if (target <= 0) {
                out[q] = distanceLevels[0];
                continue;
            }
            while (k < bins && (k == 0 || sum < target)) sum += histogram[k++];
            // k = B (the target needed the last bin) has no level of its own: the
            // top of the scale stands for it, so every value is still a level.
            out[q] = distanceLevels[k < bins ? k : bins - 1];
        }
    }
}

}  // namespace chaosbox::phase_space

extern "C" void spaceTimePlot(const double* phaseSpace, const int* vectorCount,
                              const int* embeddingDim, const double* distanceLevels,
                              const int* levelCount, const int* timeSeparationCount,
                              const int* timeSeparationStep, const int* fractionCount,
                              double* contourValues) {
    try {
        chaosbox::phase_space::spaceTimePlot(phaseSpace, *vectorCount, *embeddingDim,
                                             distanceLevels, *levelCount, *timeSeparationCount,
                                             *timeSeparationStep, *fractionCount, contourValues);
    } catch (...) {
        // Only the histogram can fail to be obtained, before anything is written:
        // contourValues stays as it was.
    }
}
