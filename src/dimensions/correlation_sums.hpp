// Correlation sums over a radius list and a range of embedding dimensions
// (Grassberger & Procaccia 1983), with a Theiler (1986) window, over the pairs
// of a box-assisted neighbour search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dimensions/pair_counting.hpp"

namespace chaosbox::dimensions {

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

// ---------------------------------------------------------------------------
// Block interface, for callers that split the reference vectors over threads.
//
// Both routines above are, exactly:
//
//   const CorrelationPlan plan = corrDimPlan(...);   // or corrDimFromTakensPlan
//   if (!plan.counts) return;                        // output untouched
//   const CorrelationCount count(plan);              // all shared scratch
//   CorrelationCount::Workspace workspace(count);    // per thread
//   CorrelationCount::Block block(count);            // per block
//   count.countBlock(0, plan.referenceEnd, workspace, block);
//   count.finish(&block, 1, correlationSums);
//
// A caller may instead cut 0 .. referenceEnd into contiguous blocks, count each
// block into its own Block on any thread (one Workspace per thread, used by one
// block at a time), and pass all the blocks to finish(): the blocks hold
// integer pair counts, so any cut gives the same bits as the routine. Nothing is
// allocated after the constructors; countBlock and finish do not throw.
// ---------------------------------------------------------------------------

// What one call counts, fixed from its arguments before any scratch exists.
struct CorrelationPlan {
    bool counts = false;  // false: the call leaves its output untouched
    PairCountInputs inputs;
    PartnerRule rule;      // partners i + gap <= j < referenceEnd
    int referenceEnd = 0;  // reference vectors 0 .. referenceEnd - 1
    double increment = 0.0;  // delta, added once per counted pair to each cell it reaches
};

CorrelationPlan corrDimPlan(const double* series, int seriesLength, const double* phaseSpace,
                            int timeLag, int vectorCount, int minEmbeddingDim,
                            int maxEmbeddingDim, const double* radii, int radiusCount,
                            int boxesPerSide, int theilerWindow) noexcept;
CorrelationPlan corrDimFromTakensPlan(const double* phaseSpace, int vectorCount,
                                      int embeddingDim, const double* radii, int radiusCount,
                                      int boxesPerSide, int theilerWindow) noexcept;

// The shared, read-only part of one count: the pair count's grid and inputs.
// Requires plan.counts. Throws std::bad_alloc.
class CorrelationCount {
public:
    explicit CorrelationCount(const CorrelationPlan& plan);
    CorrelationCount(const CorrelationCount&) = delete;
    CorrelationCount& operator=(const CorrelationCount&) = delete;

    // Per-thread scratch of the walks (a partner list with its distances).
    class Workspace {
    public:
        explicit Workspace(const CorrelationCount& count) : pairs_(count.pairs_) {}
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;
        Workspace(Workspace&&) noexcept = default;  // owns its buffers only
        Workspace& operator=(Workspace&&) noexcept = default;

    private:
        friend class CorrelationCount;
        PairCounting::Workspace pairs_;
    };

    // The partial result of blocks of reference vectors: per dimension row k,
    // the number of counted pairs whose prefix ended with length p, at
    // counts[k * (R + 1) + p] plus counts[D * (R + 1) + k * (R + 1) + p] (the
    // walks count alternate partners into two copies; 64 bits: the pairs
    // within a large radius exceed 2^31 already for n near 65,000).
    // Starts at zero; countBlock adds into it.
    class Block {
    public:
        explicit Block(const CorrelationCount& count);
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        Block(Block&&) noexcept = default;  // owns its counts only
        Block& operator=(Block&&) noexcept = default;
        void clear() noexcept;
        const std::vector<std::int64_t>& counts() const noexcept { return counts_; }

    private:
        friend class CorrelationCount;
        std::vector<std::int64_t> counts_;
    };

    int referenceEnd() const noexcept { return plan_.referenceEnd; }

    // Counts the pairs of the reference vectors first .. last - 1 (within
    // 0 .. referenceEnd) into block.
    void countBlock(int first, int last, Workspace& workspace, Block& block) const noexcept;
    // The partner search of countBlock alone (a phase timer for the benchmark):
    // the number of partners listed.
    long long searchBlock(int first, int last, Workspace& workspace) const noexcept {
        return pairs_.listPartners(std::max(first, 0), std::min(last, plan_.referenceEnd),
                                   workspace.pairs_);
    }

    // Adds the counts of blocks[0 .. blockCount-1] into correlationSums (D x R):
    // cell (k, r) receives the increment once per pair with a prefix longer than
    // r at row k, one addition after the other (see addRepeatedly).
    void finish(const Block* blocks, std::size_t blockCount,
                double* correlationSums) const noexcept;
    // The same cells' pair counts (D x R, overwritten): cell (k, r) the number
    // of pairs with a prefix longer than r at row k, exact below 2^53.
    void pairCounts(const Block* blocks, std::size_t blockCount, double* counts) const noexcept;

private:
    CorrelationPlan plan_;
    PairCounting pairs_;
};

static_assert(!std::is_copy_constructible_v<CorrelationCount>);
static_assert(!std::is_copy_constructible_v<CorrelationCount::Block>);

}  // namespace chaosbox::dimensions
