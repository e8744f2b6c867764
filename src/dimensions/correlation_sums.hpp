// Correlation sums over a radius list and a range of embedding dimensions
// (Grassberger & Procaccia 1983), with a Theiler (1986) window, over the pairs
// of a box-assisted neighbour search.
#pragma once

#include <cstdint>

namespace chaosbox::dimensions {

// The value that `for (c times) s += delta;` leaves in s, bit for bit, in
// O(log c) steps when s >= 0 and delta > 0 are finite (a plain loop otherwise).
double addRepeatedly(double s, double delta, std::uint64_t c) noexcept;

// Correlation sums for dimensions minEmbeddingDim .. maxEmbeddingDim (D rows) and
// radii[0 .. R-1], added into correlationSums (D x R, cell (k, r) at k + r*D): a
// pair i < j with j - i >= theilerWindow and j < n, n = seriesLength -
// (maxEmbeddingDim - 1)*timeLag, adds 1 / (0.5*(n-w)*(n-w+1)) to each cell it
// reaches. Returns without touching the output for n <= 0 and for arguments it
// cannot use safely: radiusCount < 1, minEmbeddingDim < 1, maxEmbeddingDim <
// minEmbeddingDim, timeLag < 0, n > vectorCount, or an unusable boxesPerSide.
// Throws std::bad_alloc before the output is written.
void corrDim(const double* series, int seriesLength, const double* phaseSpace, int timeLag,
             int vectorCount, int minEmbeddingDim, int maxEmbeddingDim, const double* radii,
             int radiusCount, int boxesPerSide, int theilerWindow, double* correlationSums);

// Correlation sums of one N x m matrix, added into correlationSums (R entries): a
// pair i < j with j - i > theilerWindow adds 1 / (0.5*(N-w)*(N-w+1)). Returns
// without touching the output for N <= 0, m < 1, radiusCount < 1 or an unusable
// boxesPerSide. Throws std::bad_alloc before the output is written.
void corrDimFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                       const double* radii, int radiusCount, int boxesPerSide,
                       int theilerWindow, double* correlationSums);

}  // namespace chaosbox::dimensions
