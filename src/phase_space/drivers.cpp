// The phase-space drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "phase_space/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace chaosbox::phase_space {

// Cuts two noise reductions into contiguous index ranges and runs them on a Pool, with scratch
// picked by worker number so that concurrent blocks never share it. The first needs a single
// round. The second repeats, per iteration, begin, a round for each correction level, a round for
// each curvature level, and finish, with the steps between rounds on the calling thread.
void runNoiseReduction(const NoiseReduction& pass, int n, int threads, parallel::Monitor& monitor,
                       double* corrected, int perBlock) {
    // A perBlock below 1 means one block for everything; the max keeps the divisor above zero when
    // n is 0.
    const int size = perBlock < 1 ? std::max(1, n) : perBlock;
    const int blocks = (n + size - 1) / size;
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(workers),
                                        std::vector<int>(static_cast<std::size_t>(n)));
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int w) {
            // With n = 1000 and size 256 there are 4 blocks, the last covering 768 to 999.
            const int from = b * size, to = std::min(n, from + size);
            pass.correct(corrected, from, to, lists[static_cast<std::size_t>(w)].data());
        },
        {0.0, static_cast<double>(blocks)});
}

void runProjectiveNoiseReduction(double* series, long long n, const ProjectiveSettings& s,
                                 int iterations, int threads, parallel::Monitor& monitor,
                                 double* squares, int perBlock) {
    if (iterations <= 0) return;
    ProjectiveNoiseReduction engine(n, s);
    const int vectors = engine.vectorCount();
    const int size = perBlock < 1 ? std::max(1, vectors) : perBlock;
    // No more workers than the first grid can have blocks (every reference
    // is pending on it).
    parallel::Pool pool(parallel::threadsFor(threads, (vectors + size - 1) / size), monitor);
    std::vector<ProjectiveWorkspace> work;
    work.reserve(static_cast<std::size_t>(pool.workers()));
    // Sized by the workers that really started, which may be fewer than requested.
    for (int w = 0; w < pool.workers(); ++w) work.emplace_back(vectors, s.dimension);
    // fn(from, to, workspace) over the pending references of the grid, in
    // blocks; the blocks touch disjoint references.
    const auto overPending = [&](auto&& fn) {
        // Read afresh for each round, as the count belongs to the current grid; 0 pending gives 0
        // blocks and run returns at once.
        const int pending = engine.pending();
        pool.run((pending + size - 1) / size, [&](int b, int w) {
            const int from = b * size, to = std::min(pending, from + size);
            fn(from, to, work[static_cast<std::size_t>(w)]);
        });
    };
    for (int it = 0; it < iterations; ++it) {
        // Borrowing worker 0's workspace is fine here because no round is running.
        engine.begin(series, work[0]);
        while (engine.buildLevel()) {
            overPending([&](int from, int to, ProjectiveWorkspace& ws) {
                engine.correct(from, to, ws);
            });
            // Must follow the whole round: run has returned, so no block is still correcting this
            // level.
            engine.endLevel();
        }
        while (engine.buildCurvatureLevel()) {
            overPending([&](int from, int to, ProjectiveWorkspace& ws) {
                engine.removeCurvature(from, to, ws);
            });
        }
        squares[it] = engine.finish(series);
        // Forced, so even short iterations ask the monitor; a stop here comes after squares[it] is
        // stored.
        pool.check(it + 1, iterations, true);
    }
}

}  // namespace chaosbox::phase_space
