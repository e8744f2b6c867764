// Lyapunov spectrum by local linear fits and QR reorthonormalisation (Sano &
// Sawada 1985; Eckmann et al. 1986).
#include "fp_contract.hpp"
#include "spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::lyapunov {

// The settings check returns early with references_ still 0 and no grids, so a scan over such an
// object has no rounds. The phase space is borrowed, here and by every grid, and must outlive this
// object.
SpectrumFits::SpectrumFits(const double* phaseSpace, int vectorCount, int embeddingDim,
                           const SpectrumSettings& settings)
    : x_(phaseSpace), n_(vectorCount), m_(embeddingDim), references_(0), s_(settings) {
    // Written as !(radius > 0.0) so that a NaN radius is rejected too.
    if (n_ < 2 || m_ < 1 || s_.evolution < 1 || s_.radii < 1 || !(s_.radius > 0.0) ||
        s_.maxReferences < 1)
        return;
    if (!neighbours::validBoxesPerSide(s_.boxesPerSide))
        throw std::length_error("boxes per side");
    // References i = t * s with i + s <= N - 1, in 64 bits.
    const std::int64_t usable = (static_cast<std::int64_t>(n_) - 1) / s_.evolution;
    references_ = static_cast<int>(std::min<std::int64_t>(usable, s_.maxReferences));
    if (references_ < 1) return;
    // The extra entry closes the last box: the points of box k run from boxStart[k] to boxStart[k
    // + 1].
    const std::size_t boxes =
        static_cast<std::size_t>(s_.boxesPerSide) * static_cast<std::size_t>(s_.boxesPerSide) + 1;
    storage_.resize(static_cast<std::size_t>(s_.radii));
    double radius = s_.radius;
    // Each radius needs its own grid because the box side equals the radius, and a query looks
    // just one box to each side.
    for (int g = 0; g < s_.radii; ++g, radius *= 2.0) {
        Grid& st = storage_[static_cast<std::size_t>(g)];
        // Both vectors get their final size before the grid takes their data pointers; resizing
        // them later would leave the grid dangling.
        st.boxStart.assign(boxes, 0);
        st.boxedPoints.assign(static_cast<std::size_t>(n_), 0);
        grids_.push_back(std::make_unique<neighbours::BoxGrid>(
            x_, n_, m_, s_.boxesPerSide,
            neighbours::BoxGrid::CallerStorage{st.boxStart.data(), st.boxedPoints.data()}));
        grids_.back()->build(radius);
    }
}

// The list has room for N entries, the most a search can return. Negative sizes count as 0, since
// the constructor accepts them without throwing.
SpectrumFits::Scratch SpectrumFits::scratch() const {
    Scratch s;
    const std::size_t m = static_cast<std::size_t>(m_ < 0 ? 0 : m_);
    s.list.assign(static_cast<std::size_t>(n_ < 0 ? 0 : n_), 0);
    s.normal.assign(m * m, 0.0);
    s.rhs.assign(m * m, 0.0);
    s.mean.assign(2 * m, 0.0);
    return s;
}

// Tries the radii from smallest to largest and stops at the first that yields a solvable system.
// Scratch contents are overwritten for each radius, so one Scratch can serve many calls without
// clearing.
int SpectrumFits::fit(int t, Scratch& scratch, double* jac) const noexcept {
    const int s = s_.evolution, m = m_;
    const int i = t * s;  // t < references_ keeps i + s <= N - 1 inside int
    const int lastSource = n_ - 1 - s;
    const std::ptrdiff_t n = n_;
    int* const list = scratch.list.data();
    double* const A = scratch.normal.data();
    double* const B = scratch.rhs.data();
    double* const mx = scratch.mean.data();
    double* const my = mx + m;
    for (int g = 0; g < s_.radii; ++g) {
        const int listed = grids_[static_cast<std::size_t>(g)]->search(i, list);
        int count = 0;
        for (int p = 0; p < listed; ++p) {
            const int j = list[p];
            // Compacts the list in place: count never passes p, so no unread entry is overwritten.
            // The j != i test matters when the window is 0 or less, where the distance test alone
            // would admit i.
            if (j != i && j <= lastSource && std::abs(j - i) >= s_.theilerWindow) list[count++] = j;
        }
        // Centred differences of count points span at most count - 1 dimensions, so fewer than m +
        // 1 neighbours always give a singular A.
        if (count < s_.minNeighbours || count < m + 1) continue;
        // Means of the neighbours and of their images, then the centred sums
        // A = sum dx dx', B = sum dy dx' (two passes, in list order).
        std::fill(mx, mx + 2 * m, 0.0);
        for (int p = 0; p < count; ++p) {
            const std::ptrdiff_t j = list[p];
            for (int c = 0; c < m; ++c) {
                // The matrix is column-major: j + c * n is coordinate c of vector j, and adding s
                // gives the same coordinate of its image.
                mx[c] += x_[j + c * n];
                my[c] += x_[j + s + c * n];
            }
        }
        // Running to 2 * m divides the image means as well, since my starts at mx + m.
        for (int c = 0; c < 2 * m; ++c) mx[c] /= static_cast<double>(count);
        std::fill(A, A + m * m, 0.0);
        std::fill(B, B + m * m, 0.0);
        for (int p = 0; p < count; ++p) {
            const std::ptrdiff_t j = list[p];
            for (int a = 0; a < m; ++a) {
                const double dxa = x_[j + a * n] - mx[a];
                const double dya = x_[j + s + a * n] - my[a];
                for (int b = 0; b < m; ++b) {
                    const double dxb = x_[j + b * n] - mx[b];
                    A[a * m + b] += dxa * dxb;
                    B[a * m + b] += dya * dxb;
                }
            }
        }
        // Cholesky A = L L' in place (lower triangle); a pivot that is not
        // clearly positive (relative to the largest diagonal) makes the
        // neighbourhood too flat for a fit at this radius.
        double scale = 0.0;
        for (int a = 0; a < m; ++a) scale = std::max(scale, A[a * m + a]);
        // A scale of 0 means that no neighbour differs from the mean. A NaN diagonal can slip
        // through std::max, but then fails the pivot test below.
        bool ok = scale > 0.0 && std::isfinite(scale);
        for (int a = 0; a < m && ok; ++a) {
            for (int b = 0; b <= a; ++b) {
                double v = A[a * m + b];
                for (int k = 0; k < b; ++k) v -= A[a * m + k] * A[b * m + k];
                if (a == b) {
                    // The negated comparison also catches a NaN pivot, and it must come before the
                    // square root. With scale 4, a pivot of 4e-12 or less fails.
                    if (!(v > 1e-12 * scale)) {
                        ok = false;
                        break;
                    }
                    A[a * m + a] = std::sqrt(v);
                } else {
                    A[a * m + b] = v / A[b * m + b];
                }
            }
        }
        if (!ok) continue;
        // Row r of J solves A J_r' = B_r': forward, then backward substitution.
        for (int r = 0; r < m; ++r) {
            // z is row r of the result and also the work vector of both substitutions. For m = 1,
            // A = 4 and B = 6: L = 2, the forward step gives 3 and the backward step 1.5, which is
            // 6 / 4.
            double* const z = jac + static_cast<std::ptrdiff_t>(r) * m;
            for (int a = 0; a < m; ++a) {
                double v = B[r * m + a];
                for (int k = 0; k < a; ++k) v -= A[a * m + k] * z[k];
                z[a] = v / A[a * m + a];
            }
            for (int a = m - 1; a >= 0; --a) {
                double v = z[a];
                // L' is read from the lower triangle as A[k * m + a]; the upper triangle still
                // holds the original sums.
                for (int k = a + 1; k < m; ++k) v -= A[k * m + a] * z[k];
                z[a] = v / A[a * m + a];
            }
        }
        return g;
    }
    return -1;
}

SpectrumScan::SpectrumScan(const SpectrumFits& fits) : fits_(fits), m_(fits.embeddingDim()) {
    const std::size_t m = static_cast<std::size_t>(m_ < 0 ? 0 : m_);
    const int refs = fits.references();
    // Rounds up: 450 references give 649 / 200 = 3, hence 150 checkpoints. The minimum of 1 keeps
    // the later division and remainder defined when there are no references.
    every_ = std::max(1, (refs + 199) / 200);
    const std::size_t round = static_cast<std::size_t>(kBlockSize) * kRoundBlocks;
    jacobians_.assign(round * m * m, 0.0);
    radius_.assign(round, -1);
    q_.assign(m * m, 0.0);
    for (std::size_t k = 0; k < m; ++k) q_[k * m + k] = 1.0;
    product_.assign(m * m, 0.0);
    sums_.assign(m, 0.0);
    logs_.assign(m, 0.0);
    radiusUse_.assign(static_cast<std::size_t>(std::max(fits.settings().radii, 0)), 0);
    // checkpoint() is noexcept, so a failed reallocation there would end the program; the room is
    // reserved here instead.
    checkpoints_.reserve((static_cast<std::size_t>(refs) / static_cast<std::size_t>(every_) + 2) *
                         (m + 2));
}

// With 3000 references the first round takes 2048 in 32 blocks, the second 952 in 15. start_ moves
// only in endRound(), so calling this twice in a row yields the same round.
int SpectrumScan::nextRound() noexcept {
    count_ = 0;
    const int refs = fits_.references();
    if (start_ >= refs) return 0;
    count_ = std::min(refs - start_, kBlockSize * kRoundBlocks);
    return (count_ + kBlockSize - 1) / kBlockSize;
}

// Writes only the slots of its own block and reads start_ and count_, so blocks can run
// concurrently, but not alongside nextRound() or endRound().
void SpectrumScan::countBlock(int block, SpectrumFits::Scratch& scratch) noexcept {
    const std::size_t mm = static_cast<std::size_t>(m_) * static_cast<std::size_t>(m_);
    const int from = block * kBlockSize, to = std::min(count_, from + kBlockSize);
    for (int r = from; r < to; ++r)
        radius_[static_cast<std::size_t>(r)] =
            fits_.fit(start_ + r, scratch, jacobians_.data() + static_cast<std::size_t>(r) * mm);
}

// product = J Q (columns of Q are the tangent vectors, stored column by column:
// q_[k * m + c] is coordinate c of vector k), then modified Gram-Schmidt on the
// columns of the product in order; ln of each norm is R's diagonal.
void SpectrumScan::apply(const double* jac) noexcept {
    const int m = m_;
    double* const v = product_.data();
    for (int k = 0; k < m; ++k) {
        const double* qk = q_.data() + k * m;
        for (int r = 0; r < m; ++r) {
            double sum = 0.0;
            for (int c = 0; c < m; ++c) sum += jac[r * m + c] * qk[c];
            v[k * m + r] = sum;
        }
    }
    for (int k = 0; k < m; ++k) {
        double* vk = v + k * m;
        // Each dot product uses vk as already reduced by the earlier columns. Those have unit
        // length by now, so no division is needed.
        for (int l = 0; l < k; ++l) {
            const double* vl = v + l * m;
            double dot = 0.0;
            for (int c = 0; c < m; ++c) dot += vl[c] * vk[c];
            for (int c = 0; c < m; ++c) vk[c] -= dot * vl[c];
        }
        double norm = 0.0;
        for (int c = 0; c < m; ++c) norm += vk[c] * vk[c];
        norm = std::sqrt(norm);
        if (!(norm > 0.0) || !std::isfinite(norm)) {
            ++skipped_;
            return;  // the tangent vectors stay as they were
        }
        for (int c = 0; c < m; ++c) vk[c] /= norm;
        logs_[static_cast<std::size_t>(k)] = std::log(norm);
    }
    // Q and the sums change only once every column has passed; an early return leaves at most
    // stale values in product_ and logs_, which the next call overwrites.
    std::copy(product_.begin(), product_.end(), q_.begin());
    for (int k = 0; k < m; ++k) sums_[static_cast<std::size_t>(k)] += logs_[static_cast<std::size_t>(k)];
    ++applied_;
}

void SpectrumScan::checkpoint() noexcept {
    checkpoints_.push_back(static_cast<double>(start_));
    checkpoints_.push_back(static_cast<double>(applied_));
    checkpoints_.insert(checkpoints_.end(), sums_.begin(), sums_.end());
}

void SpectrumScan::endRound() noexcept {
    const std::size_t mm = static_cast<std::size_t>(m_) * static_cast<std::size_t>(m_);
    for (int r = 0; r < count_; ++r) {
        const int g = radius_[static_cast<std::size_t>(r)];
        if (g < 0) {
            ++skipped_;
        } else {
            // Counts fits, so a Jacobian that apply() then skips is included here.
            ++radiusUse_[static_cast<std::size_t>(g)];
            apply(jacobians_.data() + static_cast<std::size_t>(r) * mm);
        }
        // Advances first, so that a checkpoint's reference count includes the one just handled.
        ++start_;
        if (start_ % every_ == 0 || start_ == fits_.references()) checkpoint();
    }
    count_ = 0;
}

}  // namespace chaosbox::lyapunov
