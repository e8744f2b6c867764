// Box-assisted neighbour search in the maximum norm: a wrapping nb x nb grid of
// boxes of side eps keyed by the first and last coordinate (a counting sort),
// queried through the 3 x 3 block of boxes around a reference vector.
#pragma once

#include <climits>
#include <cstddef>
#include <vector>

namespace chaosbox::neighbours {

// Largest magnitude of a box coordinate: a quotient beyond it saturates, so the
// neighbouring coordinates +-1 of any box coordinate stay 32-bit ints.
constexpr int kMaxBoxCoordinate = 2147483646;  // 2^31 - 2

// x / eps truncated toward zero; saturated beyond the 32-bit range, NaN -> 0.
inline int boxCoordinate(double x, double eps) noexcept {
    const double q = x / eps;
    if (!(q == q)) return 0;
    if (q >= static_cast<double>(kMaxBoxCoordinate)) return kMaxBoxCoordinate;
    if (q <= -static_cast<double>(kMaxBoxCoordinate)) return -kMaxBoxCoordinate;
    return static_cast<int>(q);
}

// Non-negative residue of q modulo nb (nb >= 1).
inline int wrapCoordinate(int q, int nb) noexcept { return ((q % nb) + nb) % nb; }

// True when nb boxes per side give a box table (nb*nb + 1 ints) that fits the
// 32-bit counts used throughout.
bool validBoxesPerSide(int nb) noexcept;

// The up to nine distinct boxes around box coordinates (X, Y), in scan order:
// a = X-1, X, X+1 outer, b = Y-1, Y, Y+1 inner. Boxes named twice (nb < 3) are
// kept at their first place only. Returns how many were written to boxes[9].
int boxesAround(int X, int Y, int nb, int boxes[9]) noexcept;

// Builds the grid in caller storage: boxStart (nb*nb + 1) and boxedPoints (N).
// Requires validBoxesPerSide(nb).
void buildGrid(const double* phaseSpace, int vectorCount, int embeddingDim, double radius,
               int boxesPerSide, int* boxStart, int* boxedPoints) noexcept;

// Lists the neighbours of vector i from a grid in caller storage; returns the
// count written to neighbours. Requires validBoxesPerSide(nb) and 0 <= i < N.
int searchGrid(const double* phaseSpace, int referenceIndex, int vectorCount, int embeddingDim,
               double radius, int boxesPerSide, const int* boxStart, const int* boxedPoints,
               int* neighbours) noexcept;

// Values carried in each packed row besides the matrix coordinates, for callers
// that read more samples of every listed neighbour (the correlation sums read
// the coordinates that larger embedding dimensions add): value e of row j is
// series[j + offsets[e]], for the rows j < rows; the other rows carry NaN.
struct PackedSamples {
    const double* series = nullptr;
    const std::ptrdiff_t* offsets = nullptr;
    int count = 0;
    int rows = 0;
};

// The grid used by the estimators. Besides the box table and the permutation it
// keeps the coordinates in box order (row-major by permutation position), so
// that a query reads the candidates of a box from consecutive memory instead of
// gathering them across the column-major matrix. The neighbour lists it returns
// are exactly those of searchGrid, in the same order.
//
// All storage is obtained in the constructor (std::bad_alloc or
// std::length_error on failure); build() and search() allocate nothing.
class BoxGrid {
public:
    // boxStartStorage: caller storage of nb*nb + 1 ints for the box table, or
    // nullptr to let the grid own it. Throws std::length_error when nb is not
    // valid (see validBoxesPerSide).
    BoxGrid(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
            int* boxStartStorage = nullptr, PackedSamples samples = {});

    // (Re)builds the grid with box side `radius`.
    void build(double radius) noexcept;

    // Lists the neighbours of vector i (0 <= i < N) within the radius of the
    // last build into neighbours (capacity N) and returns their count. When
    // distances is not null, distances[n] receives the max-norm distance of
    // neighbour n: the largest |difference| over all columns, starting from 0,
    // a NaN difference never raising it. Only neighbours j with
    // lowest <= j < end are listed (the others are passed over, the order of
    // the rest is unchanged): callers that discard partners by index skip them
    // before their distance is formed. When positions is not null (capacity N),
    // positions[n] receives the packed row of neighbour n (see samples()).
    int search(int referenceIndex, int* neighbours, double* distances = nullptr, int lowest = 0,
               int end = INT_MAX, int* positions = nullptr) const noexcept;

    // The carried samples of the neighbour at packed row `position`.
    const double* samples(int position) const noexcept {
        return carried_.data() + static_cast<std::ptrdiff_t>(position) * extra_.count;
    }

    int vectorCount() const noexcept { return n_; }
    int embeddingDim() const noexcept { return m_; }
    double radius() const noexcept { return eps_; }
    const int* boxStart() const noexcept { return boxStart_; }
    const int* boxedPoints() const noexcept { return boxedPoints_.data(); }

private:
    template <bool WantPositions>
    int searchBoxes(int i, int* neighbours, double* distances, int lowest, int end,
                    int* positions) const noexcept;

    const double* x_;
    int n_, m_, nb_;
    PackedSamples extra_;
    double eps_ = 0.0;
    std::vector<int> ownBoxStart_;
    int* boxStart_;
    std::vector<int> boxedPoints_;
    std::vector<int> boxOfVector_;  // box, then permutation position, of each vector
    std::vector<double> packed_;   // packed_[p*m + c] = x(boxedPoints[p], c)
    // carried_[p*count + e]: sample e of vector boxedPoints[p]; apart from the
    // coordinates, so that the candidate scan reads no more than it tests.
    std::vector<double> carried_;
};

}  // namespace chaosbox::neighbours
