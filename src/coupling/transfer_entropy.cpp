// The Kraskov-Stögbauer-Grassberger estimate of transfer entropy in its
// conditional form: the joint k-th neighbour distances from the library's
// exact maximum-norm search, the marginal counts from k-d trees that add whole
// nodes lying inside the query box, the Theiler exclusion subtracted row by
// row.
#include "fp_contract.hpp"
#include "coupling/transfer_entropy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace chaosbox::coupling {

namespace {

// Turns a matrix of joint vectors into a transfer entropy in nats. The constructor copies three
// overlapping column ranges into counting trees and tabulates digamma. Each row's k-th joint
// distance then serves as the box radius for its three marginal counts, whose digamma terms are
// summed per block and averaged at the end. The whole search has to precede the counting, and the
// counting has to precede finish, since each stage reads the arrays the previous one filled.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEulerGamma = 0.57721566490153286061;

// The digamma function at a whole number x >= 1: the sum of 1/j below 10,
// the asymptotic series from 10 on (error below 1e-12).
double digamma(int x) {
    if (x < 10) {
        // Uses psi(1) = -gamma and psi(x + 1) = psi(x) + 1/x: x = 3 gives -0.5772 + 1 + 0.5 =
        // 0.9228.
        double s = -kEulerGamma;
        for (int j = 1; j < x; ++j) s += 1.0 / j;
        return s;
    }
    const double v = x, r = 1.0 / (v * v);
    return std::log(v) - 0.5 / v -
           r * (1.0 / 12 - r * (1.0 / 120 - r * (1.0 / 252 - r * (1.0 / 240 - r / 132))));
}

}  // namespace

// The cell count is formed in 64 bits and must fit an int, so 100000 rows of 30000 columns are
// refused instead of wrapping. Whether the values are finite is not tested here.
bool validTransferInputs(const TransferInputs& in) noexcept {
    return in.points != nullptr && in.rows >= 2 && in.future >= 1 && in.condition >= 1 &&
           in.source >= 1 && in.neighbours >= 1 && in.theilerWindow >= 0 &&
           static_cast<long long>(in.rows) * (in.future + in.condition + in.source) <=
               std::numeric_limits<int>::max();
}

RangeCounter::RangeCounter(const double* x, int rows, int first, int count)
    : m_(count) {
    const std::size_t n = static_cast<std::size_t>(rows), m = static_cast<std::size_t>(count);
    byRow_.resize(n * m);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < m; ++c) byRow_[i * m + c] = x[(first + c) * n + i];
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<int>(i);
    // A split needs at least 9 rows and halves them, so no leaf made by splitting has fewer than
    // kLeaf / 2 = 4 rows. That bounds the leaves by n / 4 and the nodes by twice that.
    nodes_.reserve(2 * (n / (kLeaf / 2) + 1) + 1);
    box_.reserve(nodes_.capacity() * 2 * m);
    build(0, rows);
    // Copied only after build, which permutes order_; a leaf's rows then lie next to each other
    // for the scan in countNode.
    points_.resize(n * m);
    for (std::size_t p = 0; p < n; ++p)
        std::copy(byRow_.begin() + static_cast<std::ptrdiff_t>(order_[p] * m),
                  byRow_.begin() + static_cast<std::ptrdiff_t>((order_[p] + 1) * m),
                  points_.begin() + static_cast<std::ptrdiff_t>(p * m));
}

// Appends the node before its children, so the root is node 0, where count starts, and box_ stays
// parallel to nodes_.
int RangeCounter::build(int begin, int end) {
    const int id = static_cast<int>(nodes_.size());
    nodes_.push_back({begin, end, -1, -1});
    const std::size_t m = static_cast<std::size_t>(m_);
    const std::size_t at = box_.size();
    box_.resize(at + 2 * m);
    int dim = 0;
    double spread = -1.0;
    for (std::size_t c = 0; c < m; ++c) {
        double lo = kInf, hi = -kInf;
        for (int p = begin; p < end; ++p) {
            const double v = byRow_[static_cast<std::size_t>(order_[static_cast<std::size_t>(p)]) * m + c];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        box_[at + c] = lo;
        box_[at + m + c] = hi;
        if (hi - lo > spread) {
            spread = hi - lo;
            dim = static_cast<int>(c);
        }
    }
    // Zero spread means all rows of the node coincide, and splitting would separate nothing. Such
    // a leaf may exceed kLeaf, but its box is a single point, so countNode takes or rejects it
    // whole without scanning.
    if (end - begin <= kLeaf || !(spread > 0.0)) return id;
    const int mid = begin + (end - begin) / 2;
    const double* rows = byRow_.data();
    // Breaking ties by row number makes the order strict and total, so equal coordinates still
    // split at the middle: 9 rows give 4 and 5.
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                     [rows, m, dim](int a, int b) {
                         const double va = rows[static_cast<std::size_t>(a) * m + dim];
                         const double vb = rows[static_cast<std::size_t>(b) * m + dim];
                         return va < vb || (va == vb && a < b);
                     });
    const int left = build(begin, mid);
    const int right = build(mid, end);
    // Written through the index, not a reference kept from above, because the recursive calls
    // append to nodes_ and could move it.
    nodes_[static_cast<std::size_t>(id)].left = left;
    nodes_[static_cast<std::size_t>(id)].right = right;
    return id;
}

// Must stay the same strict test as the leaf scan in countNode: marginalCount subtracts by it rows
// that the tree counted.
bool RangeCounter::within(int j, const double* q, double eps) const noexcept {
    const double* x = row(j);
    for (int c = 0; c < m_; ++c)
        if (!(std::fabs(x[c] - q[c]) < eps)) return false;
    return true;
}

int RangeCounter::countNode(int node, const double* q, double eps) const noexcept {
    const Node& nd = nodes_[static_cast<std::size_t>(node)];
    const double* lo = box_.data() + static_cast<std::size_t>(node) * 2 * m_;
    const double* hi = lo + m_;
    bool inside = true;
    for (int c = 0; c < m_; ++c) {
        // Every row of the node lies between lo and hi, so its distance from q
        // in coordinate c is at least the box's and at most the larger end's.
        if (lo[c] - q[c] >= eps || q[c] - hi[c] >= eps) return 0;
        // With lo = 0, hi = 2 and q = 1, eps = 1.5 takes the node whole, while eps = 0.8 neither
        // rejects nor contains it and the search goes down. Rounded subtraction is monotonic, so
        // the ends decide for every row between them exactly as a row-by-row test would.
        if (!(q[c] - lo[c] < eps && hi[c] - q[c] < eps)) inside = false;
    }
    if (inside) return nd.end - nd.begin;
    if (nd.left < 0) {
        int count = 0;
        for (int p = nd.begin; p < nd.end; ++p) {
            const double* x = points_.data() + static_cast<std::size_t>(p) * m_;
            bool in = true;
            for (int c = 0; c < m_ && in; ++c) in = std::fabs(x[c] - q[c]) < eps;
            count += in;
        }
        return count;
    }
    return countNode(nd.left, q, eps) + countNode(nd.right, q, eps);
}

int RangeCounter::count(const double* q, double eps) const noexcept {
    // The comparison is strict, so no row lies within a radius of 0; a NaN radius also ends here.
    if (!(eps > 0.0)) return 0;
    return countNode(0, q, eps);
}

TransferEntropyKsg::TransferEntropyKsg(const TransferInputs& in) : in_(in) {
    const int columns = in.future + in.condition + in.source;
    joint_.reset(new neighbours::NearestNeighbours(in.points, in.rows, columns, in.neighbours,
                                                   in.theilerWindow));
    joint_->prepare();
    // Keeping the condition in the middle makes each subspace a contiguous column range. With 1
    // future, 2 condition and 1 source columns the trees take columns 0-2, 1-3 and 1-2.
    futureCondition_.reset(new RangeCounter(in.points, in.rows, 0, in.future + in.condition));
    sourceCondition_.reset(
        new RangeCounter(in.points, in.rows, in.future, in.condition + in.source));
    condition_.reset(new RangeCounter(in.points, in.rows, in.future, in.condition));
    digamma_.resize(static_cast<std::size_t>(in.rows) + 1);
    for (int v = 1; v <= in.rows + 1; ++v) digamma_[static_cast<std::size_t>(v - 1)] = digamma(v);
}

TransferEntropyKsg::~TransferEntropyKsg() = default;

void TransferEntropyKsg::searchBlock(int block, neighbours::NearestNeighbours::Workspace& workspace,
                                     int* index, double* distance) const noexcept {
    joint_->searchBlock(block, workspace, index, distance, 0);
}

// The other rows strictly within eps of row i in the counter's subspace,
// leaving out those closer in time than the Theiler window.
int TransferEntropyKsg::marginalCount(const RangeCounter& counter, int i, double eps) const noexcept {
    const double* q = counter.row(i);
    int count = counter.count(q, eps);
    // At least 1, so the row itself, which the tree counts at distance 0, is subtracted even
    // without a Theiler window.
    const int window = std::max(in_.theilerWindow, 1);
    // For i = 10 and a window of 3 this spans rows 8 to 12, clipped at the ends of the series.
    const int from = std::max(0, i - window + 1), to = std::min(in_.rows - 1, i + window - 1);
    for (int j = from; j <= to; ++j) count -= counter.within(j, q, eps);
    return count;
}

void TransferEntropyKsg::countBlock(int block, const double* kth, double* sums,
                                    int* tied) const noexcept {
    const int first = block * kRowsPerBlock, last = std::min(in_.rows, first + kRowsPerBlock);
    double sum = 0.0;
    int zero = 0;
    const double* psi = digamma_.data();
    for (int i = first; i < last; ++i) {
        const double eps = kth[i];
        if (!(eps > 0.0)) {
            ++zero;
            continue;
        }
        const int fc = marginalCount(*futureCondition_, i, eps);
        const int sc = marginalCount(*sourceCondition_, i, eps);
        const int c = marginalCount(*condition_, i, eps);
        // Counts of 3, 5 and 9 add psi(4) + psi(6) - psi(10) = 1.2561 + 1.7061 - 2.2518 = 0.7105.
        sum += psi[fc] + psi[sc] - psi[c];  // psi(n + 1) sits at [n]
    }
    sums[block] = sum;
    tied[block] = zero;
}

double TransferEntropyKsg::finish(const double* sums, const int* tied) const noexcept {
    double total = 0.0;
    long long used = 0;
    for (int b = 0; b < countBlocks(); ++b) {
        total += sums[b];
        const int first = b * kRowsPerBlock, last = std::min(in_.rows, first + kRowsPerBlock);
        // Only untied rows enter the mean. Of 1000 rows, block 1 holds 488, and 8 tied ones leave
        // 480.
        used += (last - first) - tied[b];
    }
    if (used == 0) return kNaN;
    // With k = 4 and a mean term of 0.7105 the estimate is 1.2561 - 0.7105 = 0.5456; it is not
    // clamped, so a larger mean gives a negative value.
    return digamma(in_.neighbours) - total / static_cast<double>(used);
}

}  // namespace chaosbox::coupling
