// The noise-reduction driver on the library's scheduler.
#include "fp_contract.hpp"
#include "phase_space/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace chaosbox::phase_space {

void runNoiseReduction(const NoiseReduction& pass, int n, int threads, parallel::Monitor& monitor,
                       double* corrected, int perBlock) {
    const int size = perBlock < 1 ? std::max(1, n) : perBlock;
    const int blocks = (n + size - 1) / size;
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(workers),
                                        std::vector<int>(static_cast<std::size_t>(n)));
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int w) {
            const int from = b * size, to = std::min(n, from + size);
            pass.correct(corrected, from, to, lists[static_cast<std::size_t>(w)].data());
        },
        {0.0, static_cast<double>(blocks)});
}

}  // namespace chaosbox::phase_space
