// The delay drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "embedding/drivers.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace chaosbox::embedding {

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
        mi.countLags(from, to, scratch[static_cast<std::size_t>(w)].data(), out);
    });
}

void runAutocorrelation(const Autocorrelation& ac, int threads, parallel::Monitor& monitor,
                        double* out) {
    const int blocks = ac.groupCount();
    parallel::Pool pool(parallel::threadsFor(threads, blocks), monitor);
    pool.run(blocks, [&](int g, int) { ac.countGroup(g, out); });
    ac.finish(out);
}

}  // namespace chaosbox::embedding
