// Recurrence histograms: worked examples, line counts on random symmetric plots
// against a count made directly on the boolean matrix, the building blocks, and
// lists that break the list properties (out-of-range entries, negative lengths,
// unsorted and repeated entries), with arrays sized exactly so that the
// sanitizers see any stray access.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "chaosbox.h"
#include "recurrence/histograms.hpp"

namespace {

using Lists = std::vector<std::vector<int>>;

// A NeighbourMatrix of exactly N * C ints. Positions past a list's length hold
// valid-looking indices, so reading them would change the histograms.
// `counts`, when given, replaces the list lengths (e.g. negative lengths).
struct Plot {
    // Number of lists, and also the stride between columns: entry c of list i sits at matrix[i + c
    // * n].
    int n = 0;
    std::vector<int> matrix, counts;

    // The width is the longest list plus extraColumns, so no int exists beyond the last column. If
    // all lists are empty and extraColumns is 0, the matrix has no elements at all and even one
    // read is out of bounds. `lengths` must hold at least one value per list.
    Plot(const Lists& lists, int extraColumns = 0, const std::vector<int>* lengths = nullptr)
        : n(static_cast<int>(lists.size())) {
        std::size_t width = 0;
        for (const auto& l : lists) width = std::max(width, l.size());
        width += extraColumns;
        matrix.assign(width * n, 0);
        counts.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            // Padding is (i + 1 + c) % n, so it is in range for any row. For row 0 of the
            // six-vector example, which holds 1, 2, position c = 2 gets 3; a reader that ran past
            // the length would see a run of three instead of two.
            for (std::size_t c = 0; c < width; ++c)
                matrix[i + c * n] = c < lists[i].size() ? lists[i][c] : (i + 1 + int(c)) % n;
            counts[i] = lengths ? (*lengths)[i] : static_cast<int>(lists[i].size());
        }
    }
    // The view is built from raw pointers into this Plot's vectors, so the Plot has to stay alive
    // and unchanged while the view is in use.
    chaosbox::recurrence::NeighbourLists view() const { return {matrix.data(), counts.data(), n}; }
};

// Entry k of `vertical` and `diagonal` is the number of lines of length k + 1. Entry k of
// `recurrence` is the number of points at separation k + 1, except in cross plots, where the index
// is the signed offset shifted by Nx - 1.
struct Histograms {
    std::vector<int> vertical, diagonal, recurrence;
    // Vector equality also compares sizes, so an expected histogram with too few or too many
    // entries fails rather than matching on a common prefix.
    bool operator==(const Histograms& o) const {
        return vertical == o.vertical && diagonal == o.diagonal && recurrence == o.recurrence;
    }
};

std::ostream& operator<<(std::ostream& os, const std::vector<int>& v) {
    for (int x : v) os << x << ' ';
    return os;
}
// GoogleTest finds this by argument-dependent lookup, because it shares the namespace of
// Histograms, and then prints the counts of both sides when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Histograms& h) {
    return os << "V: " << h.vertical << " D: " << h.diagonal << " R: " << h.recurrence;
}

// getHistograms through the exported symbol, outputs holding garbage on entry.
Histograms run(const Plot& p, int minV, int minD) {
    // At least one element, so that data() points at real storage even when the plot holds no
    // vectors.
    const int size = std::max(p.n, 1);
    // A count cannot be negative, so an entry that the call leaves unwritten, or adds to instead
    // of assigning, stands out in the comparison.
    Histograms h{std::vector<int>(size, -7), std::vector<int>(size, -7),
                 std::vector<int>(size, -7)};
    // The exported functions take their scalars by address. n needs a local copy because p is
    // const; minV and minD are already copies owned by this call.
    int n = p.n;
    getHistograms(p.matrix.data(), p.counts.data(), &n, &minV, &minD, h.vertical.data(),
                  h.diagonal.data(), h.recurrence.data());
    return h;
}

// The two separate calls, and the diagonal scan forced to the front scan.
void expectSameAsSeparateCalls(const Plot& p, int minV, int minD, const Histograms& want) {
    int n = p.n;
    // Each output starts at 3, a plausible count but a wrong one for most entries, so the calls
    // have to assign their results, zeros included. Separate d/r and df/rf pairs keep the default
    // search and the forced front scan from hiding each other's errors.
    std::vector<int> v(p.n, 3), d(p.n, 3), r(p.n, 3), df(p.n, 3), rf(p.n, 3);
    getVerticalHistogram(p.matrix.data(), p.counts.data(), &n, &minV, v.data());
    getDiagonalHistogramRecurrenceHistogram(p.matrix.data(), p.counts.data(), &n, &minD,
                                            d.data(), r.data());
    chaosbox::recurrence::diagonalAndRecurrenceHistograms(
        p.view(), minD, df.data(), rf.data(), chaosbox::recurrence::MembershipSearch::frontScan);
    EXPECT_EQ(v, want.vertical);
    EXPECT_EQ(d, want.diagonal);
    EXPECT_EQ(r, want.recurrence);
    EXPECT_EQ(df, want.diagonal);
    EXPECT_EQ(rf, want.recurrence);
}

// Histograms counted directly on a symmetric boolean matrix (row-major n x n).
Histograms countOnMatrix(const std::vector<char>& R, int n, int minV, int minD) {
    // R has to be symmetric and n at least 1. Columns are counted over their full height, while
    // diagonals are counted in the upper half only and doubled, which is right only if the lower
    // half mirrors it.
    Histograms h{std::vector<int>(n, 0), std::vector<int>(n, 0), std::vector<int>(n, 0)};
    auto at = [&](int a, int b) { return R[a * n + b] != 0; };
    for (int col = 0; col < n; ++col) {
        int run = 0;
        // The extra step k == n is never a point, so it closes a run that reaches the last row.
        // Without it, a column whose points are rows n - 2 and n - 1 would lose its line of 2.
        for (int k = 0; k <= n; ++k) {
            // The main diagonal is not stored in the lists, so it cuts a column.
            if (k < n && k != col && at(k, col)) {
                ++run;
            } else {
                // Callers pass thresholds of 0 and below, for which run >= minV also holds for an
                // empty run; without run > 0 that would write to index -1.
                if (run > 0 && run >= minV) ++h.vertical[run - 1];
                run = 0;
            }
        }
    }
    // d is the separation j - i. A point (i, i + d) stands for itself and its mirror image, hence
    // the steps of 2 for both points and lines.
    for (int d = 1; d < n; ++d) {
        int run = 0;
        for (int i = 0; i + d <= n; ++i) {
            if (i + d < n && at(i, i + d)) {
                ++run;
                h.recurrence[d - 1] += 2;
            } else {
                if (run > 0 && run >= minD) h.diagonal[run - 1] += 2;
                run = 0;
            }
        }
    }
    // The main diagonal is one line of length n and has no mirror image, so it counts once,
    // whatever minD is. Lines off the main diagonal have at most n - 1 points, so this assignment
    // overwrites nothing.
    h.diagonal[n - 1] = 1;
    return h;
}

// Because j runs upwards and skips i, each list comes out strictly ascending, in range and without
// its own vector, which is what the random test asserts before it compares counts.
Lists listsOf(const std::vector<char>& R, int n) {
    Lists lists(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (j != i && R[i * n + j]) lists[i].push_back(j);
    return lists;
}

// A random symmetric plot: scattered points plus diagonal stripes, some of
// which run into the last column, so that long lines occur.
std::vector<char> randomPlot(int n, double density, int stripes, std::mt19937& rng) {
    std::vector<char> R(static_cast<std::size_t>(n) * n, 0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Both mirror entries are set together, which keeps R symmetric as countOnMatrix requires.
    auto set = [&](int a, int b) { R[a * n + b] = R[b * n + a] = 1; };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (u(rng) < density) set(i, j);
    // With n = 1 there is no separation to choose, and the remainder by n - 1 would divide by
    // zero.
    for (int s = 0; s < stripes && n > 1; ++s) {
        // The three draws are limited in turn so that a stripe stays inside the plot: d is 1 to n
        // - 1, start is 0 to n - d - 1, and the last column start + d + length - 1 is at most n -
        // 1. For n = 5, d = 2, start = 1 the length is 1 or 2, giving (1,3) and perhaps (2,4).
        const int d = 1 + static_cast<int>(rng() % (n - 1));
        const int start = static_cast<int>(rng() % (n - d));
        const int length = 1 + static_cast<int>(rng() % (n - d - start));
        for (int t = 0; t < length; ++t) set(start + t, start + d + t);
    }
    return R;
}

// The scan exactly as defined, on plain lists: entries in stored order, lists
// searched from the front, out-of-range entries never counting.
Histograms reference(const Lists& lists, const std::vector<int>& lengths, int minV, int minD) {
    const int n = static_cast<int>(lists.size());
    auto list = [&](int i) {
        // Negative lengths become empty lists. A positive length must not exceed the stored list,
        // since it is used directly as an iterator offset.
        const int len = std::max(0, lengths[i]);
        return std::vector<int>(lists[i].begin(), lists[i].begin() + len);
    };
    auto in = [&](int r, int k) {
        const auto l = list(r);
        return std::find(l.begin(), l.end(), k) != l.end();
    };
    Histograms h{std::vector<int>(n, 0), std::vector<int>(n, 0), std::vector<int>(n, 0)};
    for (int i = 0; i < n; ++i) {
        // Out-of-range entries are dropped before runs are looked for, so they do not cut a run:
        // with n = 6 the list 1, 7, 2 is one run of 2. Stored order is kept, so a repeat or a step
        // back does cut: 1, 1, 2 gives a run of 1 and a run of 2.
        std::vector<int> kept;
        for (int v : list(i))
            if (v >= 0 && v < n) kept.push_back(v);
        for (std::size_t a = 0; a < kept.size();) {
            std::size_t b = a + 1;
            while (b < kept.size() && kept[b] == kept[b - 1] + 1) ++b;
            // A run holds at least its first entry, so run - 1 is a valid index even for
            // thresholds of 0 or less.
            const int run = static_cast<int>(b - a);
            if (run >= minV) ++h.vertical[run - 1];
            a = b;
        }
        // Only entries right of the main diagonal count here; the lower half is covered by
        // doubling at the end. An entry stored twice is visited twice, so its point, and any line
        // starting there, is counted twice as well.
        for (int j : list(i)) {
            if (j <= i || j >= n) continue;
            ++h.recurrence[j - i - 1];
            // If the point up and to the left is present, this one belongs to a line already
            // measured from its first point. The check comes after the recurrence count, because
            // points inside a line still count as points.
            if (i > 0 && in(i - 1, j - 1)) continue;
            // The starting point is known to be in the list, so the length starts at 1. Since j >
            // i, the bound j + L < n also keeps the row i + L inside the plot.
            int L = 1;
            while (j + L < n && in(i + L, j + L)) ++L;
            if (L >= minD) ++h.diagonal[L - 1];
        }
    }
    // Doubling adds the mirrored lower half. It has to come before the main diagonal is entered,
    // or that single line would be counted as 2.
    for (int k = 0; k < n; ++k) h.diagonal[k] *= 2, h.recurrence[k] *= 2;
    if (n > 0) h.diagonal[n - 1] = 1;
    return h;
}

std::vector<int> lengthsOf(const Lists& lists) {
    std::vector<int> l;
    for (const auto& x : lists) l.push_back(static_cast<int>(x.size()));
    return l;
}

// A symmetric plot with the pairs 0-1, 0-2, 1-2, 1-3, 2-3 and 3-4, and vector 5 without
// neighbours. Its main diagonal is left out, as in the other neighbour lists here.
const Lists kSixVectors = {{1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 4}, {3}, {}};

}  // namespace

TEST(RecurrenceHistograms, SixVectorExample) {
    struct Case {
        int minV, minD;
        Histograms want;
    };
    // The lists split into the runs 1,2 / 0 / 2,3 / 0,1 / 3 / 1,2 / 4 / 3, which is four of length
    // 2 and four of length 1. A threshold of 2 drops the single points, and one of 3 leaves
    // nothing.
    const std::vector<int> v2 = {0, 4, 0, 0, 0, 0}, v1 = {4, 4, 0, 0, 0, 0}, v0(6, 0);
    // Separation 1 holds (0,1), (1,2), (2,3), (3,4), a line of 4; separation 2 holds (0,2), (1,3),
    // a line of 2. Doubled, they give 2 at index 3 and 2 at index 1, and the final 1 is the main
    // diagonal.
    const std::vector<int> d2 = {0, 2, 0, 2, 0, 1}, d3 = {0, 0, 0, 2, 0, 1},
                           dNone = {0, 0, 0, 0, 0, 1};
    // Four points at separation 1 and two at separation 2, each doubled for the lower half. No
    // threshold affects these counts.
    const std::vector<int> r = {8, 4, 0, 0, 0, 0};
    // Thresholds of 0 and below, down to INT_MIN, must act like 1, and INT_MAX must simply exclude
    // the lines. The main diagonal stays in every expected result, even when minD is larger than
    // n.
    const std::vector<Case> cases = {
        {2, 2, {v2, d2, r}},        {2, 3, {v2, d3, r}},       {2, 4, {v2, d3, r}},
        {1, 2, {v1, d2, r}},        {0, 1, {v1, d2, r}},       {INT_MIN, 0, {v1, d2, r}},
        {3, -5, {v0, d2, r}},       {2, INT_MIN, {v2, d2, r}}, {2, 5, {v2, dNone, r}},
        {INT_MAX, 6, {v0, dNone, r}}, {2, INT_MAX, {v2, dNone, r}},
    };
    // The second pass adds three columns of padding after the longest list; results must not
    // depend on the allocated width.
    for (int extra : {0, 3}) {
        const Plot p(kSixVectors, extra);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "minV " << c.minV << " minD " << c.minD
                                            << " extra columns " << extra);
            EXPECT_EQ(run(p, c.minV, c.minD), c.want);
            expectSameAsSeparateCalls(p, c.minV, c.minD, c.want);
        }
    }
}

TEST(RecurrenceHistograms, SmallPlots) {
    struct Case {
        const char* name;
        Lists lists;
        int minV, minD;
        Histograms want;
    };
    // In the single-pair plots, vectors 2 and 5 are neighbours: separation 3 puts 2 into
    // recurrence index 2, the two columns give two vertical lines of 1, and the mirrored point
    // gives two diagonal lines of 1. A threshold of 2 removes the lines but keeps the points.
    const std::vector<Case> cases = {
        {"one vector", {{}}, 1, 1, {{0}, {1}, {0}}},
        {"all lists empty", Lists(5), 1, 1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}}},
        {"single pair, all lines", {{}, {}, {5}, {}, {}, {2}, {}}, 1, 1,
         {{2, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 1}, {0, 0, 2, 0, 0, 0, 0}}},
        {"single pair, lines of 2 up", {{}, {}, {5}, {}, {}, {2}, {}}, 2, 2,
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1}, {0, 0, 2, 0, 0, 0, 0}}},
        {"corner pair", {{3}, {}, {}, {0}}, 1, 1, {{2, 0, 0, 0}, {2, 0, 0, 1}, {0, 0, 2, 0}}},
        // Vector 3 with neighbours 1, 2, 4, 5: the diagonal splits its column.
        {"split by the diagonal", {{}, {3}, {3}, {1, 2, 4, 5}, {3}, {3}, {}}, 1, 1,
         {{4, 2, 0, 0, 0, 0, 0}, {4, 2, 0, 0, 0, 0, 1}, {4, 4, 0, 0, 0, 0, 0}}},
        // (3,4) and (4,5) reach the last column; (2,3) is not a recurrence point.
        {"line ends at the last column", {{}, {}, {}, {4}, {3, 5}, {4}}, 1, 2,
         {{4, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 1}, {4, 0, 0, 0, 0, 0}}},
        {"line ends at the last column, too short", {{}, {}, {}, {4}, {3, 5}, {4}}, 1, 3,
         {{4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, {4, 0, 0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plot p(c.lists);
        EXPECT_EQ(run(p, c.minV, c.minD), c.want);
        expectSameAsSeparateCalls(p, c.minV, c.minD, c.want);
    }
}

TEST(RecurrenceHistograms, NoVectorsWritesNothing) {
    // The inputs look like a usable plot, so only the value of n can stop the call. For n = 0 an
    // unconditional entry for the main diagonal would go to index -1, so the outputs must keep
    // their 9s.
    const std::vector<int> matrix = {1, 0}, counts = {1, 1};
    for (int n : {0, -1, INT_MIN}) {
        std::vector<int> v(2, 9), d(2, 9), r(2, 9);
        int one = 1;
        getHistograms(matrix.data(), counts.data(), &n, &one, &one, v.data(), d.data(), r.data());
        EXPECT_EQ(v, std::vector<int>(2, 9));
        EXPECT_EQ(d, std::vector<int>(2, 9));
        EXPECT_EQ(r, std::vector<int>(2, 9));
    }
}

TEST(RecurrenceHistograms, RandomSymmetricPlotsMatchCountsOnTheMatrix) {
    struct Case {
        int n;
        double density;
        int stripes;
    };
    // Sizes run from the smallest plot with an off-diagonal point to 150 vectors, and densities
    // from nearly empty to nearly full, so both isolated points and long lines occur.
    const std::vector<Case> cases = {{2, 0.5, 1},  {3, 0.6, 2},  {5, 0.3, 3},  {8, 0.5, 4},
                                     {13, 0.1, 6}, {17, 0.8, 2}, {40, 0.05, 12},
                                     {40, 0.3, 8}, {64, 0.02, 30}, {64, 0.9, 0},
                                     {150, 0.5, 20}};
    // A fixed seed makes a failing plot come up again on the same standard library.
    std::mt19937 rng(2024);
    for (const auto& c : cases) {
        for (int rep = 0; rep < 4; ++rep) {
            const auto R = randomPlot(c.n, c.density, c.stripes, rng);
            // Every second repetition gets one padding column, so both exact and wider matrices
            // are tried.
            const Plot p(listsOf(R, c.n), rep % 2);
            ASSERT_TRUE(chaosbox::recurrence::listsStrictlyAscending(p.view()));
            // The longest line off the main diagonal has n - 1 points, so minD = n - 1 is the last
            // threshold that can keep one, and minD = n must leave only the main diagonal.
            for (int minV : {-2, 1, 2, 3, 5})
                for (int minD : {0, 1, 2, 3, 4, c.n - 1, c.n}) {
                    SCOPED_TRACE(testing::Message() << "n " << c.n << " density " << c.density
                                                    << " minV " << minV << " minD " << minD);
                    const Histograms want = countOnMatrix(R, c.n, minV, minD);
                    ASSERT_EQ(run(p, minV, minD), want);
                    expectSameAsSeparateCalls(p, minV, minD, want);
                }
        }
    }
}

TEST(RecurrenceHistograms, IsContainedInNeighbourhood) {
    // N = 4, three columns; row 1 holds 3, 0, 2.
    const int n = 4;
    // Columns are stored one after another, so row 1 is at indices 1, 5 and 9. The 9s elsewhere
    // make a lookup in the wrong row or with the wrong stride miss.
    const std::vector<int> m = {9, 3, 9, 9, 9, 0, 9, 9, 9, 2, 9, 9};
    struct Case {
        int candidate, row, count, length, want;
    };
    // The length limits the search: 2 is the third entry of row 1, found with length 3 but not
    // with length 2. The candidate itself is not range-checked, as 9 is found in row 0 although N
    // is 4. A row outside 0 to N - 1, or N of 0 or less, gives 0.
    const std::vector<Case> cases = {
        {3, 1, n, 3, 1},  {2, 1, n, 3, 1}, {2, 1, n, 2, 0},  {0, 1, n, 2, 1},
        {3, 1, n, 0, 0},  {3, 1, n, -4, 0}, {7, 1, n, 3, 0}, {-1, 1, n, 3, 0},
        {9, 0, n, 3, 1},  {3, -1, n, 3, 0}, {3, 4, n, 3, 0}, {3, INT_MIN, n, 3, 0},
        {3, 1, 0, 3, 0},  {3, 1, -5, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "candidate " << c.candidate << " row " << c.row
                                        << " N " << c.count << " length " << c.length);
        EXPECT_EQ(isContainedInNeighbourhood(c.candidate, c.row, m.data(), c.count, c.length),
                  c.want);
    }
}

TEST(RecurrenceHistograms, UpdateLengthHistogram) {
    // Points (1,3), (2,4), (3,5) form a line of 3 ending at the last column.
    const Plot p({{}, {3}, {4}, {1, 5}, {2}, {3}});
    struct Case {
        const char* name;
        int i, j, n, minLength;
        std::vector<int> want;  // from a histogram holding 5 in every entry
    };
    // Every entry starts at 5, so an expected change shows as a single 6 and the call has to add
    // to the histogram, not reset it.
    const std::vector<int> same(6, 5);
    // The length is measured forwards from the given point only: (1,3) gives 3, (2,4) gives 2. The
    // first point counts without being looked up, so (0,1) still gives a line of 1. Nothing is
    // doubled. N is also the stride, but with N = 5 the walk reads only the first entries of rows
    // 1 and 2, which stay in place, and stops before column 5.
    const std::vector<Case> cases = {
        {"from the first point", 1, 3, 6, 1, {5, 5, 6, 5, 5, 5}},
        {"from the middle", 2, 4, 6, 2, {5, 6, 5, 5, 5, 5}},
        {"too short", 1, 3, 6, 4, same},
        {"not a recurrence point", 0, 1, 6, 1, {6, 5, 5, 5, 5, 5}},
        {"on the main diagonal", 2, 2, 6, 0, {6, 5, 5, 5, 5, 5}},
        {"last column", 0, 5, 6, 1, {6, 5, 5, 5, 5, 5}},
        {"cut by a smaller N", 1, 3, 5, 1, {5, 6, 5, 5, 5, 5}},
        {"startVector < 0", -1, 3, 6, 1, same},
        {"startNeighbour < startVector", 3, 1, 6, 1, same},
        {"startNeighbour = N", 1, 6, 6, 1, same},
        {"startNeighbour huge", 1, INT_MAX, 6, 1, same},
        {"N = 0", 0, 0, 0, 1, same},
        {"N < 0", 0, 0, -3, 1, same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> h(6, 5);
        updateLengthHistogram(c.i, c.j, p.matrix.data(), p.counts.data(), c.n, h.data(),
                              c.minLength);
        EXPECT_EQ(h, c.want);
    }
    // Adding into a full entry leaves it full instead of wrapping.
    std::vector<int> h(6, INT_MAX);
    updateLengthHistogram(1, 3, p.matrix.data(), p.counts.data(), 6, h.data(), 1);
    EXPECT_EQ(h, std::vector<int>(6, INT_MAX));
}

TEST(RecurrenceHistograms, OutOfRangeEntriesAndNegativeLengthsNeverCount) {
    // The six-vector example with stray entries: the same histograms.
    const Lists stray = {{INT_MIN, 1, 2, 6},    {-1, 0, 2, 3, INT_MAX},
                         {0, 1, 6, 3},          {1, 2, 4, 7},
                         {-6, 3},               {-2, 6, 100}};
    // The expected value comes from the undisturbed lists; SixVectorExample checks the same
    // thresholds, 1 and 2, against numbers worked out by hand.
    const Histograms want = run(Plot(kSixVectors), 1, 2);
    EXPECT_EQ(run(Plot(stray), 1, 2), want);
    // Negative lengths are empty lists, whatever the row holds.
    const Lists full = {{1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 4}, {3}, {4}};
    // Rows 0 to 4 keep their true lengths. Row 5 holds a valid neighbour, 4, that must be ignored
    // because its length is -3; counting it would add a vertical line.
    const std::vector<int> lengths = {2, 3, 3, 3, 1, -3};
    EXPECT_EQ(run(Plot(full, 0, &lengths), 1, 2), want);
    // INT_MIN has no positive counterpart in an int, so it catches code that negates a length or
    // subtracts from it.
    const std::vector<int> none(6, INT_MIN);
    EXPECT_EQ(run(Plot(full, 0, &none), 1, 2), run(Plot(Lists(6)), 1, 2));
}

TEST(RecurrenceHistograms, ListsBreakingThePropertiesFollowTheDefinedScan) {
    // Unsorted, repeated, one-sided, self and out-of-range entries, negative
    // lengths; ascending variants of the same lists take the fast path, which
    // must give what the front scan gives.
    std::mt19937 rng(99);
    for (int n : {1, 2, 3, 6, 11, 30}) {
        for (int rep = 0; rep < 30; ++rep) {
            // Values reach two past each end of 0 to n - 1, and lengths reach 2 * n, so the longer
            // lists are bound to contain repeats or out-of-range entries.
            std::uniform_int_distribution<int> entry(-2, n + 1), len(-2, 2 * n);
            Lists lists(n);
            std::vector<int> lengths(n);
            for (int i = 0; i < n; ++i) {
                // The stored list has max(l, 0) entries while the length keeps its sign, so
                // negative lengths reach the function under test as they are.
                const int l = len(rng);
                lists[i].resize(std::max(l, 0));
                for (int& v : lists[i]) v = entry(rng);
                lengths[i] = l;
            }
            // Sorting and removing repeats makes the lists strictly ascending, but they may still
            // be one-sided and hold out-of-range values or the vector's own index.
            Lists sorted = lists;
            for (auto& l : sorted) {
                std::sort(l.begin(), l.end());
                l.erase(std::unique(l.begin(), l.end()), l.end());
            }
            const Plot messy(lists, rep % 3, &lengths), ascending(sorted, rep % 3);
            ASSERT_TRUE(chaosbox::recurrence::listsStrictlyAscending(ascending.view()));
            for (int minV : {1, 2, 3})
                for (int minD : {1, 2, 3, n}) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " rep " << rep << " minV "
                                                    << minV << " minD " << minD);
                    ASSERT_EQ(run(messy, minV, minD), reference(lists, lengths, minV, minD));
                    const Histograms want = reference(sorted, lengthsOf(sorted), minV, minD);
                    ASSERT_EQ(run(ascending, minV, minD), want);
                    // The separate calls include the diagonal scan forced to search from the
                    // front, so agreement with `want` here ties both search methods to the same
                    // reference.
                    expectSameAsSeparateCalls(ascending, minV, minD, want);
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Streaming quantification from a phase space, against the boolean matrix of
// the plot built pair by pair and against the list-based histograms.

#include <thread>

#include "common.hpp"
#include "recurrence/streaming.hpp"

namespace {

using chaosbox::recurrence::Norm;

// One plot to count: n vectors of m coordinates, the norm and radius that decide a point, the
// Theiler window, and the shortest vertical and diagonal lines to keep.
struct StreamCase {
    int n, m;
    Norm norm;
    double radius;
    int window, minV, minD;
};

// Coordinate c of vector i is x[i + c * n]. One accumulator serves as maximum, sum of squares or
// sum of absolute differences, and only the Euclidean case needs the final root.
double bruteDistance(const std::vector<double>& x, int n, int m, int i, int j, Norm norm) {
    double s = 0.0;
    for (int c = 0; c < m; ++c) {
        const double d = x[i + c * n] - x[j + c * n];
        if (norm == Norm::maximum) s = std::max(s, std::fabs(d));
        if (norm == Norm::euclidean) s += d * d;
        if (norm == Norm::manhattan) s += std::fabs(d);
    }
    return norm == Norm::euclidean ? std::sqrt(s) : s;
}

// Entry k of `white` is the number of gaps of k + 1 empty rows between two points of a column.
// `points` counts the whole plot, both halves included, and is 64 bits wide because it grows with
// n squared.
struct Streamed {
    Histograms h;
    std::vector<int> white;
    std::int64_t points = 0;
};

// Every count straight from the matrix R (main diagonal and the Theiler band
// left empty): vertical lines and white vertical lines of each column, the
// diagonal lines of the upper half doubled plus the main diagonal, points by
// separation.
Streamed bruteStream(const std::vector<double>& x, const StreamCase& c) {
    // A window of 0 is raised to 1, so the main diagonal stays out of R in any case and enters
    // only through the last diagonal entry.
    const int n = c.n, w = std::max(c.window, 1);
    std::vector<char> R(static_cast<std::size_t>(n) * n, 0);
    Streamed s;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) >= w && bruteDistance(x, n, c.m, i, j, c.norm) < c.radius) {
                R[i + static_cast<std::size_t>(j) * n] = 1;
                ++s.points;
            }
    auto at = [&](int i, int j) { return R[i + static_cast<std::size_t>(j) * n] != 0; };
    s.h.vertical.assign(n, 0);
    s.h.diagonal.assign(n, 0);
    s.h.recurrence.assign(n, 0);
    s.white.assign(n, 0);
    for (int j = 0; j < n; ++j) {
        // lastPoint = -1 means the column has had no point yet. Empty rows above the first point
        // and below the last one are therefore not white lines; a gap needs a point at both ends.
        int run = 0, lastPoint = -1;
        for (int i = 0; i <= n; ++i) {
            if (i < n && at(i, j)) {
                // Points at rows 2 and 5 leave two empty rows, and 5 - 2 - 2 = 1 is the index for
                // length 2. Adjacent points leave no gap and are skipped, which also keeps the
                // index from going to -1.
                if (lastPoint >= 0 && i - lastPoint > 1) ++s.white[i - lastPoint - 2];
                lastPoint = i;
                ++run;
            } else {
                // Raising the threshold to 1 keeps empty runs out, which would otherwise index -1
                // when minV is 0 or less.
                if (run >= std::max(c.minV, 1)) ++s.h.vertical[run - 1];
                run = 0;
            }
        }
    }
    for (int d = 1; d < n; ++d) {
        int run = 0;
        for (int i = 0; i + d <= n; ++i) {
            if (i + d < n && at(i, i + d)) {
                ++run;
                s.h.recurrence[d - 1] += 2;
            } else {
                if (run >= std::max(c.minD, 1)) s.h.diagonal[run - 1] += 2;
                run = 0;
            }
        }
    }
    if (n > 0) s.h.diagonal[n - 1] = 1;
    return s;
}

// `counting` is left at its default here; callers that want a certain way of counting, a cross or
// joint plot, or a second radius set those fields afterwards.
chaosbox::recurrence::StreamSettings settingsOf(const StreamCase& c, int boxes) {
    chaosbox::recurrence::StreamSettings s;
    s.radius = c.radius;
    s.norm = c.norm;
    s.theilerWindow = c.window;
    s.minVertical = c.minV;
    s.minDiagonal = c.minD;
    s.boxesPerSide = boxes;
    return s;
}

using Counting = chaosbox::recurrence::StreamSettings::Counting;

// The whole plot on one thread; counting chooses how bands count their lines
// (rows as lists of columns, as bitmaps a word at a time, or the upper half's
// bitmaps with the vertical lines followed down its columns).
Streamed streamed(const std::vector<double>& x, const StreamCase& c, int boxes, int bandRows,
                  Counting counting = Counting::automatic) {
    auto settings = settingsOf(c, boxes);
    settings.counting = counting;
    chaosbox::recurrence::RecurrenceStream stream(x.data(), c.n, c.m, settings);
    Streamed s;
    // Prefilled with -3, so streamHistograms has to assign every entry, including the zeros.
    s.h.vertical.assign(c.n, -3);
    s.h.diagonal.assign(c.n, -3);
    s.h.recurrence.assign(c.n, -3);
    s.white.assign(c.n, -3);
    s.points = chaosbox::recurrence::streamHistograms(stream, bandRows, s.h.vertical.data(),
                                                      s.h.diagonal.data(), s.h.recurrence.data(),
                                                      s.white.data());
    return s;
}

// Bands dealt to `workers` threads in an interleaved order, each worker with
// its own scratch, delivered to the ordered merge as they finish.
Streamed threaded(const chaosbox::recurrence::RecurrenceStream& stream, int bandRows, int workers) {
    using namespace chaosbox::recurrence;
    const int n = stream.vectorCount();
    // Rounds up so that a shorter last band is included: 1500 rows in bands of 7 make 215 bands,
    // the last with 2 rows.
    const int bands = (n + bandRows - 1) / bandRows;
    // One StreamWorker per thread, so no two threads write to the same scratch. They are kept
    // after the threads end because finishHistograms takes all of them.
    std::vector<std::unique_ptr<StreamWorker>> scratch;
    for (int w = 0; w < workers; ++w) scratch.emplace_back(new StreamWorker(stream));
    OrderedMerge merge(stream, bands);
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            // Worker w takes bands bands - 1 - w, then every `workers`-th one downwards, so each
            // band is counted exactly once: 5 bands and 2 workers give 4, 2, 0 and 3, 1. Going
            // down delivers bands against their row order, which puts the merge to the test. A
            // worker with no band left starts below 0 and does nothing.
            for (int b = bands - 1 - w; b >= 0; b -= workers)
                merge.deliver(b, stream.countBand(b * bandRows, std::min(n, (b + 1) * bandRows),
                                                  *scratch[w]));
        });
    // All threads must be joined before finish(), so that no deliver() is still running and the
    // scratch is at rest when it is read.
    for (auto& t : pool) t.join();
    merge.finish();
    std::vector<StreamWorker*> all;
    for (auto& s : scratch) all.push_back(s.get());
    Streamed s;
    // The sizes come from the stream, not from n, because a cross plot's line and recurrence
    // histograms have other lengths than a recurrence plot's.
    s.h.vertical.assign(stream.lineSize(), 0);
    s.h.diagonal.assign(stream.lineSize(), 0);
    s.h.recurrence.assign(stream.recurrenceSize(), 0);
    s.white.assign(stream.lineSize(), 0);
    s.points = finishHistograms(stream, all, merge.merged(),
                                s.h.vertical.data(), s.h.diagonal.data(), s.h.recurrence.data(),
                                s.white.data());
    return s;
}

Streamed threaded(const std::vector<double>& x, const StreamCase& c, int boxes, int bandRows,
                  int workers, Counting counting = Counting::automatic) {
    auto settings = settingsOf(c, boxes);
    settings.counting = counting;
    chaosbox::recurrence::RecurrenceStream stream(x.data(), c.n, c.m, settings);
    return threaded(stream, bandRows, workers);
}

std::vector<StreamCase> streamCases() {
    // The thresholds follow from n and m: 1 + n % 3 gives minV 2 or 3 for these sizes, and 2 + m %
    // 2 gives minD 3 for odd m and 2 for m = 2. With window 4, plots of one or two vectors have no
    // pair far enough apart and must come out empty.
    std::vector<StreamCase> cases;
    // Radii on the data's grid of 0.25: ties at the radius in every norm.
    for (Norm norm : {Norm::maximum, Norm::euclidean, Norm::manhattan})
        for (int n : {1, 2, 5, 40, 157})
            for (int m : {1, 2, 3})
                for (int window : {0, 1, 4})
                    for (double radius : {0.25, 1.0, 2.5})
                        cases.push_back({n, m, norm, radius, window, 1 + (n % 3), 2 + (m % 2)});
    // An empty plot and a full one.
    cases.push_back({60, 2, Norm::maximum, 1e-9, 1, 2, 2});
    cases.push_back({60, 2, Norm::euclidean, 1e3, 1, 2, 2});
    // The full plot again, with a band of separations below 7 cut out and thresholds of 1, so
    // lines of any length count.
    cases.push_back({60, 3, Norm::manhattan, 1e3, 7, 1, 1});
    return cases;
}

}  // namespace

TEST(StreamingRecurrence, MatchesTheMatrixAndTheListsForEveryBanding) {
    std::uint32_t seed = 11;
    for (const StreamCase& c : streamCases()) {
        // The seed moves on with each case, so cases of equal size still get different data.
        const auto x = testing_util::coarseMatrix(c.n, c.m, seed++, 4);
        const Streamed want = bruteStream(x, c);
        // `want` is computed once per case, and every way of counting, box grid and band height
        // must reproduce it. Bands of 17 rows exceed the small plots, and c.n puts the whole plot
        // into one band.
        for (auto counting : {Counting::automatic, Counting::lists, Counting::words, Counting::halves})
        for (int boxes : {3, 8})
            for (int bandRows : {1, 2, 3, 17, c.n}) {
                const Streamed got = streamed(x, c, boxes, bandRows, counting);
                ASSERT_EQ(got.h, want.h) << "n " << c.n << " m " << c.m << " norm "
                                         << int(c.norm) << " r " << c.radius << " w "
                                         << c.window << " band " << bandRows << " counting "
                                         << int(counting);
                ASSERT_EQ(got.white, want.white);
                ASSERT_EQ(got.points, want.points);
            }
        // The list-based path on the same plot's lists.
        chaosbox::recurrence::RecurrenceStream stream(x.data(), c.n, c.m, settingsOf(c, 5));
        Lists lists(c.n);
        // Room for c.n columns, the most that one row can have; row() returns how many it wrote.
        std::vector<int> out(c.n);
        chaosbox::recurrence::StreamWorker worker(stream);
        for (int i = 0; i < c.n; ++i) {
            const int k = stream.row(i, out.data(), worker);
            lists[i].assign(out.begin(), out.begin() + k);
        }
        // The rows carry no main diagonal, and getHistograms adds that line itself, so its result
        // can be compared with want.h directly.
        ASSERT_EQ(run(Plot(lists), c.minV, c.minD), want.h);
    }
}

TEST(StreamingRecurrence, SparseAndDenseRowsOfALongPlotMatchTheMatrix) {
    // A row is read back from its bitmap through the summary words when it
    // has few candidates and word by word when it has many: rows of both
    // kinds, with ties at the radius (values on a grid of 0.25).
    std::uint32_t seed = 500;
    for (Norm norm : {Norm::maximum, Norm::euclidean, Norm::manhattan})
        for (double radius : {0.25, 0.75, 30.0}) {
            // 2500 rows in bands of 700 give three full bands and one of 400, so long lines have
            // to be carried across band borders.
            const StreamCase c{2500, 2, norm, radius, 2, 2, 2};
            const auto x = testing_util::coarseMatrix(c.n, c.m, seed++, 200);
            const Streamed want = bruteStream(x, c);
            for (auto counting : {Counting::lists, Counting::words, Counting::halves})
            for (int boxes : {16, 1024}) {
                const Streamed got = streamed(x, c, boxes, 700, counting);
                ASSERT_EQ(got.h, want.h) << "norm " << int(norm) << " r " << radius;
                ASSERT_EQ(got.white, want.white);
                ASSERT_EQ(got.points, want.points);
            }
        }
}

TEST(StreamingRecurrence, TheAutomaticChoiceCountsDensePlotsInHalves) {
    // The plot's rows have candidates in a quarter of the bitmap's words or
    // more (halves) or fewer (lists and words band by band); the parts of a
    // plot counted in separate processes never use the halves.
    const int n = 4000;
    const auto x = testing_util::coarseMatrix(n, 2, 8, 400);
    // The sparse radius 0.3 must not choose halves and the dense radius 50 must, hence the
    // comparison with 1.0 below.
    for (double radius : {0.3, 50.0}) {
        auto settings = settingsOf({n, 2, Norm::maximum, radius, 1, 2, 2}, 1024);
        EXPECT_EQ(chaosbox::recurrence::RecurrenceStream(x.data(), n, 2, settings).countsHalves(),
                  radius > 1.0);
        // halvesAllowed only restrains the automatic choice; an explicit request for halves, set
        // next, still takes effect.
        settings.halvesAllowed = false;
        EXPECT_FALSE(chaosbox::recurrence::RecurrenceStream(x.data(), n, 2, settings).countsHalves());
        settings.counting = Counting::halves;
        EXPECT_TRUE(chaosbox::recurrence::RecurrenceStream(x.data(), n, 2, settings).countsHalves());
    }
}

TEST(StreamingRecurrence, ThreadsAndBandsGiveIdenticalCounts) {
    const StreamCase c{1500, 3, Norm::euclidean, 0.9, 3, 2, 2};
    const auto x = testing_util::coarseMatrix(c.n, c.m, 99, 3);
    // The reference is one thread with the whole plot in a single band, so there are no band
    // borders to merge.
    const Streamed one = streamed(x, c, 16, c.n);
    for (auto counting : {Counting::lists, Counting::words, Counting::halves})
    for (int workers : {2, 5})
        for (int bandRows : {7, 64, 333}) {
            const Streamed many = threaded(x, c, 16, bandRows, workers, counting);
            EXPECT_EQ(many.h, one.h);
            EXPECT_EQ(many.white, one.white);
            EXPECT_EQ(many.points, one.points);
        }
}

TEST(StreamingRecurrence, DistanceCellsCountEveryPairOnce) {
    const int n = 300, m = 2;
    const auto x = testing_util::coarseMatrix(n, m, 5, 6);
    for (Norm norm : {Norm::maximum, Norm::euclidean}) {
        StreamCase c{n, m, norm, 2.0, 2, 2, 2};
        chaosbox::recurrence::RecurrenceStream stream(x.data(), n, m, settingsOf(c, 6));
        chaosbox::recurrence::StreamWorker worker(stream);
        chaosbox::recurrence::DistanceCells cells(0.5, 2.0, 6);
        // The callback gets the distance of each visited pair. Pairs are expected once, with j at
        // least i + 2 because the window is 2.
        stream.visitPairs(0, n, worker, [&](double d) { cells.add(d); });
        // Six edges make seven cells. k ends as the number of edges at or below d, so a distance
        // equal to an edge belongs to the upper cell, and cell 6 takes whatever lies at or past
        // the last edge.
        std::vector<std::int64_t> want(7, 0);
        for (int i = 0; i < n; ++i)
            for (int j = i + 2; j < n; ++j) {
                const double d = bruteDistance(x, n, m, i, j, norm);
                // Strict, as for recurrence points: a pair exactly at the radius is left out.
                if (!(d < 2.0)) continue;
                int k = 0;
                while (k < 6 && d >= cells.edges[k]) ++k;
                ++want[k];
            }
        EXPECT_EQ(cells.counts, want);
    }
}

namespace {

// Cross plot of x (rows) against y (columns), counted on the matrix: vertical
// runs of each column, diagonal runs of each offset d = j - i, points by
// offset (index d + Nx - 1).
Streamed bruteCross(const std::vector<double>& x, int nx, const std::vector<double>& y, int ny,
                    int m, const StreamCase& c) {
    std::vector<char> R(static_cast<std::size_t>(nx) * ny, 0);
    Streamed s;
    auto at = [&](int i, int j) { return R[i + static_cast<std::size_t>(j) * nx] != 0; };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            double d = 0.0;
            for (int k = 0; k < m; ++k) {
                const double e = x[i + k * nx] - y[j + k * ny];
                if (c.norm == Norm::maximum) d = std::max(d, std::fabs(e));
                if (c.norm == Norm::euclidean) d += e * e;
                if (c.norm == Norm::manhattan) d += std::fabs(e);
            }
            if (c.norm == Norm::euclidean) d = std::sqrt(d);
            // Unlike bruteStream, the window is not raised to 1: with window 0 the points with i
            // == j are kept, since x and y are different series and such a point is not trivial.
            if (std::abs(i - j) >= c.window && d < c.radius) {
                R[i + static_cast<std::size_t>(j) * nx] = 1;
                ++s.points;
            }
        }
    const int lines = std::max(nx, ny);
    s.h.vertical.assign(lines, 0);
    s.h.diagonal.assign(lines, 0);
    // Offsets run from -(nx - 1) to ny - 1, which is nx + ny - 1 values; for 7 by 30, offset -6 is
    // index 0 and offset 29 is index 35.
    s.h.recurrence.assign(nx + ny - 1, 0);
    s.white.assign(lines, 0);
    for (int j = 0; j < ny; ++j) {
        int run = 0, lastPoint = -1;
        for (int i = 0; i <= nx; ++i) {
            if (i < nx && at(i, j)) {
                ++run;
                // White vertical line: the empty rows since the column's last point.
                if (lastPoint >= 0 && i - lastPoint > 1) ++s.white[i - lastPoint - 2];
                lastPoint = i;
            } else {
                if (run >= std::max(c.minV, 1)) ++s.h.vertical[run - 1];
                run = 0;
            }
        }
    }
    // A cross plot has no mirror half, so both sides of the main diagonal are walked, nothing is
    // doubled and no main diagonal line is added.
    for (int d = -(nx - 1); d < ny; ++d) {
        int run = 0;
        // Starting at max(0, -d) keeps the column i + d from being negative when d is below 0.
        for (int i = std::max(0, -d); i <= nx; ++i) {
            const bool point = i < nx && i + d < ny && at(i, i + d);
            if (point) {
                ++run;
                ++s.h.recurrence[d + nx - 1];
            } else {
                if (run >= std::max(c.minD, 1)) ++s.h.diagonal[run - 1];
                run = 0;
            }
            // This comes after the run has been handled: the step with i + d == ny is not a point
            // and first closes a line that reaches the last column. Breaking earlier would lose
            // that line.
            if (i + d >= ny) break;
        }
    }
    return s;
}

}  // namespace

TEST(StreamingRecurrence, CrossPlotsMatchTheMatrixForEveryBandingAndThreadCount) {
    using chaosbox::recurrence::PlotKind;
    std::uint32_t seed = 300;
    // A single cell, a wide plot, a tall one and a square one, so that rows and columns mixed up
    // in a size or stride show.
    for (Norm norm : {Norm::maximum, Norm::euclidean})
        for (auto [nx, ny] : {std::pair{1, 1}, std::pair{7, 30}, std::pair{45, 12}, std::pair{60, 60}})
            for (int window : {0, 3})
                for (double radius : {0.5, 1.25}) {
                    const int m = 2;
                    const auto x = testing_util::coarseMatrix(nx, m, seed++, 3);
                    const auto y = testing_util::coarseMatrix(ny, m, seed++, 3);
                    StreamCase c{nx, m, norm, radius, window, 2, 2};
                    auto settings = settingsOf(c, 4);
                    settings.kind = PlotKind::cross;
                    const Streamed want = bruteCross(x, nx, y, ny, m, c);
                    chaosbox::recurrence::RecurrenceStream stream(x.data(), nx, m, settings,
                                                                  y.data(), ny, m);
                    // One plot object serves all band heights and then the threaded run, so
                    // counting must not leave anything behind in it that changes the next result.
                    for (int bandRows : {1, 4, nx}) {
                        Streamed got;
                        got.h.vertical.assign(stream.lineSize(), -1);
                        got.h.diagonal.assign(stream.lineSize(), -1);
                        got.h.recurrence.assign(stream.recurrenceSize(), -1);
                        got.white.assign(stream.lineSize(), -1);
                        got.points = chaosbox::recurrence::streamHistograms(
                            stream, bandRows, got.h.vertical.data(), got.h.diagonal.data(),
                            got.h.recurrence.data(), got.white.data());
                        ASSERT_EQ(got.h, want.h) << nx << "x" << ny << " w " << window << " r "
                                                 << radius << " band " << bandRows;
                        ASSERT_EQ(got.white, want.white);
                        ASSERT_EQ(got.points, want.points);
                    }
                    const Streamed many = threaded(stream, 3, 3);
                    ASSERT_EQ(many.h, want.h);
                    ASSERT_EQ(many.white, want.white);
                }
}

TEST(StreamingRecurrence, JointPlotsAreTheProductOfTwoPlots) {
    using chaosbox::recurrence::PlotKind;
    const int n = 120;
    const auto x = testing_util::coarseMatrix(n, 2, 41, 3);
    const auto y = testing_util::coarseMatrix(n, 3, 42, 2);
    for (Norm norm : {Norm::maximum, Norm::manhattan}) {
        StreamCase c{n, 2, norm, 1.5, 2, 2, 2};
        auto settings = settingsOf(c, 5);
        settings.kind = PlotKind::joint;
        // The second plot has its own radius, and y has three coordinates against two for x; only
        // the number of vectors has to agree.
        settings.radiusY = 1.0;
        chaosbox::recurrence::RecurrenceStream stream(x.data(), n, 2, settings, y.data(), n, 3);
        // The lists of the product of the two plots, through getHistograms.
        Lists lists(n);
        std::vector<char> R(static_cast<std::size_t>(n) * n, 0);
        // A joint point needs both distances below their own radius, and the window applies to the
        // pair once. j runs upwards, so the lists are ascending and can go through getHistograms.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (std::abs(i - j) >= 2 && bruteDistance(x, n, 2, i, j, norm) < 1.5 &&
                    bruteDistance(y, n, 3, i, j, norm) < 1.0)
                    lists[i].push_back(j);
        const Histograms want = run(Plot(lists), c.minV, c.minD);
        for (int bandRows : {1, 9, n}) {
            Streamed got;
            got.h.vertical.assign(n, -1);
            got.h.diagonal.assign(n, -1);
            got.h.recurrence.assign(n, -1);
            got.white.assign(n, -1);
            chaosbox::recurrence::streamHistograms(stream, bandRows, got.h.vertical.data(),
                                                   got.h.diagonal.data(), got.h.recurrence.data(),
                                                   got.white.data());
            ASSERT_EQ(got.h, want);
        }
    }
}
