// Locally constant forecasts on the library's scheduler: the radius form over
// a box grid (neighbours/box_grid.hpp), the k form over the exact nearest
// search (neighbours/nearest.hpp). A block of rows is planned (its rows), its
// neighbours found and the futures summed per row (count), and the row's
// forecasts written to its own place in the output (finish), so the result
// is the same for every thread count.
#include "fp_contract.hpp"
#include "prediction/local_constant.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "neighbours/box_grid.hpp"
#include "neighbours/drivers.hpp"
#include "neighbours/nearest.hpp"

namespace chaosbox::prediction {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int blocksOf(int rows, int size) { return (rows + size - 1) / size; }

}  // namespace

void runRadiusForecast(const PredictionInputs& in, double radius, int boxesPerSide, int threads,
                       parallel::Monitor& monitor, double* out, int* counts, int rowsPerBlock) {
    const int n = in.rows, H = in.horizons;
    const std::ptrdiff_t stride = n;
    const std::int64_t window = std::max(in.theilerWindow, 1);
    parallel::checkNow(monitor);
    neighbours::BoxGrid grid(in.phaseSpace, n, in.columns, boxesPerSide);
    grid.build(radius);
    parallel::checkNow(monitor);

    const int size = rowsPerBlock < 1 ? kLocalRowsPerBlock : rowsPerBlock;
    const int blocks = blocksOf(n, size);
    const int workers = parallel::threadsFor(threads, blocks);
    // One list of at most N neighbours per worker.
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(workers));
    for (auto& l : lists) l.resize(static_cast<std::size_t>(n));
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int w) {
            int* list = lists[static_cast<std::size_t>(w)].data();
            const int first = b * size;
            const int last = std::min(n, first + size);
            for (int i = first; i < last; ++i) {
                const int found = grid.search(i, list);
                // The Theiler exclusion (the row itself included), then the
                // neighbours in ascending order: the order of the sums.
                int kept = 0;
                for (int t = 0; t < found; ++t) {
                    const int j = list[t];
                    if (std::llabs(static_cast<std::int64_t>(j) - i) >= window) list[kept++] = j;
                }
                std::sort(list, list + kept);
                if (counts != nullptr) counts[i] = kept;
                for (int h = 0; h < H; ++h) {
                    double* o = out + h * stride + i;
                    if (kept == 0) {
                        *o = kNaN;
                        continue;
                    }
                    const double* f = in.futures + h * stride;
                    double sum = 0.0;
                    for (int t = 0; t < kept; ++t) sum += f[list[t]];
                    *o = sum / static_cast<double>(kept);
                }
            }
        },
        {0.0, static_cast<double>(blocks)});
}

void runNeighbourForecast(const PredictionInputs& in, int k, int threads,
                          parallel::Monitor& monitor, double* out, int rowsPerBlock) {
    const int n = in.rows, H = in.horizons;
    const std::ptrdiff_t stride = n;
    // The k nearest of every row (N x k, -1 where a row has fewer).
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(k);
    std::vector<int> index(cells, -1);
    std::vector<double> distance(cells);
    {
        neighbours::NearestNeighbours search(in.phaseSpace, n, in.columns, k, in.theilerWindow);
        neighbours::runNearest(search, threads, monitor, index.data(), distance.data(), 0);
    }
    std::vector<double>().swap(distance);

    const int size = rowsPerBlock < 1 ? kLocalRowsPerBlock : rowsPerBlock;
    const int blocks = blocksOf(n, size);
    const int workers = parallel::threadsFor(threads, blocks);
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int) {
            const int first = b * size;
            const int last = std::min(n, first + size);
            for (int i = first; i < last; ++i) {
                const int* who = index.data() + i;
                const bool complete = who[static_cast<std::ptrdiff_t>(k - 1) * stride] >= 0;
                for (int h = 0; h < H; ++h) {
                    double* o = out + h * stride + i;
                    if (!complete) {
                        *o = kNaN;
                        continue;
                    }
                    const double* f = in.futures + h * stride;
                    long double sum = 0.0L;
                    for (int c = 0; c < k; ++c) sum += f[who[c * stride]];
                    sum /= static_cast<long double>(k);
                    *o = static_cast<double>(sum);
                }
            }
        },
        {0.0, static_cast<double>(blocks)});
}

}  // namespace chaosbox::prediction
