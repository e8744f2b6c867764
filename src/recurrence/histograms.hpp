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
struct NeighbourLists {
    const int* matrix;
    const int* counts;
    int vectorCount;

    int length(int i) const noexcept { return counts[i] > 0 ? counts[i] : 0; }
    const int* row(int i) const noexcept { return matrix + i; }
    std::ptrdiff_t stride() const noexcept { return vectorCount; }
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

// Diagonal-line and recurrence histograms, both overwritten in entries 0 .. N-1
// (nothing written for N <= 0). Only entries j with i < j < N of list(i) are
// read as points; entries outside 0 .. N-1 never count.
void diagonalAndRecurrenceHistograms(
    const NeighbourLists& lists, int minLength, int* diagonalHistogram, int* recurrenceHistogram,
    MembershipSearch search = MembershipSearch::automatic) noexcept;

}  // namespace chaosbox::recurrence
