// Box-assisted neighbour search (the box-assisted method of Grassberger 1990,
// Schreiber 1995): grid build as a counting sort, nine-box query.
#include "fp_contract.hpp"
#include "box_grid.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "chaosbox.h"

namespace chaosbox::neighbours {

bool validBoxesPerSide(int nb) noexcept {
    return nb >= 1 && static_cast<std::int64_t>(nb) * nb + 1 <= INT_MAX;
}

namespace {

// Writes the distinct wrapped values of q-1, q, q+1 in that order; returns how many.
inline int distinctNeighbourhood(int q, int nb, int out[3]) noexcept {
    const int a = wrapCoordinate(q - 1, nb), b = wrapCoordinate(q, nb),
              c = wrapCoordinate(q + 1, nb);
    if (nb >= 3) {
        out[0] = a; out[1] = b; out[2] = c;
        return 3;
    }
    int count = 0;
    out[count++] = a;
    if (b != a) out[count++] = b;
    if (c != a && c != b) out[count++] = c;
    return count;
}

inline int boxOf(const double* first, const double* last, int i, double eps, int nb) noexcept {
    return nb * wrapCoordinate(boxCoordinate(first[i], eps), nb) +
           wrapCoordinate(boxCoordinate(last[i], eps), nb);
}

}  // namespace

int boxesAround(int X, int Y, int nb, int boxes[9]) noexcept {
    int as[3], bs[3];
    const int na = distinctNeighbourhood(X, nb, as);
    const int nbv = distinctNeighbourhood(Y, nb, bs);
    int count = 0;
    for (int u = 0; u < na; ++u)
        for (int v = 0; v < nbv; ++v) boxes[count++] = nb * as[u] + bs[v];
    return count;
}

void buildGrid(const double* phaseSpace, int vectorCount, int embeddingDim, double radius,
               int boxesPerSide, int* boxStart, int* boxedPoints) noexcept {
    const int nb = boxesPerSide;
    const int boxCount = nb * nb;
    std::fill(boxStart, boxStart + boxCount + 1, 0);
    if (vectorCount <= 0 || embeddingDim < 1) return;
    const double* first = phaseSpace;
    const double* last = phaseSpace + static_cast<std::ptrdiff_t>(embeddingDim - 1) * vectorCount;
    for (int i = 0; i < vectorCount; ++i) ++boxStart[boxOf(first, last, i, radius, nb)];
    for (int k = 0; k < boxCount; ++k) boxStart[k + 1] += boxStart[k];
    // Filling each box from its end leaves its indices in descending order.
    for (int i = 0; i < vectorCount; ++i)
        boxedPoints[--boxStart[boxOf(first, last, i, radius, nb)]] = i;
}

int searchGrid(const double* phaseSpace, int referenceIndex, int vectorCount, int embeddingDim,
               double radius, int boxesPerSide, const int* boxStart, const int* boxedPoints,
               int* neighbours) noexcept {
    const int i = referenceIndex;
    const std::ptrdiff_t n = vectorCount;
    const int m = embeddingDim;
    const double* x = phaseSpace;
    const int X = boxCoordinate(x[i], radius);
    const int Y = boxCoordinate(x[i + (m - 1) * n], radius);
    int boxes[9];
    const int boxCount = boxesAround(X, Y, boxesPerSide, boxes);
    int count = 0;
    for (int b = 0; b < boxCount; ++b) {
        const int k = boxes[b];
        // Positions run backwards so that indices come out ascending.
        for (int p = boxStart[k + 1] - 1; p >= boxStart[k]; --p) {
            const int j = boxedPoints[p];
            if (j == i) continue;
            int c = 0;
            // ">=" rejects; a NaN difference does not.
            while (c < m && !(std::fabs(x[i + c * n] - x[j + c * n]) >= radius)) ++c;
            if (c == m) neighbours[count++] = j;
        }
    }
    return count;
}

BoxGrid::BoxGrid(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
                 int* boxStartStorage, PackedSamples samples)
    : x_(phaseSpace),
      n_(vectorCount < 0 || embeddingDim < 1 ? 0 : vectorCount),
      m_(embeddingDim < 1 ? 1 : embeddingDim),
      nb_(boxesPerSide),
      extra_(samples),
      boxStart_(boxStartStorage) {
    if (!validBoxesPerSide(nb_)) throw std::length_error("boxesPerSide out of range");
    if (extra_.count < 0 || extra_.series == nullptr) extra_.count = 0;
    extra_.rows = std::max(0, std::min(extra_.rows, n_));
    if (boxStart_ == nullptr) {
        ownBoxStart_.assign(static_cast<std::size_t>(nb_) * nb_ + 1, 0);
        boxStart_ = ownBoxStart_.data();
    }
    boxedPoints_.assign(static_cast<std::size_t>(n_), 0);
    boxOfVector_.assign(static_cast<std::size_t>(n_), 0);
    packed_.assign(static_cast<std::size_t>(n_) * static_cast<std::size_t>(m_), 0.0);
    carried_.assign(static_cast<std::size_t>(n_) * static_cast<std::size_t>(extra_.count), 0.0);
}

void BoxGrid::build(double radius) noexcept {
    eps_ = radius;
    // The same counting sort as buildGrid, with each vector's box computed once
    // and its coordinates copied to their box-ordered place as it is placed:
    // the matrix is read in order, column by column, instead of gathered.
    const int nb = nb_, boxCount = nb * nb;
    const std::ptrdiff_t n = n_, width = m_, count = extra_.count;
    int* start = boxStart_;
    int* points = boxedPoints_.data();
    int* box = boxOfVector_.data();
    std::fill(start, start + boxCount + 1, 0);
    const double* first = x_;
    const double* last = x_ + (m_ - 1) * n;
    for (int i = 0; i < n_; ++i) {
        box[i] = boxOf(first, last, i, radius, nb);
        ++start[box[i]];
    }
    for (int k = 0; k < boxCount; ++k) start[k + 1] += start[k];
    for (int i = 0; i < n_; ++i) {
        const int p = --start[box[i]];
        points[p] = i;
        box[i] = p;  // from here on: the position of vector i
    }
    double* packed = packed_.data();
    for (int c = 0; c < m_; ++c) {
        const double* column = x_ + c * n;
        for (std::ptrdiff_t i = 0; i < n; ++i) packed[box[i] * width + c] = column[i];
    }
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    for (int e = 0; e < extra_.count; ++e) {
        const double* samples = extra_.series + extra_.offsets[e];
        double* out = carried_.data() + e;
        for (std::ptrdiff_t i = 0; i < n; ++i)
            out[box[i] * count] = i < extra_.rows ? samples[i] : notANumber;
    }
}

int BoxGrid::search(int referenceIndex, int* neighbours, double* distances, int lowest, int end,
                    int* positions) const noexcept {
    return positions != nullptr
               ? searchBoxes<true>(referenceIndex, neighbours, distances, lowest, end, positions)
               : searchBoxes<false>(referenceIndex, neighbours, distances, lowest, end, nullptr);
}

template <bool WantPositions>
int BoxGrid::searchBoxes(int referenceIndex, int* neighbours, double* distances, int lowest,
                         int end, int* positions) const noexcept {
    const int i = referenceIndex;
    const std::ptrdiff_t n = n_, width = m_;
    const int m = m_;
    const double eps = eps_;
    const double* x = x_;
    const int X = boxCoordinate(x[i], eps);
    const int Y = boxCoordinate(x[i + (m - 1) * n], eps);
    int boxes[9];
    const int boxCount = boxesAround(X, Y, nb_, boxes);
    const int* start = boxStart_;
    const int* points = boxedPoints_.data();
    const double* packed = packed_.data();
    const double ref0 = x[i];
    int count = 0;
    if (m == 2 && distances != nullptr) {
        // Two columns: test both without branching and store every candidate,
        // keeping it only when it passed. Half of the candidates of the nine
        // boxes are neighbours, so a branch on the test would mispredict often.
        // At most N candidates are scanned, so the stores stay below N.
        const double ref1 = x[i + n];
        for (int b = 0; b < boxCount; ++b) {
            const int k = boxes[b];
            for (int p = start[k + 1] - 1; p >= start[k]; --p) {
                const double* y = packed + p * width;
                const double d0 = std::fabs(ref0 - y[0]);
                const double d1 = std::fabs(ref1 - y[1]);
                const int j = points[p];
                const bool keep =
                    !(d0 >= eps) & !(d1 >= eps) & (j != i) & (j >= lowest) & (j < end);
                double dist = d0 == d0 ? d0 : 0.0;
                if (d1 > dist) dist = d1;
                distances[count] = dist;
                neighbours[count] = j;
                if constexpr (WantPositions) positions[count] = p;
                count += keep;
            }
        }
        return count;
    }
    // More columns: the two gridded ones (0 and m-1) are tested together without
    // a branch; only a candidate that passes both goes on to the others.
    const int last = m - 1;
    const double refLast = x[i + last * n];
    for (int b = 0; b < boxCount; ++b) {
        const int k = boxes[b];
        for (int p = start[k + 1] - 1; p >= start[k]; --p) {
            const double* y = packed + p * width;
            const double d0 = std::fabs(ref0 - y[0]);
            const double dl = std::fabs(refLast - y[last]);
            const int j = points[p];
            if ((d0 >= eps) | (dl >= eps) | (j == i) | (j < lowest) | (j >= end)) continue;
            double dist = d0 == d0 ? d0 : 0.0;
            if (dl > dist) dist = dl;
            int c = 1;
            for (; c < last; ++c) {
                const double d = std::fabs(x[i + c * n] - y[c]);
                if (d >= eps) break;
                if (d > dist) dist = d;
            }
            if (c < last) continue;
            if (distances != nullptr) distances[count] = dist;
            if constexpr (WantPositions) positions[count] = p;
            neighbours[count++] = j;
        }
    }
    return count;
}

}  // namespace chaosbox::neighbours

namespace nb = chaosbox::neighbours;

extern "C" {

void boxAssistant(const double* phaseSpace, const int* vectorCount, const int* embeddingDim,
                  const double* radius, const int* boxesPerSide, int* boxStart,
                  int* boxedPoints) {
    if (!nb::validBoxesPerSide(*boxesPerSide)) return;
    nb::buildGrid(phaseSpace, *vectorCount, *embeddingDim, *radius, *boxesPerSide, boxStart,
                  boxedPoints);
}

void neighbourSearchFromBoxes(const double* phaseSpace, const int* referenceIndex,
                              const int* vectorCount, const int* embeddingDim,
                              const double* radius, const int* boxesPerSide,
                              const int* boxStart, const int* boxedPoints, int* neighbours,
                              int* neighbourCount) {
    *neighbourCount = 0;
    const int i = *referenceIndex, n = *vectorCount, m = *embeddingDim;
    if (!nb::validBoxesPerSide(*boxesPerSide) || m < 1 || i < 0 || i >= n) return;
    *neighbourCount = nb::searchGrid(phaseSpace, i, n, m, *radius, *boxesPerSide, boxStart,
                                     boxedPoints, neighbours);
}

}  // extern "C"
