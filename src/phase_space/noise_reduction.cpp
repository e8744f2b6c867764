// Nonlinear noise reduction by local averaging in delay space (Schreiber 1993),
// one pass over a box-assisted neighbour search.
#include "fp_contract.hpp"
#include "noise_reduction.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "chaosbox.h"
#include "neighbours/box_grid.hpp"

namespace chaosbox::phase_space {

int correctedColumn(int embeddingDim) noexcept {
    return static_cast<int>(std::floor(static_cast<double>(embeddingDim) * 0.5));
}

void nonlinearNoiseReduction(double* series, const double* phaseSpace, int vectorCount,
                             int embeddingDim, double radius, int boxesPerSide) {
    const int n = vectorCount, m = embeddingDim;
    // No vector can have a neighbour: nothing to average, nothing written.
    if (n < 1 || m < 1 || !(radius > 0.0)) return;

    // All scratch is obtained here, before the series is touched.
    neighbours::BoxGrid grid(phaseSpace, n, m, boxesPerSide);
    std::vector<int> list(static_cast<std::size_t>(n));
    grid.build(radius);

    const int h = correctedColumn(m);
    const double* column = phaseSpace + static_cast<std::ptrdiff_t>(h) * n;
    double* corrected = series + h;
    for (int i = 0; i < n; ++i) {
        const int count = grid.search(i, list.data());
        if (count == 0) continue;  // no division: the sample stays bit for bit
        // The vector's own current sample first, then the neighbours in list
        // order: the summation order fixes the rounding of the result. The
        // neighbours are read from the matrix, never from corrected samples.
        double sum = corrected[i];
        for (int k = 0; k < count; ++k) sum += column[list[k]];
        corrected[i] = sum / (static_cast<double>(count) + 1.0);
    }
}

}  // namespace chaosbox::phase_space

extern "C" void nonlinearNoiseReduction(double* series, const double* phaseSpace,
                                        const int* vectorCount, const int* embeddingDim,
                                        const double* radius, const int* boxesPerSide) {
    try {
        chaosbox::phase_space::nonlinearNoiseReduction(series, phaseSpace, *vectorCount,
                                                       *embeddingDim, *radius, *boxesPerSide);
    } catch (...) {
        // Scratch could not be obtained (or boxesPerSide is unusable): the series
        // has not been written yet and stays as it was.
    }
}
