// Convergent cross mapping over libraries of rows: for every library a k-d
// tree (Friedman, Bentley & Finkel 1977) over its rows in the Euclidean norm,
// searched exactly with the exclusion and the tie rule (equal distances to
// the smaller row) applied as candidates are offered, so that the neighbours
// are those of a brute-force search. Queries run in a spatial order of all
// rows, which keeps consecutive searches in the same part of the tree.
#include "fp_contract.hpp"
#include "coupling/cross_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace chaosbox::coupling {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t splitMix(std::uint64_t& state) noexcept {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// floor(u * n / 2^64) for 64-bit u and n: the high half of the product.
std::uint64_t scaled(std::uint64_t u, std::uint64_t n) noexcept {
    const std::uint64_t ul = u & 0xFFFFFFFFULL, uh = u >> 32;
    const std::uint64_t nl = n & 0xFFFFFFFFULL, nh = n >> 32;
    const std::uint64_t ll = ul * nl, lh = ul * nh, hl = uh * nl, hh = uh * nh;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFULL) + (hl & 0xFFFFFFFFULL);
    return hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
}

// The dimension of largest spread of rows idx[begin .. end) of x (column by
// column, n rows), the first of equal spreads.
int widest(const double* x, std::ptrdiff_t n, int m, const int* idx, int begin, int end) noexcept {
    int dim = 0;
    double spread = -1.0;
    for (int c = 0; c < m; ++c) {
        const double* col = x + c * n;
        double lo = kInf, hi = -kInf;
        for (int p = begin; p < end; ++p) {
            const double v = col[idx[p]];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (hi - lo > spread) {
            spread = hi - lo;
            dim = c;
        }
    }
    return dim;
}

// Reorders idx[begin .. end) into the leaf order of a median-split tree.
void spatialOrder(const double* x, std::ptrdiff_t n, int m, int* idx, int begin, int end) {
    if (end - begin <= CrossMap::kLeaf) return;
    const int dim = widest(x, n, m, idx, begin, end);
    const double* col = x + dim * n;
    const int mid = begin + (end - begin) / 2;
    std::nth_element(idx + begin, idx + mid, idx + end, [col](int a, int b) {
        return col[a] < col[b] || (col[a] == col[b] && a < b);
    });
    spatialOrder(x, n, m, idx, begin, mid);
    spatialOrder(x, n, m, idx, mid, end);
}

// Solves A b = rhs (p x p symmetric positive definite, lower triangle) in
// place by Cholesky; false when a pivot is not clearly positive relative to
// the largest diagonal entry.
bool choleskySolve(double* a, int p, double* b) noexcept {
    double scale = 0.0;
    for (int r = 0; r < p; ++r) scale = std::max(scale, a[r * p + r]);
    if (!(scale > 0.0)) return false;
    const double tiny = scale * 1e-12;
    for (int c = 0; c < p; ++c) {
        double d = a[c * p + c];
        for (int t = 0; t < c; ++t) d -= a[c * p + t] * a[c * p + t];
        if (!(d > tiny)) return false;
        d = std::sqrt(d);
        a[c * p + c] = d;
        for (int r = c + 1; r < p; ++r) {
            double v = a[r * p + c];
            for (int t = 0; t < c; ++t) v -= a[r * p + t] * a[c * p + t];
            a[r * p + c] = v / d;
        }
    }
    for (int r = 0; r < p; ++r) {
        double v = b[r];
        for (int t = 0; t < r; ++t) v -= a[r * p + t] * b[t];
        b[r] = v / a[r * p + r];
    }
    for (int r = p - 1; r >= 0; --r) {
        double v = b[r];
        for (int t = r + 1; t < p; ++t) v -= a[t * p + r] * b[t];
        b[r] = v / a[r * p + r];
    }
    return true;
}

}  // namespace

bool validCrossMapInputs(const CrossMapInputs& in) noexcept {
    if (in.manifold == nullptr || in.target == nullptr || in.rows < 1 || in.dimension < 1 ||
        in.theilerWindow < 0 || in.librarySizes == nullptr || in.sizeCount < 1 || in.samples < 1)
        return false;
    if (in.weights == CrossMapWeights::simplex && in.neighbours < 1) return false;
    if (in.weights == CrossMapWeights::smap && !(in.theta >= 0.0 && std::isfinite(in.theta)))
        return false;
    if (in.random && in.seeds == nullptr) return false;
    for (int s = 0; s < in.sizeCount; ++s)
        if (in.librarySizes[s] < 1 || in.librarySizes[s] > in.rows) return false;
    return true;
}

void drawLibrary(std::int32_t seed, int rows, int size, int* perm, int* swaps) noexcept {
    std::uint64_t state = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed));
    for (int r = 0; r < size; ++r) {
        const int j = r + static_cast<int>(scaled(splitMix(state), static_cast<std::uint64_t>(rows - r)));
        swaps[r] = j;
        std::swap(perm[r], perm[j]);
    }
}

CrossMap::CrossMap(const CrossMapInputs& in) : in_(in) {
    for (int s = 0; s < in.sizeCount; ++s) maxSize_ = std::max(maxSize_, in.librarySizes[s]);
    const int n = in.rows, m = in.dimension;
    queryRow_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) queryRow_[static_cast<std::size_t>(i)] = i;
    spatialOrder(in.manifold, n, m, queryRow_.data(), 0, n);
    queries_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
    for (int p = 0; p < n; ++p)
        for (int c = 0; c < m; ++c)
            queries_[static_cast<std::size_t>(p) * m + c] =
                in.manifold[static_cast<std::ptrdiff_t>(c) * n + queryRow_[static_cast<std::size_t>(p)]];
}

CrossMap::Scratch::Scratch(const CrossMap& plan) {
    const std::size_t n = static_cast<std::size_t>(plan.in_.rows);
    const std::size_t L = static_cast<std::size_t>(plan.maxSize_);
    const std::size_t m = static_cast<std::size_t>(plan.in_.dimension);
    if (plan.in_.random) {
        perm_.resize(n);
        for (std::size_t i = 0; i < n; ++i) perm_[i] = static_cast<int>(i);
        swaps_.resize(L);
    }
    order_.resize(L);
    points_.resize(L * m);
    nodes_.resize(2 * (L / (kLeaf / 2) + 1) + 1);
    estimate_.resize(n);
    const std::size_t k = plan.in_.weights == CrossMapWeights::simplex
                              ? static_cast<std::size_t>(plan.in_.neighbours)
                              : L;
    best_.resize(std::max<std::size_t>(k, 1));
    who_.resize(std::max<std::size_t>(k, 1));
    normal_.resize((m + 1) * (m + 1));
    rhs_.resize(m + 1);
}

// Builds the subtree over order_[begin .. end) and returns its node.
int CrossMap::build(Scratch& s, int begin, int end) const noexcept {
    const int id = s.used_++;
    Scratch::Node& node = s.nodes_[static_cast<std::size_t>(id)];
    node.begin = begin;
    node.end = end;
    node.left = node.right = -1;
    node.dim = 0;
    node.split = 0.0;
    if (end - begin <= kLeaf) return id;
    const std::ptrdiff_t n = in_.rows;
    int* idx = s.order_.data();
    const int dim = widest(in_.manifold, n, in_.dimension, idx, begin, end);
    const double* col = in_.manifold + dim * n;
    const int mid = begin + (end - begin) / 2;
    std::nth_element(idx + begin, idx + mid, idx + end, [col](int a, int b) {
        return col[a] < col[b] || (col[a] == col[b] && a < b);
    });
    const double split = col[idx[mid]];
    const int left = build(s, begin, mid);
    const int right = build(s, mid, end);
    Scratch::Node& again = s.nodes_[static_cast<std::size_t>(id)];
    again.dim = dim;
    again.split = split;
    again.left = left;
    again.right = right;
    return id;
}

// The k best library rows for query row `query` at q (squared distances in
// best[], rows in who[], nearest first, ties by the smaller row).
void CrossMap::search(const Scratch& s, int node, const double* q, int query, int k, double* best,
                      int* who, int& found) const noexcept {
    const Scratch::Node& nd = s.nodes_[static_cast<std::size_t>(node)];
    if (nd.left < 0) {
        const int m = in_.dimension;
        const int window = std::max(in_.theilerWindow, 1);
        for (int p = nd.begin; p < nd.end; ++p) {
            const int row = s.order_[static_cast<std::size_t>(p)];
            if (std::abs(row - query) < window) continue;
            const double* x = s.points_.data() + static_cast<std::ptrdiff_t>(p) * m;
            double d2 = 0.0;
            for (int c = 0; c < m; ++c) {
                const double d = q[c] - x[c];
                d2 += d * d;
            }
            int pos;
            if (found == k) {
                if (d2 > best[k - 1] || (d2 == best[k - 1] && row > who[k - 1])) continue;
                pos = k - 1;
            } else {
                pos = found++;
            }
            while (pos > 0 && (d2 < best[pos - 1] || (d2 == best[pos - 1] && row < who[pos - 1]))) {
                best[pos] = best[pos - 1];
                who[pos] = who[pos - 1];
                --pos;
            }
            best[pos] = d2;
            who[pos] = row;
        }
        return;
    }
    const double diff = q[nd.dim] - nd.split;
    const int nearChild = diff < 0.0 ? nd.left : nd.right;
    const int farChild = diff < 0.0 ? nd.right : nd.left;
    search(s, nearChild, q, query, k, best, who, found);
    if (found < k || diff * diff <= best[k - 1]) search(s, farChild, q, query, k, best, who, found);
}

bool CrossMap::smap(int size, int query, double& estimate, Scratch& scratch) const noexcept {
    const std::ptrdiff_t n = in_.rows;
    const int m = in_.dimension, p = m + 1;
    const int window = std::max(in_.theilerWindow, 1);
    const int* lib = scratch.order_.data();
    double* dist = scratch.best_.data();
    double total = 0.0;
    int count = 0;
    for (int t = 0; t < size; ++t) {
        const int j = lib[t];
        if (std::abs(j - query) < window) {
            dist[t] = -1.0;
            continue;
        }
        double d2 = 0.0;
        for (int c = 0; c < m; ++c) {
            const double d = in_.manifold[c * n + query] - in_.manifold[c * n + j];
            d2 += d * d;
        }
        dist[t] = std::sqrt(d2);
        total += dist[t];
        ++count;
    }
    if (count < p) return false;
    const double mean = total / count;
    double* a = scratch.normal_.data();
    double* b = scratch.rhs_.data();
    std::fill(a, a + p * p, 0.0);
    std::fill(b, b + p, 0.0);
    for (int t = 0; t < size; ++t) {
        if (dist[t] < 0.0) continue;
        const int j = lib[t];
        const double w = mean > 0.0 ? std::exp(-in_.theta * dist[t] / mean) : 1.0;
        // The equation of row j multiplied by w: least-squares weight w^2.
        const double w2 = w * w;
        for (int r = 0; r < p; ++r) {
            const double zr = r == 0 ? 1.0 : in_.manifold[(r - 1) * n + j];
            for (int c = 0; c <= r; ++c) {
                const double zc = c == 0 ? 1.0 : in_.manifold[(c - 1) * n + j];
                a[r * p + c] += w2 * zr * zc;
            }
            b[r] += w2 * zr * in_.target[j];
        }
    }
    if (!choleskySolve(a, p, b)) return false;
    double f = b[0];
    for (int c = 0; c < m; ++c) f += b[c + 1] * in_.manifold[c * n + query];
    estimate = f;
    return true;
}

LibrarySkill CrossMap::count(int block, Scratch& s) const noexcept {
    const int n = in_.rows, m = in_.dimension;
    const int size = librarySize(block);
    int* lib = s.order_.data();
    if (in_.random) {
        drawLibrary(in_.seeds[block], n, size, s.perm_.data(), s.swaps_.data());
        std::copy(s.perm_.begin(), s.perm_.begin() + size, lib);
        for (int r = size - 1; r >= 0; --r)
            std::swap(s.perm_[static_cast<std::size_t>(r)],
                      s.perm_[static_cast<std::size_t>(s.swaps_[static_cast<std::size_t>(r)])]);
    } else {
        for (int r = 0; r < size; ++r) lib[r] = r;
    }
    const bool simplexWeights = in_.weights == CrossMapWeights::simplex;
    if (simplexWeights) {
        s.used_ = 0;
        build(s, 0, size);
        for (int p = 0; p < size; ++p) {
            const int row = lib[p];
            for (int c = 0; c < m; ++c)
                s.points_[static_cast<std::size_t>(p) * m + c] =
                    in_.manifold[static_cast<std::ptrdiff_t>(c) * n + row];
        }
    } else {
        std::sort(lib, lib + size);  // the S-map sums run over ascending rows
    }
    const int k = in_.neighbours;
    double* best = s.best_.data();
    int* who = s.who_.data();
    for (int p = 0; p < n; ++p) {
        const int query = queryRow_[static_cast<std::size_t>(p)];
        double estimate = kNaN;
        if (simplexWeights) {
            int found = 0;
            search(s, 0, queries_.data() + static_cast<std::ptrdiff_t>(p) * m, query, k, best, who,
                   found);
            if (found == k) {
                const double nearest = std::sqrt(best[0]);
                double sum = 0.0, weights = 0.0;
                for (int t = 0; t < k; ++t) {
                    const double d = std::sqrt(best[t]);
                    // Sugihara et al. 2012: exp(-d / d1), no floor (the
                    // nearest weighs exp(-1)); d1 = 0: its limit, the rows
                    // at distance 0 alone.
                    const double w = nearest > 0.0 ? std::exp(-d / nearest) : (d == 0.0 ? 1.0 : 0.0);
                    sum += w * in_.target[who[t]];  // nearest first
                    weights += w;
                }
                estimate = sum / weights;
            }
        } else {
            double e;
            if (smap(size, query, e, s)) estimate = e;
        }
        s.estimate_[static_cast<std::size_t>(query)] = estimate;
    }
    // Two passes over the rows in order: the means, then the centred sums.
    const double* e = s.estimate_.data();
    double se = 0.0, so = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (std::isnan(e[i])) continue;
        se += e[i];
        so += in_.target[i];
        ++count;
    }
    LibrarySkill out{kNaN, kNaN, kNaN, count};
    if (count == 0) return out;
    const double me = se / count, mo = so / count;
    double see = 0.0, soo = 0.0, seo = 0.0, abs = 0.0, sq = 0.0;
    for (int i = 0; i < n; ++i) {
        if (std::isnan(e[i])) continue;
        const double de = e[i] - me, dobs = in_.target[i] - mo, err = e[i] - in_.target[i];
        see += de * de;
        soo += dobs * dobs;
        seo += de * dobs;
        abs += std::fabs(err);
        sq += err * err;
    }
    out.mae = abs / count;
    out.rmse = std::sqrt(sq / count);
    if (count >= 3 && see > 0.0 && soo > 0.0) out.rho = seo / std::sqrt(see * soo);
    return out;
}

}  // namespace chaosbox::coupling
