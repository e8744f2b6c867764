// Tests of the nearest-neighbour transfer entropy: the estimate against an
// all-pairs evaluation of the same formula (ties, the Theiler exclusion,
// wider column groups), the range counts against a brute-force count, and
// blocks summed in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common.hpp"
#include "coupling/transfer_entropy.hpp"

namespace {

using chaosbox::coupling::RangeCounter;
using chaosbox::coupling::TransferEntropyKsg;
using chaosbox::coupling::TransferInputs;

// Digamma at a positive integer: minus Euler's constant plus the sum of 1/j for j below x. For x =
// 1 the loop is empty; for x = 3 it adds 1 + 0.5, giving about 0.9228. The argument must be at
// least 1.
double digammaSum(int x) {
    double s = -0.57721566490153286061;
    for (int j = 1; j < x; ++j) s += 1.0 / j;
    return s;
}

// Maximum norm over columns first to first + count - 1. Columns lie one after another, n values
// each, so row i of column c is at c * n + i.
double maxDist(const std::vector<double>& x, int n, int first, int count, int i, int j) {
    double d = 0;
    for (int c = first; c < first + count; ++c) d = std::max(d, std::fabs(x[c * n + i] - x[c * n + j]));
    return d;
}

// psi(k) - < psi(n_FC + 1) + psi(n_SC + 1) - psi(n_C + 1) > by all pairs.
double bruteKsg(const std::vector<double>& x, const TransferInputs& in, int* tied) {
    const int n = in.rows, f = in.future, c = in.condition, s = in.source, k = in.neighbours;
    // Raising the window to at least 1 keeps a row from being its own neighbour at distance 0.
    const int window = std::max(in.theilerWindow, 1);
    double sum = 0;
    int used = 0;
    *tied = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<double> d;
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) >= window) d.push_back(maxDist(x, n, 0, f + c + s, i, j));
        // Puts the k-th smallest distance at position k - 1, so at least k rows must lie outside
        // the window. The order of d is lost, which is harmless since the counts below recompute
        // their distances.
        std::nth_element(d.begin(), d.begin() + (k - 1), d.end());
        const double eps = d[static_cast<std::size_t>(k - 1)];
        // With k or more coinciding rows the radius is 0 and a strict count would find nothing;
        // such a row is tallied as tied and left out of the average.
        if (!(eps > 0)) {
            ++*tied;
            continue;
        }
        int nfc = 0, nsc = 0, nc = 0;
        for (int j = 0; j < n; ++j) {
            if (std::abs(i - j) < window) continue;
            // Columns run future, condition, source, so each of the three subspaces is one
            // contiguous range. The comparisons are strict: a row exactly eps away is not counted.
            nfc += maxDist(x, n, 0, f + c, i, j) < eps;
            nsc += maxDist(x, n, f, c + s, i, j) < eps;
            nc += maxDist(x, n, f, c, i, j) < eps;
        }
        sum += digammaSum(nfc + 1) + digammaSum(nsc + 1) - digammaSum(nc + 1);
        ++used;
    }
    return digammaSum(k) - sum / used;
}

// Runs the plan in its required order: all search blocks fill the neighbour distances, then the
// count blocks use them, then finish combines the per-block sums and ties. With reverse, three
// count blocks run as 2, 1, 0.
double engine(const TransferInputs& in, int* tied, bool reverse = false) {
    const TransferEntropyKsg plan(in);
    const std::size_t n = static_cast<std::size_t>(in.rows), k = static_cast<std::size_t>(in.neighbours);
    std::vector<int> index(n * k);
    std::vector<double> distance(n * k);
    chaosbox::neighbours::NearestNeighbours::Workspace work(plan.search());
    for (int b = 0; b < plan.searchBlocks(); ++b) plan.searchBlock(b, work, index.data(), distance.data());
    std::vector<double> sums(static_cast<std::size_t>(plan.countBlocks()));
    std::vector<int> ties(sums.size());
    for (int i = 0; i < plan.countBlocks(); ++i) {
        const int b = reverse ? plan.countBlocks() - 1 - i : i;
        // Distances are stored as k columns of n rows, so this offset selects each row's k-th
        // neighbour distance.
        plan.countBlock(b, distance.data() + (k - 1) * n, sums.data(), ties.data());
    }
    *tied = 0;
    for (int t : ties) *tied += t;
    return plan.finish(sums.data(), ties.data());
}

TEST(TransferEntropy, KsgMatchesAllPairs) {
    struct Case {
        int n, f, c, s, k, window;
        bool coarse;
    };
    const std::vector<Case> cases = {
        {700, 1, 1, 1, 4, 0, false},
        {600, 1, 2, 2, 3, 5, false},
        {1100, 1, 1, 1, 1, 0, false},  // more than two blocks of rows
        {500, 1, 3, 1, 6, 2, false},
        {400, 1, 1, 1, 4, 0, true},    // ties: some k-th distances are 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " w " << c.window);
        const int cols = c.f + c.c + c.s;
        std::vector<double> x = c.coarse ? testing_util::coarseMatrix(c.n, cols, 3, 2, 1.0)
                                         : testing_util::uniform(static_cast<std::size_t>(c.n) * cols, 5);
        // Some dependence of the future on the source.
        if (!c.coarse)
            for (int i = 0; i < c.n; ++i) x[i] = 0.5 * x[i] + x[(cols - 1) * c.n + i];
        TransferInputs in;
        in.points = x.data();
        in.rows = c.n;
        in.future = c.f;
        in.condition = c.c;
        in.source = c.s;
        in.neighbours = c.k;
        in.theilerWindow = c.window;
        ASSERT_TRUE(chaosbox::coupling::validTransferInputs(in));
        int tiedEngine = 0, tiedBrute = 0, tiedReverse = 0;
        const double got = engine(in, &tiedEngine);
        const double want = bruteKsg(x, in, &tiedBrute);
        EXPECT_EQ(tiedEngine, tiedBrute);
        // The reference adds its terms in plain row order, so rounding may differ slightly; the
        // two engine runs below must agree exactly.
        EXPECT_NEAR(got, want, 1e-11);
        EXPECT_EQ(engine(in, &tiedReverse, true), got);  // blocks in any order: the same bits
        if (c.coarse) {
            // Makes sure the coarse case really reaches the tied branch, rather than comparing 0
            // with 0.
            EXPECT_GT(tiedEngine, 0);
        }
    }
}

TEST(TransferEntropy, RangeCountsMatchBruteForce) {
    const int n = 900, m = 3;
    for (bool coarse : {false, true}) {
        const std::vector<double> x = coarse ? testing_util::coarseMatrix(n, m, 9, 4, 0.25)
                                             : testing_util::uniform(n * m, 4);
        for (int first = 0; first < m; ++first) {
            // The column range always ends at the last column, so the counter is tried with 3, 2
            // and 1 columns.
            const int count = m - first;
            const RangeCounter counter(x.data(), n, first, count);
            for (int i = 0; i < n; i += 7) {
                // Radius 0 must give 0 even for the row itself, because the comparison is strict.
                for (double eps : {0.0, 0.25, 0.3, 1.0, 5.0}) {
                    int want = 0;
                    // Row i is included here, unlike in the estimate's reference, so any positive
                    // radius counts at least 1.
                    for (int j = 0; j < n; ++j) want += maxDist(x, n, first, count, i, j) < eps;
                    // The query goes through counter.row(i) rather than i itself, while the
                    // reference indexes the original rows.
                    ASSERT_EQ(counter.count(counter.row(i), eps), want) << i << " " << eps;
                }
            }
        }
    }
}

}  // namespace
