// Box-assisted neighbour search (the box-assisted method of Grassberger 1990,
// Schreiber 1995): grid build as a counting sort, nine-box query.
#include "fp_contract.hpp"
#include "box_grid.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "chaosbox.h"

namespace chaosbox::neighbours {

bool validBoxesPerSide(int nb) noexcept {
    return nb >= 1 && static_cast<std::int64_t>(nb) * nb + 1 <= INT_MAX;
}

namespace {

// Writes the distinct wrapped values of q - reach .. q + reach (formed in 64
// bits, so that q = INT_MIN or INT_MAX has its neighbours too) in that order;
// returns how many.
inline int distinctNeighbourhood(int q, int nb, int reach, int* out) noexcept {
    int count = 0;
    for (std::int64_t a = static_cast<std::int64_t>(q) - reach; a <= q + std::int64_t{reach}; ++a) {
        const int w = wrapCoordinate(a, nb);
        bool seen = false;
        for (int t = 0; t < count; ++t) seen |= out[t] == w;
        if (!seen) out[count++] = w;
    }
    return count;
}

}  // namespace

int boxesAround(int X, int Y, int nb, int* boxes, int reach) noexcept {
    int as[2 * kMaxReach + 1], bs[2 * kMaxReach + 1];
    const int firstCount = distinctNeighbourhood(X, nb, reach, as);
    const int lastCount = distinctNeighbourhood(Y, nb, reach, bs);
    int count = 0;
    for (int u = 0; u < firstCount; ++u)
        for (int v = 0; v < lastCount; ++v) boxes[count++] = nb * as[u] + bs[v];
    return count;
}

bool BoxGrid::subdivides(double radius) noexcept {
    return radius >= 2.0 * std::numeric_limits<double>::min() &&
           radius <= std::numeric_limits<double>::max();
}

BoxGrid::BoxGrid(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
                 CallerStorage storage) noexcept
    : x_(phaseSpace),
      n_(vectorCount < 0 || embeddingDim < 1 ? 0 : vectorCount),
      m_(embeddingDim < 1 ? 1 : embeddingDim),
      nb_(boxesPerSide),
      boxStart_(storage.boxStart),
      boxedPoints_(storage.boxedPoints) {}

BoxGrid::BoxGrid(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
                 int* boxStartStorage, int subdivision)
    : x_(phaseSpace),
      n_(vectorCount < 0 || embeddingDim < 1 ? 0 : vectorCount),
      m_(embeddingDim < 1 ? 1 : embeddingDim),
      nb_(boxesPerSide),
      subdivision_(std::min(std::max(subdivision, 1), kMaxReach)),
      boxStart_(boxStartStorage),
      boxedPoints_(nullptr) {
    if (!validBoxesPerSide(nb_)) throw std::length_error("boxesPerSide out of range");
    if (boxStart_ == nullptr) {
        ownBoxStart_.assign(static_cast<std::size_t>(nb_) * nb_ + 1, 0);
        boxStart_ = ownBoxStart_.data();
    }
    packs_ = true;
    ownBoxedPoints_.assign(static_cast<std::size_t>(n_), 0);
    boxedPoints_ = ownBoxedPoints_.data();
    position_.assign(static_cast<std::size_t>(n_), 0);
    packed_.assign(static_cast<std::size_t>(n_) * static_cast<std::size_t>(m_), 0.0);
}

void BoxGrid::build(double radius) noexcept {
    radius_ = radius;
    // Exact for subdivision 2 where the owner chose it (see subdivides).
    side_ = subdivision_ == 1 ? radius : radius / subdivision_;
    const int boxCount = nb_ * nb_;
    int* start = boxStart_;
    int* points = boxedPoints_;
    std::fill(start, start + boxCount + 1, 0);
    const double* firstColumn = x_;
    const double* lastColumn = x_ + static_cast<std::ptrdiff_t>(m_ - 1) * n_;
    const double side = side_;
    const int nb = nb_;
    const auto boxOf = [firstColumn, lastColumn, side, nb](int i) noexcept {
        return nb * wrapCoordinate(boxCoordinate(firstColumn[i], side), nb) +
               wrapCoordinate(boxCoordinate(lastColumn[i], side), nb);
    };
    if (!packs_) {
        // Caller storage: the box of each vector is computed afresh in both
        // passes, as there is no room to keep it.
        for (int i = 0; i < n_; ++i) ++start[boxOf(i)];
        for (int k = 0; k < boxCount; ++k) start[k + 1] += start[k];
        for (int i = 0; i < n_; ++i) points[--start[boxOf(i)]] = i;
        return;
    }
    // The same counting sort with each vector's box computed once, and its
    // coordinates copied to their box-ordered place once it is placed: the
    // matrix is read in order, column by column, instead of gathered.
    int* box = position_.data();
    for (int i = 0; i < n_; ++i) {
        box[i] = boxOf(i);
        ++start[box[i]];
    }
    for (int k = 0; k < boxCount; ++k) start[k + 1] += start[k];
    for (int i = 0; i < n_; ++i) {
        const int p = --start[box[i]];
        points[p] = i;
        box[i] = p;  // from here on: the position of vector i
    }
    const std::ptrdiff_t n = n_, width = m_;
    double* packed = packed_.data();
    for (int c = 0; c < m_; ++c) {
        const double* column = x_ + c * n;
        for (std::ptrdiff_t i = 0; i < n; ++i) packed[box[i] * width + c] = column[i];
    }
}

int BoxGrid::boxesOf(int referenceIndex, int* boxes) const noexcept {
    const double* last = x_ + static_cast<std::ptrdiff_t>(m_ - 1) * n_;
    return boxesAround(boxCoordinate(x_[referenceIndex], side_),
                       boxCoordinate(last[referenceIndex], side_), nb_, boxes, subdivision_);
}

template <bool StoreAll, int Columns, class Coordinates>
int BoxGrid::searchWith(int i, const Coordinates& candidateAt, int* neighbours,
                        double* distances) const noexcept {
    const std::ptrdiff_t n = n_;
    const double* x = x_;
    // The gridded coordinates of the reference in locals: the stores into the
    // caller's distances could otherwise alias the matrix and force a reload
    // per candidate.
    const int lastColumn = (Columns > 0 ? Columns : m_) - 1;
    const double first = x[i], last = x[i + lastColumn * n];
    const auto reference = [=](int c) noexcept {
        return c == 0 ? first : c == lastColumn ? last : x[i + c * n];
    };
    const int* points = boxedPoints_;
    const double eps = radius_;
    const int m = Columns > 0 ? Columns : m_;
    int count = 0;
    scanBoxes(i, [&](int first, int last) noexcept {
        // Positions run backwards so that indices come out ascending.
        for (int p = last - 1; p >= first; --p) {
            const int j = points[p];
            double distance;
            const bool within = candidateWithin(reference, candidateAt(p, j), m, eps, distance);
            if constexpr (StoreAll) {
                // Every candidate is stored and kept only when it passed: about
                // half of the candidates fail, so a branch on the test would
                // mispredict often. At most N candidates are scanned, so the
                // stores stay below N.
                if (distances != nullptr) distances[count] = distance;
                neighbours[count] = j;
                count += (within & (j != i)) ? 1 : 0;
            } else {
                if (!within || j == i) continue;
                if (distances != nullptr) distances[count] = distance;
                neighbours[count++] = j;
            }
        }
    });
    return count;
}

int BoxGrid::search(int referenceIndex, int* neighbours, double* distances) const noexcept {
    if (packs_) {
        const double* packed = packed_.data();
        const std::ptrdiff_t width = m_;
        const auto rows = [packed, width](int p, int) noexcept {
            const double* row = packed + p * width;
            return [row](int c) noexcept { return row[c]; };
        };
        // Two columns (the common case of the estimators) with the column count
        // fixed at compile time: no loop over the columns at all. With more
        // columns most candidates that pass the gridded ones fail another, and
        // the branch on the test measured quicker than storing every candidate.
        if (m_ == 2) return searchWith<true, 2>(referenceIndex, rows, neighbours, distances);
        return searchWith<false, 0>(referenceIndex, rows, neighbours, distances);
    }
    // Caller storage (the exported search): nothing is written from the count on.
    const double* x = x_;
    const std::ptrdiff_t n = n_;
    return searchWith<false, 0>(
        referenceIndex,
        [x, n](int, int j) noexcept {
            return [x, n, j](int c) noexcept { return x[j + c * n]; };
        },
        neighbours, distances);
}

void buildGrid(const double* phaseSpace, int vectorCount, int embeddingDim, double radius,
               int boxesPerSide, int* boxStart, int* boxedPoints) noexcept {
    BoxGrid grid(phaseSpace, vectorCount, embeddingDim, boxesPerSide,
                 BoxGrid::CallerStorage{boxStart, boxedPoints});
    grid.build(radius);
}

int searchGrid(const double* phaseSpace, int referenceIndex, int vectorCount, int embeddingDim,
               double radius, int boxesPerSide, const int* boxStart, const int* boxedPoints,
               int* neighbours) noexcept {
    // The grid only reads the arrays here: a search never writes them.
    BoxGrid grid(phaseSpace, vectorCount, embeddingDim, boxesPerSide,
                 BoxGrid::CallerStorage{const_cast<int*>(boxStart), const_cast<int*>(boxedPoints)});
    grid.assumeBuilt(radius);
    return grid.search(referenceIndex, neighbours);
}

}  // namespace chaosbox::neighbours

extern "C" {

void boxAssistant(const double* phaseSpace, const int* vectorCount, const int* embeddingDim,
                  const double* radius, const int* boxesPerSide, int* boxStart,
                  int* boxedPoints) {
    if (!chaosbox::neighbours::validBoxesPerSide(*boxesPerSide)) return;
    chaosbox::neighbours::buildGrid(phaseSpace, *vectorCount, *embeddingDim, *radius,
                                    *boxesPerSide, boxStart, boxedPoints);
}

void neighbourSearchFromBoxes(const double* phaseSpace, const int* referenceIndex,
                              const int* vectorCount, const int* embeddingDim,
                              const double* radius, const int* boxesPerSide,
                              const int* boxStart, const int* boxedPoints, int* neighbours,
                              int* neighbourCount) {
    *neighbourCount = 0;
    const int i = *referenceIndex, n = *vectorCount, m = *embeddingDim;
    if (!chaosbox::neighbours::validBoxesPerSide(*boxesPerSide) || m < 1 || i < 0 || i >= n)
        return;
    *neighbourCount = chaosbox::neighbours::searchGrid(phaseSpace, i, n, m, *radius,
                                                       *boxesPerSide, boxStart, boxedPoints,
                                                       neighbours);
}

}  // extern "C"
