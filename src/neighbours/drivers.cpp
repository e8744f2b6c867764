// The neighbour-search drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "neighbours/drivers.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace chaosbox::neighbours {

// Both drivers cut their queries into blocks, create one scratch buffer per worker before the pool
// starts, and let the pool call a body with block b and worker w. Scratch is picked by w and
// results go to places owned by the block or query, so workers share no output slot and need no
// lock. The search must be prepared before any block runs, since searchBlock reads the tree that
// prepare builds.
void runNearest(NearestNeighbours& search, int threads, parallel::Monitor& monitor, int* index,
                double* distance, int base) {
    using Search = NearestNeighbours;
    parallel::checkNow(monitor);
    search.prepare();
    parallel::checkNow(monitor);
    const int blocks = search.blocks();
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<Search::Workspace> scratch;
    scratch.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) scratch.emplace_back(search);
    parallel::Pool pool(workers, monitor);
    pool.run(blocks, [&](int b, int w) {
        search.searchBlock(b, scratch[static_cast<std::size_t>(w)], index, distance, base);
    });
}

ReferenceLists runReferenceLists(const BoxGrid& grid, int n, const int* refs, int count,
                                 int threads, parallel::Monitor& monitor, std::int64_t maxEntries) {
    std::atomic<std::int64_t> taken{0};
    constexpr int per = ReferenceLists::kReferencesPerBlock;
    // Rounds up: 600 references give 855 / 256 = 3 blocks, the last covering 512 to 599.
    const int blocks = (count + per - 1) / per;
    const int workers = parallel::threadsFor(threads, blocks);
    ReferenceLists out;
    out.blocks.resize(static_cast<std::size_t>(blocks));
    out.lengths.resize(static_cast<std::size_t>(count));
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(workers),
                                        std::vector<int>(static_cast<std::size_t>(n)));
    parallel::checkNow(monitor);  // after the grid's build
    parallel::Pool pool(workers, monitor);
    pool.run(blocks, [&](int b, int w) {
        int* list = lists[static_cast<std::size_t>(w)].data();
        std::vector<int>& found = out.blocks[static_cast<std::size_t>(b)];
        const int first = b * per;
        const int last = std::min(count, first + per);
        for (int r = first; r < last; ++r) {
            const int k = grid.search(refs[r] - 1, list);
            // fetch_add returns the old total, so k is added again: with a limit of 100 and 90
            // taken, k = 10 passes and k = 11 throws before its list is stored.
            if (taken.fetch_add(k, std::memory_order_relaxed) + k > maxEntries)
                throw TooManyEntries{};
            std::sort(list, list + k);
            found.insert(found.end(), list, list + k);
            // List r starts in its block at the sum of lengths[first .. r-1].
            out.lengths[static_cast<std::size_t>(r)] = k;
        }
    });
    return out;
}

}  // namespace chaosbox::neighbours
