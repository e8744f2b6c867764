// The two prefix walks of the correlation-sum estimators (Grassberger & Procaccia
// 1983): over the radius list, then over the embedding dimensions, for one pair.
// Shared by the ordinary and the generalized correlation sums.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>


namespace chaosbox::dimensions {

// Bit pattern of a double. For non-negative values (and NaN with its sign
// cleared, as fabs leaves it) the patterns order as the values do, with NaN
// above +inf.
inline std::uint64_t bitsOf(double d) noexcept {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

inline double doubleOf(std::uint64_t bits) noexcept {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// For a radius list r_0 >= r_1 >= ... >= r_{R-1} > 0: the number of radii
// greater than a distance, from the distance's bit pattern, in O(1). The
// patterns between those of r_{R-1} and r_0 are cut into at most kBuckets
// equal runs; a run holding no radius pattern (but maybe at its first place)
// has one count for all its distances, kept in a table, and the few runs that
// hold a radius fall back to a binary search.
class RadiusCounter {
public:
    static constexpr std::size_t kBuckets = 4096;

    // True for a non-increasing list of positive radii (no NaN, none <= 0).
    static bool applies(const double* radii, int count) noexcept {
        for (int r = 0; r < count; ++r)
            if (!(radii[r] > 0.0) || (r > 0 && !(radii[r] <= radii[r - 1]))) return false;
        return count >= 1;
    }

    // Requires applies(radii, count). Allocates (std::bad_alloc). With
    // directLimit > 0 it also builds the direct table (see View) when that
    // takes at most directLimit entries and still cuts the radii's span into
    // at least kDirectRuns runs.
    RadiusCounter(const double* radii, int count, std::size_t directLimit = 0)
        : count_(count), bits_(count) {
        for (int r = 0; r < count; ++r) bits_[r] = bitsOf(radii[r]);
        low_ = bits_[count - 1];
        const std::uint64_t span = bits_[0] - low_;
        while ((span >> shift_) >= kBuckets) ++shift_;
        runs_ = static_cast<std::size_t>(span >> shift_) + 1;
        // Entry 0: distances below the smallest radius (all R counted); entries
        // 1 .. runs: the runs; entry runs + 1: distances beyond every run.
        table_.resize(runs_ + 2);
        table_[0] = count;
        table_[runs_ + 1] = 0;
        const std::uint64_t width = std::uint64_t{1} << shift_;
        for (std::size_t k = 0; k < runs_; ++k) {
            const std::uint64_t first = low_ + (static_cast<std::uint64_t>(k) << shift_);
            const int a = search(first), b = search(first + (width - 1));
            table_[k + 1] = a == b ? a : -1;  // counts never rise with the distance
        }
        if (directLimit > 0 && count <= INT16_MAX) buildDirect(directLimit);
    }

    // The counter's fields by value, so that a walk keeps them in registers.
    struct View {
        const RadiusCounter* counter;
        const int* table;
        std::uint64_t low, runs;
        int shift;
        // When low >= 2^shift: base = low - 2^shift and top = low + runs * 2^shift,
        // so that for any pattern d, (min(max(d, base), top) - base) >> shift is
        // the same table entry as operator() picks (below low: entry 0; beyond
        // every run: entry runs + 1). Else clamps is false and base, top unused.
        std::uint64_t base, top;
        bool clamps;
        // The direct table, or null: entry e holds the count for the patterns
        // [e << directShift, (e + 1) << directShift) (-1 where that run holds a
        // radius), up to directTop's pattern >> directShift, whose entry, 0,
        // serves every pattern from directTop's on (NaN included). The entry
        // for d is direct[min(d, directTop) >> directShift]: no lower clamp, as
        // the entries below the smallest radius all hold R.
        const std::int16_t* direct;
        double directTop;  // the double with the pattern directTop
        int directShift;

        // The direct table's entry for a distance d >= 0 or NaN (requires
        // direct). For d >= 0 the comparison orders as the patterns do; NaN
        // fails it and takes the entry of directTop, 0.
        int directEntry(double d) const noexcept {
            return direct[bitsOf(d < directTop ? d : directTop) >> directShift];
        }

        // The table entry for the pattern d by clamping (requires clamps): two
        // comparisons, a subtraction and a shift.
        int entry(std::uint64_t d) const noexcept {
            d = d > base ? d : base;
            d = d < top ? d : top;
            return table[(d - base) >> shift];
        }

        // Number of radii r with distance < r, for the bit pattern of a
        // distance >= 0 (or of a NaN with cleared sign, which counts none).
        // The table entry is chosen without a branch; only a run that holds a
        // radius (a few in thousands) takes the binary search.
        int operator()(std::uint64_t distance) const noexcept {
            // For distance >= low the difference is at most 2^63, so + 1 cannot
            // wrap; below low the mask selects entry 0.
            std::uint64_t run = ((distance - low) >> shift) + 1;
            run = run < runs + 1 ? run : runs + 1;
            const std::uint64_t entry = run & (std::uint64_t{0} - (distance >= low));
            const int v = table[entry];
            return v >= 0 ? v : counter->search(distance);
        }
    };
    View view() const noexcept {
        const std::uint64_t width = std::uint64_t{1} << shift_;
        const bool clamps = low_ >= width;
        return View{this,
                    table_.data(),
                    low_,
                    runs_,
                    shift_,
                    clamps ? low_ - width : 0,
                    clamps ? low_ + static_cast<std::uint64_t>(runs_) * width : 0,
                    clamps,
                    direct_.empty() ? nullptr : direct_.data(),
                    doubleOf(directTop_),
                    directShift_};
    }

    static constexpr std::uint64_t kDirectRuns = 512;

    // The exact count for a pattern whose run holds a radius (out of line, so
    // that the walks keep their registers).
    int exact(std::uint64_t distance) const noexcept;

private:
    // The runs start at pattern 0; the shift is the finest of the span's
    // table or coarser, until the table fits in `limit` entries.
    void buildDirect(std::size_t limit) {
        const std::uint64_t span = bits_[0] - low_;
        int shift = shift_ > 1 ? shift_ - 1 : shift_;
        while (shift < 63 && (bits_[0] >> shift) + 2 > limit) ++shift;
        if ((bits_[0] >> shift) + 2 > limit || (span >> shift) < kDirectRuns) return;
        const std::size_t runs = static_cast<std::size_t>(bits_[0] >> shift) + 1;
        // directTop is compared as a double: it must be a pattern of one (+inf at most).
        if ((static_cast<std::uint64_t>(runs) << shift) > bitsOf(HUGE_VAL)) return;
        direct_.assign(runs + 1, static_cast<std::int16_t>(count_));
        direct_[runs] = 0;
        const std::uint64_t width = std::uint64_t{1} << shift;
        // Runs ending below the smallest radius keep R; the others are counted
        // in one sweep: a and b are the numbers of radii above the run's first
        // and last pattern, which only fall as the runs rise.
        int a = count_, b = count_;
        for (std::size_t e = static_cast<std::size_t>(low_ >> shift); e < runs; ++e) {
            const std::uint64_t first = static_cast<std::uint64_t>(e) << shift;
            const std::uint64_t last = first + (width - 1);
            while (a > 0 && bits_[a - 1] <= first) --a;
            while (b > 0 && bits_[b - 1] <= last) --b;
            direct_[e] = static_cast<std::int16_t>(a == b ? a : -1);
        }
        directShift_ = shift;
        directTop_ = static_cast<std::uint64_t>(runs) << shift;
    }

    // Binary search: the radius patterns are non-increasing.
    int search(std::uint64_t distance) const noexcept {
        int lo = 0, hi = count_;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (bits_[mid] > distance)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    int count_;
    std::vector<std::uint64_t> bits_;
    std::vector<int> table_;
    std::uint64_t low_ = 0;
    std::size_t runs_ = 0;
    int shift_ = 0;
    std::vector<std::int16_t> direct_;
    std::uint64_t directTop_ = 0;
    int directShift_ = 0;
};

// What the walks read for a pair (i, j): the matrix the grid was built on, the
// radius list and, when more than one dimension is swept, the series with the
// offset of each added coordinate. Pointers into the caller's inputs and into
// the scratch of the pair count that owns these inputs.
struct WalkInputs {
    const double* phaseSpace = nullptr;  // rows x columns, column by column
    std::ptrdiff_t rows = 0;
    int columns = 1;
    const double* radii = nullptr;
    int radiusCount = 1;
    const double* series = nullptr;           // read only when dimensions > 1
    const std::ptrdiff_t* offsets = nullptr;  // offsets[k], k >= 1: the added coordinate of row k
    int dimensions = 1;
    // For a non-increasing list of positive radii, else null (the ordered walk, see PairCounting::run).
    const RadiusCounter* counter = nullptr;
};

// True when every coordinate difference of rows i and j is NaN.
inline bool allDifferencesNaN(const WalkInputs& in, int i, int j) noexcept {
    for (int c = 0; c < in.columns; ++c) {
        const double* column = in.phaseSpace + static_cast<std::ptrdiff_t>(c) * in.rows;
        const double d = std::fabs(column[i] - column[j]);
        if (d == d) return false;
    }
    return true;
}

// Radius walk: the number p (1 .. R) of leading radii that the pair passes.
// Radius 0 passes untested (the search found the pair within it); the walk then
// stops at the first radius that a coordinate difference reaches.
//
// `dist` is the search's max-norm distance of the pair: the largest non-NaN
// |difference| over all columns, starting from 0. For a radius r > 0 (or NaN)
// some non-NaN |difference| >= r exists exactly when dist >= r, so testing
// !(dist >= r) is the per-coordinate test, also for radii out of order: the walk
// still ends at the first failure. A NaN difference never fails a radius. The
// one case where dist alone is not enough is r <= 0 with dist == 0: every
// non-NaN difference reaches such a radius, so the pair passes only if all its
// differences are NaN, which is then read from the matrix (a cold path).
inline int radiusPrefix(const WalkInputs& in, int i, int j, double dist) noexcept {
    int p = 1;
    for (; p < in.radiusCount; ++p) {
        const double r = in.radii[p];
        if (dist >= r && !(dist == 0.0 && r <= 0.0 && allDifferencesNaN(in, i, j))) break;
    }
    return p;
}

// Runs the radius walk and then the dimension walk for the pair (i, j) and
// reports, for each dimension row k that the pair reaches, its prefix length:
// sink(k, p) with p >= 1 means the pair counts in cells (k, 0) .. (k, p - 1).
// Row k > 0 reads its added coordinate at i + offsets[k] and j + offsets[k] and
// keeps the leading radii r of the previous row's prefix with |difference| <
// radii[r]; a NaN difference fails there. A row whose prefix drops to 0 ends the
// walk: no later row can count the pair.
//
// reference[k] is series[i + offsets[k]] and carried[(k - 1) * stride + at] is
// series[j + offsets[k]], both read from copies the pair count keeps. The
// partner's element is indexed, never formed as a pointer: with one dimension
// the copy is empty and carried may be null.
template <class Sink>
inline void walkPair(const WalkInputs& in, int i, int j, const double* reference,
                     const double* carried, std::ptrdiff_t at, std::ptrdiff_t stride, double dist,
                     Sink& sink) noexcept {
    int p = radiusPrefix(in, i, j, dist);
    sink(0, p);
    for (int k = 1; k < in.dimensions; ++k) {
        const double d = std::fabs(reference[k] - carried[(k - 1) * stride + at]);
        int r = 0;
        while (r < p && d < in.radii[r]) ++r;
        if (r == 0) return;
        p = r;
        sink(k, p);
    }
}

// For a non-increasing list of positive radii passing a radius is a prefix
// property: the pair passes radii[r] at row k exactly when its max-norm
// distance over the coordinates of that row (the search's distance for the
// matrix columns, then each added coordinate in turn) is below radii[r]. So the
// prefix of row 0 is the number of radii above the search's distance, and the
// prefix of row k the smaller of row k - 1's and the number of radii above the
// added coordinate's |difference|; counted on bit patterns, where a NaN
// difference ranks above every radius and so fails them all, as in the walk
// above (the matrix distance never is NaN). The pair count runs this walk row
// by row over all partners of a reference (see PairCounting::run).

// Sink that counts, per dimension row k, how many pairs ended with each prefix
// length p: counts[k * (R + 1) + p] (p = 0: the pair counts in none of the
// row's cells). The count of cell (k, r) is then the sum of the entries with
// p > r.
//
// The ordered walk may count alternate partners into a second copy of the
// histogram, `second` entries further on (0: one copy), so that consecutive
// partners with the same prefix do not wait on each other's increment; the
// reader then adds the copies (integer counts, so in any order).
struct PrefixHistogram {
    std::int64_t* counts;
    std::ptrdiff_t stride;  // R + 1
    std::ptrdiff_t second = 0;
    void operator()(int k, int p) noexcept { ++counts[k * stride + p]; }
    std::int64_t* row(int k) noexcept { return counts + k * stride; }
    std::int64_t* secondRow(int k) noexcept { return counts + second + k * stride; }
};

}  // namespace chaosbox::dimensions
