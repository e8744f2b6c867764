// Generalized correlation sums of order q (Grassberger 1983; Hentschel &
// Procaccia 1983): per-reference neighbour counts from the prefix walks of the
// correlation sums, raised to the power q - 1 and averaged over the references.
#include "fp_contract.hpp"
#include "generalized_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "chaosbox.h"
#include "dimensions/prefix_walks.hpp"
#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

namespace {

// Per-reference prefix histogram that also keeps the longest prefix at the
// first row: no row has a longer one, so only the cells below it can have been
// reached and need reading and clearing.
struct ReferenceCounts {
    std::int64_t* counts;  // counts[k * stride + p]
    std::ptrdiff_t stride;
    int longest = 0;
    void operator()(int k, int p) noexcept {
        ++counts[k * stride + p];
        if (k == 0) longest = p > longest ? p : longest;
    }
};

// Both sides of every reference are walked here, twice the pairs of the
// ordinary sums; with short radius lists the radius-by-radius walk then measured
// quicker than the table walk (Lorenz workload of the benchmark: even at 32
// radii, 2.5 times quicker at 64).
constexpr int kTableWalkRadii = 32;

// Counts the partners of every reference vector w <= i < n - w (within radii[0],
// |j - i| > w, j < n) per cell, and adds pow(count, e) of each cell to
// totals[k + r*D] once the reference is done, in ascending reference order.
// Requires 0 <= w < n - w and n <= the grid's vector count.
void addReferencePowers(WalkInputs in, int boxesPerSide, int n, int w, double e,
                        double* totals) {
    const int R = in.radiusCount, D = in.dimensions;
    const int N = static_cast<int>(in.rows);
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(R) + 1;

    // All scratch here: the grid, the counter of ordered radii, a neighbour list
    // with its distances, one reference's counts and the powers of the counts
    // met so far (a count never exceeds N - 1; -1 marks a power not yet formed,
    // as no power of a count is negative).
    PairSweep sweep(in, boxesPerSide, n, kTableWalkRadii);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(D) * static_cast<std::size_t>(stride),
                                     0);
    std::vector<double> powers(static_cast<std::size_t>(N) + 1, -1.0);

    // The same value as pow(count, e) at every use, one pow per distinct count.
    const auto power = [&powers, e](std::int64_t count) noexcept {
        double& v = powers[static_cast<std::size_t>(count)];
        if (v < 0.0) v = std::pow(static_cast<double>(count), e);
        return v;
    };
    // A zero count adds pow(0, e): exactly 0 for e > 0, so those cells are
    // skipped; 1 for e = 0 and +inf for e < 0, so then every cell is visited.
    const bool skipZeros = e > 0.0;

    ReferenceCounts sink{counts.data(), stride};
    const auto accept = [n, w](int i, int j) noexcept { return (j < n) & (std::abs(j - i) > w); };
    const auto done = [&](int) noexcept {
        const int reached = sink.longest;
        sink.longest = 0;
        for (int k = 0; k < D; ++k) {
            std::int64_t* row = counts.data() + k * stride;
            const std::ptrdiff_t cell = k;
            std::int64_t partners = 0;  // the count of cell (k, r): pairs with prefix > r
            for (int r = reached - 1; r >= 0; --r) {
                partners += row[r + 1];
                row[r + 1] = 0;
                if (partners > 0 || !skipZeros) totals[cell + r * D] += power(partners);
            }
            if (skipZeros) {
                // Prefixes never grow with the dimension: a row without partners
                // has none after it either.
                if (partners == 0) break;
            } else {
                for (int r = reached; r < R; ++r) totals[cell + r * D] += power(0);
            }
        }
    };
    // Partners on both sides of i count, so only the bound j < n narrows the search.
    const auto range = [n](int) noexcept { return std::pair<int, int>(0, n); };
    sweep.run(in, w, n - w, range, accept, sink, done);
}

// Counting (when there is a reference vector) and the closing transform
// cell <- (cell + total) / (M * pow(M - 1, e)), M = n - 2w, e = q - 1; both are
// formed in 64 bits (equal to the 32-bit values wherever those exist).
void formGeneralizedSums(const WalkInputs& in, int boxesPerSide, std::int64_t n, int w, int order,
                     double* sums) {
    const int R = in.radiusCount, D = in.dimensions;
    const std::size_t cells = static_cast<std::size_t>(D) * static_cast<std::size_t>(R);
    const std::int64_t M = n - 2 * static_cast<std::int64_t>(w);
    const double e = static_cast<double>(static_cast<std::int64_t>(order) - 1);

    std::vector<double> totals(cells, 0.0);
    if (M > 0)  // w < n - w, so n fits an int
        addReferencePowers(in, boxesPerSide, static_cast<int>(n), w, e, totals.data());

    const double norm = static_cast<double>(M) * std::pow(static_cast<double>(M - 1), e);
    for (int k = 0; k < D; ++k)
        for (int r = 0; r < R; ++r) {
            const std::size_t cell = k + static_cast<std::size_t>(r) * D;
            sums[cell] = (sums[cell] + totals[cell]) / norm;
        }
}

}  // namespace

void generalizedCorrDim(const double* series, int seriesLength, const double* phaseSpace,
                        int timeLag, int vectorCount, int minEmbeddingDim, int maxEmbeddingDim,
                        int order, const double* radii, int radiusCount, int boxesPerSide,
                        int theilerWindow, double* generalizedSums) {
    if (radiusCount < 1 || minEmbeddingDim < 1 || maxEmbeddingDim < minEmbeddingDim ||
        timeLag < 0 || theilerWindow < 0 || !neighbours::validBoxesPerSide(boxesPerSide))
        return;
    // (maxEmbeddingDim - 1)*timeLag may exceed 32 bits.
    const std::int64_t n = static_cast<std::int64_t>(seriesLength) -
                           static_cast<std::int64_t>(maxEmbeddingDim - 1) * timeLag;
    // More vectors than matrix rows would search rows that do not exist.
    if (n > vectorCount) return;

    const DimensionSweep sweep(series, phaseSpace, vectorCount, timeLag, minEmbeddingDim,
                               maxEmbeddingDim, radii, radiusCount);
    formGeneralizedSums(sweep.in, boxesPerSide, n, theilerWindow, order, generalizedSums);
}

void generalizedCorrDimFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                                  int order, const double* radii, int radiusCount,
                                  int boxesPerSide, int theilerWindow, double* generalizedSums) {
    if (radiusCount < 1 || embeddingDim < 1 || theilerWindow < 0 ||
        !neighbours::validBoxesPerSide(boxesPerSide))
        return;
    formGeneralizedSums(matrixWalk(phaseSpace, vectorCount, embeddingDim, radii, radiusCount),
                        boxesPerSide, vectorCount, theilerWindow, order, generalizedSums);
}

}  // namespace chaosbox::dimensions

extern "C" {

void generalizedCorrDim(const double* series, const int* seriesLength, const double* phaseSpace,
                        const int* timeLag, const int* vectorCount, const int* minEmbeddingDim,
                        const int* maxEmbeddingDim, const int* order, const double* radii,
                        const int* radiusCount, const int* boxesPerSide, const int* theilerWindow,
                        double* generalizedSums) {
    try {
        chaosbox::dimensions::generalizedCorrDim(series, *seriesLength, phaseSpace, *timeLag,
                                                 *vectorCount, *minEmbeddingDim,
                                                 *maxEmbeddingDim, *order, radii, *radiusCount,
                                                 *boxesPerSide, *theilerWindow, generalizedSums);
    } catch (...) {
        // Scratch could not be obtained: the output has not been written yet.
    }
}

void generalizedCorrDimFromTakens(const double* phaseSpace, const int* vectorCount,
                                  const int* embeddingDim, const int* order, const double* radii,
                                  const int* radiusCount, const int* boxesPerSide,
                                  const int* theilerWindow, double* generalizedSums) {
    try {
        chaosbox::dimensions::generalizedCorrDimFromTakens(phaseSpace, *vectorCount,
                                                           *embeddingDim, *order, radii,
                                                           *radiusCount, *boxesPerSide,
                                                           *theilerWindow, generalizedSums);
    } catch (...) {
        // Scratch could not be obtained: the output has not been written yet.
    }
}

}  // extern "C"
