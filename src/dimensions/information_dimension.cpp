// Fixed-mass information dimension (Badii & Politi 1985): mean log10 distance to
// the k-th nearest eligible vector, with the Theiler (1987) window |i - j| > w.
#include "fp_contract.hpp"
#include "information_dimension.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "chaosbox.h"

namespace chaosbox::dimensions {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// a * b exactly (|a| < 2^33 and 0 < b < 2^31, so the magnitude fits 64 unsigned
// bits), rounded to double once for the division that follows.
double exactProduct(std::int64_t a, int b) noexcept {
    const std::uint64_t magnitude =
        (a < 0 ? static_cast<std::uint64_t>(-a) : static_cast<std::uint64_t>(a)) *
        static_cast<std::uint64_t>(b);
    const double value = static_cast<double>(magnitude);
    return a < 0 ? -value : value;
}

}  // namespace

FixedMassOrder fixedMassOrder(double fixedMass, int vectorCount, int theilerWindow,
                              int maxNeighbours) noexcept {
    FixedMassOrder order;
    // 2w + 1 and N - (2w + 1) leave the 32-bit range for large |w|: 64 bits,
    // where |N'| < 2^33.
    const std::int64_t window = 2 * static_cast<std::int64_t>(theilerWindow) + 1;
    const std::int64_t candidates = static_cast<std::int64_t>(vectorCount) - window;
    // Kept in double until it is known to fit an int: a huge or NaN mass must not
    // reach the conversion.
    const double uncapped = std::trunc(fixedMass * static_cast<double>(candidates)) + 1.0;
    if (!(uncapped >= 1.0)) return order;
    if (uncapped > static_cast<double>(maxNeighbours)) {
        if (maxNeighbours < 1) return order;
        // The product may exceed 32 bits; the quotient by the uncapped k is in
        // double precision. Its magnitude stays below |N'| since k > maxNeighbours.
        const double reduced =
            std::trunc(exactProduct(candidates, maxNeighbours) / uncapped);
        order.k = maxNeighbours;
        order.indexLimit = window + static_cast<std::int64_t>(reduced);
    } else {
        order.k = static_cast<int>(uncapped);
        order.indexLimit = vectorCount;
    }
    order.valid = true;
    return order;
}

bool fixedMassRunnable(int vectorCount, int embeddingDim, double initialRadius,
                       double radiusFactor, int referenceCount) noexcept {
    return initialRadius > 0.0 && radiusFactor > 1.0 && embeddingDim >= 1 &&
           referenceCount <= vectorCount;
}

double largestCoordinateRange(const double* phaseSpace, int vectorCount,
                              int embeddingDim) noexcept {
    if (vectorCount <= 0 || embeddingDim < 1) return 0.0;
    const std::size_t n = static_cast<std::size_t>(vectorCount);
    double largest = 0.0;
    for (int c = 0; c < embeddingDim; ++c) {
        const double* column = phaseSpace + static_cast<std::size_t>(c) * n;
        double lo = column[0], hi = column[0];
        for (std::size_t i = 0; i < n; ++i) {
            const double v = column[i];
            if (!std::isfinite(v)) return kNaN;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // May overflow to +inf for huge magnitudes; the passes then end once the
        // radius itself stops growing.
        largest = std::max(largest, hi - lo);
    }
    return largest;
}

FixedMassBlock::FixedMassBlock(int capacity)
    : capacity_(std::max(capacity, 0)),
      pass_(static_cast<std::size_t>(capacity_)),
      term_(static_cast<std::size_t>(capacity_)) {}

FixedMassSearch::FixedMassSearch(const double* phaseSpace, int vectorCount, int embeddingDim,
                                 int boxesPerSide, int* boxStart, int capacity)
    : grid_(phaseSpace, vectorCount, embeddingDim, boxesPerSide, boxStart),
      pending_(static_cast<std::size_t>(std::max(capacity, 0))),
      neighbours_(static_cast<std::size_t>(grid_.vectorCount())),
      distances_(static_cast<std::size_t>(grid_.vectorCount())) {}

void FixedMassSearch::runBlock(const FixedMassOrder& order, double initialRadius,
                               double radiusFactor, int theilerWindow, double range, int first,
                               int last, FixedMassBlock& block) noexcept {
    const int k = order.k;
    const int n = grid_.vectorCount();
    const int w = theilerWindow;
    // E clamped to the rows that exist (E = N when uncapped, E < 0 excludes all).
    const int lastEligible = order.indexLimit >= n  ? n - 1
                             : order.indexLimit < 0 ? -1
                                                    : static_cast<int>(order.indexLimit);
    first = std::max(first, 0);
    last = std::min(last, n);
    const int room = std::min(static_cast<int>(pending_.size()), block.capacity_);
    if (last - first > room) last = first + room;
    int* pending = pending_.data();
    int* list = neighbours_.data();
    double* dist = distances_.data();

    block.count_ = 0;
    block.complete_ = true;
    int pendingCount = std::max(last - first, 0);
    if (pendingCount == 0) return;
    for (int p = 0; p < pendingCount; ++p) pending[p] = first + p;
    double r = initialRadius;
    for (int pass = 0;; ++pass) {
        grid_.build(r);
        int kept = 0;
        for (int p = 0; p < pendingCount; ++p) {
            const int i = pending[p];
            const int found = grid_.search(i, list, dist);
            // Keep the distances of eligible entries, compacted in place.
            int collected = 0;
            for (int q = 0; q < found; ++q) {
                const int j = list[q];
                const int gap = i > j ? i - j : j - i;
                if (gap > w && j <= lastEligible) dist[collected++] = dist[q];
            }
            if (collected < k) {
                // Still pending; kept < p + 1, so the list stays ascending in place.
                pending[kept++] = i;
                continue;
            }
            // Every vector closer than r is listed, so the k-th smallest collected
            // distance is the k-th nearest eligible of the whole matrix; only its
            // value enters, hence a selection instead of a sort.
            std::nth_element(dist, dist + (k - 1), dist + collected);
            // Leaving order: pass by pass, ascending within one.
            block.pass_[static_cast<std::size_t>(block.count_)] = pass;
            block.term_[static_cast<std::size_t>(block.count_)] = std::log10(dist[k - 1]);
            ++block.count_;
        }
        pendingCount = kept;
        if (pendingCount == 0) return;
        const double next = r * radiusFactor;
        // A pass at a radius above the largest coordinate range listed every
        // vector for every other, so whoever is still pending can never leave; a
        // radius that no longer grows (infinite, or a subnormal one that the
        // factor rounds back) would repeat the same pass forever.
        if (r > range || !(next > r)) {
            block.complete_ = false;
            return;
        }
        r = next;
    }
}

double fixedMassMean(const FixedMassBlock* blocks, std::size_t blockCount,
                     int referenceCount) noexcept {
    int lastPass = -1;
    for (std::size_t b = 0; b < blockCount; ++b) {
        if (!blocks[b].complete()) return kNaN;
        if (blocks[b].size() > 0)
            lastPass = std::max(lastPass, blocks[b].pass(blocks[b].size() - 1));
    }
    // The serial order: pass by pass, and within a pass the blocks in order,
    // each block's vectors of that pass being one run of its leaving order.
    double sum = 0.0;
    for (int pass = 0; pass <= lastPass; ++pass)
        for (std::size_t b = 0; b < blockCount; ++b) {
            const FixedMassBlock& block = blocks[b];
            int lo = 0, hi = block.size();
            while (lo < hi) {  // the first entry of this pass or a later one
                const int mid = lo + (hi - lo) / 2;
                if (block.pass(mid) < pass)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            for (int t = lo; t < block.size() && block.pass(t) == pass; ++t) sum += block.term(t);
        }
    return sum / referenceCount;
}

double d1(const double* phaseSpace, int vectorCount, int embeddingDim, double fixedMass,
          double initialRadius, double radiusFactor, int boxesPerSide, int* boxStart,
          int referenceCount, int theilerWindow, int maxNeighbours) {
    // 0 / referenceCount: NaN for none, a (negative) zero for a negative count.
    if (referenceCount <= 0) return referenceCount == 0 ? kNaN : 0.0 / referenceCount;
    if (!fixedMassRunnable(vectorCount, embeddingDim, initialRadius, radiusFactor,
                           referenceCount))
        return kNaN;
    const FixedMassOrder order =
        fixedMassOrder(fixedMass, vectorCount, theilerWindow, maxNeighbours);
    if (!order.valid) return kNaN;
    const double range = largestCoordinateRange(phaseSpace, vectorCount, embeddingDim);
    if (std::isnan(range)) return kNaN;
    FixedMassSearch search(phaseSpace, vectorCount, embeddingDim, boxesPerSide, boxStart,
                           referenceCount);
    FixedMassBlock block(referenceCount);
    search.runBlock(order, initialRadius, radiusFactor, theilerWindow, range, 0, referenceCount,
                    block);
    return fixedMassMean(&block, 1, referenceCount);
}

void informationDimension(const double* phaseSpace, int vectorCount, int embeddingDim,
                          const double* fixedMasses, int massCount, double initialRadius,
                          double radiusFactor, int boxesPerSide, int* boxStart,
                          int referenceCount, int theilerWindow, int maxNeighbours,
                          double* meanLogRadii) {
    if (massCount <= 0) return;
    double common = kNaN;  // the result of every mass when no mass can be run
    bool anyRunnable = false;
    double range = kNaN;
    if (referenceCount <= 0) {
        common = referenceCount == 0 ? kNaN : 0.0 / referenceCount;
    } else if (fixedMassRunnable(vectorCount, embeddingDim, initialRadius, radiusFactor,
                                 referenceCount)) {
        // The data do not change between masses: one scan for all of them.
        range = largestCoordinateRange(phaseSpace, vectorCount, embeddingDim);
        if (!std::isnan(range))
            for (int t = 0; t < massCount && !anyRunnable; ++t)
                anyRunnable =
                    fixedMassOrder(fixedMasses[t], vectorCount, theilerWindow, maxNeighbours)
                        .valid;
    }
    if (!anyRunnable) {
        std::fill(meanLogRadii, meanLogRadii + massCount, common);
        return;
    }
    // One set of scratch for all masses, obtained before any output is written.
    FixedMassSearch search(phaseSpace, vectorCount, embeddingDim, boxesPerSide, boxStart,
                           referenceCount);
    FixedMassBlock block(referenceCount);
    for (int t = 0; t < massCount; ++t) {
        const FixedMassOrder order =
            fixedMassOrder(fixedMasses[t], vectorCount, theilerWindow, maxNeighbours);
        if (!order.valid) {
            meanLogRadii[t] = kNaN;
            continue;
        }
        search.runBlock(order, initialRadius, radiusFactor, theilerWindow, range, 0,
                        referenceCount, block);
        meanLogRadii[t] = fixedMassMean(&block, 1, referenceCount);
    }
}

}  // namespace chaosbox::dimensions

extern "C" {

void d1(const double* phaseSpace, const int* vectorCount, const int* embeddingDim,
        const double* fixedMass, const double* initialRadius, const double* radiusFactor,
        const int* boxesPerSide, int* boxStart, const int* referenceCount, const int* theilerWindow,
        const int* maxNeighbours, double* meanLogRadius) {
    try {
        const double result = chaosbox::dimensions::d1(
            phaseSpace, *vectorCount, *embeddingDim, *fixedMass, *initialRadius, *radiusFactor,
            *boxesPerSide, boxStart, *referenceCount, *theilerWindow, *maxNeighbours);
        *meanLogRadius = result;
    } catch (...) {
        // No usable grid (boxesPerSide out of range) or no memory for the
        // scratch: nothing was written, the output stays as it was.
    }
}

void informationDimension(const double* phaseSpace, const int* vectorCount, const int* embeddingDim,
                          const double* fixedMasses, const int* massCount,
                          const double* initialRadius, const double* radiusFactor,
                          const int* boxesPerSide, int* boxStart, const int* referenceCount,
                          const int* theilerWindow, const int* maxNeighbours,
                          double* meanLogRadii) {
    try {
        chaosbox::dimensions::informationDimension(
            phaseSpace, *vectorCount, *embeddingDim, fixedMasses, *massCount, *initialRadius,
            *radiusFactor, *boxesPerSide, boxStart, *referenceCount, *theilerWindow, *maxNeighbours,
            meanLogRadii);
    } catch (...) {
        // As for d1: thrown before any mass ran, so the outputs are untouched.
    }
}

}  // extern "C"
