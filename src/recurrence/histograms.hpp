// Line-length and recurrence-count histograms of a recurrence plot given as
// neighbour lists (recurrence quantification, Zbilut and Webber 1992; Marwan et
// al. 2007 for the vertical-line measures).
#pragma once

#include <climits>
#include <cstddef>

namespace chaosbox::recurrence {

// The neighbour lists of N vectors: entry c of list(i) is matrix[i + c*N], list(i)
// has counts[i] entries (a negative count is taken as 0). Offsets are formed in
// std::ptrdiff_t because i + c*N can pass 2^31 - 1 for large N.
//
// Compact form: when rows is not null, list(i) is the contiguous array
// rows[i][0 .. counts[i]-1] instead, and matrix is not read. Neighbour lists
// made in one piece (a whole recurrence plot) are held this way, in memory
// proportional to the number of recurrence points.
struct NeighbourLists {
    const int* matrix;
    const int* counts;
    int vectorCount;
    const int* const* rows = nullptr;

    int length(int i) const noexcept { return counts[i] > 0 ? counts[i] : 0; }
    // An empty matrix may have no storage at all: no pointer is formed into it.
    const int* row(int i) const noexcept {
        return rows != nullptr ? rows[i] : (matrix != nullptr ? matrix + i : nullptr);
    }
    std::ptrdiff_t stride() const noexcept { return rows != nullptr ? 1 : vectorCount; }
};

// Histogram counts never wrap: an increment or a doubling that would pass
// 2^31 - 1 stops there. Valid lists in a matrix of fewer than 2^31 entries never
// come near that bound (every counted point is one stored entry, and only half
// of them are counted before doubling).
inline void saturatingIncrement(int& count) noexcept { count += (count != INT_MAX); }
inline int saturatingDouble(int count) noexcept {
    return count > INT_MAX / 2 ? INT_MAX : 2 * count;
}

// True when candidate equals one of row[0], row[stride], ..., row[(length-1)*stride],
// compared from the front in that order. length <= 0 gives false.
inline bool containsFromFront(const int* row, std::ptrdiff_t stride, int length,
                              int candidate) noexcept {
    for (std::ptrdiff_t c = 0; c < length; ++c)
        if (row[c * stride] == candidate) return true;
    return false;
}

// Membership of candidate in the first listLength entries of row vectorIndex, by
// front scan. 0 for a vectorIndex outside 0 .. vectorCount-1 (which includes
// vectorCount <= 0) and for listLength <= 0.
int isContained(int candidate, int vectorIndex, const int* matrix, int vectorCount,
                int listLength) noexcept;

// Follows the diagonal line whose first point is (startVector, startNeighbour),
// taken as a recurrence point without a test, while (i+t, j+t) is one and j+t < N,
// searching each list from the front; adds 1 to lengthHistogram[L-1] when the
// length L reaches minLength. Writes nothing unless 0 <= startVector <=
// startNeighbour < N.
void followLine(int startVector, int startNeighbour, const NeighbourLists& lists,
                int* lengthHistogram, int minLength) noexcept;

// Vertical-line histogram, overwritten in entries 0 .. N-1 (nothing written for
// N <= 0). Entries outside 0 .. N-1 are passed over as if they were not in their
// list, so a run never holds more than N entries.
void verticalHistogram(const NeighbourLists& lists, int minLength, int* histogram) noexcept;

// How the diagonal scan tests membership in a list.
enum class MembershipSearch {
    // A merge-walk of consecutive rows and galloping searches when every list
    // is strictly ascending, otherwise the front scan: the same histograms,
    // much faster on dense plots.
    automatic,
    // Every list searched entry by entry from the front (the reference form).
    frontScan,
};

// True when every list is strictly ascending (out-of-range values included: for
// the in-range candidates that the diagonal scan seeks they change no answer).
bool listsStrictlyAscending(const NeighbourLists& lists) noexcept;

// The vertical lines of rows from .. to-1 only, added into histogram (N
// entries, not cleared). verticalHistogram is this over all rows after
// clearing; rows of one plot may be counted in parts and the parts summed.
void addVerticalLines(const NeighbourLists& lists, int minLength, int from, int to,
                      int* histogram) noexcept;

// The diagonal lines that start in rows from .. to-1 and the recurrence points
// of those rows, upper half only (j > i), added into both histograms (N
// entries, not cleared, not doubled). Lists must be strictly ascending
// (listsStrictlyAscending). diagonalAndRecurrenceHistograms on ascending lists
// is this over all rows, then doubling and the main diagonal (see
// completeDiagonalHistograms); rows may be scanned in parts and the parts summed.
void addDiagonalLines(const NeighbourLists& lists, int minLength, int from, int to,
                      int* diagonalHistogram, int* recurrenceHistogram) noexcept;

// Doubles both upper-half histograms (the lower half is the mirror image) and
// sets the main diagonal's entry N-1 of the diagonal histogram to 1.
void completeDiagonalHistograms(int vectorCount, int* diagonalHistogram,
                                int* recurrenceHistogram) noexcept;

// Diagonal-line and recurrence histograms, both overwritten in entries 0 .. N-1
// (nothing written for N <= 0). Only entries j with i < j < N of list(i) are
// read as points; entries outside 0 .. N-1 never count.
void diagonalAndRecurrenceHistograms(
    const NeighbourLists& lists, int minLength, int* diagonalHistogram, int* recurrenceHistogram,
    MembershipSearch search = MembershipSearch::automatic) noexcept;

}  // namespace chaosbox::recurrence
