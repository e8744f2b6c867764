// One pass of locally averaging nonlinear noise reduction (Schreiber 1993):
// each delay vector's middle coordinate is replaced by its mean over the
// max-norm neighbourhood of the vector.
#pragma once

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

}  // namespace chaosbox::phase_space
