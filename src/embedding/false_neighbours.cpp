// False nearest neighbours and Cao's sums over a set of dimensions: exact
// nearest neighbours of the delay vectors read in place from the series, the
// criteria counted per block of reference vectors.
#include "fp_contract.hpp"
#include "embedding/false_neighbours.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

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

// What one block reads and accumulates as the search reports its rows.
struct BlockCount {
    const double* x;
    std::ptrdiff_t lead;
    double rtol, sizeLimit;
    bool cao;
    FalseNeighboursSums sums;

    static void noSeeds(void*, int, int*) {}

    static void add(void* context, int i, int, const neighbours::NearestPair& nn) {
        BlockCount& b = *static_cast<BlockCount*>(context);
        FalseNeighboursSums& sums = b.sums;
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
            sums.ratioSum += std::max(dist, added) / dist;
            // Welford's update of the mean and squared deviations.
            ++sums.positiveVectors;
            const double delta = added - sums.addedMean;
            sums.addedMean += delta / static_cast<double>(sums.positiveVectors);
            sums.addedSquares += delta * (added - sums.addedMean);
        }
    }
};

}  // namespace

FalseNeighbours::FalseNeighbours(const FalseNeighboursInput& input, int dimensionsAtOnce)
    : in_(input),
      dims_(input.dimensions, input.dimensions + input.dimensionCount),
      count_(input.dimensionCount),
      atOnce_(std::max(1, std::min(dimensionsAtOnce, input.dimensionCount))) {
    const std::size_t d = static_cast<std::size_t>(count_);
    search_.resize(d);
    partial_.resize(d);
    built_.reset(new std::atomic<bool>[d]);
    remaining_.reset(new std::atomic<int>[d]);
    for (std::size_t k = 0; k < d; ++k) {
        built_[k].store(false, std::memory_order_relaxed);
        remaining_[k].store(0, std::memory_order_relaxed);
    }
}

FalseNeighbours::~FalseNeighbours() = default;

double FalseNeighbours::bytesNeeded(int n, int top, int atOnce, int dimensionCount) {
    // One search structure of n rows and m coordinates: the row order, groups,
    // group and slot of every row (4 ints a row), the sort's keys while it is
    // built (24 bytes a row), the distinct rows and the tree's copy of them (2m
    // doubles) and the tree's nodes (about 40 bytes a row at most).
    const double perRow = 16.0 + 24.0 + 16.0 * top + 40.0;
    return static_cast<double>(n) * perRow * atOnce +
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
    auto search = std::make_unique<neighbours::NearestNeighbours>(
        in_.x, rows, m, 1, in_.theilerWindow, static_cast<std::ptrdiff_t>(in_.delay));
    search->prepare();
    search->numberRows();
    partial_[d].assign(static_cast<std::size_t>(search->blocks()), FalseNeighboursSums{});
    search_[d] = std::move(search);
    built_[d].store(true, std::memory_order_release);
}

int FalseNeighbours::stageTasks(int stage) {
    const int dims = stageDimensions(stage);
    constexpr int kBlock = neighbours::NearestNeighbours::kBlock;
    taskStart_.assign(static_cast<std::size_t>(dims) + 1, dims);
    for (int t = 0; t < dims; ++t) {
        const int d = stage * atOnce_ + t;
        const int rows = in_.n - dims_[d] * in_.delay;
        const int blocks = (rows + kBlock - 1) / kBlock;
        taskStart_[t + 1] = taskStart_[t] + blocks;
        remaining_[d].store(blocks, std::memory_order_relaxed);
    }
    return taskStart_[dims];
}

bool FalseNeighbours::ready(int stage, int task) const noexcept {
    const int dims = stageDimensions(stage);
    if (task < dims) return true;
    const int t = static_cast<int>(std::upper_bound(taskStart_.begin(), taskStart_.end(), task) -
                                   taskStart_.begin()) - 1;
    const int d = stage * atOnce_ + t;
    return built_[d].load(std::memory_order_acquire);
}

void FalseNeighbours::run(int stage, int task, Workspace& workspace) {
    const int dims = stageDimensions(stage);
    if (task < dims) {
        build(stage, task);
        return;
    }
    const int t = static_cast<int>(std::upper_bound(taskStart_.begin(), taskStart_.end(), task) -
                                   taskStart_.begin()) - 1;
    count(stage, t, task - taskStart_[t], workspace);
    // The worker that counts a dimension's last block frees its structure,
    // while the others go on counting.
    const int d = stage * atOnce_ + t;
    if (remaining_[d].fetch_sub(1, std::memory_order_acq_rel) == 1) search_[d].reset();
}

void FalseNeighbours::release(int stage) {
    const int dims = stageDimensions(stage);
    for (int t = 0; t < dims; ++t) search_[stage * atOnce_ + t].reset();
}

FalseNeighbours::Workspace::Workspace(const FalseNeighbours&)
    : search_(std::make_unique<neighbours::NearestNeighbours::Workspace>(1)) {}

void FalseNeighbours::count(int stage, int t, int block, Workspace& workspace) noexcept {
    const int d = stage * atOnce_ + t;
    // The tasks allow a block for every kBlock rows; there may be fewer
    // distinct vectors.
    if (block >= search_[d]->blocks()) return;
    const int m = dims_[d];
    BlockCount b{in_.x, static_cast<std::ptrdiff_t>(m) * in_.delay, in_.rtol, in_.atol * in_.scale,
                 in_.cao, FalseNeighboursSums{}};
    search_[d]->nearestPairs(block, in_.cao, *workspace.search_, &BlockCount::noSeeds,
                             &BlockCount::add, &b);
    partial_[d][static_cast<std::size_t>(block)] = b.sums;
}

std::vector<FalseNeighboursSums> FalseNeighbours::finish() const {
    std::vector<FalseNeighboursSums> out(static_cast<std::size_t>(count_));
    for (int d = 0; d < count_; ++d) {
        FalseNeighboursSums& total = out[d];
        total.rows = in_.n - dims_[d] * in_.delay;
        for (const FalseNeighboursSums& block : partial_[d]) merge(total, block);
    }
    return out;
}

}  // namespace chaosbox::embedding
