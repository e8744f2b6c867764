// False nearest neighbours and Cao's sums over a set of dimensions: exact
// nearest neighbours of the delay vectors read in place from the series, the
// criteria counted per block of reference vectors.
#include "fp_contract.hpp"
#include "embedding/false_neighbours.hpp"

#include <algorithm>
#include <cmath>

namespace chaosbox::embedding {

FalseNeighbours::FalseNeighbours(const FalseNeighboursInput& input, int dimensionsAtOnce)
    : in_(input),
      dims_(input.dimensions, input.dimensions + input.dimensionCount),
      count_(input.dimensionCount),
      atOnce_(std::max(1, std::min(dimensionsAtOnce, input.dimensionCount))),
      top_(input.dimensionCount > 0 ? input.dimensions[input.dimensionCount - 1] : 1) {
    const int rows = count_ > 0 ? in_.n - dims_[0] * in_.delay : 0;
    search_.resize(static_cast<std::size_t>(count_));
    distinct_.assign(static_cast<std::size_t>(count_), 0);
    seedAny_.assign(static_cast<std::size_t>(std::max(rows, 0)), -1);
    seedPositive_.assign(static_cast<std::size_t>(std::max(rows, 0)), -1);
    partial_.resize(static_cast<std::size_t>(count_));
    ratio_.resize(static_cast<std::size_t>(count_));
    added_.resize(static_cast<std::size_t>(count_));
    total_.resize(static_cast<std::size_t>(count_));
}

FalseNeighbours::~FalseNeighbours() = default;

double FalseNeighbours::bytesNeeded(int n, int top, int atOnce, int dimensionCount) {
    // One search structure of n rows and m coordinates: the row order, groups
    // and group of every row (3 ints a row), the sort's keys while it is built
    // (24 bytes a row), the distinct rows and the tree's copy of them (2m
    // doubles), and the tree's nodes (about 40 bytes a row at most).
    // Cao's values of every row (2 doubles).
    const double perRow = 12.0 + 24.0 + 16.0 * top + 40.0 + 16.0;
    return static_cast<double>(n) * (perRow * atOnce + 8.0) +
           (static_cast<double>(n) / neighbours::NearestNeighbours::kBlock + 1.0) * dimensionCount *
               sizeof(FalseNeighboursSums);
}

int FalseNeighbours::stageDimensions(int stage) const noexcept {
    return std::min(atOnce_, count_ - stage * atOnce_);
}

void FalseNeighbours::build(int stage, int t) {
    const int d = stage * atOnce_ + t;
    const int m = dims_[d];
    const int rows = in_.n - m * in_.delay;
    // Dimensions of earlier stages are complete: if the rows of one are
    // distinct, so are the (fewer, longer) rows of this one.
    bool known = false;
    for (int e = 0; e < stage * atOnce_; ++e) known = known || distinct_[e];
    auto search = std::make_unique<neighbours::NearestNeighbours>(
        in_.x, rows, m, 1, in_.theilerWindow, static_cast<std::ptrdiff_t>(in_.delay), known);
    distinct_[d] = search->distinctVectors() == rows;
    search->prepare();
    partial_[d].assign(static_cast<std::size_t>(search->blocks()), FalseNeighboursSums{});
    if (in_.cao) {
        ratio_[d].assign(static_cast<std::size_t>(rows), 0.0);
        added_[d].assign(static_cast<std::size_t>(rows), -1.0);
    }
    search_[d] = std::move(search);
}

int FalseNeighbours::blocks(int stage, int t) const noexcept {
    return search_[stage * atOnce_ + t]->blocks();
}

void FalseNeighbours::release(int stage) {
    for (int t = 0; t < stageDimensions(stage); ++t) {
        const int d = stage * atOnce_ + t;
        FalseNeighboursSums& total = total_[d];
        total.rows = in_.n - dims_[d] * in_.delay;
        for (const FalseNeighboursSums& block : partial_[d]) {
            total.vectors += block.vectors;
            total.falseByDistance += block.falseByDistance;
            total.falseBySize += block.falseBySize;
            total.falseByEither += block.falseByEither;
        }
        if (in_.cao) {
            const std::vector<double>& a = added_[d];
            const std::vector<double>& r = ratio_[d];
            std::int64_t used = 0;
            double ratioSum = 0.0, addedSum = 0.0;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i] >= 0.0) {
                    ++used;
                    ratioSum += r[i];
                    addedSum += a[i];
                }
            const double mean = used > 0 ? addedSum / static_cast<double>(used) : 0.0;
            double squares = 0.0;
            for (const double v : a)
                if (v >= 0.0) squares += (v - mean) * (v - mean);
            total.positiveVectors = used;
            total.ratioSum = ratioSum;
            total.addedMean = mean;
            total.addedSquares = squares;
        }
        std::vector<double>().swap(ratio_[d]);
        std::vector<double>().swap(added_[d]);
        std::vector<FalseNeighboursSums>().swap(partial_[d]);
        search_[d].reset();
    }
}

FalseNeighbours::Workspace::Workspace(const FalseNeighbours&)
    : search_(std::make_unique<neighbours::NearestNeighbours::Workspace>(1)) {}

namespace {

// What one block accumulates, row by row, as the search reports the rows'
// neighbours.
struct BlockCount {
    const double* x;
    std::ptrdiff_t lead;
    double rtol, sizeLimit;
    bool cao;
    int* seedAny;
    int* seedPositive;
    double* ratio;
    double* added;
    FalseNeighboursSums sums;

    static void add(void* context, int i, const neighbours::NearestPair& nn) {
        BlockCount& b = *static_cast<BlockCount*>(context);
        FalseNeighboursSums& sums = b.sums;
        b.seedAny[i] = nn.any;
        b.seedPositive[i] = nn.positive;
        const double here = b.x[i + b.lead];
        if (nn.any >= 0) {
            const double dist = nn.anyDistance;
            const double added = std::fabs(here - b.x[nn.any + b.lead]);
            const bool byDistance = added > b.rtol * dist;
            const bool bySize = std::max(dist, added) > b.sizeLimit;
            ++sums.vectors;
            sums.falseByDistance += byDistance;
            sums.falseBySize += bySize;
            sums.falseByEither += byDistance || bySize;
        }
        if (b.cao && nn.positive >= 0) {
            const double dist = nn.positiveDistance;
            const double added = std::fabs(here - b.x[nn.positive + b.lead]);
            b.ratio[i] = std::max(dist, added) / dist;
            b.added[i] = added;
        }
    }
};

}  // namespace

void FalseNeighbours::count(int stage, int t, int block, Workspace& workspace) noexcept {
    const int d = stage * atOnce_ + t;
    const int m = dims_[d];
    BlockCount b{in_.x, static_cast<std::ptrdiff_t>(m) * in_.delay, in_.rtol, in_.atol * in_.scale,
                 in_.cao, seedAny_.data(), seedPositive_.data(), ratio_[d].data(), added_[d].data(),
                 FalseNeighboursSums{}};
    search_[d]->nearestPairs(block, seedAny_.data(), seedPositive_.data(), in_.cao,
                             *workspace.search_, &BlockCount::add, &b);
    b.sums.rows = in_.n - m * in_.delay;
    partial_[d][static_cast<std::size_t>(block)] = b.sums;
}

std::vector<FalseNeighboursSums> FalseNeighbours::finish() const { return total_; }

}  // namespace chaosbox::embedding
