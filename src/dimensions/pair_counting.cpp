// The pair count of the correlation sums: the grid with the added coordinates in
// box order, and the partner search restricted to the indices that can count.
#include "fp_contract.hpp"
#include "dimensions/pair_counting.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

namespace chaosbox::dimensions {

namespace {

std::size_t atLeastOne(int count) { return static_cast<std::size_t>(count > 0 ? count : 1); }

// True when a gridded column (0 or the last) holds a NaN.
bool griddedNaN(const PairCountInputs& in) noexcept {
    const std::ptrdiff_t rows = in.rows > 0 ? in.rows : 0;
    const double* first = in.phaseSpace;
    const double* last = in.phaseSpace + static_cast<std::ptrdiff_t>(in.columns - 1) * rows;
    bool nan = false;
    for (std::ptrdiff_t i = 0; i < rows; ++i) nan |= (first[i] != first[i]) | (last[i] != last[i]);
    return nan;
}

// Boxes of half the largest radius (twice as many per side) where the radius
// allows it exactly and the box table stays small: at most 2^20 boxes, or four
// per vector. A NaN coordinate has box coordinate 0 on either grid, but the
// two grids scan it from different references; the finer grid would then find
// other pairs than the grid of side radii[0] that the routines describe, so
// data with a NaN in a gridded column keep that grid.
int subdivisionFor(const PairCountInputs& in) noexcept {
    if (!neighbours::BoxGrid::subdivides(in.radii[0])) return 1;
    if (in.columns < 1 || griddedNaN(in)) return 1;
    if (!neighbours::validBoxesPerSide(2 * static_cast<std::int64_t>(in.boxesPerSide) > INT_MAX
                                           ? 0
                                           : 2 * in.boxesPerSide))
        return 1;
    const std::int64_t boxes = 4 * static_cast<std::int64_t>(in.boxesPerSide) * in.boxesPerSide;
    return boxes <= std::max<std::int64_t>(std::int64_t{1} << 20, 4 * std::int64_t{in.rows}) ? 2
                                                                                           : 1;
}

}  // namespace

std::size_t directTableLimit(std::ptrdiff_t rows) noexcept {
    const std::size_t perVector = 32 * static_cast<std::size_t>(rows > 0 ? rows : 0);
    return std::min<std::size_t>(std::size_t{1} << 21,
                                 std::max<std::size_t>(std::size_t{1} << 16, perVector));
}

PairCounting::PairCounting(const PairCountInputs& inputs, const PartnerRule& rule)
    : rule_(rule),
      subdivision_(subdivisionFor(inputs)),
      offsets_(atLeastOne(inputs.dimensions), 0),
      grid_(inputs.phaseSpace, inputs.rows, inputs.columns, subdivision_ * inputs.boxesPerSide,
            nullptr, subdivision_) {
    in_.phaseSpace = inputs.phaseSpace;
    in_.rows = grid_.vectorCount();
    in_.columns = grid_.embeddingDim();
    in_.radii = inputs.radii;
    in_.radiusCount = inputs.radiusCount;
    in_.series = inputs.series;
    in_.dimensions = static_cast<int>(offsets_.size());
    for (int k = 1; k < in_.dimensions; ++k)
        offsets_[k] = static_cast<std::ptrdiff_t>(inputs.columns + k - 1) * inputs.timeLag;
    in_.offsets = offsets_.data();
    if (RadiusCounter::applies(in_.radii, in_.radiusCount)) {
        counter_.emplace(in_.radii, in_.radiusCount, directTableLimit(in_.rows));
        in_.counter = &*counter_;
    }
    const int added = in_.dimensions - 1;
    carried_.assign(static_cast<std::size_t>(in_.rows) * static_cast<std::size_t>(added),
                    std::numeric_limits<double>::quiet_NaN());
    rule_.partnerEnd = std::max(0, std::min(rule_.partnerEnd, static_cast<int>(in_.rows)));
    rule_.gap = std::max(rule_.gap, 1);

    grid_.build(in_.radii[0]);
    // Column by column through the series, each value to its box-ordered place.
    double* carried = carried_.data();
    for (int k = 1; k < in_.dimensions; ++k) {
        const double* samples = in_.series + offsets_[k];
        for (int i = 0; i < rule_.partnerEnd; ++i)
            carried[static_cast<std::ptrdiff_t>(k - 1) * in_.rows + grid_.positionOf(i)] =
                samples[i];
    }
}

// Out of line and cold: a few distances in thousands land in a run that holds
// a radius.
__attribute__((noinline, cold)) int RadiusCounter::exact(std::uint64_t distance) const noexcept {
    return search(distance);
}

namespace {

// The three forms of the counter's lookup (number of radii above a distance,
// from its bit pattern), each with its fields by value. Direct: the table from
// pattern 0, one clamp at the top. Clamped: the table over the radii's span,
// clamped at both ends. Plain: the counter's general lookup.
struct DirectLookup {
    RadiusCounter::View view;
    int operator()(double d) const noexcept {
        int v = view.directEntry(d);
        if (__builtin_expect(v < 0, 0)) v = view.counter->exact(bitsOf(d));
        return v;
    }
};

struct ClampedLookup {
    RadiusCounter::View view;
    int operator()(double distance) const noexcept {
        const std::uint64_t d = bitsOf(distance);
        int v = view.entry(d);
        if (__builtin_expect(v < 0, 0)) v = view.counter->exact(d);
        return v;
    }
};

struct PlainLookup {
    RadiusCounter::View view;
    int operator()(double d) const noexcept { return view(bitsOf(d)); }
};

inline double separation(double own, double other) noexcept { return std::fabs(own - other); }

// Each walk takes its partners two at a time, the first of each two counted
// into the histogram rows a*, the second into b* (the same rows or the
// histogram's second copy), so that two partners ending with the same prefix
// do not wait on one increment. The partners kept stay in their order.

// Rows 0 and 1: the search's distances, then the first added coordinate.
template <class Lookup>
int firstTwoRows(const Lookup count, const double* distance, const int* position, int n,
                 double own, const double* column, Alive* alive, std::int64_t* a0,
                 std::int64_t* a1, std::int64_t* b0, std::int64_t* b1) noexcept {
    Alive* kept = alive;
    const auto step = [&](int t, std::int64_t* row0, std::int64_t* row1) noexcept {
        const int at = position[t];
        const int p0 = count(distance[t]);
        const int c1 = count(separation(own, column[at]));
        ++row0[p0];
        const int p1 = c1 < p0 ? c1 : p0;
        ++row1[p1];
        kept->position = at;
        kept->prefix = p1;
        kept += p1 > 0 ? 1 : 0;
    };
    int t = 0;
    for (; t + 1 < n; t += 2) {
        step(t, a0, a1);
        step(t + 1, b0, b1);
    }
    if (t < n) step(t, a0, a1);
    return static_cast<int>(kept - alive);
}

// Two rows k, k + 1 over the partners alive after row k - 1.
template <class Lookup>
int twoRows(const Lookup count, double own1, const double* column1, double own2,
            const double* column2, Alive* alive, int n, std::int64_t* a1, std::int64_t* a2,
            std::int64_t* b1, std::int64_t* b2) noexcept {
    Alive* kept = alive;
    const auto step = [&](int t, std::int64_t* row1, std::int64_t* row2) noexcept {
        const int at = alive[t].position, prefix = alive[t].prefix;
        const int c1 = count(separation(own1, column1[at]));
        const int c2 = count(separation(own2, column2[at]));
        const int p1 = c1 < prefix ? c1 : prefix;
        ++row1[p1];
        const int p2 = c2 < p1 ? c2 : p1;
        ++row2[p2];
        kept->position = at;
        kept->prefix = p2;
        kept += p2 > 0 ? 1 : 0;
    };
    int t = 0;
    for (; t + 1 < n; t += 2) {
        step(t, a1, a2);
        step(t + 1, b1, b2);
    }
    if (t < n) step(t, a1, a2);
    return static_cast<int>(kept - alive);
}

// One row: the last of an odd number of added rows.
template <class Lookup>
int oneRow(const Lookup count, double own, const double* column, Alive* alive, int n,
           std::int64_t* a, std::int64_t* b) noexcept {
    Alive* kept = alive;
    const auto step = [&](int t, std::int64_t* row) noexcept {
        const int at = alive[t].position, prefix = alive[t].prefix;
        const int c = count(separation(own, column[at]));
        const int p = c < prefix ? c : prefix;
        ++row[p];
        kept->position = at;
        kept->prefix = p;
        kept += p > 0 ? 1 : 0;
    };
    int t = 0;
    for (; t + 1 < n; t += 2) {
        step(t, a);
        step(t + 1, b);
    }
    if (t < n) step(t, a);
    return static_cast<int>(kept - alive);
}

// Row 0 alone (one dimension).
template <class Lookup>
void onlyRow(const Lookup count, const double* distance, int n, std::int64_t* a,
             std::int64_t* b) noexcept {
    int t = 0;
    for (; t + 1 < n; t += 2) {
        ++a[count(distance[t])];
        ++b[count(distance[t + 1])];
    }
    if (t < n) ++a[count(distance[t])];
}

template <class Lookup>
void walkWith(const Lookup count, const double* distance, const int* position, int n,
              const double* reference, const double* carried, std::ptrdiff_t stride, int D,
              Alive* alive, PrefixHistogram& sink) noexcept {
    if (D == 1) {
        onlyRow(count, distance, n, sink.row(0), sink.secondRow(0));
        return;
    }
    int remaining = firstTwoRows(count, distance, position, n, reference[1], carried, alive,
                                 sink.row(0), sink.row(1), sink.secondRow(0), sink.secondRow(1));
    int k = 2;
    for (; k + 1 < D && remaining > 0; k += 2)
        remaining = twoRows(count, reference[k], carried + (k - 1) * stride, reference[k + 1],
                            carried + k * stride, alive, remaining, sink.row(k), sink.row(k + 1),
                            sink.secondRow(k), sink.secondRow(k + 1));
    if (k < D && remaining > 0)
        oneRow(count, reference[k], carried + (k - 1) * stride, alive, remaining, sink.row(k),
               sink.secondRow(k));
}

}  // namespace

void orderedWalk(const RadiusCounter::View& radii, const double* distance, const int* position,
                 int count, const double* reference, const double* carried,
                 std::ptrdiff_t stride, int dimensions, Alive* alive,
                 PrefixHistogram& sink) noexcept {
    if (radii.direct != nullptr)
        walkWith(DirectLookup{radii}, distance, position, count, reference, carried, stride,
                 dimensions, alive, sink);
    else if (radii.clamps)
        walkWith(ClampedLookup{radii}, distance, position, count, reference, carried, stride,
                 dimensions, alive, sink);
    else
        walkWith(PlainLookup{radii}, distance, position, count, reference, carried, stride,
                 dimensions, alive, sink);
}

PairCounting::Workspace::Workspace(const PairCounting& count)
    : distance_(atLeastOne(count.vectorCount())),
      position_(atLeastOne(count.vectorCount())),
      alive_(atLeastOne(count.vectorCount())),
      reference_(atLeastOne(count.dimensions()), 0.0) {}

namespace {

// The first position in [first, last) of a run of indices in descending order
// whose index is below `bound` (last when none is): a bisection without
// branches on the data, as the outcome of each step is a coin toss.
inline const int* firstBelow(const int* first, const int* last, std::int64_t bound) noexcept {
    std::ptrdiff_t length = last - first;
    if (length == 0 || first[0] < bound) return first;
    // Invariant: first[0] >= bound; the answer lies in (first, first + length].
    while (length > 1) {
        const std::ptrdiff_t half = length / 2;
        first = first[half] >= bound ? first + half : first;
        length -= half;
    }
    return first + 1;
}

// Tests the packed rows at positions hi - 1 down to lo (ascending indices)
// against the reference row. Every candidate is stored and kept only when it
// passed: no branch on the test. Each vector is a candidate at most once, so
// fewer than N are stored. Columns > 0 fixes the column count at compile time.
template <int Columns>
inline int scanRun(const double* packed, std::ptrdiff_t width, const double* own, int m,
                   double eps, int lo, int hi, double* distance, int* position,
                   int count) noexcept {
    const int columns = Columns > 0 ? Columns : m;
    const auto reference = [own](int c) noexcept { return own[c]; };
    for (int p = hi - 1; p >= lo; --p) {
        const double* row = packed + p * (Columns > 0 ? Columns : width);
        double d;
        const bool within = neighbours::candidateWithin(
            reference, [row](int c) noexcept { return row[c]; }, columns, eps, d);
        distance[count] = d;
        position[count] = p;
        count += within ? 1 : 0;
    }
    return count;
}

}  // namespace

int PairCounting::partners(int i, Workspace& workspace) const noexcept {
    return grid_.embeddingDim() == 2 ? partnersWith<2>(i, workspace)
                                     : partnersWith<0>(i, workspace);
}

template <int Columns>
int PairCounting::partnersWith(int i, Workspace& workspace) const noexcept {
    const int* points = grid_.boxedPoints();
    const double* own = grid_.packedRow(grid_.positionOf(i));
    const int m = grid_.embeddingDim();
    const double eps = grid_.radius();
    const double* packed = grid_.packedRow(0);
    const std::ptrdiff_t width = m;

    // Partners above i: i + gap <= j < partnerEnd; below i (both sides):
    // j <= i - gap. Within a box the indices stand in descending order, so each
    // is one run of positions, found by bisection: the candidates that cannot
    // count are never tested.
    const int end = rule_.partnerEnd;
    const int lowest = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(i) + rule_.gap, INT_MAX));
    const std::int64_t highestBelow = static_cast<std::int64_t>(i) - rule_.gap;

    double* distance = workspace.distance_.data();
    int* position = workspace.position_.data();
    int count = 0;
    grid_.scanBoxes(i, [&](int firstPosition, int lastPosition) noexcept {
        const int* first = points + firstPosition;
        const int* last = points + lastPosition;
        const int* belowEnd = firstBelow(first, last, end);
        if (rule_.bothSides && highestBelow >= 0) {
            const int* below = firstBelow(belowEnd, last, highestBelow + 1);
            count = scanRun<Columns>(packed, width, own, m, eps, static_cast<int>(below - points),
                                     static_cast<int>(last - points), distance, position, count);
        }
        const int* aboveEnd = firstBelow(belowEnd, last, lowest);
        count = scanRun<Columns>(packed, width, own, m, eps, static_cast<int>(belowEnd - points),
                                 static_cast<int>(aboveEnd - points), distance, position, count);
    });
    return count;
}

}  // namespace chaosbox::dimensions
