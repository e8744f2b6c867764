// The neighbour searches on threads: exact k nearest neighbours of every
// vector, and the neighbour lists of chosen vectors within a radius, their
// queries in blocks on one pool of workers, each query answered whole by one
// worker, so every thread count gives the same lists.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "neighbours/box_grid.hpp"
#include "neighbours/nearest.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::neighbours {

// The search prepared (the monitor asked before and after) and every block
// of queries answered into index and distance (rows written with `base`
// added: 1 for R's rows).
void runNearest(NearestNeighbours& search, int threads, parallel::Monitor& monitor, int* index,
                double* distance, int base);

// The lists of references refs[0 .. count-1] (1-based rows): every other
// vector within the grid's radius, ascending, 0-based; blocks[b] holds the
// lists of block b one after another, lengths[r] the length of list r.
struct ReferenceLists {
    static constexpr int kReferencesPerBlock = 256;
    std::vector<std::vector<int>> blocks;
    std::vector<int> lengths;
};
// More entries than the caller's limit: the run stops (every worker joined)
// with TooManyEntries.
struct TooManyEntries : std::exception {
    const char* what() const noexcept override { return "neighbour lists beyond the memory limit"; }
};
ReferenceLists runReferenceLists(const BoxGrid& grid, int n, const int* refs, int count,
                                 int threads, parallel::Monitor& monitor,
                                 std::int64_t maxEntries = INT64_MAX);

}  // namespace chaosbox::neighbours
