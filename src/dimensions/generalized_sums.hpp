// Generalized correlation sums of integer order q (Grassberger 1983, Hentschel &
// Procaccia 1983): C_q(r) = (1/M) sum_i [n_i(r) / (M - 1)]^(q-1) over the M
// reference vectors i, n_i(r) the partners of i within r outside a Theiler window.
#pragma once

namespace chaosbox::dimensions {

// Order-q sums for dimensions minEmbeddingDim .. maxEmbeddingDim (D rows) and
// radii[0 .. R-1], cell (k, r) at k + r*D of generalizedSums. Reference vectors
// are w <= i < n - w (n = seriesLength - (maxEmbeddingDim - 1)*timeLag), partners
// j < n on either side with |j - i| > w. Each cell ends as
// (value on entry + sum over i, ascending, of pow(n_i, q - 1)) / (M * pow(M - 1, q - 1)),
// M = n - 2w; the closing division always runs. Returns without touching the
// output for radiusCount < 1, minEmbeddingDim < 1, maxEmbeddingDim <
// minEmbeddingDim, timeLag < 0, theilerWindow < 0, n > vectorCount or an
// unusable boxesPerSide. Throws std::bad_alloc before the output is written.
void generalizedCorrDim(const double* series, int seriesLength, const double* phaseSpace,
                        int timeLag, int vectorCount, int minEmbeddingDim, int maxEmbeddingDim,
                        int order, const double* radii, int radiusCount, int boxesPerSide,
                        int theilerWindow, double* generalizedSums);

// The same for one N x m matrix (R entries), reference vectors w <= i < N - w.
// Returns without touching the output for m < 1, radiusCount < 1,
// theilerWindow < 0 or an unusable boxesPerSide.
void generalizedCorrDimFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                                  int order, const double* radii, int radiusCount,
                                  int boxesPerSide, int theilerWindow, double* generalizedSums);

}  // namespace chaosbox::dimensions
