// Exact k nearest neighbours in the maximum norm with a Theiler exclusion: the
// distinct rows by a radix sort, a walk over sorted values for one coordinate,
// a k-d tree (Friedman, Bentley & Finkel 1977) for more.
#include "fp_contract.hpp"
#include "neighbours/nearest.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace chaosbox::neighbours {

namespace {

using Candidate = NearestCandidate;

inline bool before(const Candidate& a, const Candidate& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
}

// An unsigned key that orders like the (finite) value; -0 and +0 share one.
inline std::uint64_t orderedKey(double v) {
    if (v == 0.0) v = 0.0;
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
}

// order = 0 .. n-1 sorted by x[i], equal values in ascending i: a least
// significant digit radix sort (stable), 11 bits per pass, skipping the
// passes in which every key has the same digit.
void sortByValue(const double* x, int n, std::vector<int>& order) {
    constexpr int bits = 11, buckets = 1 << bits;
    std::vector<std::uint64_t> key(static_cast<std::size_t>(n)), keyNext(static_cast<std::size_t>(n));
    std::vector<int> next(static_cast<std::size_t>(n));
    std::vector<int> count(buckets);
    for (int i = 0; i < n; ++i) {
        key[i] = orderedKey(x[i]);
        order[i] = i;
    }
    for (int shift = 0; shift < 64; shift += bits) {
        std::fill(count.begin(), count.end(), 0);
        for (int i = 0; i < n; ++i) ++count[(key[i] >> shift) & (buckets - 1)];
        if (count[(key[0] >> shift) & (buckets - 1)] == n) continue;
        int total = 0;
        for (int b = 0; b < buckets; ++b) {
            const int c = count[b];
            count[b] = total;
            total += c;
        }
        for (int i = 0; i < n; ++i) {
            const int at = count[(key[i] >> shift) & (buckets - 1)]++;
            keyNext[at] = key[i];
            next[at] = order[i];
        }
        key.swap(keyNext);
        order.swap(next);
    }
}

// The k best candidates seen so far, in the caller's heap storage (a max-heap
// on `before`).
class Best {
public:
    Best(std::vector<Candidate>& heap, int k) : heap_(heap), k_(k) { heap_.clear(); }
    bool full() const { return static_cast<int>(heap_.size()) == k_; }
    // The distance a candidate must not exceed to be kept (+inf until full).
    double worst() const { return full() ? heap_.front().distance : HUGE_VAL; }
    // Offers a candidate; false when it is not better than the worst kept one
    // (then no later member of the same group, at the same distance and a
    // larger index, can be either).
    bool offer(double distance, int index) {
        const Candidate c{distance, index};
        if (!full()) {
            heap_.push_back(c);
            std::push_heap(heap_.begin(), heap_.end(), before);
            return true;
        }
        if (!before(c, heap_.front())) return false;
        std::pop_heap(heap_.begin(), heap_.end(), before);
        heap_.back() = c;
        std::push_heap(heap_.begin(), heap_.end(), before);
        return true;
    }
    // The kept candidates in ascending order.
    const std::vector<Candidate>& sorted() {
        std::sort_heap(heap_.begin(), heap_.end(), before);
        return heap_;
    }

private:
    std::vector<Candidate>& heap_;
    int k_;
};

// The best candidate alone (k = 1), with the interface of Best.
class BestOne {
public:
    double worst() const { return index_ < 0 ? HUGE_VAL : distance_; }
    bool full() const { return index_ >= 0; }
    bool offer(double distance, int index) {
        if (index_ >= 0 && !(distance < distance_ || (distance == distance_ && index < index_)))
            return false;
        distance_ = distance;
        index_ = index;
        return true;
    }
    double distance() const { return distance_; }
    int index() const { return index_; }

private:
    double distance_ = HUGE_VAL;
    int index_ = -1;
};

// Offers the members j of one group at `distance` that are eligible for
// vector i (|i - j| >= window), in ascending index order, until the heap
// refuses one.
template <class Kept>
inline void offerGroup(const int* first, const int* last, int i, std::int64_t window,
                       double distance, Kept& best) {
    if (last - first == 1) {
        // A vector without copies, the common case.
        const std::int64_t gap = static_cast<std::int64_t>(*first) - i;
        if (gap >= window || -gap >= window) best.offer(distance, *first);
        return;
    }
    // Members below the excluded band i - window < j < i + window ...
    const std::int64_t low = static_cast<std::int64_t>(i) - window;  // j <= low
    const int* p = first;
    for (; p != last && *p <= low; ++p)
        if (!best.offer(distance, *p)) return;
    // ... and from i + window on.
    const std::int64_t high = static_cast<std::int64_t>(i) + window;
    p = std::lower_bound(p, last, high, [](int v, std::int64_t h) { return v < h; });
    for (; p != last; ++p)
        if (!best.offer(distance, *p)) return;
}

// The outward walk over the distinct values of one column (m = 1), ascending
// in v[0 .. groups-1], from value g: the candidates of a value are met in
// non-decreasing distance on each side (rounded subtraction is monotone), so
// a side stops at the first value farther than the kept's worst. At equal
// distances both sides are offered (the kept order them by index).
template <class Kept>
inline void walkOutward(const double* v, int g, int groups, const int* members, const int* start,
                        int i, std::int64_t window, Kept& best) {
    int left = g - 1, right = g + 1;
    for (;;) {
        const double dl = left >= 0 ? std::fabs(v[g] - v[left]) : HUGE_VAL;
        const double dr = right < groups ? std::fabs(v[g] - v[right]) : HUGE_VAL;
        const double next = std::min(dl, dr);
        if (next == HUGE_VAL || next > best.worst()) break;
        if (dl == next) {
            offerGroup(members + start[left], members + start[left + 1], i, window, dl, best);
            --left;
        }
        if (dr == next) {
            offerGroup(members + start[right], members + start[right + 1], i, window, dr, best);
            ++right;
        }
    }
}

}  // namespace

// A k-d tree over the distinct vectors: median splits on the coordinate of
// largest spread, leaves of at most `leafSize` points. The points are copied
// row by row in leaf order, so that a leaf's candidates lie side by side.
class NearestTree {
public:
    static constexpr int leafSize = 8;

    // rows: groups x m, column-major.
    // single[g]: the one vector of group g, or -1 when g has copies.
    NearestTree(const double* rows, int groups, int m, const std::vector<int>& single)
        : m_(m), order_(static_cast<std::size_t>(groups)) {
        std::iota(order_.begin(), order_.end(), 0);
        // Leaves hold up to leafSize points; the vector grows if lopsided
        // splits need more nodes than this.
        nodes_.reserve(static_cast<std::size_t>(groups) / 2 + 16);
        build(rows, groups, 0, groups);
        const std::ptrdiff_t g = groups;
        points_.resize(static_cast<std::size_t>(g) * m);
        single_.resize(static_cast<std::size_t>(g));
        position_.resize(static_cast<std::size_t>(g));
        for (std::ptrdiff_t p = 0; p < g; ++p) position_[order_[p]] = static_cast<int>(p);
        for (std::ptrdiff_t p = 0; p < g; ++p) {
            single_[p] = single[order_[p]];
            for (int c = 0; c < m; ++c) points_[p * m + c] = rows[order_[p] + c * g];
        }
    }

    int groupAt(int position) const { return order_[position]; }
    int positionOf(int group) const { return position_[group]; }
    const double* pointAt(int position) const {
        return points_.data() + static_cast<std::ptrdiff_t>(position) * m_;
    }

    // Calls offer(group, its single vector or -1, distance) for every group
    // that can be among the k nearest of `query`, as far as `best` tells;
    // offer updates `best`.
    template <class Kept, class Offer>
    void search(const double* query, const Kept& best, const Offer& offer) const {
        visit(0, 0.0, query, best, offer);
    }

private:
    struct Node {
        int begin, end;   // positions in order_
        int dim;          // split coordinate, -1 for a leaf
        double split;     // left child <= split <= right child in `dim`
        int left, right;  // children
    };

    int build(const double* rows, int groups, int begin, int end) {
        const int id = static_cast<int>(nodes_.size());
        nodes_.push_back(Node{begin, end, -1, 0.0, -1, -1});
        if (end - begin <= leafSize) return id;
        const std::ptrdiff_t g = groups;
        // The coordinate of largest spread, judged from at most 16 of the
        // node's points (the shape of the tree affects only the speed).
        const int count = end - begin;
        const int stride = std::max(1, count / 16);
        int dim = 0;
        double spread = -1.0;
        for (int c = 0; c < m_; ++c) {
            const double* col = rows + c * g;
            double lo = col[order_[begin]], hi = lo;
            for (int p = begin + stride; p < end; p += stride) {
                const double v = col[order_[p]];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if (hi - lo > spread) {
                spread = hi - lo;
                dim = c;
            }
        }
        const double* col = rows + dim * g;
        // Split at the median of the sample by a branch-free partition:
        // order_[begin, mid) below `split`, order_[mid, end) at or above it.
        double sample[16];
        int samples = 0;
        for (int p = begin; p < end && samples < 16; p += stride) sample[samples++] = col[order_[p]];
        std::nth_element(sample, sample + samples / 2, sample + samples);
        double split = sample[samples / 2];
        int mid = begin;
        for (int p = begin; p < end; ++p) {
            const int t = order_[p];
            order_[p] = order_[mid];
            order_[mid] = t;
            mid += col[t] < split;
        }
        if (mid - begin < count / 8 + 1 || end - mid < count / 8 + 1) {
            // A lopsided split (a sample far from the node's median, or many
            // equal values): the exact median instead (left <= split <=
            // right), which halves the node and keeps the tree shallow.
            mid = begin + count / 2;
            std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                             [col](int u, int v) { return col[u] < col[v]; });
            split = col[order_[mid]];
        }
        const int left = build(rows, groups, begin, mid);
        const int right = build(rows, groups, mid, end);
        Node& node = nodes_[id];
        node.dim = dim;
        node.split = split;
        node.left = left;
        node.right = right;
        return id;
    }

    // `bound` is a lower bound of the distance from the query to every point
    // of the node. The far child is skipped only when its bound exceeds the
    // k-th best distance, never when it equals it (ties by index).
    template <class Kept, class Offer>
    void visit(int id, double bound, const double* query, const Kept& best,
               const Offer& offer) const {
        const Node& node = nodes_[id];
        if (node.dim < 0) {
            for (int p = node.begin; p < node.end; ++p) {
                const int h = order_[p];
                const double* v = points_.data() + static_cast<std::ptrdiff_t>(p) * m_;
                const double limit = best.worst();
                double distance = 0.0;
                int c = 0;
                for (; c < m_; ++c) {
                    const double d = std::fabs(query[c] - v[c]);
                    if (d > distance) distance = d;
                    if (distance > limit) break;
                }
                if (c == m_) offer(h, single_[p], distance);
            }
            return;
        }
        // Rounding is monotone: a point on the far side of the split is at
        // least |query - split| away in that coordinate, as computed.
        const double diff = query[node.dim] - node.split;
        const int nearChild = diff < 0.0 ? node.left : node.right;
        const int farChild = diff < 0.0 ? node.right : node.left;
        visit(nearChild, bound, query, best, offer);
        const double farBound = std::max(bound, std::fabs(diff));
        if (!(farBound > best.worst())) visit(farChild, farBound, query, best, offer);
    }

    int m_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
    std::vector<double> points_;  // row by row in leaf order
    std::vector<int> single_;     // single[] in leaf order
    std::vector<int> position_;   // the leaf-order position of every group
};

NearestNeighbours::NearestNeighbours(const double* phaseSpace, int n, int m, int k,
                                     int theilerWindow, std::ptrdiff_t columnStride)
    : x_(phaseSpace), n_(n), m_(m), k_(k), stride_(columnStride > 0 ? columnStride : n),
      window_(std::max(theilerWindow, 1)) {
    const double* x = x_;
    std::vector<int> order(static_cast<std::size_t>(n));
    const std::ptrdiff_t stride = stride_;
    auto compare = [x, m, stride](int a, int b) {
        for (int c = 0; c < m; ++c) {
            const double u = x[a + c * stride], v = x[b + c * stride];
            if (u < v) return -1;
            if (v < u) return 1;
        }
        return 0;
    };
    // Sorted by the first coordinate (a stable radix sort, so equal values
    // keep ascending indices); only runs of equal first coordinates need the
    // others.
    sortByValue(x, n, order);
    if (m > 1) {
        for (int p = 0; p < n;) {
            int q = p + 1;
            while (q < n && !(x[order[p]] < x[order[q]])) ++q;
            if (q - p > 1)
                std::sort(order.begin() + p, order.begin() + q, [&](int a, int b) {
                    const int c = compare(a, b);
                    return c < 0 || (c == 0 && a < b);
                });
            p = q;
        }
    }
    members_ = order;
    start_.reserve(static_cast<std::size_t>(n) + 1);
    for (int p = 0; p < n; ++p) {
        if (p == 0 || compare(order[p - 1], order[p]) != 0) start_.push_back(p);
    }
    groups_ = static_cast<int>(start_.size());
    start_.push_back(n);
    groupOf_.resize(static_cast<std::size_t>(n));
    for (int g = 0; g < groups_; ++g)
        for (int p = start_[g]; p < start_[g + 1]; ++p) groupOf_[order[p]] = g;
    const std::ptrdiff_t g = groups_;
    rows_.assign(static_cast<std::size_t>(g) * m, 0.0);
    for (std::ptrdiff_t u = 0; u < g; ++u) {
        const int first = order[start_[u]];
        for (int c = 0; c < m; ++c) rows_[u + c * g] = x[first + c * stride];
    }
}

NearestNeighbours::~NearestNeighbours() = default;

void NearestNeighbours::prepare() {
    if (m_ > 1 && !tree_) {
        std::vector<int> single(static_cast<std::size_t>(groups_));
        for (int g = 0; g < groups_; ++g)
            single[g] = start_[g + 1] - start_[g] == 1 ? members_[start_[g]] : -1;
        tree_ = std::make_unique<NearestTree>(rows_.data(), groups_, m_, single);
        // The tree keeps its own copy of the points.
        std::vector<double>().swap(rows_);
    }
}

void NearestNeighbours::numberRows() {
    if (!rowSlot_.empty() || n_ == 0) return;
    rowSlot_.resize(static_cast<std::size_t>(n_));
    blockSlot_.resize(static_cast<std::size_t>(blocks()) + 1);
    int slot = 0;
    for (int p = 0; p < groups_; ++p) {
        if (p % kBlock == 0) blockSlot_[p / kBlock] = slot;
        const int g = m_ == 1 ? p : tree_->groupAt(p);
        for (int q = start_[g]; q < start_[g + 1]; ++q) rowSlot_[members_[q]] = slot++;
    }
    blockSlot_[blocks()] = slot;
}

NearestNeighbours::Workspace::Workspace(const NearestNeighbours& search)
    : Workspace(search.k_) {}

NearestNeighbours::Workspace::Workspace(int k) {
    heap_.reserve(static_cast<std::size_t>(std::max(k, 1)));
}

void NearestNeighbours::nearestPairs(int block, bool wantPositive, Workspace& /*workspace*/,
                                     SeedSource seeds, PairSink sink, void* context) const noexcept {
    const std::int64_t window = window_;
    const int* members = members_.data();
    const int* start = start_.data();
    const int* groupOf = groupOf_.data();
    const int m = m_;
    const int groups = groups_;
    const int from = block * kBlock;
    const int to = std::min(groups, from + kBlock);
    int slot = blockSlot_[block];
    const NearestTree* tree = tree_.get();
    const double* v = rows_.data();  // m = 1
    // The point of group h (a row of m values).
    auto pointOf = [&](int h) { return m == 1 ? v + h : tree->pointAt(tree->positionOf(h)); };

    for (int p = from; p < to; ++p) {
        const int g = m == 1 ? p : tree->groupAt(p);
        const double* query = m == 1 ? v + g : tree->pointAt(p);
        const int* first = members + start[g];
        const int* last = members + start[g + 1];
        for (const int* q = first; q != last; ++q) {
            const int i = *q;
            NearestPair out;
            // The smallest eligible copy of row i, at distance 0.
            if (*first <= static_cast<std::int64_t>(i) - window) {
                out.any = *first;
            } else {
                const std::int64_t high = static_cast<std::int64_t>(i) + window;
                const int* c = std::lower_bound(first, last, high,
                                                [](int u, std::int64_t h) { return u < h; });
                if (c != last) out.any = *c;
            }
            if (out.any < 0 || wantPositive) {
                auto eligible = [i, window](int j) {
                    const std::int64_t gap = static_cast<std::int64_t>(j) - i;
                    return gap >= window || -gap >= window;
                };
                BestOne best;
                int guesses[2] = {-1, -1};
                seeds(context, i, guesses);
                for (const int j : guesses) {
                    if (j < 0 || j >= n_ || groupOf[j] == g || !eligible(j)) continue;
                    const double* u = pointOf(groupOf[j]);
                    double distance = 0.0;
                    for (int c = 0; c < m; ++c) distance = std::max(distance, std::fabs(query[c] - u[c]));
                    best.offer(distance, j);
                }
                if (m == 1) {
                    // Outward from the row's value over the other distinct values.
                    walkOutward(v, g, groups, members, start, i, window, best);
                } else {
                    tree->search(query, best, [&](int h, int j, double dist) {
                        if (h == g) return;
                        if (j >= 0) {
                            if (eligible(j)) best.offer(dist, j);
                        } else {
                            offerGroup(members + start[h], members + start[h + 1], i, window, dist, best);
                        }
                    });
                }
                if (best.full()) {
                    out.positive = best.index();
                    out.positiveDistance = best.distance();
                } else {
                    out.positiveDistance = HUGE_VAL;
                }
                if (out.any < 0) {
                    out.any = out.positive;
                    out.anyDistance = out.positiveDistance;
                }
            }
            sink(context, i, slot++, out);
        }
    }
}

void NearestNeighbours::searchBlock(int block, Workspace& workspace, int* index,
                                    double* distance, int indexBase) const noexcept {
    const int groups = groups_;
    const int from = block * kBlock;
    const int to = std::min(groups, from + kBlock);
    const std::int64_t window = window_;
    const int* members = members_.data();
    const int* start = start_.data();
    auto firstMember = [members, start](int g) { return members + start[g]; };
    auto endMember = [members, start](int g) { return members + start[g + 1]; };
    const std::ptrdiff_t n = n_;
    // Writes the sorted candidates of vector i into its output row.
    auto store = [index, distance, indexBase, n](int i, const std::vector<Candidate>& best) {
        for (std::size_t c = 0; c < best.size(); ++c) {
            const std::ptrdiff_t at = i + static_cast<std::ptrdiff_t>(c) * n;
            index[at] = best[c].index + indexBase;
            distance[at] = best[c].distance;
        }
    };

    if (m_ == 1) {
        // The distinct values in ascending order: the candidates of a value
        // are met walking outward from it, each side in non-decreasing
        // distance (rounded subtraction is monotone), so a side stops at the
        // first value farther than the k-th best.
        const double* v = rows_.data();
        for (int g = from; g < to; ++g) {
            for (const int* q = firstMember(g); q != endMember(g); ++q) {
                const int i = *q;
                Best best(workspace.heap_, k_);
                offerGroup(firstMember(g), endMember(g), i, window, 0.0, best);
                walkOutward(v, g, groups, members, start, i, window, best);
                store(i, best.sorted());
            }
        }
        return;
    }

    // Queries in leaf order: consecutive queries walk the same part of the
    // tree and read neighbouring memory.
    const NearestTree& tree = *tree_;
    for (int p = from; p < to; ++p) {
        const int g = tree.groupAt(p);
        const double* query = tree.pointAt(p);
        for (const int* q = firstMember(g); q != endMember(g); ++q) {
            const int i = *q;
            Best best(workspace.heap_, k_);
            offerGroup(firstMember(g), endMember(g), i, window, 0.0, best);
            // k copies at distance 0: no other vector comes closer.
            if (!(best.worst() == 0.0))
                tree.search(query, best, [&](int h, int j, double dist) {
                    if (j >= 0) {
                        const std::int64_t gap = static_cast<std::int64_t>(j) - i;
                        if (gap >= window || -gap >= window) best.offer(dist, j);
                    } else if (h != g) {
                        offerGroup(firstMember(h), endMember(h), i, window, dist, best);
                    }
                });
            store(i, best.sorted());
        }
    }
}

}  // namespace chaosbox::neighbours
