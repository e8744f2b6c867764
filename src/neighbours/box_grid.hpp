// Box-assisted neighbour search in the maximum norm: a wrapping nb x nb grid of
// boxes of side eps keyed by the first and last coordinate (a counting sort),
// queried through the 3 x 3 block of boxes around a reference vector.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace chaosbox::neighbours {

// x / eps truncated toward zero. Every quotient inside the 32-bit range keeps
// its truncated value (down to -2^31 and up to 2^31 - 1); beyond it the
// coordinate saturates at INT_MIN or INT_MAX, and a NaN quotient gives 0.
// Saturation is monotone and never moves two quotients apart, so two values
// less than eps apart still get coordinates at most 1 apart.
inline int boxCoordinate(double x, double eps) noexcept {
    const double q = x / eps;
    if (!(q == q)) return 0;
    // 2^31 itself is the first quotient that does not truncate into an int;
    // anything above -2^31 - 1 truncates to at least INT_MIN.
    if (q >= 2147483648.0) return INT_MAX;
    if (q <= -2147483649.0) return INT_MIN;
    return static_cast<int>(q);
}

// Non-negative residue of a box coordinate, or of a coordinate +-1 formed in 64
// bits, modulo nb (nb >= 1).
inline int wrapCoordinate(std::int64_t q, int nb) noexcept {
    return static_cast<int>(((q % nb) + nb) % nb);
}

// True when nb boxes per side give a box table (nb*nb + 1 ints) that fits the
// 32-bit counts used throughout.
bool validBoxesPerSide(int nb) noexcept;

// The largest such nb: 46340^2 + 1 fits 32 bits, 46341^2 + 1 does not.
constexpr int kMaxBoxesPerSide = 46340;
static_assert(std::int64_t{kMaxBoxesPerSide} * kMaxBoxesPerSide + 1 <= INT_MAX &&
              std::int64_t{kMaxBoxesPerSide + 1} * (kMaxBoxesPerSide + 1) + 1 > INT_MAX);

// The most boxes a search scans: (2*reach + 1)^2 for the largest reach. The
// largest reach is also the finest subdivision: boxes of radius / kMaxReach.
constexpr int kMaxReach = 2;
constexpr int kMaxBoxesAround = (2 * kMaxReach + 1) * (2 * kMaxReach + 1);

// The distinct boxes around box coordinates (X, Y), in scan order: a = X-reach
// .. X+reach outer, b = Y-reach .. Y+reach inner (reach 1: the nine boxes),
// each formed in 64 bits and wrapped. Boxes named twice (nb < 2*reach + 1) are
// kept at their first place only. Returns how many were written to boxes
// (room for (2*reach + 1)^2; 1 <= reach <= kMaxReach).
int boxesAround(int X, int Y, int nb, int* boxes, int reach = 1) noexcept;

// The candidate test of every search over the grid: a candidate lies within
// `radius` of the reference unless some coordinate difference reaches it
// (|difference| >= radius; a NaN difference never does). The two gridded
// columns 0 and m-1 are tested together without a branch, since about half of
// the candidates of the nine boxes fail them; only a candidate that passes
// both goes on to the others. `distance` receives the max-norm distance of a
// candidate that passes: the largest non-NaN |difference|, starting from 0.
// reference(c) and candidate(c) give coordinate c of the two vectors.
template <class Reference, class Candidate>
inline bool candidateWithin(const Reference& reference, const Candidate& candidate,
                            int embeddingDim, double radius, double& distance) noexcept {
    const int last = embeddingDim - 1;
    const double first = std::fabs(reference(0) - candidate(0));
    const double lastDifference = std::fabs(reference(last) - candidate(last));
    bool pass = !(first >= radius) & !(lastDifference >= radius);
    // A NaN difference compares false and so never becomes the largest.
    double largest = first > 0.0 ? first : 0.0;
    largest = lastDifference > largest ? lastDifference : largest;
    if (last > 1 && pass) {
        for (int c = 1; c < last; ++c) {
            const double d = std::fabs(reference(c) - candidate(c));
            if (d >= radius) {
                pass = false;
                break;
            }
            if (d > largest) largest = d;
        }
    }
    distance = largest;
    return pass;
}

// The grid: box table `boxStart` (nb*nb + 1 ints) and point permutation
// `boxedPoints` (N ints), built by a counting sort of the vectors by box.
//
// A grid either works in the caller's storage for both arrays (the exported
// routines: nothing is obtained, candidates are read from the column-major
// matrix), or owns its permutation (and its box table, unless the caller lends
// that) and then also keeps every vector's coordinates in box order, so that a
// query reads the candidates of a box from consecutive memory. The lists are
// the same either way, in the same order.
//
// A grid points into buffers (its own or the caller's), so it is neither copied
// nor moved.
class BoxGrid {
public:
    // Caller storage for both arrays; allocates nothing. Requires
    // validBoxesPerSide(nb).
    struct CallerStorage {
        int* boxStart;
        int* boxedPoints;
    };
    BoxGrid(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
            CallerStorage storage) noexcept;

    // Own permutation and packed coordinates; boxStartStorage: caller storage
    // of nb*nb + 1 ints for the box table, or nullptr to own it too. Throws
    // std::length_error when nb is not valid (see validBoxesPerSide) and
    // std::bad_alloc; build() and search() allocate nothing.
    //
    // subdivision s (1 or 2, see subdivides): boxes of side radius / s, and a
    // query scans the (2s + 1)^2 boxes around the reference's (values less than
    // the radius apart have box coordinates at most s apart). A finer grid
    // examines fewer candidates per neighbour found (25/16 instead of 9/4 for
    // evenly spread data) and lists the same neighbours, in another order.
    BoxGrid(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
            int* boxStartStorage = nullptr, int subdivision = 1);

    // True when boxes of side radius / 2 keep the box coordinates of a grid of
    // side radius exactly doubled before truncation (radius / 2 exact: radius
    // finite and at least twice the smallest normal double), so that scanning
    // two boxes to each side finds every vector the plain grid finds.
    static bool subdivides(double radius) noexcept;

    BoxGrid(const BoxGrid&) = delete;
    BoxGrid& operator=(const BoxGrid&) = delete;

    // (Re)builds the grid with box side `radius`. Each box is filled from its
    // end, so its indices stand in descending order.
    void build(double radius) noexcept;

    // Takes the arrays as a build with `radius` left them, without building
    // (a grid in caller storage that boxAssistant filled).
    void assumeBuilt(double radius) noexcept {
        radius_ = radius;
        side_ = radius;
    }

    // Lists the neighbours of vector i (0 <= i < N) within the radius of the
    // build into neighbours (capacity N) and returns their count: the nine
    // boxes in scan order, ascending index within a box. When distances is not
    // null, distances[n] receives the max-norm distance of neighbour n (see
    // candidateWithin). An owning grid may write both arrays beyond the count
    // (never beyond N entries); a grid in caller storage writes nothing there.
    int search(int referenceIndex, int* neighbours, double* distances = nullptr) const noexcept;

    // The distinct boxes scanned for vector i, in scan order (see boxesAround,
    // reach = subdivision), into boxes (room for kMaxBoxesAround).
    int boxesOf(int referenceIndex, int* boxes) const noexcept;

    // The box scan of every search over the grid: calls run(first, last) with
    // the positions first .. last - 1 of boxedPoints that each box scanned for
    // vector i holds, box by box in scan order. Within a box the indices
    // stand in descending order (see build).
    template <class Run>
    void scanBoxes(int referenceIndex, Run&& run) const noexcept {
        int boxes[kMaxBoxesAround];
        const int count = boxesOf(referenceIndex, boxes);
        const int* start = boxStart_;
        for (int b = 0; b < count; ++b) run(start[boxes[b]], start[boxes[b] + 1]);
    }

    // Owning grids only: the permutation position of vector i, and the
    // coordinates of the vector at position p (m consecutive doubles).
    int positionOf(int i) const noexcept { return position_[static_cast<std::size_t>(i)]; }
    const double* packedRow(int p) const noexcept {
        return packed_.data() + static_cast<std::ptrdiff_t>(p) * m_;
    }

    int vectorCount() const noexcept { return n_; }
    int embeddingDim() const noexcept { return m_; }
    int boxesPerSide() const noexcept { return nb_; }
    double radius() const noexcept { return radius_; }
    const double* phaseSpace() const noexcept { return x_; }
    const int* boxStart() const noexcept { return boxStart_; }
    const int* boxedPoints() const noexcept { return boxedPoints_; }

private:
    template <bool StoreAll, int Columns, class Coordinates>
    int searchWith(int i, const Coordinates& candidate, int* neighbours,
                   double* distances) const noexcept;

    const double* x_;
    int n_, m_, nb_;
    int subdivision_ = 1;
    double radius_ = 0.0;
    double side_ = 0.0;  // radius_ / subdivision_
    bool packs_ = false;  // owning grid: keeps positions and packed coordinates
    std::vector<int> ownBoxStart_;
    std::vector<int> ownBoxedPoints_;
    int* boxStart_;
    int* boxedPoints_;
    std::vector<int> position_;   // box, then permutation position, of each vector
    std::vector<double> packed_;  // packed_[p*m + c] = x(boxedPoints[p], c)
};

static_assert(!std::is_copy_constructible_v<BoxGrid> && !std::is_copy_assignable_v<BoxGrid>);

// The exported build and search over caller storage (boxAssistant,
// neighbourSearchFromBoxes). Require validBoxesPerSide(nb); the search also
// 0 <= i < N and m >= 1. m < 1 builds as for no vectors.
void buildGrid(const double* phaseSpace, int vectorCount, int embeddingDim, double radius,
               int boxesPerSide, int* boxStart, int* boxedPoints) noexcept;
int searchGrid(const double* phaseSpace, int referenceIndex, int vectorCount, int embeddingDim,
               double radius, int boxesPerSide, const int* boxStart, const int* boxedPoints,
               int* neighbours) noexcept;

}  // namespace chaosbox::neighbours
