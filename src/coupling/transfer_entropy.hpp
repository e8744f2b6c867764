// Transfer entropy (Schreiber 2000, PRL 85:461) from a source to a target,
// optionally conditional on further series, as the conditional mutual
// information I(F; S | C) of the target's future F and the source's past S
// given the condition C (the target's own past and any other series' pasts),
// by the nearest-neighbour estimator of Kraskov, Stögbauer & Grassberger (2004,
// PRE 69:066138, their first estimator) in its conditional form (Frenzel &
// Pompe 2007, PRL 99:204101):
//
//   I = psi(k) - < psi(n_FC + 1) + psi(n_SC + 1) - psi(n_C + 1) >,
//
// eps_i the maximum-norm distance of row i to its k-th nearest neighbour in
// the joint space (F, C, S) and n_. the number of other rows strictly closer
// than eps_i in each marginal space; rows j with |i - j| < max(w, 1) are
// neither neighbours nor counted (w the Theiler window).
//
// Shape: the constructor plans (the joint neighbour search, the marginal
// counting trees, the digamma table; allocates), searchBlock(b) finds the k-th
// neighbour distances of a block of joint vectors, countBlock(b) sums the
// digamma terms of a block of rows into its own slot, and finish() adds the
// slots in block order: the same bits for any thread count.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "neighbours/nearest.hpp"

namespace chaosbox::coupling {

// rows x (future + condition + source) values, column by column and finite:
// the future columns first, then the condition's, then the source's.
struct TransferInputs {
    const double* points = nullptr;
    int rows = 0;
    int future = 1;
    int condition = 1;
    int source = 1;
    int neighbours = 4;
    int theilerWindow = 0;
};

bool validTransferInputs(const TransferInputs& in) noexcept;

// Counts of the rows strictly within a maximum-norm distance in a subspace
// (a k-d tree whose nodes keep their bounding boxes).
class RangeCounter {
public:
    static constexpr int kLeaf = 8;
    // The columns `first` .. first + count - 1 of the rows x columns matrix.
    RangeCounter(const double* x, int rows, int first, int count);  // std::bad_alloc
    // Rows j (all of them, i itself included) with max_c |x_jc - q_c| < eps.
    int count(const double* q, double eps) const noexcept;
    // Whether row j lies strictly within eps of q.
    bool within(int j, const double* q, double eps) const noexcept;
    // Row i's coordinates in the subspace.
    const double* row(int i) const noexcept { return byRow_.data() + static_cast<std::size_t>(i) * m_; }

private:
    struct Node {
        int begin, end, left, right;
    };
    int build(int begin, int end);
    int countNode(int node, const double* q, double eps) const noexcept;
    int m_;
    std::vector<double> byRow_;   // rows x m, row by row, in the original order
    std::vector<double> points_;  // the same in tree order
    std::vector<double> box_;     // per node: m lows then m highs
    std::vector<Node> nodes_;
    std::vector<int> order_;
};

class TransferEntropyKsg {
public:
    static constexpr int kRowsPerBlock = 512;

    explicit TransferEntropyKsg(const TransferInputs& in);  // std::bad_alloc
    ~TransferEntropyKsg();

    // The joint neighbour search (its own blocks and workspaces).
    const neighbours::NearestNeighbours& search() const noexcept { return *joint_; }
    int searchBlocks() const noexcept { return joint_->blocks(); }
    // Writes the k-th neighbour distances of search block b; index and
    // distance are rows x k scratch shared by all blocks (each block writes
    // its own rows).
    void searchBlock(int block, neighbours::NearestNeighbours::Workspace& workspace, int* index,
                     double* distance) const noexcept;

    int countBlocks() const noexcept { return (in_.rows + kRowsPerBlock - 1) / kRowsPerBlock; }
    // Sums the digamma terms of rows of block b, with the k-th distances
    // `kth` (column k - 1 of the search's distances), into sums[b]; tied[b]
    // counts its rows whose k-th neighbour is at distance 0 (left out: the
    // estimator is not defined for them).
    void countBlock(int block, const double* kth, double* sums, int* tied) const noexcept;

    // The estimate in nats from the block sums (NaN when every row is tied).
    double finish(const double* sums, const int* tied) const noexcept;

private:
    int marginalCount(const RangeCounter& counter, int i, double eps) const noexcept;
    TransferInputs in_;
    std::unique_ptr<neighbours::NearestNeighbours> joint_;
    std::unique_ptr<RangeCounter> futureCondition_, sourceCondition_, condition_;
    std::vector<double> digamma_;  // psi(1 .. rows + 1) at [0 .. rows]
};

}  // namespace chaosbox::coupling
