// Fixed-mass information dimension (Badii & Politi 1985): mean log10 distance to
// the k-th nearest eligible vector, with the Theiler (1987) window |i - j| > w.
#include "fp_contract.hpp"
#include "information_dimension.hpp"
#include "dimensions/drivers.hpp"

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
        order.capped = true;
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

FixedMassPasses::FixedMassPasses(const double* phaseSpace, int vectorCount, int embeddingDim,
                                 int boxesPerSide, int* boxStart, int referenceCount)
    : grid_(phaseSpace, vectorCount, embeddingDim, boxesPerSide, boxStart),
      references_(std::max(0, std::min(referenceCount, grid_.vectorCount()))),
      pending_(static_cast<std::size_t>(references_)),
      leaves_(static_cast<std::size_t>(references_)),
      found_(static_cast<std::size_t>(references_)),
      terms_(static_cast<std::size_t>(references_)) {}

FixedMassPasses::Lists::Lists(const FixedMassPasses& passes)
    : neighbours_(static_cast<std::size_t>(passes.vectorCount())),
      distances_(static_cast<std::size_t>(passes.vectorCount())) {}

void FixedMassPasses::start(const FixedMassOrder& order, double initialRadius,
                            double radiusFactor, int theilerWindow, double range) noexcept {
    const int n = grid_.vectorCount();
    order_ = order;
    radius_ = initialRadius;
    factor_ = radiusFactor;
    range_ = range;
    window_ = theilerWindow;
    // E clamped to the rows that exist (E = N when uncapped, E < 0 excludes all).
    lastEligible_ = order.indexLimit >= n  ? n - 1
                    : order.indexLimit < 0 ? -1
                                           : static_cast<int>(order.indexLimit);
    pendingCount_ = references_;
    leftCount_ = 0;
    complete_ = true;
    for (int p = 0; p < references_; ++p) pending_[static_cast<std::size_t>(p)] = p;
}

void FixedMassPasses::buildGrid() noexcept { grid_.build(radius_); }

void FixedMassPasses::search(int first, int last, Lists& lists) noexcept {
    const int k = order_.k;
    const int w = window_;
    const int lastEligible = lastEligible_;
    int* list = lists.neighbours_.data();
    double* dist = lists.distances_.data();
    for (int p = first; p < last; ++p) {
        const int i = pending_[static_cast<std::size_t>(p)];
        const int found = grid_.search(i, list, dist);
        // Keep the distances of eligible entries, compacted in place.
        int collected = 0;
        for (int q = 0; q < found; ++q) {
            const int j = list[q];
            const int gap = i > j ? i - j : j - i;
            if (gap > w && j <= lastEligible) dist[collected++] = dist[q];
        }
        leaves_[static_cast<std::size_t>(p)] = collected >= k;
        if (collected < k) continue;
        // Every vector closer than the radius is listed, so the k-th smallest
        // collected distance is the k-th nearest eligible of the whole matrix;
        // only its value enters, hence a selection instead of a sort.
        std::nth_element(dist, dist + (k - 1), dist + collected);
        found_[static_cast<std::size_t>(p)] = std::log10(dist[k - 1]);
    }
}

bool FixedMassPasses::finishPass() noexcept {
    // Leaving order: pass by pass, ascending within one; the pending list
    // stays ascending in place (kept <= p).
    int kept = 0;
    for (int p = 0; p < pendingCount_; ++p) {
        const std::size_t at = static_cast<std::size_t>(p);
        if (leaves_[at])
            terms_[static_cast<std::size_t>(leftCount_++)] = found_[at];
        else
            pending_[static_cast<std::size_t>(kept++)] = pending_[at];
    }
    pendingCount_ = kept;
    if (kept == 0) return false;
    const double next = radius_ * factor_;
    // A pass at a radius above the largest coordinate range listed every
    // vector for every other, so whoever is still pending can never leave; a
    // radius that no longer grows (infinite, or a subnormal one that the
    // factor rounds back) would repeat the same pass forever.
    if (radius_ > range_ || !(next > radius_)) {
        complete_ = false;
        return false;
    }
    radius_ = next;
    return true;
}

double FixedMassPasses::mean() const noexcept {
    if (!complete_) return kNaN;
    double sum = 0.0;
    for (int t = 0; t < leftCount_; ++t) sum += terms_[static_cast<std::size_t>(t)];
    return sum / references_;
}

double FixedMassPasses::run(const FixedMassOrder& order, double initialRadius,
                            double radiusFactor, int theilerWindow, double range,
                            Lists& lists) noexcept {
    start(order, initialRadius, radiusFactor, theilerWindow, range);
    if (pendingCount_ == 0) return mean();
    do {
        buildGrid();
        search(0, pendingCount_, lists);
    } while (finishPass());
    return mean();
}

int FixedMassSweep::groupSize(int referenceCount, int massCount) noexcept {
    const std::int64_t budget = std::int64_t{64} << 20;
    const std::int64_t perMass = 17 * static_cast<std::int64_t>(std::max(referenceCount, 1));
    const std::int64_t fits = std::max<std::int64_t>(1, budget / perMass);
    return static_cast<int>(std::min<std::int64_t>({fits, kMaxGroup, std::max(massCount, 1)}));
}

FixedMassSweep::FixedMassSweep(const double* phaseSpace, int vectorCount, int embeddingDim,
                               int boxesPerSide, int* boxStart, int referenceCount, int group)
    : grid_(phaseSpace, vectorCount, embeddingDim, boxesPerSide, boxStart),
      references_(std::max(0, std::min(referenceCount, grid_.vectorCount()))),
      group_(std::max(1, std::min(group, kMaxGroup))),
      pending_(static_cast<std::size_t>(references_)),
      waiting_(static_cast<std::size_t>(references_)),
      leaving_(static_cast<std::size_t>(references_)),
      found_(static_cast<std::size_t>(references_) * static_cast<std::size_t>(group_)),
      terms_(static_cast<std::size_t>(references_) * static_cast<std::size_t>(group_)) {}

FixedMassSweep::Lists::Lists(const FixedMassSweep& sweep)
    : neighbours_(static_cast<std::size_t>(sweep.vectorCount())),
      distances_(static_cast<std::size_t>(sweep.vectorCount())),
      eligible_(static_cast<std::size_t>(sweep.vectorCount())) {}

void FixedMassSweep::start(const FixedMassOrder* orders, int count, double initialRadius,
                           double radiusFactor, int theilerWindow, double range) noexcept {
    const int n = grid_.vectorCount();
    count_ = std::max(0, std::min(count, group_));
    for (int t = 0; t < count_; ++t) {
        const FixedMassOrder& order = orders[t];
        Mass& mass = masses_[t];
        mass.k = order.k;
        // E clamped to the rows that exist, as in FixedMassPasses::start.
        mass.lastEligible = order.indexLimit >= n  ? n - 1
                            : order.indexLimit < 0 ? -1
                                                   : static_cast<int>(order.indexLimit);
        mass.left = 0;
        mass.complete = true;
    }
    radius_ = initialRadius;
    factor_ = radiusFactor;
    range_ = range;
    window_ = theilerWindow;
    const std::uint32_t all =
        count_ >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count_) - 1;
    pendingCount_ = count_ > 0 ? references_ : 0;
    pendingTerms_ = static_cast<long long>(pendingCount_) * count_;
    for (int p = 0; p < pendingCount_; ++p) {
        pending_[static_cast<std::size_t>(p)] = p;
        waiting_[static_cast<std::size_t>(p)] = all;
    }
}

void FixedMassSweep::buildGrid() noexcept { grid_.build(radius_); }

void FixedMassSweep::search(int first, int last, Lists& lists) noexcept {
    const int w = window_;
    int* list = lists.neighbours_.data();
    double* dist = lists.distances_.data();
    double* eligible = lists.eligible_.data();
    for (int p = first; p < last; ++p) {
        const std::size_t at = static_cast<std::size_t>(p);
        const int i = pending_[at];
        const int found = grid_.search(i, list, dist);
        std::uint32_t leaving = 0;
        // The eligible distances for one index limit, in the list's order; a
        // mass with the same limit takes them as they are (a selection
        // reorders them but keeps their values).
        int collectedFor = -2, collected = 0;
        for (std::uint32_t waiting = waiting_[at]; waiting != 0; waiting &= waiting - 1) {
            const int t = __builtin_ctz(waiting);
            const Mass& mass = masses_[t];
            if (mass.lastEligible != collectedFor) {
                collected = 0;
                for (int q = 0; q < found; ++q) {
                    const int j = list[q];
                    const int gap = i > j ? i - j : j - i;
                    if (gap > w && j <= mass.lastEligible) eligible[collected++] = dist[q];
                }
                collectedFor = mass.lastEligible;
            }
            if (collected < mass.k) continue;
            // The k-th smallest eligible distance is that of the whole matrix
            // (every vector closer than the radius is listed).
            std::nth_element(eligible, eligible + (mass.k - 1), eligible + collected);
            found_[at * static_cast<std::size_t>(group_) + static_cast<std::size_t>(t)] =
                std::log10(eligible[mass.k - 1]);
            leaving |= std::uint32_t{1} << t;
        }
        leaving_[at] = leaving;
    }
}

bool FixedMassSweep::finishPass() noexcept {
    // Each mass's terms in its leaving order: pass by pass, ascending within
    // one; the pending list stays ascending in place (kept <= p).
    int kept = 0;
    const std::size_t G = static_cast<std::size_t>(group_);
    for (int p = 0; p < pendingCount_; ++p) {
        const std::size_t at = static_cast<std::size_t>(p);
        const std::uint32_t leaving = leaving_[at];
        for (std::uint32_t l = leaving; l != 0; l &= l - 1) {
            const int t = __builtin_ctz(l);
            Mass& mass = masses_[t];
            terms_[static_cast<std::size_t>(t) * static_cast<std::size_t>(references_) +
                   static_cast<std::size_t>(mass.left++)] = found_[at * G + static_cast<std::size_t>(t)];
            --pendingTerms_;
        }
        const std::uint32_t waiting = waiting_[at] & ~leaving;
        if (waiting != 0) {
            pending_[static_cast<std::size_t>(kept)] = pending_[at];
            waiting_[static_cast<std::size_t>(kept)] = waiting;
            ++kept;
        }
    }
    pendingCount_ = kept;
    if (kept == 0) return false;
    const double next = radius_ * factor_;
    // As FixedMassPasses::finishPass: the masses still pending can never end.
    if (radius_ > range_ || !(next > radius_)) {
        for (int p = 0; p < kept; ++p)
            for (std::uint32_t l = waiting_[static_cast<std::size_t>(p)]; l != 0; l &= l - 1)
                masses_[__builtin_ctz(l)].complete = false;
        pendingCount_ = 0;
        return false;
    }
    radius_ = next;
    return true;
}

double FixedMassSweep::mean(int t) const noexcept {
    const Mass& mass = masses_[t];
    if (!mass.complete) return kNaN;
    const double* terms = terms_.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(references_);
    double sum = 0.0;
    for (int q = 0; q < mass.left; ++q) sum += terms[q];
    return sum / references_;
}

FixedMassPlan fixedMassPlan(const double* phaseSpace, int vectorCount, int embeddingDim,
                            const double* fixedMasses, int massCount, double initialRadius,
                            double radiusFactor, int referenceCount, int theilerWindow,
                            int maxNeighbours) noexcept {
    FixedMassPlan plan;
    plan.common = kNaN;
    plan.range = kNaN;
    if (referenceCount <= 0) {
        plan.common = referenceCount == 0 ? kNaN : 0.0 / referenceCount;
        return plan;
    }
    if (!fixedMassRunnable(vectorCount, embeddingDim, initialRadius, radiusFactor, referenceCount))
        return plan;
    plan.range = largestCoordinateRange(phaseSpace, vectorCount, embeddingDim);
    if (std::isnan(plan.range)) return plan;
    for (int t = 0; t < massCount && !plan.runs; ++t)
        plan.runs = fixedMassOrder(fixedMasses[t], vectorCount, theilerWindow, maxNeighbours).valid;
    return plan;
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
    FixedMassPasses passes(phaseSpace, vectorCount, embeddingDim, boxesPerSide, boxStart,
                           referenceCount);
    FixedMassPasses::Lists lists(passes);
    return passes.run(order, initialRadius, radiusFactor, theilerWindow, range, lists);
}

void informationDimension(const double* phaseSpace, int vectorCount, int embeddingDim,
                          const double* fixedMasses, int massCount, double initialRadius,
                          double radiusFactor, int boxesPerSide, int* boxStart,
                          int referenceCount, int theilerWindow, int maxNeighbours,
                          double* meanLogRadii) {
    // The driver on the calling thread.
    const FixedMassInputs inputs{phaseSpace,   vectorCount,    embeddingDim,  initialRadius,
                                 radiusFactor, boxesPerSide,   boxStart,      referenceCount,
                                 theilerWindow, maxNeighbours};
    parallel::Unwatched unwatched;
    runInformationDimension(inputs, fixedMasses, massCount, 1, unwatched, meanLogRadii);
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
