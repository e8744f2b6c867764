// Space-time separation plot (Provenzale, Smith, Vio & Murante 1992): for each
// time separation, the distance levels below which given fractions of the
// pairs at that separation lie.
#pragma once

#include <cstddef>

namespace chaosbox::phase_space {

// Histogram bin of distance d on a scale of top `top` with `bins` bins:
// trunc(d / top * bins), the quotient first, capped at bins - 1. Defined for
// every double: a quotient that is not below `bins` (NaN included) gives the
// last bin, a negative one bin 0. Requires bins >= 1.
int distanceBin(double d, double top, int bins) noexcept;

// Contour values of the space-time separation plot, row t = 0 .. T-1 for the
// separation t*s, fraction (q+1)/F at contourValues[t*F + q]; every value
// written is a copy of one entry of distanceLevels. Writes nothing when T < 1,
// B < 1, F < 1 or s < 0. N < 0 is taken as N = 0 and m < 1 gives distance 0 for
// every pair. Throws std::bad_alloc (before writing) if the B-counter
// histogram cannot be obtained.
void spaceTimePlot(const double* phaseSpace, int vectorCount, int embeddingDim,
                   const double* distanceLevels, int levelCount, int timeSeparationCount,
                   int timeSeparationStep, int fractionCount, double* contourValues);

// The bytes of scratch spaceTimePlot obtains for B = levelCount levels at most:
// its histogram of B counters.
std::size_t spaceTimePlotScratchBytes(int levelCount) noexcept;

}  // namespace chaosbox::phase_space
