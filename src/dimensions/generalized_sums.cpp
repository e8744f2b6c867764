// Generalized correlation sums of order q (Grassberger 1983; Hentschel &
// Procaccia 1983): per-reference neighbour counts from the prefix walks of the
// correlation sums, raised to the power q - 1 and averaged over the references.
#include "fp_contract.hpp"
#include "generalized_sums.hpp"
#include "dimensions/drivers.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "chaosbox.h"
#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

namespace {

// The plan of both routines once n (the vectors of the largest dimension) is
// known: reference vectors w <= i < n - w, M = n - 2w and e = q - 1 in 64 bits
// (equal to the 32-bit values wherever those exist).
GeneralizedPlan plan(const PairCountInputs& inputs, std::int64_t n, int w, int order) noexcept {
    GeneralizedPlan p;
    p.runs = true;
    p.inputs = inputs;
    p.M = n - 2 * static_cast<std::int64_t>(w);
    p.exponent = static_cast<double>(static_cast<std::int64_t>(order) - 1);
    if (p.M > 0) {  // w < n - w, so n fits an int
        p.referenceBegin = w;
        p.referenceEnd = static_cast<int>(n) - w;
        p.rule = PartnerRule{static_cast<int>(n), w + 1, true};
    }
    return p;
}

}  // namespace

GeneralizedPlan generalizedCorrDimPlan(const double* series, int seriesLength,
                                       const double* phaseSpace, int timeLag, int vectorCount,
                                       int minEmbeddingDim, int maxEmbeddingDim, int order,
                                       const double* radii, int radiusCount, int boxesPerSide,
                                       int theilerWindow) noexcept {
    if (radiusCount < 1 || minEmbeddingDim < 1 || maxEmbeddingDim < minEmbeddingDim ||
        timeLag < 0 || theilerWindow < 0 || !neighbours::validBoxesPerSide(boxesPerSide))
        return GeneralizedPlan{};
    // (maxEmbeddingDim - 1)*timeLag may exceed 32 bits.
    const std::int64_t n = static_cast<std::int64_t>(seriesLength) -
                           static_cast<std::int64_t>(maxEmbeddingDim - 1) * timeLag;
    // More vectors than matrix rows would search rows that do not exist.
    if (n > vectorCount) return GeneralizedPlan{};
    const PairCountInputs inputs{series,  phaseSpace, vectorCount, minEmbeddingDim,
                                 timeLag, maxEmbeddingDim - minEmbeddingDim + 1,
                                 radii,   radiusCount, boxesPerSide};
    return plan(inputs, n, theilerWindow, order);
}

GeneralizedPlan generalizedCorrDimFromTakensPlan(const double* phaseSpace, int vectorCount,
                                                 int embeddingDim, int order,
                                                 const double* radii, int radiusCount,
                                                 int boxesPerSide, int theilerWindow) noexcept {
    if (radiusCount < 1 || embeddingDim < 1 || theilerWindow < 0 ||
        !neighbours::validBoxesPerSide(boxesPerSide))
        return GeneralizedPlan{};
    const PairCountInputs inputs{nullptr, phaseSpace, vectorCount, embeddingDim, 0,
                                 1,       radii,      radiusCount, boxesPerSide};
    return plan(inputs, vectorCount, theilerWindow, order);
}

GeneralizedCount::GeneralizedCount(const GeneralizedPlan& plan)
    : plan_(plan), dimensions_(plan.inputs.dimensions), radiusCount_(plan.inputs.radiusCount) {
    if (plan_.referenceBegin < plan_.referenceEnd)
        pairs_.emplace(plan_.inputs, plan_.rule);
}

GeneralizedCount::Workspace::Workspace(const GeneralizedCount& count)
    : histogram_(static_cast<std::size_t>(count.dimensions_) *
                     (static_cast<std::size_t>(count.radiusCount_) + 1),
                 0) {
    if (count.pairs_) pairs_.emplace(*count.pairs_);
}

GeneralizedCount::Block::Block(const GeneralizedCount& count, int capacity)
    : capacity_(std::max(capacity, 0)) {
    const std::size_t cells = static_cast<std::size_t>(count.cells());
    if (cells != 0 && static_cast<std::size_t>(capacity_) > counts_.max_size() / cells)
        throw std::length_error("block capacity out of range");
    counts_.assign(static_cast<std::size_t>(capacity_) * cells, 0);
}

GeneralizedCount::Totals::Totals(const GeneralizedCount& count)
    : sums_(static_cast<std::size_t>(count.cells()), 0.0),
      // A count never exceeds N - 1; -1 marks a power not yet formed, as no
      // power of a count is negative.
      powers_(count.pairs_ ? static_cast<std::size_t>(count.pairs_->vectorCount()) + 1 : 1,
              -1.0) {}

void GeneralizedCount::countBlock(int first, int last, Workspace& workspace,
                                  Block& block) const noexcept {
    first = std::max(first, plan_.referenceBegin);
    last = std::min(last, plan_.referenceEnd);
    if (last - first > block.capacity_) last = first + block.capacity_;
    block.first_ = first;
    block.last_ = std::max(first, last);
    if (first >= last || !pairs_) return;

    const int D = dimensions_, R = radiusCount_;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(R) + 1;
    const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(D) * R;
    std::int64_t* histogram = workspace.histogram_.data();
    std::int32_t* counts = block.counts_.data();
    PrefixHistogram sink{histogram, stride};
    const auto done = [&](int i) noexcept {
        // No row has a longer prefix than row 0: only the cells below the
        // longest there can have been reached and need reading and clearing.
        int reached = R;
        while (reached > 0 && histogram[reached] == 0) --reached;
        std::int32_t* out = counts + static_cast<std::ptrdiff_t>(i - first) * cells;
        for (int k = 0; k < D; ++k) {
            std::int64_t* row = histogram + k * stride;
            // The count of cell (k, r): the pairs with a prefix longer than r.
            std::int64_t partners = 0;
            for (int r = R - 1; r >= reached; --r) out[k + r * D] = 0;
            for (int r = reached - 1; r >= 0; --r) {
                partners += row[r + 1];
                row[r + 1] = 0;
                out[k + r * D] = static_cast<std::int32_t>(partners);
            }
        }
    };
    pairs_->run(first, last, *workspace.pairs_, sink, done);
}

void GeneralizedCount::merge(const Block& block, Totals& totals) const noexcept {
    const double e = plan_.exponent;
    double* powers = totals.powers_.data();
    // The same value as pow(count, e) at every use.
    const auto power = [powers, e](std::int32_t count) noexcept {
        double& v = powers[count];
        if (v < 0.0) v = std::pow(static_cast<double>(count), e);
        return v;
    };
    // A zero count adds pow(0, e): exactly 0 for e > 0 (adding it changes no
    // sum, which starts at +0), so those are skipped; 1 for e = 0 and +inf for
    // e < 0, so then every cell receives it.
    const bool skipZeros = e > 0.0;
    const int cells = this->cells();
    double* sums = totals.sums_.data();
    const std::int32_t* counts = block.counts_.data();
    for (int i = block.first_; i < block.last_; ++i, counts += cells)
        for (int c = 0; c < cells; ++c)
            if (counts[c] > 0 || !skipZeros) sums[c] += power(counts[c]);
}

void GeneralizedCount::finish(const Totals& totals, double* generalizedSums) const noexcept {
    const std::int64_t M = plan_.M;
    const double norm =
        static_cast<double>(M) * std::pow(static_cast<double>(M - 1), plan_.exponent);
    const int cells = this->cells();
    for (int c = 0; c < cells; ++c)
        generalizedSums[c] = (generalizedSums[c] + totals.sums_[c]) / norm;
}

GeneralizedRules generalizedRules(int vectorCount, int theilerWindow) noexcept {
    GeneralizedRules rules;
    const std::int64_t M = static_cast<std::int64_t>(vectorCount) - 2 * static_cast<std::int64_t>(theilerWindow);
    rules.references = M;
    rules.pairs = static_cast<double>(M) * static_cast<double>(M - 1);
    // N - 2w >= 2: w <= (N - 2) / 2.
    rules.maxWindow = vectorCount >= 2 ? (vectorCount - 2) / 2 : 0;
    if (M > 2) {
        const double e = std::floor((std::log(std::numeric_limits<double>::max()) -
                                     std::log(static_cast<double>(M))) /
                                    std::log(static_cast<double>(M - 1)));
        rules.lowestOrder = static_cast<int>(std::max<double>(-kMaxOrder, 1.0 - e));
        rules.highestOrder = static_cast<int>(std::min<double>(kMaxOrder, 1.0 + e));
    }
    return rules;
}

namespace {

// The driver on the calling thread in blocks of kSerialBlock references.
void formSums(const GeneralizedPlan& plan, double* generalizedSums) {
    parallel::Unwatched unwatched;
    runGeneralized(plan, 1, unwatched, generalizedSums, GeneralizedCount::kSerialBlock);
}

}  // namespace

void generalizedCorrDim(const double* series, int seriesLength, const double* phaseSpace,
                        int timeLag, int vectorCount, int minEmbeddingDim, int maxEmbeddingDim,
                        int order, const double* radii, int radiusCount, int boxesPerSide,
                        int theilerWindow, double* generalizedSums) {
    formSums(generalizedCorrDimPlan(series, seriesLength, phaseSpace, timeLag, vectorCount,
                                    minEmbeddingDim, maxEmbeddingDim, order, radii, radiusCount,
                                    boxesPerSide, theilerWindow),
             generalizedSums);
}

void generalizedCorrDimFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                                  int order, const double* radii, int radiusCount,
                                  int boxesPerSide, int theilerWindow, double* generalizedSums) {
    formSums(generalizedCorrDimFromTakensPlan(phaseSpace, vectorCount, embeddingDim, order, radii,
                                              radiusCount, boxesPerSide, theilerWindow),
             generalizedSums);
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
