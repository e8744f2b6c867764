// Nonlinear noise reduction by local averaging in delay space (Schreiber 1993),
// one pass over a box-assisted neighbour search.
#include "fp_contract.hpp"
#include "noise_reduction.hpp"
#include "phase_space/drivers.hpp"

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
    : h_(correctedColumn(embeddingDim)),
      grid_(phaseSpace, vectorCount, embeddingDim, boxesPerSide) {
    grid_.build(radius);
}

void NoiseReduction::correct(double* series, int from, int to, int* list) const noexcept {
    const int m = grid_.embeddingDim(), last = m - 1, h = h_;
    const double eps = grid_.radius();
    const double* packed = grid_.packedRow(0);
    const std::ptrdiff_t width = m;
    double* corrected = series + h;
    for (int i = from; i < to; ++i) {
        const int self = grid_.positionOf(i);  // the reference's own position, never listed
        const double* own = grid_.packedRow(self);
        // First the two gridded columns alone, for every candidate of the nine
        // boxes in scan order, storing each and keeping it only when it passed:
        // about half fail, so a branch on the test would mispredict often.
        const auto gridded = [last](const double* row) noexcept {
            return [row, last](int c) noexcept { return row[c == 0 ? 0 : last]; };
        };
        int count = 0;
        grid_.scanBoxes(i, [&](int first, int last) noexcept {
            // Positions run backwards so that indices come out ascending.
            for (int p = last - 1; p >= first; --p) {
                double d;
                const bool within = neighbours::candidateWithin(
                    gridded(own), gridded(packed + p * width), 2, eps, d);
                list[count] = p;
                count += (within & (p != self)) ? 1 : 0;
            }
        });
        // Then the full test of the survivors (nearly all pass it), in the same
        // order: exactly the grid's neighbour list of vector i. The vector's own
        // current sample first, then the neighbours in list order: the
        // summation order fixes the rounding of the result. The neighbours are
        // read from the matrix (in box order), never from corrected samples.
        const auto coordinates = [](const double* row) noexcept {
            return [row](int c) noexcept { return row[c]; };
        };
        double sum = corrected[i];
        int neighbours = 0;
        for (int q = 0; q < count; ++q) {
            const double* row = packed + list[q] * width;
            double d;
            if (m > 2 && !neighbours::candidateWithin(coordinates(own), coordinates(row), m, eps, d))
                continue;
            sum += row[h];
            ++neighbours;
        }
        if (neighbours == 0) continue;  // no division: the sample stays bit for bit
        corrected[i] = sum / (static_cast<double>(neighbours) + 1.0);
    }
}

void nonlinearNoiseReduction(double* series, const double* phaseSpace, int vectorCount,
                             int embeddingDim, double radius, int boxesPerSide) {
    const int n = vectorCount, m = embeddingDim;
    // No vector can have a neighbour: nothing to average, nothing written.
    if (n < 1 || m < 1 || !(radius > 0.0)) return;
    // All scratch is obtained here, before the series is touched.
    const NoiseReduction pass(phaseSpace, n, m, radius, boxesPerSide);
    // The driver on the calling thread, every vector in one block.
    parallel::Unwatched unwatched;
    runNoiseReduction(pass, n, 1, unwatched, series, 0);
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
