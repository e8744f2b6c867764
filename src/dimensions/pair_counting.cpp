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

}  // namespace

PairCounting::PairCounting(const PairCountInputs& inputs, const PartnerRule& rule,
                           int tableFromRadii)
    : rule_(rule),
      offsets_(atLeastOne(inputs.dimensions), 0),
      grid_(inputs.phaseSpace, inputs.rows, inputs.columns, inputs.boxesPerSide) {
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
            carried[static_cast<std::ptrdiff_t>(grid_.positionOf(i)) * added + (k - 1)] =
                samples[i];
    }
}

PairCounting::Workspace::Workspace(const PairCounting& count)
    : list_(atLeastOne(count.vectorCount())),
      distance_(atLeastOne(count.vectorCount())),
      position_(atLeastOne(count.vectorCount())),
      reference_(atLeastOne(count.dimensions()), 0.0) {}

int PairCounting::partners(int i, Workspace& workspace) const noexcept {
    int boxes[9];
    const int boxCount = grid_.boxesOf(i, boxes);
    const int* start = grid_.boxStart();
    const int* points = grid_.boxedPoints();
    const double* own = grid_.packedRow(grid_.positionOf(i));
    const auto reference = [own](int c) noexcept { return own[c]; };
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

    int* list = workspace.list_.data();
    double* distance = workspace.distance_.data();
    int* position = workspace.position_.data();
    int count = 0;
    // Tests the positions hi - 1 down to lo (ascending indices). Every
    // candidate is stored and kept only when it passed: no branch on the test.
    // Each vector is a candidate at most once, so fewer than N are stored.
    const auto scan = [&](int lo, int hi) noexcept {
        for (int p = hi - 1; p >= lo; --p) {
            const double* row = packed + p * width;
            double d;
            const bool within = neighbours::candidateWithin(
                reference, [row](int c) noexcept { return row[c]; }, m, eps, d);
            list[count] = points[p];
            distance[count] = d;
            position[count] = p;
            count += within ? 1 : 0;
        }
    };
    for (int b = 0; b < boxCount; ++b) {
        const int* first = points + start[boxes[b]];
        const int* last = points + start[boxes[b] + 1];
        const int* belowEnd =
            std::partition_point(first, last, [end](int j) noexcept { return j >= end; });
        if (rule_.bothSides && highestBelow >= 0) {
            const int* below = std::partition_point(
                belowEnd, last, [highestBelow](int j) noexcept { return j > highestBelow; });
            scan(static_cast<int>(below - points), static_cast<int>(last - points));
        }
        const int* aboveEnd = std::partition_point(
            belowEnd, last, [lowest](int j) noexcept { return j >= lowest; });
        scan(static_cast<int>(belowEnd - points), static_cast<int>(aboveEnd - points));
    }
    return count;
}

}  // namespace chaosbox::dimensions
