// The delay drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "embedding/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace chaosbox::embedding {

// Spreads the lags as half-open ranges over the pool. With maxLag 99, 8 threads and a group size
// of 16, lags is 100 and share is 13, so per is 13 and there are 8 blocks, the last one holding
// lags 91 to 99.
void runMutualInformation(const MutualInformation& mi, int maxLag, int threads,
                          parallel::Monitor& monitor, double* out) {
    const int lags = maxLag + 1;
    // Consecutive lags per block: a whole group of the engine, or fewer when
    // that leaves a thread idle.
    const int share = (lags + std::max(1, threads) - 1) / std::max(1, threads);
    const int per = std::max(1, std::min(mi.groupSize(), share));
    const int blocks = (lags + per - 1) / per;
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<std::vector<std::int32_t>> scratch;
    for (int w = 0; w < workers; ++w) scratch.push_back(mi.scratch());
    parallel::Pool pool(workers, monitor);
    pool.run(blocks, [&](int b, int w) {
        const int from = b * per, to = std::min(lags, from + per);
        // Scratch is picked by worker, not by block, so blocks running at the same time never
        // share a buffer, and the ranges written for do not overlap.
        mi.countLags(from, to, scratch[static_cast<std::size_t>(w)].data(), out);
    });
}

void runAutocorrelation(const Autocorrelation& ac, int threads, parallel::Monitor& monitor,
                        double* out) {
    const int blocks = ac.groupCount();
    parallel::Pool pool(parallel::threadsFor(threads, blocks), monitor);
    pool.run(blocks, [&](int g, int) { ac.countGroup(g, out); });
    // Must follow the run over all groups, since it works on the out they filled.
    ac.finish(out);
}

// Charges every structure at the size of the last dimension listed, so that one should be the
// largest. Needs at least one dimension.
int falseNeighboursAtOnce(const FalseNeighboursInput& in, int threads, double maxBytes,
                          double* bytes) {
    const int count = in.dimensionCount;
    const int top = in.dimensions[count - 1];
    int atOnce = std::max(1, std::min(threads, count));
    // The need shrinks with atOnce, so the first number that fits is the largest. The loop stops
    // at 1 untested; the return below decides between 1 and 0.
    while (atOnce > 1 && FalseNeighbours::bytesNeeded(in.n, top, atOnce, count) > maxBytes)
        --atOnce;
    const double need = FalseNeighbours::bytesNeeded(in.n, top, atOnce, count);
    if (bytes != nullptr) *bytes = need;
    return need > maxBytes ? 0 : atOnce;
}

std::vector<FalseNeighboursSums> runFalseNeighbours(const FalseNeighboursInput& in, int atOnce,
                                                    int threads, parallel::Monitor& monitor,
                                                    int blocksPerTask) {
    const int per = std::max(1, blocksPerTask);
    FalseNeighbours engine(in, atOnce);
    // The pool's blocks of a stage: its builds, then its counts `per` at a
    // time (a count task per search block of each dimension); progress
    // counts them over all stages.
    constexpr int kBlock = neighbours::NearestNeighbours::kBlock;
    // A dry pass that sizes the pool and the progress total. It recomputes the block counts
    // because stageTasks overwrites the engine's task table, which must describe the stage being
    // run.
    double total = 0.0;
    int most = 1;
    for (int s = 0, d = 0; s < engine.stages(); ++s) {
        const int builds = engine.stageDimensions(s);
        std::int64_t counts = 0;
        for (int t = 0; t < builds; ++t, ++d)
            counts += (in.n - static_cast<std::int64_t>(in.dimensions[d]) * in.delay + kBlock - 1) /
                      kBlock;
        // Builds are never grouped, counts are: 2 builds and 10 counts with per 4 give 2 + 3 = 5
        // blocks.
        const int blocks = builds + static_cast<int>((counts + per - 1) / per);
        total += blocks;
        most = std::max(most, blocks);
    }
    const int workers = parallel::threadsFor(threads, most);
    std::vector<FalseNeighbours::Workspace> scratch;
    scratch.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) scratch.emplace_back(engine);
    parallel::Pool pool(workers, monitor);
    double done = 0.0;
    for (int s = 0; s < engine.stages(); ++s) {
        const int builds = engine.stageDimensions(s);
        // Has to precede the run: it fills the task starts and remaining-block counters that ready
        // and run read.
        const int tasks = engine.stageTasks(s);
        const int blocks = builds + (tasks - builds + per - 1) / per;
        pool.run(
            blocks,
            [&](int b, int w) {
                FalseNeighbours::Workspace& workspace = scratch[static_cast<std::size_t>(w)];
                if (b < builds) {
                    engine.run(s, b, workspace);
                    return;
                }
                // With 2 builds, per 4 and 12 tasks, block 3 takes tasks 6 to 9 and block 4 takes
                // 10 and 11, cut off by tasks.
                const int first = builds + (b - builds) * per;
                const int last = std::min(tasks, first + per);
                for (int k = first; k < last; ++k) {
                    // A count waits for the structures it reads: the builds
                    // are taken first, so they are running on other workers.
                    while (!engine.ready(s, k)) {
                        // Without this check a worker would spin forever on a build that a stop
                        // kept from finishing.
                        if (pool.stopping()) return;
                        std::this_thread::yield();
                    }
                    engine.run(s, k, workspace);
                }
            },
            {done, total});
        done += blocks;
        // Drops any structure still held before the next stage builds its own; the per-block sums
        // stay for finish.
        engine.release(s);
    }
    return engine.finish();
}

}  // namespace chaosbox::embedding
