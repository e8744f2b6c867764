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

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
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

// Which plot: the recurrence plot of x; the cross-recurrence plot of x
// (rows) against y (columns), R(i, j) = |x_i - y_j| < r; or the joint
// recurrence plot, R(i, j) = |x_i - x_j| < r and |y_i - y_j| < r_y.
enum class PlotKind : int { recurrence = 0, cross = 1, joint = 2 };

struct StreamSettings {
    double radius = 0.0;
    Norm norm = Norm::maximum;
    // Pairs with |i - j| < theilerWindow are no recurrence points. For the
    // recurrence and joint plots the window is at least 1 (the main diagonal
    // is implied, as in the neighbour lists of a plot); a cross plot excludes
    // nothing with 0.
    int theilerWindow = 1;
    int minVertical = 2;
    int minDiagonal = 2;
    int boxesPerSide = 3;
    PlotKind kind = PlotKind::recurrence;
    double radiusY = 0.0;  // joint plots: the radius of y
    // How a band of a recurrence plot counts its lines: from each row's
    // list of columns, from its bitmap a word at a time, or from the upper
    // half of its bitmap a word at a time (halves: the pairs j > i only, the
    // vertical lines of the lower half followed down the columns of the
    // upper half). Automatic takes the halves for a whole plot whose rows
    // have candidates in at least a quarter of the bitmap's words, and
    // otherwise chooses between lists and words band by band. The histograms
    // are the same; cross and joint plots always use the lists.
    enum class Counting : int { automatic = 0, lists = 1, words = 2, halves = 3 };
    Counting counting = Counting::automatic;
    // Whether the automatic choice may count in halves. Bands merged with
    // the edges of full rows only (the parts of a plot counted in separate
    // processes) keep to lists and words.
    bool halvesAllowed = true;
};

// The runs of one family of lines (diagonals keyed by d = j - i, or the
// columns j of a cross plot) that touch a band's first or last row: the runs
// that start on the first row and end inside the band (closed, sorted by
// key), and the runs still open on its last row (sorted by key), with whether
// each also started on the first row.
struct RunEdges {
    std::vector<std::pair<int, int>> closedFromFirst;  // (key, length)
    std::vector<int> openKey, openLength;
    std::vector<char> openFromFirst;
};

// The recurrences of one column of a cross plot within a band: its first
// and last row there. The white vertical line between two bands' recurrences
// of a column is counted when the bands are merged.
struct ColumnSpan {
    int column, first, last;
};

// The white vertical line of row i of a symmetric plot counted in halves
// that crosses the main diagonal: from the last recurrence of column i above
// the band (found when the bands are merged) to row i's first recurrence
// right of the diagonal.
struct DiagonalGap {
    int row, firstColumn;
};

struct BandEdges {
    int from = 0, to = 0;
    // Counted in halves: the vertical runs and spans below are those of the
    // columns of the upper half.
    bool halves = false;
    RunEdges diagonal, vertical;  // vertical: cross plots and halves only
    std::vector<ColumnSpan> columns;  // cross plots and halves, each column at most once
    std::vector<DiagonalGap> diagonalGaps;  // halves only, ascending rows
};

class RecurrenceStream;

// One worker's scratch and histograms. Line histograms (lineSize entries)
// are indexed by length - 1; recurrence counts by separation j - i - 1
// (upper half of a symmetric plot) or by offset j - i + Nx - 1 (cross plot).
// Diagonal and recurrence counts of a symmetric plot hold the upper half only
// (see finishHistograms).
class StreamWorker {
public:
    explicit StreamWorker(const RecurrenceStream& stream);

    ZeroedCounts vertical, diagonal, recurrence, white;
    std::int64_t points = 0;  // recurrence points of the rows swept (both halves)

private:
    friend class RecurrenceStream;
    // Uninitialised: only what a row writes is touched.
    std::unique_ptr<int[]> row_, keys_;
    struct Runs {
        std::unique_ptr<int[]> previousKey, previousLength, currentKey, currentLength;
        std::unique_ptr<char[]> previousFirst, currentFirst;
        int previousCount = 0;
        explicit Runs(std::size_t size);
    };
    Runs diagonalRuns_, verticalRuns_;
    // Cross plots: row + 1 of the first and of the latest recurrence of each
    // column in the band being swept (0: none yet), and the columns with one;
    // cleared column by column at the band's end.
    ZeroedCounts columnFirst_, columnLast_;
    std::vector<int> touched_;
    // A row's recurrences put in order through a two-level bitmap: one bit
    // per column and one bit per non-empty word; both are all zero between
    // rows.
    std::vector<std::uint64_t> bits_, words_;
    // Recurrence plots (neither cross nor joint): the previous row's bitmap
    // (all zero between bands) and the row on which the open diagonal run
    // of each separation d began (entry d; written before it is read).
    std::vector<std::uint64_t> previousBits_;
    std::unique_ptr<int[]> diagonalStart_;
    // A row's diagonal events by word, and the positions read from them:
    // first and last columns of its runs, separations of diagonal runs that
    // begin and that end.
    std::vector<std::uint64_t> begunWords_, endedWords_;
    std::unique_ptr<int[]> runStarts_, runEnds_, begunAt_, endedAt_;
    // Halves: the vertical events of a row by word (columns whose run begins
    // and ends), and the state of each column (see countBandHalves).
    std::vector<std::uint64_t> columnBegunWords_, columnEndedWords_;
    ZeroedCounts columnState_;
};

// The bytes a StreamWorker of a plot of `rows` rows and `columns` columns
// obtains (kind: the plot's PlotKind), all of its scratch and histograms
// counted as if touched, and the bytes of the plan's grid (m coordinates per
// vector, nb boxes per side): for checking a sweep's memory before it starts.
double streamWorkerBytes(int rows, int columns, PlotKind kind) noexcept;
double streamPlanBytes(int columns, int m, int boxesPerSide) noexcept;

class RecurrenceStream {
public:
    // Plan: the grid with box side settings.radius over x (nx x mx,
    // column-major), or over y (ny x my) for a cross plot, whose rows are the
    // vectors of x and whose columns those of y (my == mx). A joint plot
    // needs ny == nx. Requires rows >= 1, columns >= 1, radii > 0 and a valid
    // boxesPerSide. Throws std::bad_alloc and std::length_error.
    RecurrenceStream(const double* x, int nx, int mx, const StreamSettings& settings,
                     const double* y = nullptr, int ny = 0, int my = 0);

    RecurrenceStream(const RecurrenceStream&) = delete;
    RecurrenceStream& operator=(const RecurrenceStream&) = delete;

    int vectorCount() const noexcept { return n_; }  // rows
    int columnCount() const noexcept { return cols_; }
    // Sizes of the line and recurrence histograms.
    int lineSize() const noexcept { return n_ > cols_ ? n_ : cols_; }
    int recurrenceSize() const noexcept {
        return settings_.kind == PlotKind::cross ? n_ + cols_ - 1 : n_;
    }
    bool symmetric() const noexcept { return settings_.kind != PlotKind::cross; }
    const StreamSettings& settings() const noexcept { return settings_; }

    // The recurrences of row i (0 <= i < rows), ascending column indices,
    // into out (room for columnCount() entries), with the worker's scratch.
    // Returns their count; the entries of out past it may be overwritten.
    int row(int i, int* out, StreamWorker& worker) const noexcept;

    // Sweeps rows from .. to-1 (0 <= from < to <= rows): adds the lines that
    // lie inside the band, the white vertical lines (gaps between consecutive
    // recurrences of a column) found inside it and the recurrence points by
    // separation to the worker; returns the band's edge runs. A plot counted
    // in halves (countsHalves()) gives edges that only merge with the edges
    // of bands counted the same way: every band of a plot goes through the
    // same countBand of the same plan.
    BandEdges countBand(int from, int to, StreamWorker& worker) const;

    // Whether countBand counts this plot in halves (the settings' choice, or
    // the automatic one made when the plan was built).
    bool countsHalves() const noexcept { return halves_; }

    // A picture of the plot: adds the recurrence points of rows from .. to-1
    // to counts (rowBlocks x columnBlocks, row block major), row i in block
    // i * rowBlocks / rows and column j in block j * columnBlocks / columns.
    // The main diagonal of a symmetric plot is not added.
    void addDensity(int from, int to, StreamWorker& worker, int rowBlocks, int columnBlocks,
                    std::int64_t* counts) const;

    // For each pair of rows from .. to-1 that recurs at the plan's radius,
    // (j > i only for a symmetric plot): its distance in x, given to
    // visit(distance).
    template <class Visit>
    void visitPairs(int from, int to, StreamWorker& worker, Visit&& visit) const {
        int* row = worker.row_.get();
        const bool upperOnly = symmetric();
        for (int i = from; i < to; ++i) {
            const int count = this->row(i, row, worker);
            for (int c = 0; c < count; ++c) {
                const int j = row[c];
                if (upperOnly && j <= i) continue;
                visit(settings_.kind == PlotKind::cross
                          ? crossDistance(i, j)
                          : vectorDistance(x_, n_, m_, i, j, settings_.norm));
            }
        }
    }

private:
    double crossDistance(int i, int j) const noexcept;
    template <Norm N>
    int rowIn(int i, int* out, StreamWorker& worker) const noexcept;
    // The recurrences of row i of a recurrence plot set in the worker's
    // bitmap (left set); returns their count.
    template <Norm N>
    int rowBitsIn(int i, StreamWorker& worker) const noexcept;
    int rowBits(int i, StreamWorker& worker) const noexcept;
    // countBand on the rows' bitmaps, a word of 64 columns at a time: the
    // same lines, counted per line rather than per point.
    BandEdges countBandBits(int from, int to, StreamWorker& worker) const;
    // countBand in halves: the recurrences j >= i + window of each row set in
    // the bitmap, the diagonals as in countBandBits, the vertical and white
    // vertical lines of row i's right part from the row and those of its left
    // part (column i of the upper half) followed down the columns.
    int rowUpperBits(int i, StreamWorker& worker) const noexcept;
    template <Norm N>
    int rowUpperBitsIn(int i, StreamWorker& worker) const noexcept;
    BandEdges countBandHalves(int from, int to, StreamWorker& worker) const;

    const double* x_;
    int n_, m_;
    const double* y_;
    int ny_, my_, cols_;
    int subdivision_;
    StreamSettings settings_;
    neighbours::BoxGrid grid_;
    bool halves_ = false;
};

// Joins the edge runs of one family of consecutive bands (given in ascending
// order, the first band starting at row 0) into whole lines and counts them.
class BandMerger {
public:
    BandMerger(int histogramSize, int minLength);
    void add(const RunEdges& band);
    // Counts the runs still open after the last band.
    void finish();
    const int* histogram() const noexcept { return histogram_.data(); }

private:
    void count(int length) noexcept;
    int size_, minLength_;
    std::vector<std::pair<int, int>> carry_, nextCarry_;  // (key, length) open on the last row
    ZeroedCounts histogram_;
};

// The white vertical lines of a cross plot that cross band edges: the gap
// between a column's last recurrence in the bands merged so far and its first
// in the next band.
class ColumnGapMerger {
public:
    ColumnGapMerger(int columns, int histogramSize);
    void add(const std::vector<ColumnSpan>& band);
    // Halves: the gaps across the main diagonal of the band just added,
    // from the last recurrence of each row's column in the bands before.
    void add(const std::vector<DiagonalGap>& band);
    const int* histogram() const noexcept { return histogram_.data(); }

private:
    int size_;
    ZeroedCounts last_;  // row + 1 of each column's latest recurrence (0: none)
    ZeroedCounts histogram_;
};

// Everything that joins the bands of one plot, fed band by band in ascending
// order from row 0.
class PlotMerger {
public:
    explicit PlotMerger(const RecurrenceStream& stream);
    // The sizes of a plot's histograms, for merging parts counted elsewhere.
    PlotMerger(int columns, int lineSize, int minDiagonal, int minVertical, bool symmetric);
    void add(const BandEdges& band);
    void finish();
    const BandMerger& diagonals() const noexcept { return diagonals_; }
    const BandMerger& verticals() const noexcept { return verticals_; }
    const ColumnGapMerger& gaps() const noexcept { return gaps_; }
    bool symmetric() const noexcept { return symmetric_; }

private:
    bool symmetric_;
    BandMerger diagonals_, verticals_;
    ColumnGapMerger gaps_;
};

// Band edges delivered in any order from any thread, merged in band order
// as soon as every band before them is in: at most about one band per worker
// waits, and the merge does not depend on which worker ran what.
class OrderedMerge {
public:
    OrderedMerge(const RecurrenceStream& stream, int bands);
    void deliver(int band, BandEdges edges);  // thread-safe
    // Before counting `band`: waits until fewer than `ahead` bands before it
    // are still to be merged, so that at most about `ahead` bands' edges
    // wait for a slow one (a band of a plot counted in halves names every
    // column it touches). Bands must be handed out in ascending order (the
    // lowest band not merged is then always being counted). Returns false,
    // without waiting further, once stopping() says the round is ending.
    bool awaitTurn(int band, int ahead, const std::function<bool()>& stopping);
    // After every band is in: counts the runs still open.
    void finish();
    const PlotMerger& merged() const noexcept { return merger_; }

private:
    std::mutex lock_;
    std::condition_variable turn_;
    std::vector<std::unique_ptr<BandEdges>> waiting_;
    int merged_ = 0;
    PlotMerger merger_;
};

// The histograms of some bands of a plot, as a worker counted them (in this
// process or another).
struct BandCounts {
    const int* vertical;
    const int* diagonal;
    const int* recurrence;
    const int* white;
    std::int64_t points;
};
BandCounts countsOf(const StreamWorker& worker) noexcept;

// Sums the bands' histograms and the merger's joined lines into the four
// outputs (overwritten; lineSize entries each, recurrence recurrenceSize). For
// a symmetric plot the diagonal and recurrence counts are doubled for the
// lower half and the main diagonal's entry N-1 of the diagonal histogram is
// set to 1: the histograms getHistograms gives for the plot's neighbour
// lists, plus the white vertical lines. A cross plot is counted as it is.
// Sums saturate at 2^31 - 1. Returns the number of recurrence points.
std::int64_t finishHistograms(int vectors, int lineSize, int recurrenceSize,
                              const std::vector<BandCounts>& parts, const PlotMerger& merger,
                              int* vertical, int* diagonal, int* recurrence, int* white) noexcept;
std::int64_t finishHistograms(const RecurrenceStream& stream,
                              const std::vector<StreamWorker*>& workers, const PlotMerger& merger,
                              int* vertical, int* diagonal, int* recurrence, int* white);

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
