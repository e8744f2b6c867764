// Exact k nearest neighbours of every vector of a phase space in the maximum
// norm, with a Theiler exclusion (Theiler 1986): one coordinate by walking
// outward in sorted order, more coordinates over a k-d tree (Friedman, Bentley
// & Finkel 1977) with the exclusion and the tie rule applied as candidates are
// offered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace chaosbox::neighbours {

// Neighbour candidates ordered by distance, ties by ascending index.
struct NearestCandidate {
    double distance;
    int index;
};

// The nearest eligible row of one row at any distance and at a positive
// distance (-1 and +inf where there is none): see NearestNeighbours::nearestOf.
struct NearestPair {
    int any = -1, positive = -1;
    double anyDistance = 0.0, positiveDistance = 0.0;
};

class NearestTree;

// The k nearest neighbours j of every row i of an N x m matrix (column by
// column, finite values) under the maximum norm, among the rows with
// |i - j| >= max(theilerWindow, 1) (the self pair never), ties in distance by
// ascending j: exactly the lists of a brute-force search.
//
// Identical vectors are merged first: a vector's copies are its neighbours at
// distance 0 and are taken from a sorted index list, so a series with many
// repeated vectors costs no quadratic search. Both searches then work on one
// point per distinct vector and offer a point's copies, in ascending index
// order, as candidates at the point's distance. A candidate is skipped only
// when it is farther than the k-th best found so far (strictly: one at the same
// distance may still win on its smaller index).
//
// The steps: the constructor sorts the rows and merges the copies, prepare()
// builds the search structure (the k-d tree for m > 1), then the blocks
// 0 .. blocks()-1 are searched in any order on any threads, each thread with
// its own Workspace. The constructor and prepare() allocate (std::bad_alloc);
// the searches do not. The object is only read by the searches.
class NearestNeighbours {
public:
    // Distinct vectors per block of the searches.
    static constexpr int kBlock = 256;

    // Requires n >= 1, m >= 1, k >= 1, theilerWindow >= 0. Coordinate c of row
    // i is phaseSpace[i + c * columnStride]; columnStride 0 means n (a matrix
    // column by column). A delay embedding of a series x with delay d is read
    // in place with phaseSpace = x and columnStride = d.
    NearestNeighbours(const double* phaseSpace, int n, int m, int k, int theilerWindow,
                      std::ptrdiff_t columnStride = 0);
    ~NearestNeighbours();
    NearestNeighbours(const NearestNeighbours&) = delete;
    NearestNeighbours& operator=(const NearestNeighbours&) = delete;

    void prepare();

    int distinctVectors() const noexcept { return groups_; }
    int blocks() const noexcept { return (groups_ + kBlock - 1) / kBlock; }

    // The k best candidates of one query (a max-heap). Aligned to a cache
    // line: the workers' heaps change their ends on every accepted candidate
    // and must not share a line.
    class alignas(64) Workspace {
    public:
        explicit Workspace(const NearestNeighbours& search);
        // For searches with at most k neighbours.
        explicit Workspace(int k);

    private:
        friend class NearestNeighbours;
        std::vector<NearestCandidate> heap_;
    };

    // The neighbours of the vectors of block b (after prepare()): for each
    // such row i its c-th nearest (c = 0 .. found-1, found = min(k, eligible
    // rows)) at index[i + c*n] (the row number plus indexBase) and
    // distance[i + c*n]. Entries from found on are not written.
    void searchBlock(int block, Workspace& workspace, int* index, double* distance,
                     int indexBase) const noexcept;

    // k = 1 with both neighbours of every row: for each row i of block b (the
    // rows of the block's distinct vectors, in the order of searchBlock),
    // sink(context, i, slot, pair) with `slot` the row's place in that order
    // over all blocks (see numberRows), `pair.any` the neighbour searchBlock
    // gives and `pair.positive` the nearest among the eligible rows at a
    // distance above zero, ties by ascending index (-1 and +inf where there is
    // none). Rows that differ from row i are exactly the rows outside its
    // group of copies, so the positive search skips that group instead of
    // scanning it: a series with many repeated vectors costs no more than one
    // without. seeds(context, i, guesses) may name up to two rows (or -1)
    // that are offered first as candidates: good guesses, such as the
    // neighbours of the same row in a lower dimension, let the search prune
    // from its start; they do not change the result. With wantPositive false
    // the positive search is skipped where row i has an eligible copy (then
    // `positive` is -1). Requires prepare() and numberRows().
    using SeedSource = void (*)(void* context, int row, int* guesses);
    using PairSink = void (*)(void* context, int row, int slot, const NearestPair& pair);
    void nearestPairs(int block, bool wantPositive, Workspace& workspace, SeedSource seeds,
                      PairSink sink, void* context) const noexcept;

    // Numbers the rows in the order nearestPairs reports them (after
    // prepare(); allocates): block b reports the slots firstSlot(b) ..
    // firstSlot(b + 1) - 1, and rowSlots()[i] is the slot of row i. The
    // order depends only on the data, so sums taken per block in it are the
    // same for every thread count.
    void numberRows();
    int firstSlot(int block) const noexcept { return blockSlot_[block]; }
    const std::vector<int>& rowSlots() const noexcept { return rowSlot_; }
    std::vector<int> takeRowSlots() noexcept { return std::move(rowSlot_); }

private:
    const double* x_;
    int n_, m_, k_;
    std::ptrdiff_t stride_;
    std::int64_t window_;
    int groups_ = 0;
    // The group of every row (rows_ is released by prepare() for m > 1: the
    // tree holds the points).
    std::vector<int> groupOf_;
    std::vector<int> rowSlot_, blockSlot_;  // numberRows()
    // Group g holds the rows members_[start_[g] .. start_[g+1]-1], ascending,
    // all equal to row g of rows_ (groups x m, column by column).
    std::vector<int> start_, members_;
    std::vector<double> rows_;
    std::unique_ptr<NearestTree> tree_;  // m > 1, after prepare()
};

}  // namespace chaosbox::neighbours
