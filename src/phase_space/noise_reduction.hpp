// One pass of locally averaging nonlinear noise reduction (Schreiber 1993):
// each delay vector's middle coordinate is replaced by its mean over the
// max-norm neighbourhood of the vector.
#pragma once

#include "neighbours/box_grid.hpp"

namespace chaosbox::phase_space {

// Column of the delay vector that is corrected: floor(m / 2), the middle column
// for odd m, the upper of the two middle columns for even m.
int correctedColumn(int embeddingDim) noexcept;

// Corrects series[i + h] (h = correctedColumn(m)) for every vector i of the
// N x m matrix that has at least one neighbour within `radius`: the new value is
// (series[i + h] + sum of x(j, h) over the neighbours j in the grid's list
// order) / (count + 1). Neighbourhoods and neighbour coordinates come from the
// unchanged matrix. Does nothing for N < 1, m < 1, or a radius that is not
// > 0 (NaN included). Throws std::length_error for a boxesPerSide the grid
// rejects and std::bad_alloc, in both cases before series is written.
void nonlinearNoiseReduction(double* series, const double* phaseSpace, int vectorCount,
                             int embeddingDim, double radius, int boxesPerSide);

// The pass split by reference vectors, for callers that correct parts of the
// series (on several threads): correcting every vector, in any order and in
// any split, gives bit for bit the series of nonlinearNoiseReduction, since
// vector i reads and writes only series[i + h] and the unchanged matrix.
// The grid is built in the constructor (std::length_error for a boxesPerSide
// the grid rejects, std::bad_alloc); correct() allocates nothing and only
// reads shared state.
class NoiseReduction {
public:
    // Requires N >= 1, m >= 1 and radius > 0 (the routine's early paths).
    NoiseReduction(const double* phaseSpace, int vectorCount, int embeddingDim, double radius,
                   int boxesPerSide);
    NoiseReduction(const NoiseReduction&) = delete;
    NoiseReduction& operator=(const NoiseReduction&) = delete;

    // Corrects series[i + h] for i = from .. to-1; list has room for N ints.
    void correct(double* series, int from, int to, int* list) const noexcept;

private:
    int h_;
    neighbours::BoxGrid grid_;
};

}  // namespace chaosbox::phase_space
