// Maximal Lyapunov divergence curve (Kantz 1994): the separation of neighbouring
// trajectories followed for T steps, averaged per reference vector, logged, and
// averaged over the reference vectors.
#include "fp_contract.hpp"
#include "divergence.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "chaosbox.h"
#include "lyapunov/drivers.hpp"
#include "neighbours/box_grid.hpp"

namespace chaosbox::lyapunov {

namespace {

// Zeroes divergence[0 .. T] and returns the last usable index L = N - T - 1,
// or -1 when no reference vector can be examined. Writes nothing for T < 0.
int prepare(int vectorCount, int embeddingDim, const CurveSettings& s,
            double* divergence) noexcept {
    if (s.timeSteps < 0) return -1;
    // T + 1 is formed in size_t: T = INT_MAX must not overflow.
    std::fill(divergence, divergence + static_cast<std::size_t>(s.timeSteps) + 1, 0.0);
    if (embeddingDim < 1 || s.maxReferenceVectors <= 0 || !(s.radius > 0.0)) return -1;
    // In 64 bits: N - T - 1 can fall below INT_MIN.
    const std::int64_t last = static_cast<std::int64_t>(vectorCount) - s.timeSteps - 1;
    return last < 0 ? -1 : static_cast<int>(last);
}

// Separation on the last coordinate, read from the series: vector r's last
// coordinate is series[r + o], o = (m - 1) * timeLag. The offset is kept apart
// and added in pointer width only where a sample is read: i + o + k can exceed
// the int range, and no pointer is formed before it is needed.
class LastCoordinate {
public:
    LastCoordinate(const double* series, std::ptrdiff_t offset) : s_(series), o_(offset) {}

    double initial(int i, int j) const noexcept { return std::fabs(s_[o_ + i] - s_[o_ + j]); }

    // sums[k] += d_k / d0 for k = 0 .. T: two contiguous runs of the series.
    void addRatios(int i, int j, double d0, int T, double* sums) const noexcept {
        const double* a = s_ + (o_ + i);
        const double* b = s_ + (o_ + j);
        for (int k = 0; k <= T; ++k) sums[k] += std::fabs(a[k] - b[k]) / d0;
    }

private:
    const double* s_;
    std::ptrdiff_t o_;
};

// Separation in the maximum norm over the rows of the matrix: the largest
// |difference| over the columns, starting from 0; "e > d" lets no NaN raise it.
class RowDistance {
public:
    RowDistance(const double* phaseSpace, int vectorCount, int embeddingDim, double* scratch)
        : x_(phaseSpace), n_(vectorCount), m_(embeddingDim), d_(scratch) {}

    double initial(int i, int j) const noexcept {
        double d = 0.0;
        for (int c = 0; c < m_; ++c) {
            const double e = std::fabs(x_[i + c * n_] - x_[j + c * n_]);
            if (e > d) d = e;
        }
        return d;
    }

    // Column by column, so that each column is read as two contiguous runs of
    // T + 1 values; the running maxima over the columns are kept in d_[0 .. T].
    // The maximum does not depend on the order of the columns.
    void addRatios(int i, int j, double d0, int T, double* sums) const noexcept {
        std::fill(d_, d_ + T + 1, 0.0);
        for (int c = 0; c < m_; ++c) {
            const double* a = x_ + c * n_ + i;
            const double* b = x_ + c * n_ + j;
            for (int k = 0; k <= T; ++k) {
                const double e = std::fabs(a[k] - b[k]);
                d_[k] = e > d_[k] ? e : d_[k];
            }
        }
        for (int k = 0; k <= T; ++k) sums[k] += d_[k] / d0;
    }

private:
    const double* x_;
    std::ptrdiff_t n_;  // offsets c * N + r are formed in pointer width
    int m_;
    double* d_;
};

}  // namespace

namespace {

// Last reference vector to examine, or -1 on the paths where the curve stays
// zero; writes nothing.
int lastReference(int vectorCount, int embeddingDim, const CurveSettings& s) noexcept {
    if (s.timeSteps < 0 || embeddingDim < 1 || s.maxReferenceVectors <= 0 || !(s.radius > 0.0))
        return -1;
    const std::int64_t last = static_cast<std::int64_t>(vectorCount) - s.timeSteps - 1;
    return last < 0 ? -1 : static_cast<int>(last);
}

}  // namespace

DivergenceTerms::DivergenceTerms(const double* series, const double* phaseSpace, int timeLag,
                                 int vectorCount, int embeddingDim, const CurveSettings& settings)
    : series_(series),
      x_(phaseSpace),
      n_(vectorCount),
      m_(embeddingDim),
      last_(lastReference(vectorCount, embeddingDim, settings)),
      // o = (m - 1) * timeLag in 64 bits: the product of two ints can overflow.
      offset_(static_cast<std::ptrdiff_t>(embeddingDim - 1) * static_cast<std::ptrdiff_t>(timeLag)),
      s_(settings),
      grid_(phaseSpace, vectorCount, embeddingDim, settings.boxesPerSide) {
    // timeLag < 0: the last coordinate would lie before the start of the series.
    if (series_ != nullptr && timeLag < 0) last_ = -1;
    if (last_ >= 0) grid_.build(s_.radius);
}

DivergenceTerms::Scratch DivergenceTerms::scratch() const {
    Scratch s;
    const std::size_t steps = s_.timeSteps < 0 ? 0 : static_cast<std::size_t>(s_.timeSteps) + 1;
    s.list.assign(static_cast<std::size_t>(n_ < 0 ? 0 : n_), 0);
    s.sums.assign(steps, 0.0);
    if (series_ == nullptr) s.rowMaxima.assign(steps, 0.0);
    return s;
}

bool DivergenceTerms::term(int i, Scratch& scratch, double* terms) const noexcept {
    if (series_ != nullptr) return termWith(i, LastCoordinate(series_, offset_), scratch, terms);
    return termWith(i, RowDistance(x_, n_, m_, scratch.rowMaxima.data()), scratch, terms);
}

template <class Separation>
bool DivergenceTerms::termWith(int i, const Separation& separation, Scratch& scratch,
                               double* terms) const noexcept {
    const int T = s_.timeSteps, last = last_;
    int* const candidates = scratch.list.data();
    double* const sum = scratch.sums.data();
    const int listed = grid_.search(i, candidates);
    if (listed < s_.minNeighbours) return false;  // cannot reach minNeighbours
    // Keep the counted neighbours in list order: within the usable range (so
    // that j + T stays inside the data) and |j - i| >= w. |j - i| cannot
    // overflow, both lie in 0 .. N-1.
    int counted = 0;
    for (int p = 0; p < listed; ++p) {
        const int j = candidates[p];
        if (j <= last && std::abs(j - i) >= s_.theilerWindow) candidates[counted++] = j;
    }
    // An unused vector leaves no trace, so its separations are never formed.
    if (counted < s_.minNeighbours) return false;
    if (counted == 0) {
        // Only with minNeighbours <= 0: the term is ln(0 / 0), computed
        // without dividing by zero.
        std::fill(terms, terms + T + 1, std::numeric_limits<double>::quiet_NaN());
        return true;
    }
    std::fill(sum, sum + T + 1, 0.0);
    // Sums in list order: the order of the additions fixes the rounding.
    for (int p = 0; p < counted; ++p) {
        const int j = candidates[p];
        const double d0 = separation.initial(i, j);
        // A zero initial separation counts but adds nothing; a NaN one adds NaN.
        if (d0 != 0.0) separation.addRatios(i, j, d0, T, sum);
    }
    const double n = static_cast<double>(counted);
    for (int k = 0; k <= T; ++k) terms[k] = std::log(sum[k] / n);
    return true;
}

DivergenceScan::DivergenceScan(const DivergenceTerms& curve, int workers)
    : curve_(curve),
      maxReferences_(curve.settings().maxReferenceVectors),
      workers_(workers < 1 ? 1 : workers),
      capacity_(0),
      width_(curve.settings().timeSteps < 0
                 ? 0
                 : static_cast<std::size_t>(curve.settings().timeSteps) + 1) {
    const int last = curve.last();
    sum_.assign(width_, 0.0);
    if (last < 0) return;  // nothing to examine
    std::int64_t cap = kBlockSize;
    if (workers_ > 1) {
        // One block per worker at least; at most what the first round wants
        // (later rounds that want more are cut into several) and about 2^23
        // terms.
        const std::int64_t byTerms = std::max<std::int64_t>(
            kBlockSize, std::min<std::int64_t>(
                            1 << 16, static_cast<std::int64_t>((std::size_t{1} << 23) / width_)));
        const std::int64_t firstRound = static_cast<std::int64_t>(
            std::ceil(std::min(static_cast<double>(maxReferences_) * 1.05, 1e9)));
        cap = std::min(byTerms, std::max<std::int64_t>(
                                    static_cast<std::int64_t>(kBlockSize) * workers_, firstRound));
    }
    capacity_ = static_cast<int>(std::min<std::int64_t>(cap, static_cast<std::int64_t>(last) + 1));
    terms_.assign(static_cast<std::size_t>(capacity_) * width_, 0.0);
    usedFlags_.assign(static_cast<std::size_t>(capacity_), 0);
}

int DivergenceScan::nextRound() noexcept {
    const int last = curve_.last();
    count_ = 0;
    if (last < 0 || start_ > last || used_ >= maxReferences_) return 0;
    std::int64_t size = kBlockSize;
    if (workers_ > 1) {
        // The vectors still wanted, divided by the share of examined vectors
        // that were used so far (all, before the first round).
        const double wanted = static_cast<double>(maxReferences_ - used_);
        const double share =
            start_ == 0 ? 1.0
                        : std::max(0.001, static_cast<double>(used_) / static_cast<double>(start_));
        const double guess = std::ceil(wanted / share * 1.05);
        size = std::max<std::int64_t>(static_cast<std::int64_t>(std::min(guess, 1e9)),
                                      static_cast<std::int64_t>(kBlockSize) * workers_);
    }
    size = std::min<std::int64_t>({size, static_cast<std::int64_t>(last) - start_ + 1, capacity_});
    first_ = static_cast<int>(start_);
    count_ = static_cast<int>(size);
    return (count_ + kBlockSize - 1) / kBlockSize;
}

void DivergenceScan::countBlock(int block, DivergenceTerms::Scratch& scratch) noexcept {
    const int from = block * kBlockSize, to = std::min(count_, from + kBlockSize);
    for (int r = from; r < to; ++r)
        usedFlags_[static_cast<std::size_t>(r)] =
            curve_.term(first_ + r, scratch, terms_.data() + static_cast<std::size_t>(r) * width_);
}

void DivergenceScan::endRound() noexcept {
    // In ascending order, as the serial scan adds them: the order of the
    // additions fixes the rounding.
    for (int r = 0; r < count_ && used_ < maxReferences_; ++r) {
        if (!usedFlags_[static_cast<std::size_t>(r)]) continue;
        ++used_;
        const double* t = terms_.data() + static_cast<std::size_t>(r) * width_;
        for (std::size_t k = 0; k < width_; ++k) sum_[k] += t[k];
    }
    start_ += count_;
    count_ = 0;
}

void DivergenceScan::finish(double* divergence) const noexcept {
    if (used_ > 0) {
        for (std::size_t k = 0; k < width_; ++k)
            divergence[k] = sum_[k] / static_cast<double>(used_);
    } else {
        std::fill(divergence, divergence + width_, 0.0);
    }
}

void maxLyapunov(const double* series, const double* phaseSpace, int timeLag, int vectorCount,
                 int embeddingDim, const CurveSettings& settings, double* divergence) {
    const int last = prepare(vectorCount, embeddingDim, settings, divergence);
    if (last < 0 || timeLag < 0) return;
    const DivergenceTerms curve(series, phaseSpace, timeLag, vectorCount, embeddingDim, settings);
    parallel::Unwatched unwatched;
    runDivergence(curve, 1, unwatched, divergence);
}

void maxLyapunovFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                           const CurveSettings& settings, double* divergence) {
    const int last = prepare(vectorCount, embeddingDim, settings, divergence);
    if (last < 0) return;
    const DivergenceTerms curve(nullptr, phaseSpace, 0, vectorCount, embeddingDim, settings);
    parallel::Unwatched unwatched;
    runDivergence(curve, 1, unwatched, divergence);
}

}  // namespace chaosbox::lyapunov

extern "C" {

void maxLyapunov(const double* series, const double* phaseSpace, const int* timeLag,
                 const int* vectorCount, const int* embeddingDim, const double* radius,
                 double* divergence, const int* timeSteps, const int* maxReferenceVectors,
                 const int* minNeighbours, const int* boxesPerSide, const int* theilerWindow) {
    const chaosbox::lyapunov::CurveSettings settings{
        *radius, *timeSteps, *maxReferenceVectors, *minNeighbours, *boxesPerSide, *theilerWindow};
    try {
        chaosbox::lyapunov::maxLyapunov(series, phaseSpace, *timeLag, *vectorCount, *embeddingDim,
                                        settings, divergence);
    } catch (...) {
        // The grid or the scratch could not be obtained: divergence was zeroed
        // before and nothing else has been written.
    }
}

void maxLyapunovFromTakens(const double* phaseSpace, const int* vectorCount,
                           const int* embeddingDim, const double* radius, double* divergence,
                           const int* timeSteps, const int* maxReferenceVectors,
                           const int* minNeighbours, const int* boxesPerSide,
                           const int* theilerWindow) {
    const chaosbox::lyapunov::CurveSettings settings{
        *radius, *timeSteps, *maxReferenceVectors, *minNeighbours, *boxesPerSide, *theilerWindow};
    try {
        chaosbox::lyapunov::maxLyapunovFromTakens(phaseSpace, *vectorCount, *embeddingDim, settings,
                                                  divergence);
    } catch (...) {
        // As above: divergence is all zero.
    }
}

}  // extern "C"
