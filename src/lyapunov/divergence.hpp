// Average logarithmic divergence of neighbouring trajectories, the curve whose
// early linear slope estimates the maximal Lyapunov exponent (Kantz 1994), over
// a box-assisted max-norm neighbour search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::lyapunov {

// Settings shared by both forms of the curve.
struct CurveSettings {
    double radius;            // neighbourhood radius (strict) and box side
    int timeSteps;            // T: divergence has T + 1 entries
    int maxReferenceVectors;  // the scan stops once this many vectors are used
    int minNeighbours;        // least counted neighbours for a vector to be used
    int boxesPerSide;         // grid size
    int theilerWindow;        // a neighbour j of i counts when |j - i| >= w
};

// Both routines fill divergence[0 .. T] with
//   (1/U) * sum over used i of ln( (1/n_i) * sum over counted j, d_0 != 0, of d_k / d_0 )
// where L = N - T - 1, reference vectors i = 0, 1, ... <= L are examined until
// U = maxReferenceVectors are used, a counted neighbour j of i is one with
// j <= L and |j - i| >= w, and i is used when it has n_i >= minNeighbours.
// Per-reference sums run in the grid's neighbour-list order.
//
// Paths outside the usual arguments:
//  - T < 0: divergence is not written at all.
//  - Otherwise divergence[0 .. T] is zeroed first, and stays zero when
//    L < 0 (N <= T, N <= 0 included), m < 1, maxReferenceVectors <= 0,
//    radius not > 0 (NaN included: no vector is within such a radius), or no
//    vector is used.
//  - minNeighbours <= 0: a vector with no counted neighbour is used; its
//    term is ln(0/0) = NaN at every k.
// Throws std::length_error for a boxesPerSide the grid rejects and
// std::bad_alloc; either happens after divergence was zeroed and before
// anything else is written.

// Separation after k steps: |series[i + o + k] - series[j + o + k]| with
// o = (m - 1) * timeLag, the last coordinates of vectors i + k and j + k.
// timeLag < 0 leaves the output zero (the last coordinate would lie before
// the start of the series).
void maxLyapunov(const double* series, const double* phaseSpace, int timeLag, int vectorCount,
                 int embeddingDim, const CurveSettings& settings, double* divergence);

// Separation after k steps: the max-norm distance of rows i + k and j + k,
// the largest |difference| over the m columns starting from 0, a NaN
// difference never raising it.
void maxLyapunovFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                           const CurveSettings& settings, double* divergence);

// The curve split into its per-reference terms, for callers that examine the
// reference vectors in parts (on several threads) and add the terms of the
// used vectors in ascending order themselves: that sum, divided by the number
// of used vectors, is bit for bit the curve of the routines above.
//
// series == nullptr selects the max-norm separation of maxLyapunovFromTakens,
// otherwise the last-coordinate separation of maxLyapunov (with timeLag). The
// grid is built in the constructor (std::length_error for a boxesPerSide the
// grid rejects, std::bad_alloc); term() allocates nothing and only reads
// shared state, so several threads may call it at once with their own Scratch.
class DivergenceTerms {
public:
    DivergenceTerms(const double* series, const double* phaseSpace, int timeLag, int vectorCount,
                    int embeddingDim, const CurveSettings& settings);
    DivergenceTerms(const DivergenceTerms&) = delete;
    DivergenceTerms& operator=(const DivergenceTerms&) = delete;

    // Last reference vector to examine, L = N - T - 1, or -1 when the curve
    // stays all zero whatever is examined (the early paths of the routines).
    int last() const noexcept { return last_; }
    const CurveSettings& settings() const noexcept { return s_; }

    struct Scratch {
        std::vector<int> list;
        std::vector<double> sums, rowMaxima;
    };
    Scratch scratch() const;

    // True when reference vector i (0 <= i <= last()) is used; then
    // terms[0 .. T] holds its term ln(sums[k] / counted) (NaN for a used vector
    // without counted neighbours).
    bool term(int i, Scratch& scratch, double* terms) const noexcept;

private:
    template <class Separation>
    bool termWith(int i, const Separation& separation, Scratch& scratch,
                  double* terms) const noexcept;

    const double* series_;
    const double* x_;
    int n_, m_, last_;
    std::ptrdiff_t offset_;
    CurveSettings s_;
    neighbours::BoxGrid grid_;
};

// One scan over the reference vectors, the engine that both routines above and
// the package's threaded glue drive: plan (the constructor sizes every buffer),
// count a block of references (pure work, any thread, any order), finish (the
// terms of the used vectors added in ascending order, then divided by their
// number). The vectors are examined in rounds of consecutive vectors split into
// blocks of kBlockSize; after a round its used terms are added until
// maxReferenceVectors are used, exactly as a serial scan adds them, so the curve
// does not depend on the number of workers or on how the rounds are cut.
//
//   DivergenceScan scan(curve, workers);
//   while (int blocks = scan.nextRound()) {
//       for each block b (on any worker, with that worker's Scratch): scan.countBlock(b, scratch);
//       scan.endRound();
//   }
//   scan.finish(divergence);
//
// With one worker a round is one block: at most kBlockSize - 1 vectors past the
// last used one are examined, and the buffers hold one block of terms. With
// more, a round is sized from the vectors still wanted and the share of vectors
// used so far, so that little work past the last used vector is done, and holds
// at most about 2^23 terms.
class DivergenceScan {
public:
    static constexpr int kBlockSize = 64;

    DivergenceScan(const DivergenceTerms& curve, int workers);

    // Starts the next round and returns its number of blocks; 0 once the scan
    // is over (every vector examined or maxReferenceVectors used).
    int nextRound() noexcept;
    // The terms of the vectors of block `block` of the current round.
    void countBlock(int block, DivergenceTerms::Scratch& scratch) noexcept;
    // Adds the used terms of the current round in ascending order.
    void endRound() noexcept;
    // Writes divergence[0 .. T]: the sum divided by the number of used vectors
    // (all zero when none was used).
    void finish(double* divergence) const noexcept;

    // Vectors examined before the current round, and in all (for progress).
    double examined() const noexcept { return static_cast<double>(start_); }
    double total() const noexcept { return static_cast<double>(curve_.last()) + 1.0; }

private:
    const DivergenceTerms& curve_;
    int maxReferences_, workers_, capacity_;
    std::size_t width_;
    std::int64_t start_ = 0;  // first vector of the next round
    int first_ = 0, count_ = 0, used_ = 0;
    std::vector<double> terms_, sum_;
    std::vector<char> usedFlags_;
};

}  // namespace chaosbox::lyapunov
