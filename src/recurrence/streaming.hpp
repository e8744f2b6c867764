// Recurrence quantification of a phase space without holding the plot
// (Eckmann, Kamphorst and Ruelle 1987; Zbilut and Webber 1992; Marwan et al.
// 2007): rows are swept in bands, each row's recurrences found with the box
// grid, and the line histograms accumulated as rows pass, in memory linear in
// the number of vectors.
//
// The engine has three steps. A RecurrenceStream is the plan (the grid at the
// radius, the norm, the window). countBand() sweeps rows from .. to-1 with a
// worker's scratch, adding every line that starts and ends inside the band to
// the worker's histograms and returning the diagonal runs that touch the
// band's first or last row. A BandMerger joins those edge runs band by band in
// ascending order. Every count is an integer, so any split into bands and any
// assignment of bands to workers gives the same histograms.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::recurrence {

// The distance between two vectors. Every norm keeps the grid's strict test:
// a pair recurs when its distance is below the radius. The box grid searches
// in the maximum norm, whose ball holds the Euclidean and the Manhattan ball
// of the same radius, so the other norms filter the grid's neighbours.
enum class Norm : int { maximum = 0, euclidean = 1, manhattan = 2 };

// Distance of rows i and j of the column-major n x m matrix x. The Euclidean
// norm is the square root of the squares summed in coordinate order; the
// Manhattan norm the absolute differences summed in that order.
double vectorDistance(const double* x, std::ptrdiff_t n, int m, int i, int j, Norm norm) noexcept;

// An int array of zeros from calloc: pages that are never written are never
// touched, so a histogram of N entries costs memory only up to its longest
// line. Throws std::bad_alloc.
class ZeroedCounts {
public:
    explicit ZeroedCounts(std::size_t size)
        : data_(static_cast<int*>(std::calloc(size > 0 ? size : 1, sizeof(int)))), size_(size) {
        if (data_ == nullptr) throw std::bad_alloc();
    }
    ~ZeroedCounts() { std::free(data_); }
    ZeroedCounts(const ZeroedCounts&) = delete;
    ZeroedCounts& operator=(const ZeroedCounts&) = delete;
    ZeroedCounts(ZeroedCounts&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    int* data() noexcept { return data_; }
    const int* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    int* data_;
    std::size_t size_;
};

struct StreamSettings {
    double radius = 0.0;
    Norm norm = Norm::maximum;
    // Pairs with |i - j| < max(theilerWindow, 1) are no recurrence points
    // (the main diagonal is implied, as in the neighbour lists of a plot).
    int theilerWindow = 1;
    int minVertical = 2;
    int minDiagonal = 2;
    int boxesPerSide = 3;
};

// The diagonal runs of a band that touch its first or last row, by diagonal
// d = j - i > 0 of the upper half: the runs that start on the band's first row
// and end inside it (closed, sorted by d), and the runs still open on its last
// row (sorted by d), with whether each also started on the first row.
struct BandEdges {
    int from = 0, to = 0;
    std::vector<std::pair<int, int>> closedFromFirst;  // (d, length)
    std::vector<int> openDiagonal, openLength;
    std::vector<char> openFromFirst;
};

// One worker's scratch and histograms, all of N entries. Line histograms are
// indexed by length - 1; diagonal and recurrence counts hold the upper half
// only (see finishHistograms).
class StreamWorker {
public:
    explicit StreamWorker(int vectorCount);

    ZeroedCounts vertical, diagonal, recurrence, white;
    std::int64_t points = 0;  // recurrence points of the rows swept, both halves

private:
    friend class RecurrenceStream;
    // Uninitialised: only what a row writes is touched.
    std::unique_ptr<int[]> row_, previousJ_, previousLength_, currentJ_, currentLength_;
    std::unique_ptr<char[]> previousFirst_, currentFirst_;
    // A row's recurrences put in order through a two-level bitmap: one bit
    // per vector and one bit per non-empty word; both are all zero between
    // rows.
    std::vector<std::uint64_t> bits_, words_;
};

class RecurrenceStream {
public:
    // Plan: the grid over x (n x m, column-major) with box side
    // settings.radius. Requires n >= 1, m >= 1, radius > 0 and a valid
    // boxesPerSide. Throws std::bad_alloc and std::length_error.
    RecurrenceStream(const double* x, int vectorCount, int embeddingDim,
                     const StreamSettings& settings);

    RecurrenceStream(const RecurrenceStream&) = delete;
    RecurrenceStream& operator=(const RecurrenceStream&) = delete;

    int vectorCount() const noexcept { return n_; }
    const StreamSettings& settings() const noexcept { return settings_; }

    // The recurrences of row i (0 <= i < N), ascending, into out (room for N
    // entries), with the worker's scratch. Returns their count.
    int row(int i, int* out, StreamWorker& worker) const noexcept;

    // Sweeps rows from .. to-1 (0 <= from < to <= N): adds the vertical
    // lines, white vertical lines (gaps between consecutive recurrences of a
    // column), recurrence points by separation and the diagonal lines that
    // lie inside the band to the worker; returns the band's edge runs.
    BandEdges countBand(int from, int to, StreamWorker& worker) const;

    // For each upper-half pair (j > i) of rows from .. to-1 that recurs at the
    // plan's radius: its distance, given to visit(distance).
    template <class Visit>
    void visitPairs(int from, int to, StreamWorker& worker, Visit&& visit) const {
        int* row = worker.row_.get();
        for (int i = from; i < to; ++i) {
            const int count = this->row(i, row, worker);
            for (int c = 0; c < count; ++c) {
                const int j = row[c];
                if (j > i) visit(vectorDistance(x_, n_, m_, i, j, settings_.norm));
            }
        }
    }

private:
    const double* x_;
    int n_, m_;
    StreamSettings settings_;
    neighbours::BoxGrid grid_;
};

// Joins the edge runs of consecutive bands (given in ascending order, the
// first band starting at row 0) into whole diagonal lines and counts them.
class BandMerger {
public:
    BandMerger(int vectorCount, int minDiagonal);
    void add(const BandEdges& band);
    // Counts the runs still open after the last band.
    void finish();
    const int* diagonal() const noexcept { return diagonal_.data(); }
    int nextRow() const noexcept { return next_; }

private:
    void count(int length) noexcept;
    int n_, minDiagonal_, next_ = 0;
    std::vector<std::pair<int, int>> carry_, nextCarry_;  // (d, length) open at row next_-1
    ZeroedCounts diagonal_;
};

// Sums the workers' histograms and the merger's joined lines into the four
// outputs (N entries each, overwritten), with the diagonal and recurrence
// counts doubled for the lower half and the main diagonal's entry N-1 of the
// diagonal histogram set to 1: the histograms getHistograms gives for the
// plot's neighbour lists, plus the white vertical lines. Sums saturate at
// 2^31 - 1. Returns the number of recurrence points.
std::int64_t finishHistograms(int vectorCount, const std::vector<StreamWorker*>& workers,
                              const BandMerger& merger, int* vertical, int* diagonal,
                              int* recurrence, int* white) noexcept;

// The whole plot on the calling thread in bands of bandRows rows.
std::int64_t streamHistograms(const RecurrenceStream& stream, int bandRows, int* vertical,
                              int* diagonal, int* recurrence, int* white);

// Sorts a[0 .. n-1], made of a few ascending runs, by merging the runs; tmp
// has room for n values.
void sortRuns(int* a, int n, int* tmp) noexcept;

// Pair counts between radii, for choosing the radius of a recurrence rate:
// cell 0 counts the pairs with distance below edges[0], cell k (1 .. K) those
// with edges[k-1] <= distance < edges[k], where edges are lo + k (hi - lo) / K
// for k = 0 .. K (edges[K] = hi, the plan's radius). lowest[k] and highest[k]
// are the smallest and largest distance seen in cell k.
struct DistanceCells {
    DistanceCells(double lo, double hi, int cells);
    void add(double distance) noexcept;
    // Adds another tally of the same edges (integer counts, min and max:
    // independent of the order of the tallies).
    void merge(const DistanceCells& other) noexcept;
    std::vector<double> edges;
    std::vector<std::int64_t> counts;
    std::vector<double> lowest, highest;
};

}  // namespace chaosbox::recurrence
