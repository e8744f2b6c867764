// The entropy drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "entropies/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace chaosbox::entropies {

namespace {

// Cuts a range of template positions or vectors into fixed-size blocks and has a pool of workers
// count them. Pair and pattern counts gather in one accumulator per worker, summed once the pool's
// run returns, while per-template counts go straight into the caller's arrays. Block b covers b *
// size up to the next multiple or the end, so blocks are disjoint and only the last can be short.
// The block count rounds up, in 64 bits because count + size - 1 can pass the int range: 2049
// positions at 1024 give 3072 / 1024 = 3.
int blocksOf(int count, int size) {
    return count > 0 ? static_cast<int>((static_cast<std::int64_t>(count) + size - 1) / size) : 0;
}

}  // namespace

TemplatePairs runTemplatePairs(const TemplateMatches& count, int threads,
                               parallel::Monitor& monitor, int perBlock) {
    const int positions = count.positions();
    // A size below 1 takes the default, which also keeps the division in blocksOf away from zero.
    const int size = perBlock < 1 ? kTemplatesPerBlock : perBlock;
    const int blocks = blocksOf(positions, size);
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<TemplatePairs> parts(static_cast<std::size_t>(workers));
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int w) {
            const int first = b * size, last = std::min(positions, first + size);
            // A partner may lie in another block, but each pair is counted from just one of its
            // two positions, so the parts add up without halving.
            const TemplatePairs p = count.countPairs(first, last);
            parts[static_cast<std::size_t>(w)].shorter += p.shorter;
            parts[static_cast<std::size_t>(w)].longer += p.longer;
        },
        {0.0, static_cast<double>(blocks)});
    TemplatePairs all;
    for (const auto& p : parts) {
        all.shorter += p.shorter;
        all.longer += p.longer;
    }
    return all;
}

void runTemplatesEach(const TemplateMatches& count, int threads, parallel::Monitor& monitor,
                      int* shorter, int* longer, int perBlock) {
    const int positions = count.positions();
    const int size = perBlock < 1 ? kTemplatesPerBlock : perBlock;
    const int blocks = blocksOf(positions, size);
    parallel::Pool pool(parallel::threadsFor(threads, blocks), monitor);
    pool.run(
        blocks,
        [&](int b, int) {
            const int first = b * size, last = std::min(positions, first + size);
            // Results land at each template's own index, not its sorted position, so a block's
            // writes are scattered; the indices are distinct, so blocks never share an entry.
            count.countPerTemplate(first, last, shorter, longer);
        },
        {0.0, static_cast<double>(blocks)});
}

std::int64_t runOrdinalPatterns(const double* series, int vectors, int m, int delay, int threads,
                                parallel::Monitor& monitor, std::int64_t* counts, int perBlock) {
    const int patterns = patternCount(m);
    const int size = perBlock < 1 ? kVectorsPerBlock : perBlock;
    const int blocks = blocksOf(vectors, size);
    const int workers = parallel::threadsFor(threads, blocks);
    // Each worker holds a full table of m! counts: at m = 9, 362880 * 8 bytes, about 2.9 MB per
    // worker.
    std::vector<std::vector<std::int64_t>> parts(
        static_cast<std::size_t>(workers),
        std::vector<std::int64_t>(static_cast<std::size_t>(patterns), 0));
    std::vector<std::int64_t> ties(static_cast<std::size_t>(workers), 0);
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int w) {
            const int first = b * size, last = std::min(vectors, first + size);
            countOrdinalPatterns(series, first, last, m, delay,
                                 parts[static_cast<std::size_t>(w)].data(),
                                 ties[static_cast<std::size_t>(w)]);
        },
        {0.0, static_cast<double>(blocks)});
    std::int64_t tieCount = 0;
    for (int k = 0; k < patterns; ++k) {
        std::int64_t sum = 0;
        for (int w = 0; w < workers; ++w) sum += parts[static_cast<std::size_t>(w)][k];
        counts[k] = sum;
    }
    for (int w = 0; w < workers; ++w) tieCount += ties[static_cast<std::size_t>(w)];
    return tieCount;
}

}  // namespace chaosbox::entropies
