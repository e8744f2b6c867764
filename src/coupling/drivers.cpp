// The coupling drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "coupling/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace chaosbox::coupling {

// Both drivers build a plan on the calling thread, ask the monitor, size one pool for the larger
// of two block counts and run two passes over it. The second pass reads what the first left
// behind, neighbour lists in the plan or a distance matrix, so it must not start before the first
// pool.run has returned. Results go to slots indexed by block and scratch is picked by worker
// number, which is why the lambdas take no lock.
void runCrossMap(const CrossMapInputs& in, int threads, parallel::Monitor& monitor,
                 const CrossMapOutputs& out) {
    CrossMap plan(in);
    parallel::checkNow(monitor);
    const int count = plan.blocks();
    const int lists = plan.listBlocks();
    parallel::Pool pool(parallel::threadsFor(threads, std::max(count, lists)), monitor);
    std::vector<std::unique_ptr<CrossMap::Scratch>> scratch;
    // Made here rather than inside the blocks because listBlock and count are noexcept: a failed
    // allocation can still reach the caller from this loop.
    for (int w = 0; w < pool.workers(); ++w) scratch.emplace_back(new CrossMap::Scratch(plan));
    // Every row's nearest rows first (each block its own rows), then the
    // libraries.
    pool.run(lists, [&](int b, int w) { plan.listBlock(b, *scratch[static_cast<std::size_t>(w)]); });
    pool.run(
        count,
        [&](int b, int w) {
            const LibrarySkill skill = plan.count(b, *scratch[static_cast<std::size_t>(w)]);
            out.rho[b] = skill.rho;
            out.mae[b] = skill.mae;
            out.rmse[b] = skill.rmse;
            out.estimated[b] = skill.estimated;
        },
        {0.0, static_cast<double>(count)});
}

TransferResult runTransferEntropy(const TransferInputs& in, int threads,
                                  parallel::Monitor& monitor) {
    using Search = neighbours::NearestNeighbours;
    const TransferEntropyKsg plan(in);
    parallel::checkNow(monitor);
    const std::size_t n = static_cast<std::size_t>(in.rows);
    const std::size_t k = static_cast<std::size_t>(in.neighbours);
    std::vector<int> index(n * k);
    std::vector<double> distance(n * k);
    const int searchBlocks = plan.searchBlocks();
    const int countBlocks = plan.countBlocks();
    std::vector<double> sums(static_cast<std::size_t>(countBlocks));
    std::vector<int> tied(static_cast<std::size_t>(countBlocks));
    // Both passes share one progress scale: with 4 search blocks and 2 count blocks the first gets
    // {0, 6} and the second {4, 6}.
    const double total = static_cast<double>(searchBlocks) + countBlocks;
    parallel::Pool pool(parallel::threadsFor(threads, std::max(searchBlocks, countBlocks)),
                        monitor);
    {
        // The enclosing scope frees the search workspaces before the count pass, which needs none.
        std::vector<Search::Workspace> scratch;
        scratch.reserve(static_cast<std::size_t>(pool.workers()));
        for (int w = 0; w < pool.workers(); ++w) scratch.emplace_back(plan.search());
        pool.run(
            searchBlocks,
            [&](int b, int w) {
                plan.searchBlock(b, scratch[static_cast<std::size_t>(w)], index.data(),
                                 distance.data());
            },
            {0.0, total});
    }
    // Distances lie column by column, so with n = 1000 and k = 4 the k-th ones start at offset
    // 3000.
    const double* kth = distance.data() + (k - 1) * n;
    pool.run(
        countBlocks, [&](int b, int) { plan.countBlock(b, kth, sums.data(), tied.data()); },
        {static_cast<double>(searchBlocks), total});
    TransferResult result{plan.finish(sums.data(), tied.data()), 0};
    for (int v : tied) result.tied += v;
    return result;
}

}  // namespace chaosbox::coupling
