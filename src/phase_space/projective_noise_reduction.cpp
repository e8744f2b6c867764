// Local projective noise reduction (Grassberger et al. 1993): neighbourhoods
// from the box-assisted search on a ladder of radii, local covariance in the
// weighted metric, its eigenvectors by cyclic Jacobi rotations, and the
// corrections of each sample averaged over the delay vectors that hold it.
#include "fp_contract.hpp"
#include "projective_noise_reduction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace chaosbox::phase_space {

namespace {

// Boxes per side of the grid: about 2 sqrt(N), within the grid's limits.
int gridBoxes(int n) {
    const double want = std::ceil(2.0 * std::sqrt(static_cast<double>(n)));
    return static_cast<int>(std::clamp(want, 3.0, 1024.0));
}

}  // namespace

bool validProjectiveSettings(long long n, const ProjectiveSettings& s) noexcept {
    const int m = s.dimension;
    if (m < 2 || m > kMaxProjectiveDimension) return false;
    if (s.manifoldDimension < 1 || s.manifoldDimension >= m) return false;
    if (s.minNeighbours < 1) return false;
    // The grid's boxes of half the radius must stay exact (BoxGrid::subdivides).
    if (!neighbours::BoxGrid::subdivides(s.minRadius)) return false;
    if (n > 2147483647LL || n < m) return false;
    const long long vectors = n - m + 1;
    return vectors - 1 >= s.minNeighbours;
}

double projectiveScratchBytes(long long n, int m, int workers) noexcept {
    const double vectors = static_cast<double>(n) - m + 1;
    const double nb = gridBoxes(static_cast<int>(std::min<long long>(n, 2147483647LL)));
    // Embedding, packed copy, corrections twice; pending list, rungs, the grid's
    // permutation and positions; the box table.
    const double engine = vectors * m * 8.0 * 4.0 + vectors * (4.0 + 4.0 + 8.0) + (nb * nb + 1) * 4.0;
    const double worker = vectors * 12.0 + (3.0 * m + 2.0 * m * m) * 8.0;
    return engine + worker * (workers < 1 ? 1 : workers);
}

void symmetricEigen(double* a, int m, double* values, double* vectors) noexcept {
    const std::ptrdiff_t w = m;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) vectors[i * w + j] = i == j ? 1.0 : 0.0;
    double total = 0.0;
    for (std::ptrdiff_t k = 0; k < w * w; ++k) total += a[k] * a[k];
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q) off += a[p * w + q] * a[p * w + q];
        // Off-diagonal part negligible against the whole matrix (or zero).
        if (!(off > 1e-32 * total)) break;
        // The first sweeps rotate only the larger elements (a fifth of the
        // mean magnitude and up): fewer rotations to the same result.
        double sum = 0.0;
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q) sum += std::fabs(a[p * w + q]);
        const double threshold = sweep < 3 ? 0.2 * sum / (static_cast<double>(m) * m) : 0.0;
        for (int p = 0; p < m; ++p) {
            for (int q = p + 1; q < m; ++q) {
                const double apq = a[p * w + q];
                if (apq == 0.0) continue;
                if (std::fabs(apq) <= threshold) continue;
                const double app = a[p * w + p], aqq = a[q * w + q];
                // After a few sweeps an element below the rounding of both
                // diagonal elements is dropped (Rutishauser's test).
                const double g = 100.0 * std::fabs(apq);
                if (sweep > 3 && std::fabs(app) + g == std::fabs(app) &&
                    std::fabs(aqq) + g == std::fabs(aqq)) {
                    a[p * w + q] = 0.0;
                    a[q * w + p] = 0.0;
                    continue;
                }
                // The rotation that zeroes a[p][q]: t = tan(phi) with
                // cot(2 phi) = (a_qq - a_pp) / (2 a_pq), the smaller root.
                const double theta = (aqq - app) / (2.0 * apq);
                double t;
                if (std::fabs(theta) > 1e150) {
                    t = 0.5 / theta;
                } else {
                    t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // J^T A J for J the rotation in the (p, q) plane, using the
                // symmetry: the diagonal pair in closed form, then rows and
                // columns p and q together.
                a[p * w + p] = app - t * apq;
                a[q * w + q] = aqq + t * apq;
                a[p * w + q] = 0.0;
                a[q * w + p] = 0.0;
                for (int k = 0; k < m; ++k) {
                    if (k == p || k == q) continue;
                    const double akp = a[k * w + p], akq = a[k * w + q];
                    const double np = c * akp - s * akq, nq = s * akp + c * akq;
                    a[k * w + p] = np;
                    a[p * w + k] = np;
                    a[k * w + q] = nq;
                    a[q * w + k] = nq;
                }
                for (int k = 0; k < m; ++k) {  // V J
                    const double vkp = vectors[k * w + p], vkq = vectors[k * w + q];
                    vectors[k * w + p] = c * vkp - s * vkq;
                    vectors[k * w + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // Ascending eigenvalues (ties keep their column order), by insertion: m
    // is small.
    for (int k = 0; k < m; ++k) values[k] = a[k * w + k];
    for (int k = 1; k < m; ++k) {
        int j = k;
        while (j > 0 && values[j] < values[j - 1]) {
            std::swap(values[j], values[j - 1]);
            for (int r = 0; r < m; ++r) std::swap(vectors[r * w + j], vectors[r * w + j - 1]);
            --j;
        }
    }
}

ProjectiveWorkspace::ProjectiveWorkspace(int vectorCount, int m)
    : list_(static_cast<std::size_t>(vectorCount)),
      distance_(static_cast<std::size_t>(vectorCount)),
      sum_(static_cast<std::size_t>(m)),
      moment_(static_cast<std::size_t>(m) * m),
      values_(static_cast<std::size_t>(m)),
      vectors_(static_cast<std::size_t>(m) * m),
      shift_(static_cast<std::size_t>(m)) {}

ProjectiveNoiseReduction::ProjectiveNoiseReduction(long long n, const ProjectiveSettings& s)
    : n_(static_cast<int>(n - s.dimension + 1)),
      len_(n),
      s_(s),
      weights_(static_cast<std::size_t>(s.dimension), 1.0),
      inverseSquares_(static_cast<std::size_t>(s.dimension), 1.0),
      matrix_(static_cast<std::size_t>(n_) * s.dimension),
      corrections_(static_cast<std::size_t>(n_) * s.dimension),
      pending_(static_cast<std::size_t>(n_)),
      levelOf_(static_cast<std::size_t>(n_)),
      curved_(static_cast<std::size_t>(n_) * s.dimension),
      boxStart_(static_cast<std::size_t>(gridBoxes(n_)) * gridBoxes(n_) + 1),
      grid_(matrix_.data(), n_, s.dimension, gridBoxes(n_), boxStart_.data(), 2) {
    if (s.weighted) {
        weights_.front() = kEdgeWeight;
        weights_.back() = kEdgeWeight;
    }
    radii_.reserve(kMaxLevels);
    for (int c = 0; c < s.dimension; ++c) inverseSquares_[static_cast<std::size_t>(c)] = 1.0 / (weights_[static_cast<std::size_t>(c)] * weights_[static_cast<std::size_t>(c)]);
}

void ProjectiveNoiseReduction::begin(const double* series, ProjectiveWorkspace& work) noexcept {
    const int m = s_.dimension;
    const std::ptrdiff_t n = n_;
    for (int c = 0; c < m; ++c)
        std::copy(series + c, series + c + n, matrix_.data() + c * n);
    const auto [lo, hi] = std::minmax_element(series, series + len_);
    span_ = *hi - *lo;
    // The ladder: eps0, eps0 * step, ... up to the first radius beyond the
    // span, within which every vector lies (max norm), or kMaxLevels rungs
    // (never reached from a radius the grid accepts).
    radii_.clear();
    double r = s_.minRadius;
    for (;;) {
        radii_.push_back(r);  // room reserved for every rung
        if (r > span_ || static_cast<int>(radii_.size()) == kMaxLevels) break;
        if (!neighbours::BoxGrid::subdivides(r * kRadiusStep)) break;  // the span is near overflow
        r *= kRadiusStep;
    }
    rungs_ = static_cast<int>(radii_.size());
    std::iota(pending_.begin(), pending_.end(), 0);
    pendingCount_ = pending_.size();
    std::fill(levelOf_.begin(), levelOf_.end(), 0);
    gridRung_ = -1;
    low_ = 0;
    curvatureLow_ = 0;
    firstGrid_ = firstGrid(work);
}

int ProjectiveNoiseReduction::firstGrid(ProjectiveWorkspace& work) noexcept {
    // The rung at which a quarter of an evenly spaced sample of references
    // reaches k neighbours. A scan of that grid gives the exact counts of
    // every rung below it, so the references that need less are settled
    // there at the cost of a few more candidates, and none pays for the
    // scans of the small rungs.
    constexpr int kSample = 64;
    const int samples = n_ < kSample ? n_ : kSample;
    const int stride = n_ / samples;
    int rungOf[kSample];
    for (int k = 0; k < samples; ++k) rungOf[k] = -1;
    int settled = 0;
    const int enough = (samples + 3) / 4;
    for (int rung = 0; rung < rungs_ - 1; ++rung) {
        grid_.build(radii_[static_cast<std::size_t>(rung)]);
        for (int k = 0; k < samples; ++k) {
            if (rungOf[k] >= 0) continue;
            if (scan(k * stride, work.list_.data(), work.distance_.data()) >= s_.minNeighbours) {
                rungOf[k] = rung;
                ++settled;
            }
        }
        if (settled >= enough) return rung;
    }
    return rungs_ - 1;
}

int ProjectiveNoiseReduction::gridOf(int rung) const noexcept {
    const int g = rung > firstGrid_ ? rung : firstGrid_;
    return g < rungs_ - 1 ? g : rungs_ - 1;
}

bool ProjectiveNoiseReduction::buildLevel() noexcept {
    if (pendingCount_ == 0 || low_ >= rungs_) return false;
    gridRung_ = gridOf(low_);
    grid_.build(radii_[static_cast<std::size_t>(gridRung_)]);
    return true;
}

int ProjectiveNoiseReduction::scan(int i, int* list, double* distance) const noexcept {
    const int m = s_.dimension, last = m - 1;
    const double eps = grid_.radius();
    const double* packed = grid_.packedRow(0);
    const std::ptrdiff_t width = m;
    const int self = grid_.positionOf(i);
    const double* own = grid_.packedRow(self);
    int count = 0;
    // The two gridded columns for every candidate of the scanned boxes, kept
    // without a branch, then the full test of the survivors (as the local
    // average does): the grid's neighbour list of vector i, itself left out,
    // with each neighbour's max-norm distance.
    const auto gridded = [last](const double* row) noexcept {
        return [row, last](int c) noexcept { return row[c == 0 ? 0 : last]; };
    };
    grid_.scanBoxes(i, [&](int first, int end) noexcept {
        for (int p = end - 1; p >= first; --p) {
            double d;
            const bool pass = neighbours::candidateWithin(gridded(own), gridded(packed + p * width),
                                                          2, eps, d);
            list[count] = p;
            distance[count] = d;
            count += (pass & (p != self)) ? 1 : 0;
        }
    });
    if (m > 2) {
        // The middle coordinates of the survivors, without early exit or
        // branch: in a high-dimensional noisy neighbourhood most survivors of
        // the gridded pair fail here, at an unpredictable coordinate. The
        // distance becomes the largest difference over all coordinates.
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const double* row = packed + static_cast<std::ptrdiff_t>(list[k]) * width;
            double big = distance[k];
            for (int c = 1; c < last; ++c) {
                const double d = std::fabs(own[c] - row[c]);
                big = d > big ? d : big;
            }
            list[kept] = list[k];
            distance[kept] = big;
            kept += big < eps ? 1 : 0;
        }
        count = kept;
    }
    return count;
}

// Keeps, in order, the listed neighbours closer than `radius` (all of the
// coordinate differences below it; a NaN never occurs in finite data).
int ProjectiveNoiseReduction::within(int* list, const double* distance, int count,
                                     double radius) noexcept {
    int kept = 0;
    for (int k = 0; k < count; ++k)
        if (distance[k] < radius) list[kept++] = list[k];
    return kept;
}

void ProjectiveNoiseReduction::correct(int from, int to, ProjectiveWorkspace& work) noexcept {
    int* list = work.list_.data();
    double* distance = work.distance_.data();
    const int top = gridRung_, k = s_.minNeighbours;
    const bool everything = top == rungs_ - 1;
    for (int r = from; r < to; ++r) {
        const int i = pending_[static_cast<std::size_t>(r)];
        const int count = scan(i, list, distance);
        if (count < k && !everything) continue;
        // The smallest rung of this grid with k neighbours (the grid's own
        // rung when only the last rung, holding every vector, has them).
        int rung = low_;
        for (; rung < top; ++rung) {
            const double radius = radii_[static_cast<std::size_t>(rung)];
            int c = 0;
            for (int q = 0; q < count; ++q) c += distance[q] < radius ? 1 : 0;
            if (c >= k) break;
        }
        const int kept = within(list, distance, count, radii_[static_cast<std::size_t>(rung)]);
        correctOne(i, work, kept);
        levelOf_[static_cast<std::size_t>(i)] = rung + 1;
    }
}

void ProjectiveNoiseReduction::correctOne(int i, ProjectiveWorkspace& work,
                                          int count) noexcept {
    const int m = s_.dimension;
    const std::ptrdiff_t w = m;
    const double* packed = grid_.packedRow(0);
    const double* own = grid_.packedRow(grid_.positionOf(i));
    double* sum = work.sum_.data();
    double* moment = work.moment_.data();
    double* d = work.shift_.data();
    std::fill(sum, sum + m, 0.0);
    std::fill(moment, moment + w * w, 0.0);
    // Sums of the neighbours' offsets from s_i and of their products (upper
    // triangle), in list order; s_i itself adds zeros. Offsets from s_i keep
    // the sums small, so the covariance below loses nothing to cancellation.
    const int* list = work.list_.data();
    for (int k = 0; k < count; ++k) {
        const double* row = packed + static_cast<std::ptrdiff_t>(list[k]) * w;
        for (int c = 0; c < m; ++c) d[c] = row[c] - own[c];
        for (int c = 0; c < m; ++c) {
            sum[c] += d[c];
            const double dc = d[c];
            double* mrow = moment + c * w;
            for (int e = c; e < m; ++e) mrow[e] += dc * d[e];
        }
    }
    const double u = static_cast<double>(count) + 1.0;
    const double* r = weights_.data();
    // mean offset mu = xi - s_i; weighted covariance r_c C_ce r_e.
    for (int c = 0; c < m; ++c) sum[c] /= u;
    for (int c = 0; c < m; ++c) {
        for (int e = c; e < m; ++e) {
            const double cov = moment[c * w + e] / u - sum[c] * sum[e];
            const double g = r[c] * cov * r[e];
            moment[c * w + e] = g;
            moment[e * w + c] = g;
        }
    }
    double* values = work.values_.data();
    double* vec = work.vectors_.data();
    symmetricEigen(moment, m, values, vec);
    // theta = R^-1 sum_a a a^T R mu over the m - q smallest directions.
    double* theta = corrections_.data() + static_cast<std::ptrdiff_t>(i) * w;
    for (int c = 0; c < m; ++c) theta[c] = 0.0;
    const int noise = m - s_.manifoldDimension;
    for (int a = 0; a < noise; ++a) {
        double dot = 0.0;
        for (int e = 0; e < m; ++e) dot += vec[e * w + a] * r[e] * sum[e];
        for (int c = 0; c < m; ++c) theta[c] += vec[c * w + a] * dot;
    }
    for (int c = 0; c < m; ++c) theta[c] /= r[c];
}

void ProjectiveNoiseReduction::endLevel() noexcept {
    std::size_t kept = 0;
    for (std::size_t r = 0; r < pendingCount_; ++r) {
        const int i = pending_[r];
        if (levelOf_[static_cast<std::size_t>(i)] == 0) pending_[kept++] = i;
    }
    pendingCount_ = kept;
    low_ = gridRung_ + 1;
}

bool ProjectiveNoiseReduction::buildCurvatureLevel() noexcept {
    const std::size_t n = static_cast<std::size_t>(n_);
    while (curvatureLow_ < rungs_) {
        const int top = gridOf(curvatureLow_);
        // The references whose rung lies on this grid, ascending.
        pendingCount_ = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int rung = levelOf_[i] - 1;
            if (rung >= curvatureLow_ && rung <= top) pending_[pendingCount_++] = static_cast<int>(i);
        }
        curvatureLow_ = top + 1;
        if (pendingCount_ == 0) continue;
        gridRung_ = top;
        grid_.build(radii_[static_cast<std::size_t>(top)]);
        return true;
    }
    pendingCount_ = 0;
    return false;
}

void ProjectiveNoiseReduction::removeCurvature(int from, int to, ProjectiveWorkspace& work) noexcept {
    const int m = s_.dimension;
    const std::ptrdiff_t w = m;
    int* list = work.list_.data();
    double* distance = work.distance_.data();
    double* mean = work.sum_.data();
    const int* points = grid_.boxedPoints();
    const double* theta = corrections_.data();
    for (int r = from; r < to; ++r) {
        const int i = pending_[static_cast<std::size_t>(r)];
        // The same neighbourhood as in the projection: the same grid, the
        // same rung, the same order.
        const int rung = levelOf_[static_cast<std::size_t>(i)] - 1;
        const int count = within(list, distance, scan(i, list, distance),
                                 radii_[static_cast<std::size_t>(rung)]);
        const double* own = theta + i * w;
        for (int c = 0; c < m; ++c) mean[c] = own[c];
        for (int k = 0; k < count; ++k) {
            const double* other = theta + static_cast<std::ptrdiff_t>(points[list[k]]) * w;
            for (int c = 0; c < m; ++c) mean[c] += other[c];
        }
        const double u = static_cast<double>(count) + 1.0;
        double* out = curved_.data() + i * w;
        for (int c = 0; c < m; ++c) out[c] = own[c] - mean[c] / u;
    }
}

double ProjectiveNoiseReduction::finish(double* series) const noexcept {
    const int m = s_.dimension;
    const long long n = n_;
    const double* theta = curved_.data();
    const double* inverse = inverseSquares_.data();
    double squares = 0.0;
    for (long long t = 0; t < len_; ++t) {
        double total = 0.0, weight = 0.0;
        // Vector t - c holds sample t as its coordinate c; its correction
        // counts with weight 1 / r_c^2.
        for (int c = 0; c < m; ++c) {
            const long long i = t - c;
            if (i < 0 || i >= n) continue;
            total += theta[i * m + c] * inverse[c];
            weight += inverse[c];
        }
        const double delta = total / weight;
        series[t] += delta;
        squares += delta * delta;
    }
    return squares / static_cast<double>(len_);
}

double ProjectiveNoiseReduction::iterate(double* series, ProjectiveWorkspace& work) {
    begin(series, work);
    while (buildLevel()) {
        correct(0, pending(), work);
        endLevel();
    }
    while (buildCurvatureLevel()) removeCurvature(0, pending(), work);
    return finish(series);
}

bool projectiveNoiseReduction(double* series, long long n, const ProjectiveSettings& s,
                              int iterations) {
    if (!validProjectiveSettings(n, s)) return false;
    ProjectiveNoiseReduction engine(n, s);
    ProjectiveWorkspace work(engine.vectorCount(), s.dimension);
    for (int k = 0; k < iterations; ++k) engine.iterate(series, work);
    return true;
}

}  // namespace chaosbox::phase_space
