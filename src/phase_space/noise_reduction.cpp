// Nonlinear noise reduction by local averaging in delay space (Schreiber 1993),
// one pass over a box-assisted neighbour search.
#include "noise_reduction.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "chaosbox.h"

namespace chaosbox::phase_space {

int correctedColumn(int embeddingDim) noexcept {
    return static_cast<int>(std::floor(static_cast<double>(embeddingDim) * 0.5));
}

NoiseReduction::NoiseReduction(const double* phaseSpace, int vectorCount, int embeddingDim,
                               double radius, int boxesPerSide)
    : x_(phaseSpace),
      n_(vectorCount),
      h_(correctedColumn(embeddingDim)),
      grid_(phaseSpace, vectorCount, embeddingDim, boxesPerSide) {
    grid_.build(radius);
}

void NoiseReduction::correct(double* series, int from, int to, int* list) const noexcept {
    const double* column = x_ + static_cast<std::ptrdiff_t>(h_) * n_;
    double* corrected = series + h_;
    for (int i = from; i < to; ++i) {
        const int count = grid_.search(i, list);
        if (count == 0) continue;  // no division: the sample stays bit for bit
        // The vector's own current sample first, then the neighbours in list
        // order: the summation order fixes the rounding of the result. The
        // neighbours are read from the matrix, never from corrected samples.
        double sum = corrected[i];
        for (int k = 0; k < count; ++k) sum += column[list[k]];
        corrected[i] = sum / (static_cast<double>(count) + 1.0);
    }
}

void nonlinearNoiseReduction(double* series, const double* phaseSpace, int vectorCount,
                             int embeddingDim, double radius, int boxesPerSide) {
    const int n = vectorCount, m = embeddingDim;
    // No vector can have a neighbour: nothing to average, nothing written.
    if (n < 1 || m < 1 || !(radius > 0.0)) return;
    // All scratch is obtained here, before the series is touched.
    const NoiseReduction pass(phaseSpace, n, m, radius, boxesPerSide);
    std::vector<int> list(static_cast<std::size_t>(n));
    pass.correct(series, 0, n, list.data());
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
