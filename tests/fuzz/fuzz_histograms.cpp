// The recurrence histograms of neighbour lists (getVerticalHistogram,
// getDiagonalHistogramRecurrenceHistogram, getHistograms and the two building
// blocks) against brute-force line counts on a symmetric recurrence matrix;
// lists in any order give the same histograms; broken lists stay in bounds.
#include <algorithm>

#include "chaosbox.h"
#include "fuzz_input.hpp"

// Draws a symmetric recurrence matrix with an empty main diagonal, turns its rows into neighbour
// lists, and compares the histograms made from those lists with line lengths read straight off the
// matrix. The same expected histograms then serve for the reversed lists. Single lookups and one
// line update follow, and last come lists of arbitrary content, for which only non-negative bins
// are required.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 40), minV = in.range(-1, 5), minD = in.range(-1, 5);
    const int density = in.range(0, 255);
    std::vector<char> R(static_cast<std::size_t>(n) * n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) R[i * n + j] = R[j * n + i] = in.byte() < density;
    auto point = [&](int i, int j) { return R[static_cast<std::size_t>(i) * n + j] != 0; };
    std::vector<int> counts(n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) counts[i] += point(i, j);
    // At least one column, so the matrix has storage even when no point is recurrent.
    const int C = std::max(1, *std::max_element(counts.begin(), counts.end()));
    // Stored by columns: entry a of row i sits at i + a * n, so with n = 4 the third neighbour of
    // row 1 is at 9. Unused slots stay -1.
    std::vector<int> matrix(static_cast<std::size_t>(n) * C, -1);
    for (int i = 0; i < n; ++i) {
        int c = 0;
        for (int j = 0; j < n; ++j)
            if (point(i, j)) matrix[i + static_cast<std::size_t>(c++) * n] = j;
    }
    // Starting at -1 exposes any bin the routine leaves unwritten, since the expected bins start
    // at 0.
    std::vector<int> v(n, -1), d(n, -1), r(n, -1);
    getHistograms(matrix.data(), counts.data(), &n, &minV, &minD, v.data(), d.data(), r.data());

    std::vector<int> wv(n, 0), wd(n, 0), wr(n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n;) {
            if (!point(i, j)) {
                ++j;
                continue;
            }
            int L = 0;
            while (j < n && point(i, j)) ++L, ++j;
            // Length L goes to bin L - 1. A row 0 1 1 0 1 gives runs of 2 and 1; with minV = 2
            // only the first counts, and with minV <= 1 both do.
            if (L >= minV) ++wv[L - 1];
        }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (!point(i, j)) continue;
            // Only the upper triangle is walked, so each point, and each diagonal line below,
            // counts twice for its mirror image.
            wr[j - i - 1] += 2;
            // A point with a recurrent predecessor lies inside a line already counted from its
            // start.
            if (i > 0 && point(i - 1, j - 1)) continue;
            int L = 0;
            while (j + L < n && point(i + L, j + L)) ++L;
            if (L >= minD) wd[L - 1] += 2;
        }
    // The main diagonal counts as one line of length n whatever minD is, though the lists never
    // hold it. Other diagonals reach n - 1 at most, so this bin is otherwise empty.
    wd[n - 1] = 1;
    FUZZ_CHECK(v == wv && d == wd && r == wr);

    // The same lists reversed (not ascending): the entry-by-entry scans.
    std::vector<int> reversed = matrix;
    // Swaps only the first counts[i] entries, which keeps the -1 padding at the end.
    for (int i = 0; i < n; ++i)
        for (int a = 0, b = counts[i] - 1; a < b; ++a, --b)
            std::swap(reversed[i + static_cast<std::size_t>(a) * n], reversed[i + static_cast<std::size_t>(b) * n]);
    std::vector<int> d2(n, -1), r2(n, -1);
    getDiagonalHistogramRecurrenceHistogram(reversed.data(), counts.data(), &n, &minD, d2.data(), r2.data());
    FUZZ_CHECK(d2 == wd && r2 == wr);

    // The building blocks, by value.
    const int i = in.range(0, n - 1), j = in.range(0, n - 1);
    FUZZ_CHECK(isContainedInNeighbourhood(j, i, matrix.data(), n, counts[i]) == (point(i, j) ? 1 : 0));
    FUZZ_CHECK(isContainedInNeighbourhood(j, n, matrix.data(), n, counts[0]) == 0);
    std::vector<int> line(n, 0);
    updateLengthHistogram(std::min(i, j), std::max(i, j), matrix.data(), counts.data(), n, line.data(), 1);
    {
        const int a = std::min(i, j), b = std::max(i, j);
        // The starting cell counts untested, so the length is 1 even if (a, b) is not recurrent or
        // a equals b.
        int L = 1;
        while (b + L < n && point(a + L, b + L)) ++L;
        std::vector<int> want(n, 0);
        want[L - 1] = 1;
        FUZZ_CHECK(line == want);
    }

    // Broken lists: arbitrary entries and lengths up to C stay in bounds.
    std::vector<int> broken(matrix.size());
    for (auto& e : broken) e = in.range(-3, n + 3);
    std::vector<int> lengths(n);
    // Lengths may be negative but never exceed C, the number of columns the matrix really has.
    for (auto& l : lengths) l = in.range(-2, C);
    getHistograms(broken.data(), lengths.data(), &n, &minV, &minD, v.data(), d.data(), r.data());
    for (int k = 0; k < n; ++k) FUZZ_CHECK(v[k] >= 0 && d[k] >= 0 && r[k] >= 0);
    return 0;
}
