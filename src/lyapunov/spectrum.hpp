// The Lyapunov spectrum from a phase space: local linear fits of the dynamics in
// the tangent space along the trajectory (Sano & Sawada 1985; Eckmann et al.
// 1986), the tangent vectors kept orthonormal by QR (Gram-Schmidt) after every
// fitted Jacobian, the exponents the mean logarithms of the diagonal of R.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::lyapunov {

struct SpectrumSettings {
    double radius;       // first neighbourhood radius (strict) and box side
    int radii;           // radii tried, radius * 2^g for g = 0 .. radii - 1 (>= 1)
    int minNeighbours;   // least neighbours of a fit (at least m + 1)
    int evolution;       // s >= 1: a Jacobian maps vector i to vector i + s
    int theilerWindow;   // a neighbour j of i counts when |j - i| >= w
    int boxesPerSide;    // grid size (validBoxesPerSide)
    int maxReferences;   // K: Jacobians along the trajectory, at vectors i = t * s
};

// The Jacobians: reference t is vector i = t * s (t = 0 .. references() - 1,
// i + s <= N - 1). Its neighbours are the vectors j within the radius (maximum
// norm) with j != i, |j - i| >= w and j + s <= N - 1; the fit is the affine
// least-squares map x_{j+s} ~ c + J x_j over them (normal equations of the
// centred differences, in the grid's list order, solved by Cholesky), at the
// first radius radius * 2^g with at least minNeighbours neighbours and a
// positive definite system. The grids are built in the constructor (caller-free
// storage of N + nb^2 + 1 ints per radius; std::length_error for a
// boxesPerSide the grid rejects, std::bad_alloc); fit() allocates nothing and
// only reads shared state, so several threads may call it with their own Scratch.
class SpectrumFits {
public:
    SpectrumFits(const double* phaseSpace, int vectorCount, int embeddingDim,
                 const SpectrumSettings& settings);
    SpectrumFits(const SpectrumFits&) = delete;
    SpectrumFits& operator=(const SpectrumFits&) = delete;

    int references() const noexcept { return references_; }
    int embeddingDim() const noexcept { return m_; }
    const SpectrumSettings& settings() const noexcept { return s_; }

    struct Scratch {
        std::vector<int> list;
        std::vector<double> normal, rhs, mean;
    };
    Scratch scratch() const;

    // Fits the Jacobian of reference t into jac (m * m, row-major): returns the
    // radius index g used, or -1 when no radius gave a fit (jac then undefined).
    int fit(int t, Scratch& scratch, double* jac) const noexcept;

private:
    struct Grid {
        std::vector<int> boxStart, boxedPoints;
    };
    const double* x_;
    int n_, m_, references_;
    SpectrumSettings s_;
    std::vector<Grid> storage_;
    std::vector<std::unique_ptr<neighbours::BoxGrid>> grids_;
};

// The scan along the trajectory, the one engine of the routine's callers:
// plan (the constructor sizes every buffer), count a block of references (the
// Jacobian fits, pure work on any thread and in any order), finish (each
// round's Jacobians applied in reference order to the tangent vectors, with a
// QR step after each). The results do not depend on the number of workers.
//
//   SpectrumScan scan(fits);
//   while (int blocks = scan.nextRound()) {
//       for each block b (any worker, its own Scratch): scan.countBlock(b, scratch);
//       scan.endRound();
//   }
//
// A reference without a fit is skipped (the tangent vectors keep their
// direction); so is one whose product has a zero or non-finite column.
class SpectrumScan {
public:
    static constexpr int kBlockSize = 64;
    static constexpr int kRoundBlocks = 32;
    // The running sums are kept after every `checkpointEvery` references (and
    // at the end): at most about 200 checkpoints.
    explicit SpectrumScan(const SpectrumFits& fits);

    int nextRound() noexcept;
    void countBlock(int block, SpectrumFits::Scratch& scratch) noexcept;
    void endRound() noexcept;

    // Sum over the applied Jacobians of ln R_kk, k = 0 .. m-1.
    const std::vector<double>& logSums() const noexcept { return sums_; }
    std::int64_t applied() const noexcept { return applied_; }
    std::int64_t skipped() const noexcept { return skipped_; }
    // Fits per radius index.
    const std::vector<std::int64_t>& radiusUse() const noexcept { return radiusUse_; }
    // Checkpoints: references examined, applied, then the m sums, per row.
    const std::vector<double>& checkpoints() const noexcept { return checkpoints_; }
    double examined() const noexcept { return static_cast<double>(start_); }
    double total() const noexcept { return static_cast<double>(fits_.references()); }

private:
    void apply(const double* jac) noexcept;
    void checkpoint() noexcept;

    const SpectrumFits& fits_;
    int m_;
    int start_ = 0, count_ = 0, every_;
    std::int64_t applied_ = 0, skipped_ = 0;
    std::vector<double> jacobians_, q_, product_, sums_, logs_, checkpoints_;
    std::vector<int> radius_;
    std::vector<std::int64_t> radiusUse_;
};

}  // namespace chaosbox::lyapunov
