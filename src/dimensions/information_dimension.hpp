// Fixed-mass information dimension (Badii & Politi 1985): for each mass, the mean
// log10 distance from a reference vector to its k-th nearest eligible vector, with
// the Theiler (1987) window, found by box-assisted searches of growing radius.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

// Neighbour order k and index limit E of one mass. Eligible partners j of a
// reference vector i satisfy |i - j| > w and j <= E.
struct FixedMassOrder {
    bool valid = false;          // false when no order k >= 1 follows from the arguments
    int k = 0;
    std::int64_t indexLimit = 0;  // E; equals N when the cap is not in force
};

// k = trunc(fixedMass * N') + 1 with N' = N - (2w + 1). When k > maxNeighbours,
// the candidates shrink to vectors 0 .. E with E = 2w + 1 + trunc(N' * maxNeighbours
// / k) (product exact, quotient in double, uncapped k) and k = maxNeighbours.
// Any int arguments are safe; not valid when fixedMass is NaN or so negative
// that k < 1, or when the cap leaves k < 1 (maxNeighbours < 1).
FixedMassOrder fixedMassOrder(double fixedMass, int vectorCount, int theilerWindow,
                              int maxNeighbours) noexcept;

// The largest (max - min) over the m columns of the N x m matrix, or NaN when a
// coordinate is not finite. 0 for no data.
double largestCoordinateRange(const double* phaseSpace, int vectorCount, int embeddingDim) noexcept;

// True when an estimate can be formed from these arguments at all (d1 checks
// it before any grid exists): initialRadius > 0, radiusFactor > 1, m >= 1 and
// referenceCount <= vectorCount. A radius that cannot grow, or is not a
// positive number, would leave the passes without an end; so would reference
// vectors that do not exist.
bool fixedMassRunnable(int vectorCount, int embeddingDim, double initialRadius,
                       double radiusFactor, int referenceCount) noexcept;

// ---------------------------------------------------------------------------
// Block interface, for callers that split the reference vectors over threads.
//
// Each reference vector leaves the passes at the same pass (the same radius
// r0 * factor * ... * factor) whichever other vectors are pending, so a block
// of references can run its own passes; its terms are kept with their pass, and
// fixedMassMean adds them in the serial order: pass by pass, ascending index
// within a pass. d1 is, exactly (after its checks of the arguments, see d1):
//
//   FixedMassSearch search(phaseSpace, N, m, nb, boxStart, referenceCount);
//   FixedMassBlock block(referenceCount);
//   search.runBlock(order, r0, factor, w, range, 0, referenceCount, block);
//   return fixedMassMean(&block, 1, referenceCount);
//
// with order = fixedMassOrder(...) valid and range = largestCoordinateRange(...)
// not NaN. A caller may cut 0 .. referenceCount into contiguous blocks, run
// each with a FixedMassSearch of its own thread (each search owns its grid, as
// the passes of different blocks rebuild it at different radii; pass nullptr
// for boxStart to let it own the box table too) and pass the blocks in
// ascending order to fixedMassMean: the result is bit for bit d1's.
// ---------------------------------------------------------------------------

// The terms of one block, in the order its vectors left the passes: the pass
// (0 for initialRadius) and log10 of the k-th nearest eligible distance.
class FixedMassBlock {
public:
    explicit FixedMassBlock(int capacity);  // at most `capacity` references
    FixedMassBlock(const FixedMassBlock&) = delete;
    FixedMassBlock& operator=(const FixedMassBlock&) = delete;
    FixedMassBlock(FixedMassBlock&&) noexcept = default;  // owns its terms only
    FixedMassBlock& operator=(FixedMassBlock&&) noexcept = default;

    int size() const noexcept { return count_; }
    // False when some vector of the block could never leave (see
    // FixedMassSearch::runBlock); the mean is then NaN.
    bool complete() const noexcept { return complete_; }
    int pass(int t) const noexcept { return pass_[static_cast<std::size_t>(t)]; }
    double term(int t) const noexcept { return term_[static_cast<std::size_t>(t)]; }

private:
    friend class FixedMassSearch;
    int capacity_;
    int count_ = 0;
    bool complete_ = true;
    std::vector<int> pass_;
    std::vector<double> term_;
};

// Per-thread scratch of fixed-mass runs over one matrix: the grid (box table in
// the caller's boxStart unless that is null), one neighbour list with its
// distances, and the pending list for blocks of at most `capacity` references.
// Everything is obtained in the constructor (std::length_error for an unusable
// boxesPerSide, std::bad_alloc); runBlock() only uses it. Requires
// embeddingDim >= 1.
class FixedMassSearch {
public:
    FixedMassSearch(const double* phaseSpace, int vectorCount, int embeddingDim,
                    int boxesPerSide, int* boxStart, int capacity);
    FixedMassSearch(const FixedMassSearch&) = delete;
    FixedMassSearch& operator=(const FixedMassSearch&) = delete;

    // The terms of the reference vectors first .. last - 1 (0 <= first, last <=
    // N, at most the capacities of the search and of the block) for a valid
    // order, into block (replacing what it held). The passes start at
    // initialRadius (> 0) and multiply by radiusFactor (> 1) after each; they
    // end when no vector of the block is pending, or after a pass whose radius
    // exceeded `range` (the largest coordinate range) or could not grow any
    // further: the block is then incomplete.
    void runBlock(const FixedMassOrder& order, double initialRadius, double radiusFactor,
                  int theilerWindow, double range, int first, int last,
                  FixedMassBlock& block) noexcept;

private:
    neighbours::BoxGrid grid_;
    std::vector<int> pending_;
    std::vector<int> neighbours_;
    std::vector<double> distances_;
};

static_assert(!std::is_copy_constructible_v<FixedMassSearch>);
static_assert(!std::is_copy_constructible_v<FixedMassBlock>);

// The mean over referenceCount of the terms of blocks[0 .. blockCount-1]
// (given in ascending order of their references), added pass by pass and in
// ascending index within a pass; NaN when some block is incomplete.
double fixedMassMean(const FixedMassBlock* blocks, std::size_t blockCount,
                     int referenceCount) noexcept;

// One mass. referenceCount <= 0: 0 / referenceCount without any grid. NaN
// without any grid when no estimate can be formed: initialRadius not > 0,
// radiusFactor not > 1, referenceCount > vectorCount, embeddingDim < 1, no
// valid order, a coordinate that is not finite. Otherwise the block run above.
// Throws what FixedMassSearch's constructor throws, before writing boxStart.
double d1(const double* phaseSpace, int vectorCount, int embeddingDim, double fixedMass,
          double initialRadius, double radiusFactor, int boxesPerSide, int* boxStart,
          int referenceCount, int theilerWindow, int maxNeighbours);

// d1 for masses[0 .. massCount-1] into meanLogRadii, the scratch shared by all
// masses. massCount <= 0 writes nothing. When it throws (before any mass is run),
// meanLogRadii and boxStart are as on entry.
void informationDimension(const double* phaseSpace, int vectorCount, int embeddingDim,
                          const double* fixedMasses, int massCount, double initialRadius,
                          double radiusFactor, int boxesPerSide, int* boxStart,
                          int referenceCount, int theilerWindow, int maxNeighbours,
                          double* meanLogRadii);

}  // namespace chaosbox::dimensions
