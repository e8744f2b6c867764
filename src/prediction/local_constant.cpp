// Locally constant forecasts on the library's scheduler: the radius form over
// a box grid (neighbours/box_grid.hpp), the k form over the exact nearest
// search (neighbours/nearest.hpp). A block of rows is planned (its rows), its
// neighbours found and the futures summed per row (count), and the row's
// forecasts written to its own place in the output (finish), so the result
// is the same for every thread count.
#include "fp_contract.hpp"
#include "prediction/local_constant.hpp"

#include <algorithm>
#include <cmath>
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

// The position of the lowest set bit of a non-zero word.
inline int lowestBit(std::uint64_t bits) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(bits);
#else
    int bit = 0;
    while ((bits & 1u) == 0) {
        bits >>= 1;
        ++bit;
    }
    return bit;
#endif
}

}  // namespace

namespace {

// Per-worker scratch of the radius form: the list the grid search fills (at
// most N entries), a bit per row marking the neighbours, so that they are
// visited in ascending order without sorting (the words in use are cleared as
// they are read), and one running sum per horizon.
struct RadiusScratch {
    explicit RadiusScratch(int n, int horizons)
        : list(static_cast<std::size_t>(n)),
          marks(static_cast<std::size_t>(n) / 64 + 1, 0),
          sums(static_cast<std::size_t>(horizons)) {}
    std::vector<int> list;
    std::vector<std::uint64_t> marks;
    std::vector<double> sums;
};

// One worker: each pair of neighbours is found once, from its later row.
// Rows are taken in ascending order (a pool of one worker runs its blocks in
// order); row i finds its neighbours j <= i - window among the rows before it
// (in each box the rows stand in descending order, so the scan stops at the
// first later one), sums their futures in ascending j into its own output
// cells, and adds its futures to theirs. A row's sum thus takes its earlier
// neighbours in ascending order, then its later ones as they come, also
// ascending: the sums of the search over all rows, bit for bit, from half the
// candidates.
// Columns: the column count fixed at compile time (0: in.columns).
template <int Columns>
void radiusForecastSerial(const PredictionInputs& in, const neighbours::BoxGrid& grid,
                          double radius, parallel::Pool& pool, int size, int blocks,
                          RadiusScratch& s, int* counts, double* out) {
    const int n = in.rows, H = in.horizons, m = Columns > 0 ? Columns : in.columns;
    const std::ptrdiff_t stride = n;
    const int window = std::max(in.theilerWindow, 1);
    std::uint64_t* marks = s.marks.data();
    double* sums = s.sums.data();
    int* list = s.list.data();
    const int* points = grid.boxedPoints();
    const double* packed = grid.packedRow(0);
    std::fill(counts, counts + n, 0);
    for (int h = 0; h < H; ++h) std::fill(out + h * stride, out + (h + 1) * stride, 0.0);
    pool.run(
        blocks,
        [&](int b, int) {
            const int first = b * size;
            const int last = std::min(n, first + size);
            for (int i = first; i < last; ++i) {
                const int limit = i - window;  // the latest row i may learn from
                if (limit < 0) continue;
                const double* ref = grid.packedRow(grid.positionOf(i));
                const auto reference = [ref](int c) noexcept { return ref[c]; };
                int low = n, found = 0;
                // Every candidate is stored and kept only when it passed (most
                // fail one coordinate or another, so a branch on the test
                // would mispredict often); the list holds at most N entries.
                grid.scanBoxes(i, [&](int begin, int end) noexcept {
                    for (int p = end - 1; p >= begin; --p) {
                        const int j = points[p];
                        if (j > limit) break;
                        const double* row = packed + static_cast<std::ptrdiff_t>(p) * m;
                        bool within;
                        if constexpr (Columns > 0) {
                            within = true;
                            for (int c = 0; c < Columns; ++c)
                                within &= !(std::fabs(ref[c] - row[c]) >= radius);
                        } else {
                            double distance;
                            within = neighbours::candidateWithin(
                                reference, [row](int c) noexcept { return row[c]; }, m, radius,
                                distance);
                        }
                        list[found] = j;
                        found += within ? 1 : 0;
                    }
                });
                for (int t = 0; t < found; ++t) {
                    const int j = list[t];
                    marks[j >> 6] |= std::uint64_t{1} << (j & 63);
                    low = std::min(low, j);
                    ++counts[j];
                    for (int h = 0; h < H; ++h) out[h * stride + j] += in.futures[h * stride + i];
                }
                if (found == 0) continue;
                counts[i] += found;
                std::fill(sums, sums + H, 0.0);
                for (int word = low >> 6; word <= (limit >> 6); ++word) {
                    std::uint64_t bits = marks[word];
                    marks[word] = 0;
                    while (bits != 0) {
                        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(word) * 64 + lowestBit(bits);
                        bits &= bits - 1;
                        for (int h = 0; h < H; ++h) sums[h] += in.futures[h * stride + j];
                    }
                }
                // Nothing has reached row i's cells yet: its later neighbours
                // come after it.
                for (int h = 0; h < H; ++h) out[h * stride + i] = sums[h];
            }
        },
        {0.0, static_cast<double>(blocks)});
    for (int i = 0; i < n; ++i) {
        const int c = counts[i];
        for (int h = 0; h < H; ++h) {
            double& o = out[h * stride + i];
            o = c == 0 ? kNaN : o / static_cast<double>(c);
        }
    }
}

}  // namespace

void runRadiusForecast(const PredictionInputs& in, double radius, int boxesPerSide, int threads,
                       parallel::Monitor& monitor, double* out, int* counts, int rowsPerBlock) {
    const int n = in.rows, H = in.horizons;
    const std::ptrdiff_t stride = n;
    const std::int64_t window = std::max(in.theilerWindow, 1);
    parallel::checkNow(monitor);
    // Boxes of half the radius where that keeps the neighbours exact: fewer
    // candidates per neighbour (the order they come in does not matter here).
    const int subdivision = neighbours::BoxGrid::subdivides(radius) ? 2 : 1;
    neighbours::BoxGrid grid(in.phaseSpace, n, in.columns, boxesPerSide, nullptr, subdivision);
    grid.build(radius);
    parallel::checkNow(monitor);

    const int size = rowsPerBlock < 1 ? kLocalRowsPerBlock : rowsPerBlock;
    const int blocks = blocksOf(n, size);
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<std::unique_ptr<RadiusScratch>> scratch;
    for (int w = 0; w < workers; ++w) scratch.emplace_back(new RadiusScratch(n, H));
    parallel::Pool pool(workers, monitor);
    if (workers == 1) {
        std::vector<int> own;
        if (counts == nullptr) {
            own.resize(static_cast<std::size_t>(n));
            counts = own.data();
        }
        if (in.columns == 2) {
            radiusForecastSerial<2>(in, grid, radius, pool, size, blocks, *scratch[0], counts, out);
        } else if (in.columns == 3) {
            radiusForecastSerial<3>(in, grid, radius, pool, size, blocks, *scratch[0], counts, out);
        } else {
            radiusForecastSerial<0>(in, grid, radius, pool, size, blocks, *scratch[0], counts, out);
        }
        return;
    }
    pool.run(
        blocks,
        [&](int b, int w) {
            RadiusScratch& s = *scratch[static_cast<std::size_t>(w)];
            int* list = s.list.data();
            std::uint64_t* marks = s.marks.data();
            double* sums = s.sums.data();
            const int first = b * size;
            const int last = std::min(n, first + size);
            for (int i = first; i < last; ++i) {
                const int found = grid.search(i, list);
                // The Theiler exclusion (the row itself included).
                int kept = 0, low = n, high = -1;
                for (int t = 0; t < found; ++t) {
                    const int j = list[t];
                    if (std::llabs(static_cast<std::int64_t>(j) - i) < window) continue;
                    marks[j >> 6] |= std::uint64_t{1} << (j & 63);
                    low = std::min(low, j);
                    high = std::max(high, j);
                    ++kept;
                }
                if (counts != nullptr) counts[i] = kept;
                if (kept == 0) {
                    for (int h = 0; h < H; ++h) out[h * stride + i] = kNaN;
                    continue;
                }
                // The sums in ascending order of the neighbours.
                std::fill(sums, sums + H, 0.0);
                for (int word = low >> 6; word <= (high >> 6); ++word) {
                    std::uint64_t bits = marks[word];
                    marks[word] = 0;
                    while (bits != 0) {
                        const int bit = lowestBit(bits);
                        bits &= bits - 1;
                        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(word) * 64 + bit;
                        for (int h = 0; h < H; ++h) sums[h] += in.futures[h * stride + j];
                    }
                }
                for (int h = 0; h < H; ++h) out[h * stride + i] = sums[h] / static_cast<double>(kept);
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
