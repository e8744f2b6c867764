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

// Boxes of half the largest radius (twice as many per side) where the radius
// allows it exactly and the box table stays small: at most 2^20 boxes, or four
// per vector.
int subdivisionFor(const PairCountInputs& in) noexcept {
    if (!neighbours::BoxGrid::subdivides(in.radii[0])) return 1;
    if (!neighbours::validBoxesPerSide(2 * static_cast<std::int64_t>(in.boxesPerSide) > INT_MAX
                                           ? 0
                                           : 2 * in.boxesPerSide))
        return 1;
    const std::int64_t boxes = 4 * static_cast<std::int64_t>(in.boxesPerSide) * in.boxesPerSide;
    return boxes <= std::max<std::int64_t>(std::int64_t{1} << 20, 4 * std::int64_t{in.rows}) ? 2
                                                                                           : 1;
}

}  // namespace

PairCounting::PairCounting(const PairCountInputs& inputs, const PartnerRule& rule,
                           int tableFromRadii)
    : rule_(rule),
      offsets_(atLeastOne(inputs.dimensions), 0),
      grid_(inputs.phaseSpace, inputs.rows, inputs.columns,
            subdivisionFor(inputs) * inputs.boxesPerSide, nullptr, subdivisionFor(inputs)) {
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
    if (in_.radiusCount >= tableFromRadii &&
        RadiusCounter::applies(in_.radii, in_.radiusCount)) {
        counter_.emplace(in_.radii, in_.radiusCount);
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

void firstRow(const RadiusCounter::View& radii, const double* distance, const int* position,
              int count, Alive* alive, std::int64_t* row) noexcept {
    if (radii.clamps) {
        const RadiusCounter* counter = radii.counter;
#pragma GCC unroll 4
        for (int t = 0; t < count; ++t) {
            const std::uint64_t d = bitsOf(distance[t]);
            int p = radii.entry(d);
            if (__builtin_expect(p < 0, 0)) p = counter->exact(d);
            ++row[p];
            alive[t].position = position[t];
            alive[t].prefix = p;
        }
        return;
    }
    for (int t = 0; t < count; ++t) {
        const int p = radii(bitsOf(distance[t]));
        ++row[p];
        alive[t] = Alive{position[t], p};
    }
}

// Out of line and cold: a few distances in thousands land in a run that holds
// a radius.
__attribute__((noinline, cold)) int RadiusCounter::exact(std::uint64_t distance) const noexcept {
    return search(distance);
}

int walkRow(const RadiusCounter::View& radii, double own, const double* column, Alive* alive,
            int count, std::int64_t* row) noexcept {
    Alive* kept = alive;
    if (radii.clamps) {
        // The counter's lookup by clamping (RadiusCounter::View::entry) written out.
        const int* table = radii.table;
        const std::uint64_t base = radii.base, top = radii.top;
        const int shift = radii.shift;
        const RadiusCounter* counter = radii.counter;
#pragma GCC unroll 4
        for (int t = 0; t < count; ++t) {
            const int position = alive[t].position, prefix = alive[t].prefix;
            std::uint64_t d = bitsOf(std::fabs(own - column[position]));
            std::uint64_t c = d > base ? d : base;
            c = c < top ? c : top;
            int added = table[(c - base) >> shift];
            if (__builtin_expect(added < 0, 0)) added = counter->exact(d);
            const int p = added < prefix ? added : prefix;
            ++row[p];
            kept->position = position;
            kept->prefix = p;
            kept += p > 0 ? 1 : 0;
        }
        return static_cast<int>(kept - alive);
    }
    const int* table = radii.table;
    const std::uint64_t low = radii.low, last = radii.runs + 1;
    const int shift = radii.shift;
    for (int t = 0; t < count; ++t) {
        const int position = alive[t].position, prefix = alive[t].prefix;
        const std::uint64_t d = bitsOf(std::fabs(own - column[position]));
        // The counter's lookup (RadiusCounter::View) written out.
        std::uint64_t run = ((d - low) >> shift) + 1;
        run = run < last ? run : last;
        const int v = table[run & (std::uint64_t{0} - (d >= low))];
        const int added = v >= 0 ? v : radii(d);
        const int p = added < prefix ? added : prefix;
        ++row[p];
        *kept = Alive{position, p};
        kept += p > 0 ? 1 : 0;
    }
    return static_cast<int>(kept - alive);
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
    int boxes[neighbours::kMaxBoxes];
    const int boxCount = grid_.boxesOf(i, boxes);
    const int* start = grid_.boxStart();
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
    for (int b = 0; b < boxCount; ++b) {
        const int* first = points + start[boxes[b]];
        const int* last = points + start[boxes[b] + 1];
        const int* belowEnd = firstBelow(first, last, end);
        if (rule_.bothSides && highestBelow >= 0) {
            const int* below = firstBelow(belowEnd, last, highestBelow + 1);
            count = scanRun<Columns>(packed, width, own, m, eps, static_cast<int>(below - points),
                                     static_cast<int>(last - points), distance, position, count);
        }
        const int* aboveEnd = firstBelow(belowEnd, last, lowest);
        count = scanRun<Columns>(packed, width, own, m, eps, static_cast<int>(belowEnd - points),
                                 static_cast<int>(aboveEnd - points), distance, position, count);
    }
    return count;
}

}  // namespace chaosbox::dimensions
