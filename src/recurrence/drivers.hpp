// The recurrence drivers: a whole plot's neighbour lists, the histograms of
// ascending lists, the streamed histograms, pair counts between radii and the
// density picture, each on one pool of workers per run. Every count is an
// integer merged exactly (or band edges merged in band order), so the result
// is the same for every thread count and every cut into blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "parallel/scheduler.hpp"
#include "recurrence/histograms.hpp"
#include "recurrence/streaming.hpp"

namespace chaosbox::recurrence {

// Rows per band of a streamed sweep: enough bands for the threads to share
// the work evenly, each short enough (a few hundred rows) that an interrupt is
// seen within a fraction of a second. A band of a cross plot, or of a plot
// counted in halves, hands the merge an edge for every column it touches, so
// its bands are longer and fewer. Any split gives the same histograms.
int bandRowsFor(int n, int workers, bool cross = false, bool halves = false);

// The neighbour lists of a whole phase space (Eckmann, Kamphorst and Ruelle
// 1987): list(i) holds every j with distance below the radius (in the plot's
// norm) and |i - j| >= window, ascending; in memory proportional to the
// number of recurrence points.
class PlotLists {
public:
    // The plot of x (n vectors of m values), or of x against y (cross and
    // joint plots); build() finds the lists. The lists hold at most
    // maxEntries entries: a worker that would store more stops the build
    // with ListsTooLarge.
    PlotLists(const double* x, int n, int m, const StreamSettings& settings,
              std::int64_t maxEntries = INT64_MAX, const double* y = nullptr, int ny = 0,
              int my = 0);

    struct ListsTooLarge : std::exception {
        const char* what() const noexcept override { return "recurrence lists beyond the limit"; }
    };

    static constexpr int kBlock = 64;
    int blocks() const { return (n_ + kBlock - 1) / kBlock; }

    // Every list: blocks of kBlock vectors on `threads` workers (progress in
    // blocks).
    void build(int threads, parallel::Monitor& monitor);

    NeighbourLists lists() const { return {nullptr, counts_.data(), n_, rows_.data()}; }
    std::int64_t total() const { return total_; }
    const int* row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    int count(int i) const { return counts_[static_cast<std::size_t>(i)]; }

private:
    // The entries every worker's chunks may hold together, and those obtained.
    struct Budget {
        std::int64_t cap;
        std::atomic<std::int64_t> taken;
    };
    // A worker's scratch and the lists it made, kept in chunks of at least N
    // entries that never move once filled (no copying as the plot grows),
    // each list in one piece.
    struct Worker {
        std::vector<int> list;
        StreamWorker stream;
        Budget* budget;
        // Chunks are left uninitialised: only what is stored is ever touched.
        std::vector<std::unique_ptr<int[]>> chunks;
        std::size_t size = 0, used = 0;  // of the last chunk
        Worker(const RecurrenceStream& plan, Budget& b);
        const int* store(const int* values, int count);
    };
    void searchBlock(int b, Worker& s);

    int n_;
    std::vector<int> counts_;
    std::vector<const int*> rows_;
    RecurrenceStream stream_;
    Budget budget_;
    std::vector<Worker> scratch_;
    std::int64_t total_ = 0;
};

// The vertical, diagonal and recurrence histograms (n entries each) of the
// lists: rows split into blocks, each worker counting into its own
// histograms, the integer counts summed (saturating at 2^31 - 1). Lists not
// strictly ascending go to the library's scan from the front of each list.
void runListHistograms(const NeighbourLists& lists, int minVertical, int minDiagonal, int threads,
                       parallel::Monitor& monitor, int* vertical, int* diagonal, int* recurrence);

// The bytes runStream takes for a plot of `rows` rows and `columns` columns
// of m coordinates (kind: its PlotKind, nb boxes per side) on `threads`
// threads: the plan's grid, every worker's scratch and histograms, the edges
// of a band per worker waiting for the merge, the merge and the result's
// histograms; for checking against the memory limit before the sweep starts.
double streamBytes(int rows, int columns, int m, PlotKind kind, int boxesPerSide, int threads);

// The streamed histograms of the stream's plot (lineSize() entries, the
// recurrence histogram recurrenceSize()); returns the recurrence points.
std::int64_t runStream(const RecurrenceStream& stream, int threads, parallel::Monitor& monitor,
                       int* vertical, int* diagonal, int* recurrence, int* white);

// Pair counts of the upper half between radii lo and the plan's radius in
// `cells` cells.
DistanceCells runCells(const RecurrenceStream& stream, double lo, int cells, int threads,
                       parallel::Monitor& monitor);

// The largest picture (pixels per side) runDensity is asked for.
constexpr int kMaxPixels = 5000;

// The block map of a picture (RecurrenceStream::addDensity): the number of
// the `total` rows (or columns) in each of the `blocks` blocks, row i in
// block i * blocks / total (in 64 bits), into sizes (blocks entries).
void densityBlockSizes(int total, int blocks, int* sizes) noexcept;

// The recurrence points per pixel: rowBlocks x columnBlocks counts,
// column-major, into out.
void runDensity(const RecurrenceStream& stream, int rowBlocks, int columnBlocks, int threads,
                parallel::Monitor& monitor, double* out);

}  // namespace chaosbox::recurrence
