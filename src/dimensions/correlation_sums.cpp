// Correlation sums (Grassberger & Procaccia 1983) with a Theiler (1986) window:
// one box-assisted search per reference vector, prefix walks for the smaller
// radii and the larger embedding dimensions, pair counts per prefix length.
#include "fp_contract.hpp"
#include "correlation_sums.hpp"
#include "dimensions/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "chaosbox.h"
#include "dimensions/add_repeatedly.hpp"
#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

namespace {

// 1 / (0.5*(n-w)*(n-w+1)). n - w and n - w + 1 are formed in 64 bits, which
// gives the 32-bit values wherever those exist and no overflow elsewhere.
double pairIncrement(int n, int w) noexcept {
    const std::int64_t a = static_cast<std::int64_t>(n) - w;
    const double norm = static_cast<double>(a) * static_cast<double>(a + 1) * 0.5;
    return 1.0 / norm;
}

std::size_t histogramSize(int dimensions, int radiusCount) {
    return static_cast<std::size_t>(dimensions) * (static_cast<std::size_t>(radiusCount) + 1);
}

// A block keeps two copies of the histogram (see PrefixHistogram).
constexpr std::size_t kCopies = 2;

}  // namespace

CorrelationPlan corrDimPlan(const double* series, int seriesLength, const double* phaseSpace,
                            int timeLag, int vectorCount, int minEmbeddingDim,
                            int maxEmbeddingDim, const double* radii, int radiusCount,
                            int boxesPerSide, int theilerWindow) noexcept {
    CorrelationPlan plan;
    if (radiusCount < 1 || minEmbeddingDim < 1 || maxEmbeddingDim < minEmbeddingDim ||
        timeLag < 0 || !neighbours::validBoxesPerSide(boxesPerSide))
        return plan;
    // (maxEmbeddingDim - 1)*timeLag may exceed 32 bits.
    const std::int64_t n64 = static_cast<std::int64_t>(seriesLength) -
                             static_cast<std::int64_t>(maxEmbeddingDim - 1) * timeLag;
    // More reference vectors than matrix rows would search rows that do not exist.
    if (n64 <= 0 || n64 > vectorCount) return plan;
    const int n = static_cast<int>(n64);
    // Partners need j - i >= w and j > i.
    const std::int64_t gap = std::max<std::int64_t>(theilerWindow, 1);
    if (gap >= n) return plan;  // no pair qualifies

    plan.inputs = PairCountInputs{series,     phaseSpace,
                                  vectorCount, minEmbeddingDim,
                                  timeLag,    maxEmbeddingDim - minEmbeddingDim + 1,
                                  radii,      radiusCount,
                                  boxesPerSide};
    plan.rule = PartnerRule{n, static_cast<int>(gap), false};
    plan.referenceEnd = n;
    plan.increment = pairIncrement(n, theilerWindow);
    plan.counts = true;
    return plan;
}

CorrelationPlan corrDimFromTakensPlan(const double* phaseSpace, int vectorCount,
                                      int embeddingDim, const double* radii, int radiusCount,
                                      int boxesPerSide, int theilerWindow) noexcept {
    CorrelationPlan plan;
    if (radiusCount < 1 || embeddingDim < 1 || vectorCount <= 0 ||
        !neighbours::validBoxesPerSide(boxesPerSide))
        return plan;
    const int N = vectorCount;
    // Partners need j - i > w (strict) and j > i; the normaliser is the same
    // expression as with the non-strict window.
    const std::int64_t gap =
        std::max<std::int64_t>(static_cast<std::int64_t>(theilerWindow) + 1, 1);
    if (gap >= N) return plan;

    plan.inputs = PairCountInputs{nullptr, phaseSpace, N,      embeddingDim, 0,
                                  1,       radii,      radiusCount, boxesPerSide};
    plan.rule = PartnerRule{N, static_cast<int>(gap), false};
    plan.referenceEnd = N;
    plan.increment = pairIncrement(N, theilerWindow);
    plan.counts = true;
    return plan;
}

CorrelationCount::CorrelationCount(const CorrelationPlan& plan)
    : plan_(plan), pairs_(plan.inputs, plan.rule) {}

CorrelationCount::Block::Block(const CorrelationCount& count)
    : counts_(kCopies * histogramSize(count.pairs_.dimensions(), count.pairs_.radiusCount()), 0) {}

void CorrelationCount::Block::clear() noexcept { std::fill(counts_.begin(), counts_.end(), 0); }

void CorrelationCount::countBlock(int first, int last, Workspace& workspace,
                                  Block& block) const noexcept {
    first = std::max(first, 0);
    last = std::min(last, plan_.referenceEnd);
    PrefixHistogram sink{
        block.counts_.data(), static_cast<std::ptrdiff_t>(pairs_.radiusCount()) + 1,
        static_cast<std::ptrdiff_t>(histogramSize(pairs_.dimensions(), pairs_.radiusCount()))};
    pairs_.run(first, last, workspace.pairs_, sink, [](int) noexcept {});
}

namespace {

// visit(cell, pairs) for each cell (k, r) of the D x R sums with pairs > 0:
// the pairs of all blocks whose prefix at row k is longer than r.
template <class Visit>
void forEachCell(const CorrelationCount::Block* blocks, std::size_t blockCount, int D, int R,
                 Visit&& visit) noexcept {
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(R) + 1;
    const std::ptrdiff_t second = static_cast<std::ptrdiff_t>(histogramSize(D, R));
    for (int k = 0; k < D; ++k) {
        std::uint64_t pairs = 0;
        for (int r = R - 1; r >= 0; --r) {
            for (std::size_t b = 0; b < blockCount; ++b) {
                const std::int64_t* counts = blocks[b].counts().data() + k * stride + r + 1;
                pairs += static_cast<std::uint64_t>(counts[0]) +
                         static_cast<std::uint64_t>(counts[second]);
            }
            if (pairs != 0) visit(k + static_cast<std::ptrdiff_t>(r) * D, pairs);
        }
    }
}

}  // namespace

void CorrelationCount::finish(const Block* blocks, std::size_t blockCount,
                              double* correlationSums) const noexcept {
    // Every increment is the same delta, so a cell is its value on entry with
    // delta added once per pair, in any order: addRepeatedly gives exactly that.
    forEachCell(blocks, blockCount, pairs_.dimensions(), pairs_.radiusCount(),
                [&](std::ptrdiff_t cell, std::uint64_t pairs) {
                    double& sum = correlationSums[cell];
                    sum = addRepeatedly(sum, plan_.increment, pairs);
                });
}

void CorrelationCount::pairCounts(const Block* blocks, std::size_t blockCount,
                                  double* counts) const noexcept {
    const std::ptrdiff_t cells =
        static_cast<std::ptrdiff_t>(pairs_.dimensions()) * pairs_.radiusCount();
    std::fill(counts, counts + cells, 0.0);
    forEachCell(blocks, blockCount, pairs_.dimensions(), pairs_.radiusCount(),
                [&](std::ptrdiff_t cell, std::uint64_t pairs) {
                    counts[cell] = static_cast<double>(pairs);
                });
}

namespace {

// The driver on the calling thread, every reference in one block.
void countAll(const CorrelationPlan& plan, double* correlationSums) {
    parallel::Unwatched unwatched;
    runCorrelation(plan, 1, unwatched, correlationSums, nullptr, 0);
}

}  // namespace

void corrDim(const double* series, int seriesLength, const double* phaseSpace, int timeLag,
             int vectorCount, int minEmbeddingDim, int maxEmbeddingDim, const double* radii,
             int radiusCount, int boxesPerSide, int theilerWindow, double* correlationSums) {
    countAll(corrDimPlan(series, seriesLength, phaseSpace, timeLag, vectorCount, minEmbeddingDim,
                         maxEmbeddingDim, radii, radiusCount, boxesPerSide, theilerWindow),
             correlationSums);
}

void corrDimFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                       const double* radii, int radiusCount, int boxesPerSide,
                       int theilerWindow, double* correlationSums) {
    countAll(corrDimFromTakensPlan(phaseSpace, vectorCount, embeddingDim, radii, radiusCount,
                                   boxesPerSide, theilerWindow),
             correlationSums);
}

}  // namespace chaosbox::dimensions

extern "C" {

void corrDim(const double* series, const int* seriesLength, const double* phaseSpace,
             const int* timeLag, const int* vectorCount, const int* minEmbeddingDim,
             const int* maxEmbeddingDim, const double* radii, const int* radiusCount,
             const int* boxesPerSide, const int* theilerWindow, double* correlationSums) {
    try {
        chaosbox::dimensions::corrDim(series, *seriesLength, phaseSpace, *timeLag, *vectorCount,
                                      *minEmbeddingDim, *maxEmbeddingDim, radii, *radiusCount,
                                      *boxesPerSide, *theilerWindow, correlationSums);
    } catch (...) {
        // Scratch could not be obtained: the output has not been written yet.
    }
}

void corrDimFromTakens(const double* phaseSpace, const int* vectorCount, const int* embeddingDim,
                       const double* radii, const int* radiusCount, const int* boxesPerSide,
                       const int* theilerWindow, double* correlationSums) {
    try {
        chaosbox::dimensions::corrDimFromTakens(phaseSpace, *vectorCount, *embeddingDim, radii,
                                                *radiusCount, *boxesPerSide, *theilerWindow,
                                                correlationSums);
    } catch (...) {
        // Scratch could not be obtained: the output has not been written yet.
    }
}

}  // extern "C"
