// Generalized correlation sums of integer order q (Grassberger 1983, Hentschel &
// Procaccia 1983): C_q(r) = (1/M) sum_i [n_i(r) / (M - 1)]^(q-1) over the M
// reference vectors i, n_i(r) the partners of i within r outside a Theiler window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "dimensions/pair_counting.hpp"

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

// ---------------------------------------------------------------------------
// Block interface, for callers that split the reference vectors over threads.
//
// The power of each reference's counts is summed in ascending reference order,
// so a block keeps its references' own counts and the sums are formed in the
// serial order when the blocks are merged. Both routines above are, exactly:
//
//   const GeneralizedPlan plan = generalizedCorrDimPlan(...);  // or ...FromTakensPlan
//   if (!plan.runs) return;                                    // output untouched
//   const GeneralizedCount count(plan);         // shared scratch (none without references)
//   GeneralizedCount::Workspace workspace(count);            // per thread
//   GeneralizedCount::Block block(count, GeneralizedCount::kSerialBlock);
//   GeneralizedCount::Totals totals(count);
//   for (first = plan.referenceBegin; first < plan.referenceEnd; first += kSerialBlock) {
//       count.countBlock(first, min(first + kSerialBlock, plan.referenceEnd), workspace, block);
//       count.merge(block, totals);
//   }
//   count.finish(totals, generalizedSums);
//
// A caller may count any contiguous blocks of referenceBegin .. referenceEnd on
// any thread (one Workspace per thread, a Block per block in flight) and merge
// the blocks in ascending order of their references, each exactly once: the
// result is bit for bit the routine's. Nothing is allocated after the
// constructors; countBlock, merge and finish do not throw.
// ---------------------------------------------------------------------------

// The orders q the sums take: |q| <= kMaxOrder, q != 1.
constexpr int kMaxOrder = 1000;

// The rules of the sums for N vectors and a window w (pairs |j - i| > w):
// the references M = N - 2w, the pairs M (M - 1) of the normaliser, the
// largest window that leaves two references, and the orders for which the
// powers (count / (M - 1))^(q - 1) of counts up to M - 1 and the normaliser
// M (M - 1)^(q - 1) stay finite and nonzero (M (M - 1)^|q - 1| below the
// largest double; every order within kMaxOrder while M <= 2).
struct GeneralizedRules {
    std::int64_t references = 0;
    double pairs = 0.0;
    int maxWindow = 0;
    int lowestOrder = -kMaxOrder, highestOrder = kMaxOrder;
};
GeneralizedRules generalizedRules(int vectorCount, int theilerWindow) noexcept;

struct GeneralizedPlan {
    bool runs = false;  // false: the call leaves its output untouched
    PairCountInputs inputs;
    PartnerRule rule;  // partners j < n with |j - i| > w, on both sides
    int referenceBegin = 0, referenceEnd = 0;  // w .. n - w - 1; empty when M <= 0
    std::int64_t M = 0;                        // n - 2w, the normaliser's count
    double exponent = 0.0;                     // e = q - 1
};

GeneralizedPlan generalizedCorrDimPlan(const double* series, int seriesLength,
                                       const double* phaseSpace, int timeLag, int vectorCount,
                                       int minEmbeddingDim, int maxEmbeddingDim, int order,
                                       const double* radii, int radiusCount, int boxesPerSide,
                                       int theilerWindow) noexcept;
GeneralizedPlan generalizedCorrDimFromTakensPlan(const double* phaseSpace, int vectorCount,
                                                 int embeddingDim, int order,
                                                 const double* radii, int radiusCount,
                                                 int boxesPerSide, int theilerWindow) noexcept;

// Requires plan.runs. Throws std::bad_alloc (and std::length_error for a
// block capacity beyond the memory's reach).
class GeneralizedCount {
public:
    // References per block of the routines themselves.
    static constexpr int kSerialBlock = 2048;

    explicit GeneralizedCount(const GeneralizedPlan& plan);
    GeneralizedCount(const GeneralizedCount&) = delete;
    GeneralizedCount& operator=(const GeneralizedCount&) = delete;

    int referenceBegin() const noexcept { return plan_.referenceBegin; }
    int referenceEnd() const noexcept { return plan_.referenceEnd; }
    int cells() const noexcept { return dimensions_ * radiusCount_; }

    // Per-thread scratch: the pair count's and one reference's prefix histogram.
    class Workspace {
    public:
        explicit Workspace(const GeneralizedCount& count);
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;
        Workspace(Workspace&&) noexcept = default;  // owns its buffers only
        Workspace& operator=(Workspace&&) noexcept = default;

    private:
        friend class GeneralizedCount;
        std::optional<PairCounting::Workspace> pairs_;  // none without references
        std::vector<std::int64_t> histogram_;
    };

    // The partial result of one block of at most `capacity` references: for
    // each, its partner count n_i of every cell (k, r), at
    // counts[(i - first) * D*R + k + r*D] (a count is below N).
    class Block {
    public:
        Block(const GeneralizedCount& count, int capacity);
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        Block(Block&&) noexcept = default;  // owns its counts only
        Block& operator=(Block&&) noexcept = default;
        int first() const noexcept { return first_; }
        int last() const noexcept { return last_; }
        const std::vector<std::int32_t>& counts() const noexcept { return counts_; }

    private:
        friend class GeneralizedCount;
        int capacity_;
        int first_ = 0, last_ = 0;
        std::vector<std::int32_t> counts_;
    };

    // The per-cell sums of the powers, in the serial order, and the powers of
    // the counts met so far (one pow per distinct count).
    class Totals {
    public:
        explicit Totals(const GeneralizedCount& count);
        Totals(const Totals&) = delete;
        Totals& operator=(const Totals&) = delete;

    private:
        friend class GeneralizedCount;
        std::vector<double> sums_;
        std::vector<double> powers_;
    };

    // Counts the references first .. last - 1 (clipped to referenceBegin ..
    // referenceEnd, and to first + the block's capacity) into block, replacing
    // what it held.
    void countBlock(int first, int last, Workspace& workspace, Block& block) const noexcept;

    // Adds pow(n_i, e) of every cell for the block's references, in ascending
    // order, to totals. Blocks are merged in ascending order of references.
    void merge(const Block& block, Totals& totals) const noexcept;

    // generalizedSums[cell] <- (value on entry + totals) / (M * pow(M - 1, e)).
    void finish(const Totals& totals, double* generalizedSums) const noexcept;

private:
    GeneralizedPlan plan_;
    int dimensions_, radiusCount_;
    std::optional<PairCounting> pairs_;  // none without reference vectors
};

static_assert(!std::is_copy_constructible_v<GeneralizedCount>);
static_assert(!std::is_copy_constructible_v<GeneralizedCount::Block>);
static_assert(!std::is_copy_constructible_v<GeneralizedCount::Totals>);

}  // namespace chaosbox::dimensions
