// Convergent cross mapping (Sugihara et al. 2012, Science 338:496): the values
// of one series estimated from the neighbours, on the shadow manifold of
// another, drawn from libraries of growing size, by simplex projection
// (Sugihara & May 1990) or by S-map weights (Sugihara 1994). The cross-map
// skill of each library is the correlation of the estimates with the values.
//
// Shape: the constructor plans (checks nothing the caller has not; builds the
// tree of all rows, allocates), listBlock(b) lists the nearest rows of a block
// of rows, count(block) forms the skill of one library (no allocation, any
// thread, its own Scratch), and the caller merges the per-library results,
// which do not depend on which thread formed them.
#pragma once

#include <cstdint>
#include <vector>

namespace chaosbox::coupling {

enum class CrossMapWeights { simplex, smap };

// What a cross map reads. Row i of the manifold (rows x dimension, column by
// column, finite) is the shadow vector at time i, and target[i] (finite) the
// value to estimate from it (the other series at time i + tp). Library row j
// serves query row i only when |i - j| >= max(theilerWindow, 1): never the
// query itself.
struct CrossMapInputs {
    const double* manifold = nullptr;
    int rows = 0;
    int dimension = 1;
    const double* target = nullptr;
    int theilerWindow = 0;
    CrossMapWeights weights = CrossMapWeights::simplex;
    int neighbours = 2;   // simplex: the k nearest library rows
    double theta = 0.0;   // S-map: the localisation
    // Library sizes (each in 1 .. rows) and libraries per size. Random
    // libraries: block b = s * samples + r draws librarySizes[s] distinct rows
    // from the stream of seeds[b]; sequential ones (samples 1) are the rows
    // 0 .. librarySizes[s] - 1.
    const int* librarySizes = nullptr;
    int sizeCount = 0;
    int samples = 1;
    bool random = false;
    const std::int32_t* seeds = nullptr;  // sizeCount * samples values (random)
};

bool validCrossMapInputs(const CrossMapInputs& in) noexcept;

// The cross-map skill of one library: Pearson's correlation of the estimates
// with the target values over the rows estimated, their mean absolute and
// root-mean-square error, and how many rows were estimated (a row whose
// library holds fewer than k eligible rows, or whose S-map fit is singular,
// is not). rho is NaN when fewer than 3 rows were estimated or either side has
// no spread.
struct LibrarySkill {
    double rho;
    double mae;
    double rmse;
    int estimated;
};

// The rows of a random library: `size` distinct rows of 0 .. rows - 1 drawn by
// a partial Fisher-Yates shuffle whose r-th swap partner is r + floor(u * (rows
// - r)) with u the top 64 bits of the product of the next SplitMix64 output
// (Steele, Lea & Flood 2014, the state started at the seed as an unsigned
// 64-bit number) and rows - r, taken as a fraction of 2^64. Exposed for the
// tests.
void drawLibrary(std::int32_t seed, int rows, int size, int* perm, int* swaps) noexcept;

// A k-d tree over a set of rows of the manifold (Euclidean norm), searched
// exactly: the k smallest (squared distance, row) among the eligible rows.
struct RowTree {
    struct Node {
        int begin, end, left, right, dim;
        double split;
    };
    struct Key {
        double value;
        int row;
    };
    std::vector<int> order;       // row numbers in tree order
    std::vector<double> points;   // the rows in tree order, point by point
    std::vector<Node> nodes;
    std::vector<Key> keys;        // the build's partitions
    std::vector<int> position;    // a row's place in the tree order (rows of the tree only)
    int used = 0;                 // nodes made
    void reserve(std::size_t size, std::size_t dimension, std::size_t rows);
};

class CrossMap {
public:
    // Leaves of the trees hold at most this many rows.
    static constexpr int kLeaf = 8;
    // Neighbours listed for every row among all rows. A library's k nearest
    // rows are the first k of its rows in the list whenever the list holds k
    // of them; the lists serve libraries expected to hold at least 3k of each
    // list's rows, the others get a tree of their own.
    static constexpr int kListed = 48;
    static constexpr int kRowsPerListBlock = 256;

    explicit CrossMap(const CrossMapInputs& in);  // std::bad_alloc

    // The bytes the plan and `threads` scratches take (the inputs need only
    // their sizes and settings), for a check before they are spent.
    static double bytes(const CrossMapInputs& in, int threads) noexcept;

    // The lists of every row's nearest rows, in blocks of rows (any order,
    // any thread, each with its own Scratch), before any count().
    int listBlocks() const noexcept {
        return listed_ == 0 ? 0 : (in_.rows + kRowsPerListBlock - 1) / kRowsPerListBlock;
    }

    int blocks() const noexcept { return in_.sizeCount * (in_.random ? in_.samples : 1); }
    int librarySize(int block) const noexcept {
        return in_.librarySizes[block / (in_.random ? in_.samples : 1)];
    }

    // Per-thread scratch sized for the largest library (std::bad_alloc).
    class Scratch {
    public:
        explicit Scratch(const CrossMap& plan);

    private:
        friend class CrossMap;
        std::vector<int> perm_, swaps_;
        RowTree tree_;
        std::vector<unsigned char> member_;  // the library's rows by tree position (list path)
        std::vector<double> offset_;         // the search's offsets from the cells
        std::vector<double> estimate_;       // rows
        std::vector<double> best_;           // squared distances, or the S-map distances
        std::vector<int> who_;
        std::vector<double> normal_, rhs_;
    };

    void listBlock(int block, Scratch& scratch) noexcept;

    // The skill of library `block` (after the lists).
    LibrarySkill count(int block, Scratch& scratch) const noexcept;

private:
    int build(RowTree& t, int begin, int end) const noexcept;
    void finishTree(RowTree& t, int size) const noexcept;
    void search(const RowTree& t, int node, const double* q, int query, int k,
                const unsigned char* member, double* offset, double* best, int* who,
                int& found) const noexcept;
    static void offer(double d2, int row, int k, double* best, int* who, int& found) noexcept;
    bool smap(int size, int query, double& estimate, Scratch& scratch) const noexcept;
    double simplexEstimate(const double* best, const int* who, int k, const double* target) const noexcept;
    // Whether the lists serve libraries of `size` rows.
    bool listed(int size) const noexcept {
        return listed_ > 0 && static_cast<long long>(listed_) * size >= 3LL * in_.neighbours * in_.rows;
    }

    CrossMapInputs in_;
    int maxSize_ = 0;
    int listed_ = 0;               // list length (0: no lists)
    RowTree all_;                  // every row (lists and the list path's fallback)
    std::vector<double> queries_;  // every row, point by point
    // In the order of the tree of all rows: each row's nearest eligible rows
    // (listed_ a row, as tree positions), the entries of each list (below
    // listed_: every eligible row), and the targets.
    std::vector<int> lists_;
    std::vector<int> listLength_;
    std::vector<double> targetByPosition_;
};

}  // namespace chaosbox::coupling
