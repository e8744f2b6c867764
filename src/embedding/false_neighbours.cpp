// False nearest neighbours and Cao's sums over a set of dimensions: exact
// nearest neighbours of the delay vectors read in place from the series, the
// criteria counted per block of reference vectors.
#include "fp_contract.hpp"
#include "embedding/false_neighbours.hpp"

#include <algorithm>
#include <cmath>

namespace chaosbox::embedding {

namespace {

// Adds the sums `b` to `a` (the block after a's blocks).
void merge(FalseNeighboursSums& a, const FalseNeighboursSums& b) {
    a.vectors += b.vectors;
    a.falseByDistance += b.falseByDistance;
    a.falseBySize += b.falseBySize;
    a.falseByEither += b.falseByEither;
    if (b.positiveVectors > 0) {
        const double na = static_cast<double>(a.positiveVectors);
        const double nb = static_cast<double>(b.positiveVectors);
        const double total = na + nb;
        const double delta = b.addedMean - a.addedMean;
        a.addedMean += delta * (nb / total);
        a.addedSquares += b.addedSquares + delta * delta * (na * nb / total);
        a.positiveVectors += b.positiveVectors;
        a.ratioSum += b.ratioSum;
    }
}

}  // namespace

FalseNeighbours::FalseNeighbours(const FalseNeighboursInput& input, int dimensionsAtOnce)
    : in_(input),
      dims_(input.dimensions, input.dimensions + input.dimensionCount),
      count_(input.dimensionCount),
      atOnce_(std::max(1, std::min(dimensionsAtOnce, input.dimensionCount))),
      top_(input.dimensionCount > 0 ? input.dimensions[input.dimensionCount - 1] : 1) {
    const int rows = count_ > 0 ? in_.n - dims_[0] * in_.delay : 0;
    blocks_ = rows > 0 ? (rows + kBlock - 1) / kBlock : 0;
    search_.resize(static_cast<std::size_t>(count_));
    seedAny_.assign(static_cast<std::size_t>(std::max(rows, 0)), -1);
    seedPositive_.assign(static_cast<std::size_t>(std::max(rows, 0)), -1);
    partial_.resize(static_cast<std::size_t>(blocks_) * count_);
}

FalseNeighbours::~FalseNeighbours() = default;

double FalseNeighbours::bytesNeeded(int n, int top, int atOnce, int dimensionCount) {
    // One search structure of n rows and m coordinates: the row order, groups
    // and group of every row (3 ints a row), the sort's keys while it is built
    // (24 bytes a row), the distinct rows and the tree's copy of them (2m
    // doubles), and the tree's nodes (about 40 bytes a row at most).
    const double perRow = 12.0 + 24.0 + 16.0 * top + 40.0;
    return static_cast<double>(n) * (perRow * atOnce + 8.0) +
           static_cast<double>(n) / kBlock * dimensionCount * sizeof(FalseNeighboursSums);
}

int FalseNeighbours::stageDimensions(int stage) const noexcept {
    return std::min(atOnce_, count_ - stage * atOnce_);
}

void FalseNeighbours::build(int stage, int t) {
    const int d = stage * atOnce_ + t;
    const int m = dims_[d];
    const int rows = in_.n - m * in_.delay;
    auto search = std::make_unique<neighbours::NearestNeighbours>(
        in_.x, rows, m, 1, in_.theilerWindow, static_cast<std::ptrdiff_t>(in_.delay));
    search->prepare();
    search_[d] = std::move(search);
}

void FalseNeighbours::release(int stage) {
    for (int t = 0; t < stageDimensions(stage); ++t) search_[stage * atOnce_ + t].reset();
}

FalseNeighbours::Workspace::Workspace(const FalseNeighbours& engine) {
    search_.push_back(std::make_unique<neighbours::NearestNeighbours::Workspace>(1, engine.top_));
}

void FalseNeighbours::count(int stage, int block, Workspace& workspace) noexcept {
    const double* x = in_.x;
    const int delay = in_.delay;
    const double sizeLimit = in_.atol * in_.scale;
    neighbours::NearestNeighbours::Workspace& scratch = *workspace.search_[0];
    for (int t = 0; t < stageDimensions(stage); ++t) {
        const int d = stage * atOnce_ + t;
        const int m = dims_[d];
        const int rows = in_.n - m * delay;
        const neighbours::NearestNeighbours& search = *search_[d];
        FalseNeighboursSums sums;
        sums.rows = rows;
        const int from = block * kBlock;
        const int to = std::min(rows, from + kBlock);
        const std::ptrdiff_t lead = static_cast<std::ptrdiff_t>(m) * delay;
        for (int i = from; i < to; ++i) {
            const int seeds[2] = {seedPositive_[i], seedAny_[i]};
            neighbours::NearestPair nn;
            search.nearestOf(i, seeds, 2, in_.cao, scratch, nn);
            seedAny_[i] = nn.any;
            seedPositive_[i] = nn.positive;
            if (nn.any >= 0) {
                const double dist = nn.anyDistance;
                const double added = std::fabs(x[i + lead] - x[nn.any + lead]);
                const bool byDistance = added > in_.rtol * dist;
                const bool bySize = std::max(dist, added) > sizeLimit;
                ++sums.vectors;
                sums.falseByDistance += byDistance;
                sums.falseBySize += bySize;
                sums.falseByEither += byDistance || bySize;
            }
            if (in_.cao && nn.positive >= 0) {
                const double dist = nn.positiveDistance;
                const double added = std::fabs(x[i + lead] - x[nn.positive + lead]);
                sums.ratioSum += std::max(dist, added) / dist;
                // Welford's update of the mean and squared deviations.
                ++sums.positiveVectors;
                const double delta = added - sums.addedMean;
                sums.addedMean += delta / static_cast<double>(sums.positiveVectors);
                sums.addedSquares += delta * (added - sums.addedMean);
            }
        }
        partial_[static_cast<std::size_t>(block) * count_ + d] = sums;
    }
}

std::vector<FalseNeighboursSums> FalseNeighbours::finish() const {
    std::vector<FalseNeighboursSums> out(static_cast<std::size_t>(count_));
    for (int d = 0; d < count_; ++d) {
        FalseNeighboursSums& total = out[d];
        total.rows = in_.n - dims_[d] * in_.delay;
        for (int b = 0; b < blocks_; ++b) merge(total, partial_[static_cast<std::size_t>(b) * count_ + d]);
    }
    return out;
}

}  // namespace chaosbox::embedding
