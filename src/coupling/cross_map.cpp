// Convergent cross mapping over libraries of rows, with exact neighbours in
// the Euclidean norm (those of a brute-force search: the exclusion and the tie
// rule, equal distances to the smaller row, applied as candidates are
// offered). Every row's 48 nearest rows are listed once from a k-d tree of
// all rows (Friedman, Bentley & Finkel 1977); a library that holds enough of
// each list takes a row's k nearest as the first k of its rows in the list
// (they precede every other library row), and searches the tree of all rows,
// restricted to its own, for a row whose list holds fewer. A sparser library
// gets a k-d tree of its own.
#include "fp_contract.hpp"
#include "coupling/cross_map.hpp"
#include "prediction/cholesky.hpp"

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

void RowTree::reserve(std::size_t size, std::size_t dimension, std::size_t rows) {
    order.resize(size);
    points.resize(size * dimension);
    nodes.resize(2 * (size / (CrossMap::kLeaf / 2) + 1) + 1);
    keys.resize(size);
    position.resize(rows);
}

CrossMap::CrossMap(const CrossMapInputs& in) : in_(in) {
    for (int s = 0; s < in.sizeCount; ++s) maxSize_ = std::max(maxSize_, in.librarySizes[s]);
    const int n = in.rows, m = in.dimension;
    queries_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < m; ++c)
            queries_[static_cast<std::size_t>(i) * m + c] = in.manifold[static_cast<std::ptrdiff_t>(c) * n + i];
    if (in.weights != CrossMapWeights::simplex) return;
    // Lists only when some library is dense enough to use them.
    const long long listed = std::min<long long>(kListed, n - 1);
    bool useful = false;
    for (int s = 0; s < in.sizeCount; ++s)
        useful = useful || listed * in.librarySizes[s] >= 3LL * in.neighbours * n;
    if (!useful || listed < in.neighbours) return;
    listed_ = static_cast<int>(listed);
    all_.reserve(static_cast<std::size_t>(n), static_cast<std::size_t>(m), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all_.order[static_cast<std::size_t>(i)] = i;
    all_.used = 0;
    build(all_, 0, n);
    finishTree(all_, n);
    lists_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(listed_));
    listLength_.resize(static_cast<std::size_t>(n));
    targetByPosition_.resize(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p)
        targetByPosition_[static_cast<std::size_t>(p)] = in.target[all_.order[static_cast<std::size_t>(p)]];
}

double CrossMap::bytes(const CrossMapInputs& in, int threads) noexcept {
    const double n = in.rows, m = in.dimension;
    int largest = 0;
    for (int s = 0; s < in.sizeCount; ++s) largest = std::max(largest, in.librarySizes[s]);
    const bool simplex = in.weights == CrossMapWeights::simplex;
    const long long listed = std::min<long long>(kListed, in.rows - 1);
    bool lists = false;
    int treeSize = 0;
    for (int s = 0; s < in.sizeCount; ++s) {
        const bool served = simplex && listed >= in.neighbours &&
                            listed * in.librarySizes[s] >= 3LL * in.neighbours * in.rows;
        lists = lists || served;
        if (simplex && !served) treeSize = std::max(treeSize, in.librarySizes[s]);
    }
    // A tree of t rows: order, keys, points and nodes (about t / 2 of 32 bytes).
    auto tree = [m](double t) { return t * (4.0 + 16.0 + 8.0 * m + 16.0); };
    double plan = 8.0 * n * m;
    if (lists) plan += tree(n) + 4.0 * n + 4.0 * n * static_cast<double>(listed) + 4.0 * n;
    double scratch = 8.0 * n + 4.0 * largest + (in.random ? 4.0 * n + 4.0 * largest : 0.0);
    if (simplex) scratch += tree(treeSize) + (treeSize > 0 ? 4.0 * n : 0.0) + (lists ? n : 0.0);
    else scratch += 8.0 * largest;
    return plan + threads * scratch;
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
    const bool simplex = plan.in_.weights == CrossMapWeights::simplex;
    if (simplex) {
        // A tree only for the libraries the lists do not serve.
        std::size_t treeSize = 0;
        for (int b = 0; b < plan.in_.sizeCount; ++b)
            if (!plan.listed(plan.in_.librarySizes[b]))
                treeSize = std::max(treeSize, static_cast<std::size_t>(plan.in_.librarySizes[b]));
        tree_.reserve(treeSize, m, treeSize > 0 ? n : 0);
        tree_.order.resize(L);  // the library's rows, whichever path
        if (plan.listed_ > 0) member_.assign(n, 0);
    } else {
        tree_.order.resize(L);
    }
    offset_.resize(m);
    estimate_.resize(n);
    const std::size_t k = simplex ? std::max(static_cast<std::size_t>(plan.in_.neighbours),
                                             static_cast<std::size_t>(plan.listed_))
                                  : L;
    best_.resize(std::max<std::size_t>(k, 1));
    who_.resize(std::max<std::size_t>(k, 1));
    normal_.resize((m + 1) * (m + 1));
    rhs_.resize(m + 1);
}

// Builds the subtree over t.order[begin .. end) and returns its node.
int CrossMap::build(RowTree& t, int begin, int end) const noexcept {
    const int id = t.used++;
    RowTree::Node& node = t.nodes[static_cast<std::size_t>(id)];
    node.begin = begin;
    node.end = end;
    node.left = node.right = -1;
    node.dim = 0;
    node.split = 0.0;
    if (end - begin <= kLeaf) return id;
    const std::ptrdiff_t n = in_.rows;
    int* idx = t.order.data();
    const int dim = widest(in_.manifold, n, in_.dimension, idx, begin, end);
    const double* col = in_.manifold + dim * n;
    const int mid = begin + (end - begin) / 2;
    // Partitioned as (value, row) records: no indirection in the comparisons.
    RowTree::Key* keys = t.keys.data();
    for (int p = begin; p < end; ++p) keys[p] = {col[idx[p]], idx[p]};
    std::nth_element(keys + begin, keys + mid, keys + end, [](const RowTree::Key& a, const RowTree::Key& b) {
        return a.value < b.value || (a.value == b.value && a.row < b.row);
    });
    for (int p = begin; p < end; ++p) idx[p] = keys[p].row;
    const double split = keys[mid].value;
    const int left = build(t, begin, mid);
    const int right = build(t, mid, end);
    RowTree::Node& again = t.nodes[static_cast<std::size_t>(id)];
    again.dim = dim;
    again.split = split;
    again.left = left;
    again.right = right;
    return id;
}

// The rows' coordinates in tree order, and their places.
void CrossMap::finishTree(RowTree& t, int size) const noexcept {
    const int n = in_.rows, m = in_.dimension;
    for (int p = 0; p < size; ++p) {
        const int row = t.order[static_cast<std::size_t>(p)];
        t.position[static_cast<std::size_t>(row)] = p;
        for (int c = 0; c < m; ++c)
            t.points[static_cast<std::size_t>(p) * m + c] = in_.manifold[static_cast<std::ptrdiff_t>(c) * n + row];
    }
}

// Offers a candidate to the k best so far (sorted by squared distance, then
// row): taken when it precedes the k-th.
void CrossMap::offer(double d2, int row, int k, double* best, int* who, int& found) noexcept {
    int pos;
    if (found == k) {
        if (d2 > best[k - 1] || (d2 == best[k - 1] && row > who[k - 1])) return;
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

// The k best rows of the tree (those at the positions p with member[p] set,
// when member is given) for query row `query` at q: squared distances in best[], rows in
// who[], nearest first, ties by the smaller row. A subtree is passed over when
// the squared distance from q to its cell (the sum, in coordinate order, of
// the squared offsets from the splits on the path; Arya & Mount 1993) exceeds
// the k-th best: rounding is monotone, so that sum never exceeds the squared
// distance of a row in the cell, and no row that could win, or tie and win on
// its index, is passed over.
void CrossMap::search(const RowTree& t, int node, const double* q, int query, int k,
                      const unsigned char* member, double* off, double* best, int* who,
                      int& found) const noexcept {
    const RowTree::Node& nd = t.nodes[static_cast<std::size_t>(node)];
    const int m = in_.dimension;
    if (nd.left < 0) {
        const int window = std::max(in_.theilerWindow, 1);
        for (int p = nd.begin; p < nd.end; ++p) {
            const int row = t.order[static_cast<std::size_t>(p)];
            if ((member != nullptr && !member[p]) || std::abs(row - query) < window) continue;
            const double* x = t.points.data() + static_cast<std::ptrdiff_t>(p) * m;
            double d2 = 0.0;
            for (int c = 0; c < m; ++c) {
                const double d = q[c] - x[c];
                d2 += d * d;
            }
            if (found == k && d2 > best[k - 1]) continue;
            offer(d2, row, k, best, who, found);
        }
        return;
    }
    const double diff = q[nd.dim] - nd.split;
    const int nearChild = diff < 0.0 ? nd.left : nd.right;
    const int farChild = diff < 0.0 ? nd.right : nd.left;
    search(t, nearChild, q, query, k, member, off, best, who, found);
    const double saved = off[nd.dim];
    off[nd.dim] = diff;
    double bound = 0.0;
    for (int c = 0; c < m; ++c) bound += off[c] * off[c];
    if (found < k || bound <= best[k - 1]) search(t, farChild, q, query, k, member, off, best, who, found);
    off[nd.dim] = saved;
}

// The lists of the rows at tree positions first .. last - 1 of block b, as
// tree positions: a row's neighbours sit near it in the tree order, so the
// list path reads the points, targets and library marks near its own.
void CrossMap::listBlock(int block, Scratch& s) noexcept {
    const int first = block * kRowsPerListBlock, last = std::min(in_.rows, first + kRowsPerListBlock);
    const int m = in_.dimension, K = listed_;
    for (int p = first; p < last; ++p) {
        int found = 0;
        std::fill(s.offset_.begin(), s.offset_.end(), 0.0);
        search(all_, 0, all_.points.data() + static_cast<std::ptrdiff_t>(p) * m,
               all_.order[static_cast<std::size_t>(p)], K, nullptr, s.offset_.data(), s.best_.data(),
               s.who_.data(), found);
        int* list = lists_.data() + static_cast<std::ptrdiff_t>(p) * K;
        for (int t = 0; t < found; ++t) list[t] = all_.position[static_cast<std::size_t>(s.who_[static_cast<std::size_t>(t)])];
        listLength_[static_cast<std::size_t>(p)] = found;
    }
}

// The simplex estimate from the k nearest (squared distances best[], rows
// who[], nearest first): Sugihara et al. 2012 weights exp(-d / d1), no floor
// (the nearest weighs exp(-1)); d1 = 0: its limit, the rows at distance 0
// alone. Summed nearest first.
double CrossMap::simplexEstimate(const double* best, const int* who, int k,
                                 const double* target) const noexcept {
    const double nearest = std::sqrt(best[0]);
    double sum = 0.0, weights = 0.0;
    for (int t = 0; t < k; ++t) {
        const double d = std::sqrt(best[t]);
        const double w = nearest > 0.0 ? std::exp(-d / nearest) : (d == 0.0 ? 1.0 : 0.0);
        sum += w * target[who[t]];
        weights += w;
    }
    return sum / weights;
}

bool CrossMap::smap(int size, int query, double& estimate, Scratch& scratch) const noexcept {
    const std::ptrdiff_t n = in_.rows;
    const int m = in_.dimension, p = m + 1;
    const int window = std::max(in_.theilerWindow, 1);
    const int* lib = scratch.tree_.order.data();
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
    if (!prediction::choleskySolve(a, p, b)) return false;
    double f = b[0];
    for (int c = 0; c < m; ++c) f += b[c + 1] * in_.manifold[c * n + query];
    estimate = f;
    return true;
}

LibrarySkill CrossMap::count(int block, Scratch& s) const noexcept {
    const int n = in_.rows, m = in_.dimension;
    const int size = librarySize(block);
    int* lib = s.tree_.order.data();
    if (in_.random) {
        drawLibrary(in_.seeds[block], n, size, s.perm_.data(), s.swaps_.data());
        std::copy(s.perm_.begin(), s.perm_.begin() + size, lib);
        for (int r = size - 1; r >= 0; --r)
            std::swap(s.perm_[static_cast<std::size_t>(r)],
                      s.perm_[static_cast<std::size_t>(s.swaps_[static_cast<std::size_t>(r)])]);
    } else {
        for (int r = 0; r < size; ++r) lib[r] = r;
    }
    const int k = in_.neighbours;
    double* best = s.best_.data();
    int* who = s.who_.data();
    double* off = s.offset_.data();
    if (in_.weights == CrossMapWeights::smap) {
        std::sort(lib, lib + size);  // the S-map sums run over ascending rows
        for (int i = 0; i < n; ++i) {
            double e;
            s.estimate_[static_cast<std::size_t>(i)] = smap(size, i, e, s) ? e : kNaN;
        }
    } else if (listed(size)) {
        // The library's first k rows in each list; a list without k of them
        // (and not every eligible row) falls back to a search of all rows
        // restricted to the library.
        unsigned char* member = s.member_.data();  // by tree position
        for (int p = 0; p < size; ++p) member[all_.position[static_cast<std::size_t>(lib[p])]] = 1;
        const int K = listed_;
        for (int p = 0; p < n; ++p) {
            const int i = all_.order[static_cast<std::size_t>(p)];
            const int* list = lists_.data() + static_cast<std::ptrdiff_t>(p) * K;
            const int length = listLength_[static_cast<std::size_t>(p)];
            int found = 0;
            for (int t = 0; t < length && found < k; ++t)
                if (member[list[t]]) who[found++] = list[t];
            const double* q = all_.points.data() + static_cast<std::ptrdiff_t>(p) * m;
            double estimate = kNaN;
            if (found == k) {
                for (int t = 0; t < k; ++t) {
                    const double* x = all_.points.data() + static_cast<std::ptrdiff_t>(who[t]) * m;
                    double d2 = 0.0;
                    for (int c = 0; c < m; ++c) {
                        const double d = q[c] - x[c];
                        d2 += d * d;
                    }
                    best[t] = d2;
                }
                estimate = simplexEstimate(best, who, k, targetByPosition_.data());
            } else if (length == K) {
                found = 0;
                std::fill(off, off + m, 0.0);
                search(all_, 0, q, i, k, member, off, best, who, found);
                if (found == k) estimate = simplexEstimate(best, who, k, in_.target);
            }
            s.estimate_[static_cast<std::size_t>(i)] = estimate;
        }
        for (int p = 0; p < size; ++p) member[all_.position[static_cast<std::size_t>(lib[p])]] = 0;
    } else {
        s.tree_.used = 0;
        build(s.tree_, 0, size);
        finishTree(s.tree_, size);
        // Queries in the spatial order of the tree of all rows where there is
        // one: consecutive searches then visit the same part of the tree.
        const bool spatial = listed_ > 0;
        for (int p = 0; p < n; ++p) {
            const int i = spatial ? all_.order[static_cast<std::size_t>(p)] : p;
            int found = 0;
            std::fill(off, off + m, 0.0);
            search(s.tree_, 0, queries_.data() + static_cast<std::ptrdiff_t>(i) * m, i, k, nullptr, off,
                   best, who, found);
            s.estimate_[static_cast<std::size_t>(i)] =
                found == k ? simplexEstimate(best, who, k, in_.target) : kNaN;
        }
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
