// Vertical-line, diagonal-line and recurrence-count histograms of a recurrence
// plot held as neighbour lists (Eckmann, Kamphorst and Ruelle 1987; Zbilut and
// Webber 1992). Works on the caller's arrays alone: no scratch storage.
#include "fp_contract.hpp"
#include "histograms.hpp"

#include <algorithm>

#include "chaosbox.h"

namespace chaosbox::recurrence {

namespace {

// Length of the diagonal line whose first point is (i, j), 0 <= i <= j < N: one
// point plus every (i+t, j+t) that follows without a gap before the last column.
// Rows i+t stay below N because i <= j.
template <class Contains>
int lineLength(int i, int j, const NeighbourLists& lists, Contains contains) noexcept {
    const int n = lists.vectorCount;
    int length = 1;
    for (int r = i + 1, k = j + 1; k < n; ++r, ++k) {
        if (!contains(r, k)) break;
        ++length;
    }
    return length;
}

inline void countLine(int length, int minLength, int* histogram) noexcept {
    if (length >= minLength) saturatingIncrement(histogram[length - 1]);
}

// Position of the first entry >= value in a strictly ascending strided list.
inline std::ptrdiff_t lowerBound(const int* row, std::ptrdiff_t stride, std::ptrdiff_t lo,
                                 std::ptrdiff_t hi, int value) noexcept {
    while (lo < hi) {
        const std::ptrdiff_t mid = lo + (hi - lo) / 2;
        if (row[mid * stride] < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The same position found by galloping outwards from `hint`: O(log d) probes
// for an answer d entries away. Consecutive rows of a recurrence plot hold
// similar lists, so a point's position in its row predicts the position of the
// next point of its line in the next row.
inline std::ptrdiff_t lowerBoundNear(const int* row, std::ptrdiff_t stride, std::ptrdiff_t length,
                                     int value, std::ptrdiff_t hint) noexcept {
    if (length <= 0) return 0;
    std::ptrdiff_t at = hint < 0 ? 0 : (hint >= length ? length - 1 : hint);
    std::ptrdiff_t step = 1;
    if (row[at * stride] < value) {
        // The answer lies beyond `at`.
        while (step < length - at && row[(at + step) * stride] < value) {
            at += step;
            step *= 2;
        }
        return lowerBound(row, stride, at + 1, std::min(at + step, length), value);
    }
    // row[at] >= value: the answer is `at` or before it.
    while (step <= at && row[(at - step) * stride] >= value) {
        at -= step;
        step *= 2;
    }
    return lowerBound(row, stride, step <= at ? at - step + 1 : 0, at, value);
}

// The scan with every membership test made from the front of the list; the
// answer does not depend on the order of the lists.
void scanFromFront(const NeighbourLists& lists, int minLength, int* diagonal,
                   int* recurrence) noexcept {
    const int n = lists.vectorCount;
    const std::ptrdiff_t stride = lists.stride();
    auto contains = [&](int r, int k) {
        return containsFromFront(lists.row(r), stride, lists.length(r), k);
    };
    for (int i = 0; i < n; ++i) {
        const int* row = lists.row(i);
        const int length = lists.length(i);
        for (std::ptrdiff_t c = 0; c < length; ++c) {
            const int j = row[c * stride];
            // Points below the diagonal are mirror images of points counted from
            // another row; entries at or past N are no vector at all.
            if (j <= i || j >= n) continue;
            saturatingIncrement(recurrence[j - i - 1]);
            // A line starting at (i, j) has at most N - j points: when that is
            // short of minLength, whether (i, j) starts a line does not matter.
            if (n - j < minLength) continue;
            if (i == 0 || !contains(i - 1, j - 1))
                countLine(lineLength(i, j, lists, contains), minLength, diagonal);
        }
    }
}

// The same scan for strictly ascending lists. Row i and row i-1 are then walked
// together (the candidates j-1 rise with j), so the start test costs O(1)
// amortised instead of a scan of row i-1, and each further point of a line is a
// galloping search instead of a front scan. Membership answers, and so the
// histograms, are identical.
void scanAscending(const NeighbourLists& lists, int minLength, int from, int to, int* diagonal,
                   int* recurrence) noexcept {
    const int n = lists.vectorCount;
    const std::ptrdiff_t stride = lists.stride();
    for (int i = from; i < to; ++i) {
        const int* row = lists.row(i);
        const std::ptrdiff_t length = lists.length(i);
        const int* previous = i > 0 ? lists.row(i - 1) : nullptr;
        const std::ptrdiff_t previousLength = i > 0 ? lists.length(i - 1) : 0;
        std::ptrdiff_t p = 0;  // first entry of row i-1 not below the candidate j-1
        // Entries up to i lie on or below the diagonal: start past them.
        for (std::ptrdiff_t c = lowerBound(row, stride, 0, length, i + 1); c < length; ++c) {
            const int j = row[c * stride];
            if (j >= n) break;  // ascending: every later entry is out of range too
            saturatingIncrement(recurrence[j - i - 1]);
            if (n - j < minLength) continue;
            if (previous != nullptr) {
                while (p < previousLength && previous[p * stride] < j - 1) ++p;
                if (p < previousLength && previous[p * stride] == j - 1) continue;
            }
            // (i, j) starts a line: follow it, each row's search starting where
            // the previous point was found.
            std::ptrdiff_t hint = c;
            auto contains = [&](int r, int k) {
                const int* next = lists.row(r);
                const std::ptrdiff_t nextLength = lists.length(r);
                hint = lowerBoundNear(next, stride, nextLength, k, hint);
                return hint < nextLength && next[hint * stride] == k;
            };
            countLine(lineLength(i, j, lists, contains), minLength, diagonal);
        }
    }
}

}  // namespace

int isContained(int candidate, int vectorIndex, const int* matrix, int vectorCount,
                int listLength) noexcept {
    if (vectorIndex < 0 || vectorIndex >= vectorCount) return 0;
    return containsFromFront(matrix + vectorIndex, vectorCount, listLength, candidate) ? 1 : 0;
}

void followLine(int startVector, int startNeighbour, const NeighbourLists& lists,
                int* lengthHistogram, int minLength) noexcept {
    if (startVector < 0 || startNeighbour < startVector || startNeighbour >= lists.vectorCount)
        return;
    const std::ptrdiff_t stride = lists.stride();
    auto contains = [&](int r, int k) {
        return containsFromFront(lists.row(r), stride, lists.length(r), k);
    };
    countLine(lineLength(startVector, startNeighbour, lists, contains), minLength,
              lengthHistogram);
}

void verticalHistogram(const NeighbourLists& lists, int minLength, int* histogram) noexcept {
    const int n = lists.vectorCount;
    if (n <= 0) return;
    std::fill(histogram, histogram + n, 0);
    addVerticalLines(lists, minLength, 0, n, histogram);
}

void addVerticalLines(const NeighbourLists& lists, int minLength, int from, int to,
                      int* histogram) noexcept {
    const int n = lists.vectorCount;
    const std::ptrdiff_t stride = lists.stride();
    for (int i = from; i < to; ++i) {
        const int* row = lists.row(i);
        const int length = lists.length(i);
        // A run holds distinct consecutive values of 0 .. N-1, so run <= N and
        // histogram[run - 1] stays inside the array.
        int run = 0, last = 0;
        for (std::ptrdiff_t c = 0; c < length; ++c) {
            const int v = row[c * stride];
            if (v < 0 || v >= n) continue;
            if (run > 0 && v == last + 1) {
                ++run;
            } else {
                if (run > 0) countLine(run, minLength, histogram);
                run = 1;
            }
            last = v;
        }
        if (run > 0) countLine(run, minLength, histogram);
    }
}

bool listsStrictlyAscending(const NeighbourLists& lists) noexcept {
    const std::ptrdiff_t stride = lists.stride();
    for (int i = 0; i < lists.vectorCount; ++i) {
        const int* row = lists.row(i);
        const int length = lists.length(i);
        for (std::ptrdiff_t c = 1; c < length; ++c)
            if (row[c * stride] <= row[(c - 1) * stride]) return false;
    }
    return true;
}

void diagonalAndRecurrenceHistograms(const NeighbourLists& lists, int minLength,
                                     int* diagonalHistogram, int* recurrenceHistogram,
                                     MembershipSearch search) noexcept {
    const int n = lists.vectorCount;
    if (n <= 0) return;
    std::fill(diagonalHistogram, diagonalHistogram + n, 0);
    std::fill(recurrenceHistogram, recurrenceHistogram + n, 0);
    if (search == MembershipSearch::automatic && listsStrictlyAscending(lists))
        scanAscending(lists, minLength, 0, n, diagonalHistogram, recurrenceHistogram);
    else
        scanFromFront(lists, minLength, diagonalHistogram, recurrenceHistogram);
    completeDiagonalHistograms(n, diagonalHistogram, recurrenceHistogram);
}

void addDiagonalLines(const NeighbourLists& lists, int minLength, int from, int to,
                      int* diagonalHistogram, int* recurrenceHistogram) noexcept {
    scanAscending(lists, minLength, from, to, diagonalHistogram, recurrenceHistogram);
}

void completeDiagonalHistograms(int vectorCount, int* diagonalHistogram,
                                int* recurrenceHistogram) noexcept {
    const int n = vectorCount;
    if (n <= 0) return;
    // Only the upper half was scanned; the lower half is its mirror image.
    for (int k = 0; k < n; ++k) {
        diagonalHistogram[k] = saturatingDouble(diagonalHistogram[k]);
        recurrenceHistogram[k] = saturatingDouble(recurrenceHistogram[k]);
    }
    // The main diagonal: one line of length N, counted once whatever minLength is.
    // Every other line has at most N - 1 points, so this entry was 0.
    diagonalHistogram[n - 1] = 1;
}

}  // namespace chaosbox::recurrence

extern "C" {

void getVerticalHistogram(const int* neighbourMatrix, const int* neighbourCounts,
                          const int* vectorCount, const int* minVerticalLength,
                          int* verticalHistogram) {
    chaosbox::recurrence::verticalHistogram({neighbourMatrix, neighbourCounts, *vectorCount},
                                            *minVerticalLength, verticalHistogram);
}

void getDiagonalHistogramRecurrenceHistogram(const int* neighbourMatrix,
                                             const int* neighbourCounts, const int* vectorCount,
                                             const int* minDiagonalLength,
                                             int* diagonalHistogram, int* recurrenceHistogram) {
    chaosbox::recurrence::diagonalAndRecurrenceHistograms(
        {neighbourMatrix, neighbourCounts, *vectorCount}, *minDiagonalLength, diagonalHistogram,
        recurrenceHistogram);
}

void getHistograms(const int* neighbourMatrix, const int* neighbourCounts,
                   const int* vectorCount, const int* minVerticalLength,
                   const int* minDiagonalLength, int* verticalHistogram, int* diagonalHistogram,
                   int* recurrenceHistogram) {
    getVerticalHistogram(neighbourMatrix, neighbourCounts, vectorCount, minVerticalLength,
                         verticalHistogram);
    getDiagonalHistogramRecurrenceHistogram(neighbourMatrix, neighbourCounts, vectorCount,
                                            minDiagonalLength, diagonalHistogram,
                                            recurrenceHistogram);
}

int isContainedInNeighbourhood(int candidate, int vectorIndex, const int* neighbourMatrix,
                               int vectorCount, int listLength) {
    return chaosbox::recurrence::isContained(candidate, vectorIndex, neighbourMatrix, vectorCount,
                                             listLength);
}

void updateLengthHistogram(int startVector, int startNeighbour, const int* neighbourMatrix,
                           const int* neighbourCounts, int vectorCount, int* lengthHistogram,
                           int minLength) {
    chaosbox::recurrence::followLine(startVector, startNeighbour,
                                     {neighbourMatrix, neighbourCounts, vectorCount},
                                     lengthHistogram, minLength);
}

}  // extern "C"
