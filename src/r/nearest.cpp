// Exact k nearest neighbours of every vector of a phase space in the maximum
// norm, with a Theiler exclusion (Theiler 1986), over the box grid: a fixed
// radius search at a geometrically growing radius, as in fixed-mass methods.
//
// Identical vectors are merged first: a vector's copies are its neighbours at
// distance 0 and are taken from a sorted index list, so a series with many
// repeated vectors costs no quadratic search. The grid then holds one row per
// distinct vector. A vector whose k nearest eligible vectors all lie within
// the radius of a pass is settled, exactly, from that pass's list (the list
// holds every vector closer than the radius); the others wait for the next
// pass at twice the radius. Once the radius exceeds every distance in the
// data, the list holds everything, and a vector with fewer than k eligible
// vectors gets them all, the rest of its row left NA.
#include "fp_contract.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "glue.hpp"
#include "neighbours/box_grid.hpp"

namespace chaosbox::rglue {

namespace {

// Neighbour candidates ordered by distance, ties by ascending index.
struct Candidate {
    double distance;
    int index;
};
inline bool before(const Candidate& a, const Candidate& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
}

// The distinct rows of an N x m matrix: group g holds the vectors
// members[start[g] .. start[g+1]-1] in ascending index order, all equal (==
// in every coordinate) to row g of `rows` (column-major, groups x m).
struct DistinctRows {
    std::vector<int> start, members, groupOf;
    std::vector<double> rows;
    int groups = 0;
};

DistinctRows distinctRows(const double* x, int n, int m) {
    DistinctRows d;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const std::ptrdiff_t stride = n;
    auto compare = [&](int a, int b) {
        for (int c = 0; c < m; ++c) {
            const double u = x[a + c * stride], v = x[b + c * stride];
            if (u < v) return -1;
            if (v < u) return 1;
        }
        return 0;
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(a, b);
        return c < 0 || (c == 0 && a < b);
    });
    d.groupOf.assign(static_cast<std::size_t>(n), 0);
    d.members = order;
    d.start.reserve(static_cast<std::size_t>(n) + 1);
    for (int p = 0; p < n; ++p) {
        if (p == 0 || compare(order[p - 1], order[p]) != 0) d.start.push_back(p);
        d.groupOf[order[p]] = static_cast<int>(d.start.size()) - 1;
    }
    d.groups = static_cast<int>(d.start.size());
    d.start.push_back(n);
    const std::ptrdiff_t g = d.groups;
    d.rows.assign(static_cast<std::size_t>(g) * m, 0.0);
    for (std::ptrdiff_t u = 0; u < g; ++u) {
        const int first = order[d.start[u]];
        for (int c = 0; c < m; ++c) d.rows[u + c * g] = x[first + c * stride];
    }
    return d;
}

// The k best candidates seen so far (a max-heap on `before`).
class Best {
public:
    explicit Best(int k) : k_(k) { heap_.reserve(static_cast<std::size_t>(k)); }
    void clear() { heap_.clear(); }
    bool full() const { return static_cast<int>(heap_.size()) == k_; }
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
    int k_;
    std::vector<Candidate> heap_;
};

// Offers the members j of one group at `distance` that are eligible for
// vector i (|i - j| >= window), in ascending index order, until the heap
// refuses one.
inline void offerGroup(const int* first, const int* last, int i, std::int64_t window,
                       double distance, Best& best) {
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

struct Scratch {
    std::vector<int> list;
    std::vector<double> distances;
    Best best;
    Scratch(int capacity, int k)
        : list(static_cast<std::size_t>(capacity)),
          distances(static_cast<std::size_t>(capacity)),
          best(k) {}
};

// list(index, distance), kept in slot 2 of the call.
SEXP pair(Call& call, SEXP index, SEXP distance) {
    SEXP result = call.allocate(2, VECSXP, 2);
    SET_VECTOR_ELT(result, 0, index);
    SET_VECTOR_ELT(result, 1, distance);
    return result;
}

SEXP nearest(Call& call, const double* x, int n, int m, int k, int theilerWindow, int threads) {
    SEXP index = call.allocate(0, INTSXP, static_cast<R_xlen_t>(n) * k);
    SEXP distance = call.allocate(1, REALSXP, static_cast<R_xlen_t>(n) * k);
    int* outIndex = INTEGER(index);
    double* outDistance = REAL(distance);
    std::fill(outIndex, outIndex + static_cast<std::ptrdiff_t>(n) * k, NA_INTEGER);
    std::fill(outDistance, outDistance + static_cast<std::ptrdiff_t>(n) * k, NA_REAL);
    // The self pair is never used, whatever the window.
    const std::int64_t window = std::max(theilerWindow, 1);

    const DistinctRows d = distinctRows(x, n, m);
    const int groups = d.groups;
    const double* rows = d.rows.data();

    // Largest coordinate range: every distance is at most this.
    double span = 0.0, magnitude = 0.0;
    for (int c = 0; c < m; ++c) {
        const double* col = rows + static_cast<std::ptrdiff_t>(c) * groups;
        const auto mm = std::minmax_element(col, col + groups);
        span = std::max(span, *mm.second - *mm.first);
        magnitude = std::max({magnitude, std::fabs(*mm.first), std::fabs(*mm.second)});
    }

    std::vector<char> settled(static_cast<std::size_t>(n), 0);
    // Writes the sorted candidates of vector i into its output row.
    auto store = [&](int i, const std::vector<Candidate>& best) {
        for (std::size_t c = 0; c < best.size(); ++c) {
            const std::ptrdiff_t at = i + static_cast<std::ptrdiff_t>(c) * n;
            outIndex[at] = best[c].index + 1;
            outDistance[at] = best[c].distance;
        }
        settled[i] = 1;
    };

    const int workers = effectiveThreads(threads, groups);
    std::vector<Scratch> scratch;
    scratch.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) scratch.emplace_back(groups, k);

    // Copies first: enough for every vector of a group that has at least k
    // eligible copies.
    auto copiesOnly = [&](int g, Best& best) {
        const int* first = d.members.data() + d.start[g];
        const int* last = d.members.data() + d.start[g + 1];
        bool open = false;
        for (const int* p = first; p != last; ++p) {
            best.clear();
            offerGroup(first, last, *p, window, 0.0, best);
            if (best.full())
                store(*p, best.sorted());
            else
                open = true;
        }
        return open;
    };

    std::vector<int> pending;
    pending.reserve(static_cast<std::size_t>(groups));
    for (int g = 0; g < groups; ++g) pending.push_back(g);
    const int blockSize = 256;
    auto blockCount = [&] {
        return static_cast<int>((pending.size() + blockSize - 1) / blockSize);
    };
    std::vector<char> open(static_cast<std::size_t>(groups), 0);
    {
        const std::vector<int>& list = pending;
        runBlocks(call, blockCount(), workers, [&](int b, int w) {
            const std::size_t from = static_cast<std::size_t>(b) * blockSize;
            const std::size_t to = std::min(list.size(), from + blockSize);
            for (std::size_t p = from; p < to; ++p)
                open[list[p]] = copiesOnly(list[p], scratch[w].best);
        });
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](int g) { return !open[g]; }),
                  pending.end());
    if (pending.empty() || groups == 1) {
        // No other distinct vector: what the copies gave is all there is.
        for (int g : pending) {
            const int* first = d.members.data() + d.start[g];
            const int* last = d.members.data() + d.start[g + 1];
            for (const int* p = first; p != last; ++p) {
                if (settled[*p]) continue;
                Best& best = scratch[0].best;
                best.clear();
                offerGroup(first, last, *p, window, 0.0, best);
                store(*p, best.sorted());
            }
        }
        return pair(call, index, distance);
    }

    // Radius of the first pass: about k + 1 distinct vectors per neighbourhood
    // if they filled a two-dimensional set, a little smaller so that dense
    // parts settle early; never so small that coordinates / radius leave the
    // 32-bit range of box coordinates.
    const double dimension = std::min(m, 2);
    double radius = 0.5 * span * std::pow((k + 1.0) / groups, 1.0 / dimension);
    radius = std::max(radius, magnitude * 0x1p-29);
    if (!(radius > 0.0)) radius = span;
    const int nb = static_cast<int>(
        std::min(4096.0, std::max(3.0, std::ceil(std::sqrt(static_cast<double>(groups))))));
    neighbours::BoxGrid grid(rows, groups, m, nb);

    bool last = false;
    while (!pending.empty()) {
        // Every distance is at most span: a radius above it lists everything.
        last = radius > span;
        grid.build(radius);
        const std::vector<int>& list = pending;
        runBlocks(call, blockCount(), workers, [&](int b, int w) {
            Scratch& s = scratch[w];
            const std::size_t from = static_cast<std::size_t>(b) * blockSize;
            const std::size_t to = std::min(list.size(), from + blockSize);
            for (std::size_t p = from; p < to; ++p) {
                const int g = list[p];
                const int listed = grid.search(g, s.list.data(), s.distances.data());
                const int* first = d.members.data() + d.start[g];
                const int* end = d.members.data() + d.start[g + 1];
                bool stillOpen = false;
                for (const int* q = first; q != end; ++q) {
                    const int i = *q;
                    if (settled[i]) continue;
                    s.best.clear();
                    offerGroup(first, end, i, window, 0.0, s.best);
                    for (int e = 0; e < listed; ++e) {
                        const int h = s.list[e];
                        offerGroup(d.members.data() + d.start[h], d.members.data() + d.start[h + 1],
                                   i, window, s.distances[e], s.best);
                    }
                    if (s.best.full() || last)
                        store(i, s.best.sorted());
                    else
                        stillOpen = true;
                }
                open[g] = stillOpen;
            }
        });
        pending.erase(
            std::remove_if(pending.begin(), pending.end(), [&](int g) { return !open[g]; }),
            pending.end());
        radius *= 2.0;
    }

    return pair(call, index, distance);
}

}  // namespace

}  // namespace chaosbox::rglue

using namespace chaosbox::rglue;

extern "C" SEXP chaosbox_nearest(SEXP phaseSpace, SEXP rowCount, SEXP k, SEXP theilerWindow,
                                 SEXP threads) {
    const int n = intArg(rowCount, "rows");
    const int kk = intArg(k, "k");
    const int w = intArg(theilerWindow, "theiler_window");
    const int t = intArg(threads, "threads");
    if (n < 1 || kk < 1 || w < 0 || t < 1) Rf_error("invalid arguments to the nearest-neighbour search");
    if (TYPEOF(phaseSpace) != REALSXP || XLENGTH(phaseSpace) % n != 0 || XLENGTH(phaseSpace) == 0)
        Rf_error("`ps` must be a double matrix with %d rows", n);
    const R_xlen_t cells = XLENGTH(phaseSpace);
    if (cells / n > INT32_MAX) Rf_error("`ps` has too many columns");
    const int m = static_cast<int>(cells / n);
    const double* x = REAL(phaseSpace);
    return callGlue("the scratch of the nearest-neighbour search", R_NilValue, [&](Call& call) {
        return nearest(call, x, n, m, kk, w, t);
    });
}
