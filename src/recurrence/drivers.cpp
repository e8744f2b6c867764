// The recurrence drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "recurrence/drivers.hpp"

#include <algorithm>
#include <cstddef>

namespace chaosbox::recurrence {

// Splits the rows of a recurrence plot into blocks or bands, runs them on a worker pool and joins
// what the workers found into neighbour lists, line histograms, distance cells or density counts.
// Each run fixes its band height and worker count first, then gives every worker scratch of its
// own, indexed by the worker number the pool passes in, so counting needs no locks. The calling
// thread combines the parts after the pool's run returns. Streamed histograms also pass each
// band's edges through an ordered merge while the pool runs, and a size estimate repeats the same
// band arithmetic.
int bandRowsFor(int n, int workers, bool cross, bool halves) {
    // A band counted in halves, like a band of a cross plot, hands the merge
    // every column it touches: longer bands, fewer of them.
    const int rows = n / (workers * (cross || halves ? 16 : 64));
    // With n = 100000 and 4 workers, a plain band starts at 100000 / 256 = 390 rows and is cut to
    // 256. Counted in halves it starts at 100000 / 64 = 1562 and stays, while a cross plot cuts
    // the same 1562 to 512.
    const int longest = cross ? 512 : halves ? 2048 : 256;
    return rows < 16 ? 16 : (rows > longest ? longest : rows);
}

PlotLists::Worker::Worker(const RecurrenceStream& plan, Budget& b)
    : list(static_cast<std::size_t>(plan.columnCount())), stream(plan), budget(&b) {}

// Copies one row's entries into the worker's current chunk and returns where they start. A full
// chunk is never enlarged, a new one is added instead, so pointers handed out earlier stay valid.
// The budget is shared by all workers and charged before the copy; reaching the cap exactly is
// still allowed.
const int* PlotLists::Worker::store(const int* values, int count) {
    const std::size_t need = static_cast<std::size_t>(count);
    // The entries stored by every worker together stay within the cap.
    if (budget->taken.fetch_add(count, std::memory_order_relaxed) + count > budget->cap)
        throw ListsTooLarge{};
    if (chunks.empty() || size - used < need) {
        // At least four lists of the longest possible length: at most a
        // quarter of a chunk is left unused.
        size = std::max<std::size_t>(4 * list.size(), std::size_t{1} << 20);
        // The ints start uninitialised; store hands out only the part it has just filled.
        chunks.emplace_back(new int[size]);
        used = 0;
    }
    // A row without entries gets a pointer too, which must be read together with its count of 0.
    int* at = chunks.back().get() + used;
    std::copy(values, values + count, at);
    used += need;
    return at;
}

PlotLists::PlotLists(const double* x, int n, int m, const StreamSettings& settings,
                     std::int64_t maxEntries, const double* y, int ny, int my)
    : n_(n), counts_(static_cast<std::size_t>(n)), rows_(static_cast<std::size_t>(n)),
      stream_(x, n, m, settings, y, ny, my), budget_{maxEntries, {0}} {}

// Writes only the slots of its own rows in counts_ and rows_, so blocks can run at the same time
// without locks.
void PlotLists::searchBlock(int b, Worker& s) {
    const int from = b * kBlock, to = std::min(n_, from + kBlock);
    for (int i = from; i < to; ++i) {
        const int kept = stream_.row(i, s.list.data(), s.stream);
        counts_[static_cast<std::size_t>(i)] = kept;
        rows_[static_cast<std::size_t>(i)] = s.store(s.list.data(), kept);
    }
}

void PlotLists::build(int threads, parallel::Monitor& monitor) {
    const int workers = parallel::threadsFor(threads, blocks());
    // The workers' chunks hold the entries that rows_ points to, so scratch_ is kept after the
    // run, and clearing it here ends the lists of an earlier build.
    scratch_.clear();
    scratch_.reserve(static_cast<std::size_t>(workers));
    // Without this reset a second build would be charged for the entries of the first.
    budget_.taken = 0;
    for (int w = 0; w < workers; ++w) scratch_.emplace_back(stream_, budget_);
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks(), [&](int b, int w) { searchBlock(b, scratch_[static_cast<std::size_t>(w)]); },
        {0.0, static_cast<double>(blocks())});
    total_ = 0;
    for (int i = 0; i < n_; ++i) total_ += counts_[static_cast<std::size_t>(i)];
}

// Fills the three histograms, n entries each, from finished lists. The parallel count is used only
// for strictly ascending lists.
void runListHistograms(const NeighbourLists& lists, int minVertical, int minDiagonal, int threads,
                       parallel::Monitor& monitor, int* vertical, int* diagonal, int* recurrence) {
    if (!listsStrictlyAscending(lists)) {
        // Lists in another order: the library's scan from the front of each list.
        verticalHistogram(lists, minVertical, vertical);
        diagonalAndRecurrenceHistograms(lists, minDiagonal, diagonal, recurrence);
        return;
    }
    const int n = lists.vectorCount;
    const int rowsPerBlock = 256;
    // Rounds up so that the last, shorter block is counted: n = 1000 gives 4 blocks, the last with
    // rows 768 to 999.
    const int blocks = (n + rowsPerBlock - 1) / rowsPerBlock;
    const int workers = parallel::threadsFor(threads, blocks);
    const std::size_t size = static_cast<std::size_t>(n);
    // Each worker has three runs of n ints: vertical, diagonal, recurrence. With n = 1000, worker
    // 2 starts at 6000 and its diagonal counts at 7000.
    std::vector<int> parts(static_cast<std::size_t>(workers) * 3 * size, 0);
    parallel::Pool pool(workers, monitor);
    pool.run(blocks, [&](int b, int w) {
        int* part = parts.data() + static_cast<std::size_t>(w) * 3 * size;
        const int from = b * rowsPerBlock, to = std::min(n, from + rowsPerBlock);
        addVerticalLines(lists, minVertical, from, to, part);
        addDiagonalLines(lists, minDiagonal, from, to, part + size, part + 2 * size);
    });
    std::fill(vertical, vertical + n, 0);
    std::fill(diagonal, diagonal + n, 0);
    std::fill(recurrence, recurrence + n, 0);
    // Sums saturate at 2^31 - 1 like the counts themselves.
    auto add = [](int& into, int v) {
        // The sum is taken in 64 bits so that it can pass the limit before it is cut: 2147483000 +
        // 1000 becomes 2147483647.
        const std::int64_t s = static_cast<std::int64_t>(into) + v;
        into = s > INT32_MAX ? INT32_MAX : static_cast<int>(s);
    };
    for (int w = 0; w < workers; ++w) {
        const int* part = parts.data() + static_cast<std::size_t>(w) * 3 * size;
        for (std::size_t k = 0; k < size; ++k) {
            add(vertical[k], part[k]);
            add(diagonal[k], part[size + k]);
            add(recurrence[k], part[2 * size + k]);
        }
    }
    // Must follow the summing, as one worker's part covers only the blocks it ran.
    completeDiagonalHistograms(n, diagonal, recurrence);
}

double streamBytes(int rows, int columns, int m, PlotKind kind, int boxesPerSide, int threads) {
    // The most workers any choice of bands gives (the shortest bands).
    const int bandRows = bandRowsFor(rows, std::max(threads, 1), kind == PlotKind::cross);
    const int workers = parallel::threadsFor(threads, (rows + bandRows - 1) / bandRows);
    const double lines = std::max(rows, columns);
    // A cross plot of 1000 rows and 800 columns has 1799 diagonals. Converting rows first keeps
    // the sum out of int arithmetic.
    const double recurrence = kind == PlotKind::cross ? double(rows) + columns - 1 : rows;
    // A band's edges: a span per column it touches and the runs open on its
    // first and last rows (at most a diagonal and a column run per column);
    // a band being counted and one waiting for the merge per worker.
    const double edges = 2 * (12.0 * columns + 2 * 9.0 * columns);
    const double merge = 4.0 * (3 * lines + columns) + 8.0 * 2 * columns;
    const double result = 2 * 4.0 * (3 * lines + recurrence);
    // Only the scratch and the edges grow with the workers; for 1000 columns the edges add 60000
    // bytes per worker.
    return streamPlanBytes(columns, m, boxesPerSide) +
           workers * (streamWorkerBytes(rows, columns, kind) + edges) + merge + result;
}

std::int64_t runStream(const RecurrenceStream& stream, int threads, parallel::Monitor& monitor,
                       int* vertical, int* diagonal, int* recurrence, int* white) {
    const int n = stream.vectorCount();
    const int bandRows =
        bandRowsFor(n, std::max(threads, 1), !stream.symmetric(), stream.countsHalves());
    const int bands = (n + bandRows - 1) / bandRows;
    const int workers = parallel::threadsFor(threads, bands);
    std::vector<std::unique_ptr<StreamWorker>> scratch;
    for (int w = 0; w < workers; ++w) scratch.emplace_back(new StreamWorker(stream));
    OrderedMerge merge(stream, bands);
    parallel::Pool pool(workers, monitor);
    // Waiting is free of deadlock only because bands are handed out in ascending order: the
    // earliest unmerged band is then already with a worker that need not wait. The stopping test
    // lets waiting workers leave when the run ends early.
    pool.run(
        bands,
        [&](int b, int w) {
            // The pool hands bands out in ascending order; a band waits
            // while workers + 1 bands are still to be merged before it, so
            // that the edges held for the merge stay bounded (a band of a
            // plot counted in halves names nearly every column right of it).
            if (!merge.awaitTurn(b, workers + 1, [&pool] { return pool.stopping(); })) return;
            merge.deliver(b, stream.countBand(b * bandRows, std::min(n, (b + 1) * bandRows),
                                              *scratch[static_cast<std::size_t>(w)]));
        },
        {0.0, static_cast<double>(bands)});
    merge.finish();
    // Borrowed pointers: scratch must outlive finishHistograms, which reads the workers' counts.
    std::vector<StreamWorker*> all;
    for (auto& w : scratch) all.push_back(w.get());
    return finishHistograms(stream, all, merge.merged(), vertical, diagonal, recurrence, white);
}

DistanceCells runCells(const RecurrenceStream& stream, double lo, int cells, int threads,
                       parallel::Monitor& monitor) {
    const int n = stream.vectorCount();
    const int bandRows = bandRowsFor(n, std::max(threads, 1));
    const int bands = (n + bandRows - 1) / bandRows;
    const int workers = parallel::threadsFor(threads, bands);
    std::vector<std::unique_ptr<StreamWorker>> scratch;
    std::vector<DistanceCells> tallies;
    for (int w = 0; w < workers; ++w) {
        scratch.emplace_back(new StreamWorker(stream));
        // Every tally has the same lower end, radius and cell count, so they can be merged cell by
        // cell.
        tallies.emplace_back(lo, stream.settings().radius, cells);
    }
    parallel::Pool pool(workers, monitor);
    pool.run(
        bands,
        [&](int b, int w) {
            DistanceCells& t = tallies[static_cast<std::size_t>(w)];
            stream.visitPairs(b * bandRows, std::min(n, (b + 1) * bandRows),
                              *scratch[static_cast<std::size_t>(w)], [&t](double d) { t.add(d); });
        },
        {0.0, static_cast<double>(bands)});
    for (int w = 1; w < workers; ++w) tallies[0].merge(tallies[static_cast<std::size_t>(w)]);
    // An element of a vector is not moved on return by itself; without the move the cells would be
    // copied.
    return std::move(tallies[0]);
}

void densityBlockSizes(int total, int blocks, int* sizes) noexcept {
    std::fill(sizes, sizes + blocks, 0);
    // Item i goes to block i * blocks / total, so 10 items in 4 blocks give sizes 3, 2, 3, 2. The
    // product is 64-bit to avoid overflow, and a total of 0 never reaches the division.
    for (int i = 0; i < total; ++i) ++sizes[static_cast<std::int64_t>(i) * blocks / total];
}

void runDensity(const RecurrenceStream& stream, int rowBlocks, int columnBlocks, int threads,
                parallel::Monitor& monitor, double* out) {
    const int n = stream.vectorCount();
    const int bandRows = bandRowsFor(n, std::max(threads, 1));
    const int bands = (n + bandRows - 1) / bandRows;
    const int workers = parallel::threadsFor(threads, bands);
    const std::size_t cells =
        static_cast<std::size_t>(rowBlocks) * static_cast<std::size_t>(columnBlocks);
    std::vector<std::unique_ptr<StreamWorker>> scratch;
    std::vector<std::vector<std::int64_t>> counts;
    for (int w = 0; w < workers; ++w) {
        scratch.emplace_back(new StreamWorker(stream));
        // A full grid per worker, since bands of different workers can fall into the same block of
        // rows.
        counts.emplace_back(cells, 0);
    }
    parallel::Pool pool(workers, monitor);
    pool.run(
        bands,
        [&](int b, int w) {
            stream.addDensity(b * bandRows, std::min(n, (b + 1) * bandRows),
                              *scratch[static_cast<std::size_t>(w)], rowBlocks, columnBlocks,
                              counts[static_cast<std::size_t>(w)].data());
        },
        {0.0, static_cast<double>(bands)});
    for (int r = 0; r < rowBlocks; ++r)
        for (int c = 0; c < columnBlocks; ++c) {
            std::int64_t total = 0;
            for (int w = 0; w < workers; ++w)
                total += counts[static_cast<std::size_t>(w)]
                               [static_cast<std::size_t>(r) * columnBlocks + c];
            // The counts are stored row by row, the output column by column: in a 2 x 3 grid, row
            // 1, column 0 is read at 3 and written at 1.
            out[r + static_cast<std::ptrdiff_t>(c) * rowBlocks] = static_cast<double>(total);
        }
}

}  // namespace chaosbox::recurrence
