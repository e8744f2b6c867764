// The dimension drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "dimensions/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace chaosbox::dimensions {

namespace {

int blocksOf(int first, int last, int size) {
    return last > first ? static_cast<int>((static_cast<std::int64_t>(last) - first + size - 1) / size)
                        : 0;
}

int blockSize(int requested, int first, int last) {
    // At least one reference; at most the whole range (one block).
    const int whole = std::max(1, last - first);
    return requested < 1 ? whole : std::min(requested, whole);
}

}  // namespace

void runCorrelation(const CorrelationPlan& plan, int threads, parallel::Monitor& monitor,
                    double* out, double* pairs, int referencesPerBlock) {
    if (!plan.counts) return;  // the output stays as it is
    const CorrelationCount count(plan);
    const int end = plan.referenceEnd;
    const int size = blockSize(referencesPerBlock, 0, end);
    const int blocks = blocksOf(0, end, size);
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<CorrelationCount::Workspace> workspaces;
    std::vector<CorrelationCount::Block> parts;
    workspaces.reserve(static_cast<std::size_t>(workers));
    parts.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        workspaces.emplace_back(count);
        parts.emplace_back(count);
    }
    parallel::Pool pool(workers, monitor);
    // Integer counts: each worker adds all its blocks into one Block.
    pool.run(
        blocks,
        [&](int b, int w) {
            const int first = b * size;
            const int last = std::min(end, first + size);
            count.countBlock(first, last, workspaces[static_cast<std::size_t>(w)],
                             parts[static_cast<std::size_t>(w)]);
        },
        {0.0, static_cast<double>(blocks)});
    count.finish(parts.data(), parts.size(), out);
    if (pairs != nullptr) count.pairCounts(parts.data(), parts.size(), pairs);
}

void runGeneralized(const GeneralizedPlan& plan, int threads, parallel::Monitor& monitor,
                    double* out, int referencesPerBlock) {
    if (!plan.runs) return;
    const GeneralizedCount count(plan);
    const int begin = count.referenceBegin(), end = count.referenceEnd();
    const int size = blockSize(referencesPerBlock, begin, end);
    const int blocks = blocksOf(begin, end, size);
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<GeneralizedCount::Workspace> workspaces;
    // One block a round on one thread; four a worker on several.
    const int perRound = workers == 1 ? std::min(blocks, 1) : std::min(blocks, 4 * workers);
    std::vector<GeneralizedCount::Block> round;
    std::optional<GeneralizedCount::Totals> totals;
    // Each block holds a count per reference and cell: its size grows with
    // the number of radii (and of dimensions), not with the data.
    workspaces.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) workspaces.emplace_back(count);
    round.reserve(static_cast<std::size_t>(perRound));
    for (int s = 0; s < perRound; ++s) round.emplace_back(count, size);
    totals.emplace(count);
    parallel::Pool pool(workers, monitor);
    for (int done = 0; done < blocks; done += perRound) {
        const int inRound = std::min(perRound, blocks - done);
        pool.run(
            inRound,
            [&](int s, int w) {
                const int first = begin + (done + s) * size;
                const int last = std::min(end, first + size);
                count.countBlock(first, last, workspaces[static_cast<std::size_t>(w)],
                                 round[static_cast<std::size_t>(s)]);
            },
            {static_cast<double>(done), static_cast<double>(blocks)});
        for (int s = 0; s < inRound; ++s) count.merge(round[static_cast<std::size_t>(s)], *totals);
    }
    count.finish(*totals, out);
}

void runInformationDimension(const FixedMassInputs& a, const double* masses, int massCount,
                             int threads, parallel::Monitor& monitor, double* out,
                             int searchesPerBlock) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    if (massCount <= 0) return;
    const FixedMassPlan plan =
        fixedMassPlan(a.phaseSpace, a.vectorCount, a.embeddingDim, masses, massCount,
                      a.initialRadius, a.radiusFactor, a.referenceCount, a.theilerWindow,
                      a.maxNeighbours);
    if (!plan.runs) {
        std::fill(out, out + massCount, plan.common);
        return;
    }
    const double range = plan.range;
    const int perBlock = searchesPerBlock < 1 ? FixedMassPasses::kSearchBlock : searchesPerBlock;
    // The masses with an order, in groups that share each pass's grid and
    // searches (FixedMassSweep); the others are NaN. One set of scratch for
    // all groups, obtained before any output is written.
    std::vector<int> valid;
    std::vector<FixedMassOrder> orders;
    for (int t = 0; t < massCount; ++t) {
        const FixedMassOrder order =
            fixedMassOrder(masses[t], a.vectorCount, a.theilerWindow, a.maxNeighbours);
        if (!order.valid) continue;
        valid.push_back(t);
        orders.push_back(order);
    }
    const int validCount = static_cast<int>(valid.size());
    const int group = FixedMassSweep::groupSize(a.referenceCount, validCount);
    FixedMassSweep sweep(a.phaseSpace, a.vectorCount, a.embeddingDim, a.boxesPerSide, a.boxStart,
                         a.referenceCount, group);
    const int workers = parallel::threadsFor(threads, blocksOf(0, a.referenceCount, perBlock));
    std::vector<FixedMassSweep::Lists> lists;
    lists.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) lists.emplace_back(sweep);
    parallel::Pool pool(workers, monitor);
    for (int t = 0; t < massCount; ++t) out[t] = notANumber;
    // Progress in (mass, reference vector) terms found over all masses.
    const double total = static_cast<double>(validCount) * a.referenceCount;
    for (int g = 0; g < validCount; g += group) {
        const int count = std::min(group, validCount - g);
        const double base = static_cast<double>(g) * a.referenceCount;
        const double inGroup = static_cast<double>(count) * a.referenceCount;
        sweep.start(orders.data() + g, count, a.initialRadius, a.radiusFactor, a.theilerWindow,
                    range);
        while (sweep.pending() > 0) {
            sweep.buildGrid();
            const int pending = sweep.pending();
            // At least sixteen blocks a worker (fewer searches a block where
            // few vectors remain, each with a long list): a pass ends at a
            // barrier, and with a handful of blocks a worker its last round
            // leaves most workers idle.
            const int size = std::max(1, std::min(perBlock, pending / (16 * workers)));
            const int blocks = blocksOf(0, pending, size);
            pool.run(blocks, [&](int b, int w) {
                const int first = b * size;
                sweep.search(first, std::min(pending, first + size),
                             lists[static_cast<std::size_t>(w)]);
            });
            const bool more = sweep.finishPass();
            pool.check(base + (inGroup - static_cast<double>(sweep.pendingTerms())), total);
            if (!more) break;
        }
        for (int s = 0; s < count; ++s) out[valid[static_cast<std::size_t>(g + s)]] = sweep.mean(s);
        monitor.progress(base + inGroup, total);
    }
}

}  // namespace chaosbox::dimensions
