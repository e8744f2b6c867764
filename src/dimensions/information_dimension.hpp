// Fixed-mass information dimension (Badii & Politi 1985): for each mass, the mean
// log10 distance from a reference vector to its k-th nearest eligible vector, with
// the Theiler (1987) window, found by box-assisted searches of growing radius.
#pragma once

#include <cstdint>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

// Neighbour order k and index limit E of one mass. Eligible partners j of a
// reference vector i satisfy |i - j| > w and j <= E.
struct FixedMassOrder {
    bool valid = false;          // false when no order k >= 1 follows from the arguments
    int k = 0;
    std::int64_t indexLimit = 0;  // E; equals N when the cap is not in force
};

// k = trunc(fixedMass * N') + 1 with N' = N - (2w + 1). When k > maxNeighbours,
// the candidates shrink to vectors 0 .. E with E = 2w + 1 + trunc(N' * maxNeighbours
// / k) (product exact, quotient in double, uncapped k) and k = maxNeighbours.
// Any int arguments are safe; not valid when fixedMass is NaN or so negative
// that k < 1, or when the cap leaves k < 1 (maxNeighbours < 1).
FixedMassOrder fixedMassOrder(double fixedMass, int vectorCount, int theilerWindow,
                              int maxNeighbours) noexcept;

// The largest (max - min) over the m columns of the N x m matrix, or NaN when a
// coordinate is not finite. 0 for no data.
double largestCoordinateRange(const double* phaseSpace, int vectorCount, int embeddingDim) noexcept;

// Scratch of fixed-mass runs over one matrix and one set of reference vectors:
// the grid (box table in the caller's boxStart), one neighbour list with its
// distances, and the pending list. Everything is obtained in the constructor
// (std::length_error for an unusable boxesPerSide, std::bad_alloc); run() only
// uses it. Requires 1 <= referenceCount <= vectorCount and embeddingDim >= 1.
class FixedMassSearch {
public:
    FixedMassSearch(const double* phaseSpace, int vectorCount, int embeddingDim,
                    int boxesPerSide, int* boxStart, int referenceCount);

    // The mean log10 k-th-neighbour distance for a valid order, starting the
    // passes at initialRadius (> 0) and multiplying by radiusFactor (> 1) after
    // each. The passes end when no vector is pending, or after a pass whose
    // radius exceeded `range` (the largest coordinate range) or could not grow
    // any further; vectors still pending then leave the result NaN.
    double run(const FixedMassOrder& order, double initialRadius, double radiusFactor,
               int theilerWindow, double range) noexcept;

private:
    neighbours::BoxGrid grid_;
    int referenceCount_;
    std::vector<int> pending_;
    std::vector<int> neighbours_;
    std::vector<double> distances_;
};

// One mass. referenceCount <= 0: 0 / referenceCount without any grid. NaN
// without any grid when no estimate can be formed: initialRadius not > 0,
// radiusFactor not > 1, referenceCount > vectorCount, embeddingDim < 1, no
// valid order, a coordinate that is not finite. Otherwise as FixedMassSearch::run.
// Throws what FixedMassSearch's constructor throws, before writing boxStart.
double d1(const double* phaseSpace, int vectorCount, int embeddingDim, double fixedMass,
          double initialRadius, double radiusFactor, int boxesPerSide, int* boxStart,
          int referenceCount, int theilerWindow, int maxNeighbours);

// d1 for masses[0 .. massCount-1] into meanLogRadii, the scratch shared by all
// masses. massCount <= 0 writes nothing. When it throws (before any mass is run),
// meanLogRadii and boxStart are as on entry.
void informationDimension(const double* phaseSpace, int vectorCount, int embeddingDim,
                          const double* fixedMasses, int massCount, double initialRadius,
                          double radiusFactor, int boxesPerSide, int* boxStart,
                          int referenceCount, int theilerWindow, int maxNeighbours,
                          double* meanLogRadii);

}  // namespace chaosbox::dimensions
