// Poincaré section of a sampled trajectory: the passages through a hyperplane
// found between successive samples on opposite sides, located by linear
// interpolation and split by direction.
#pragma once

#include <cstddef>

namespace chaosbox::phase_space {

// Output arrays of a Poincaré section; all three point matrices have leading
// dimension N (coordinate d of row k at k + d*N), the time lists room for
// N - 1 entries.
struct PoincareOutput {
    double* crossingPoints;
    double* downCrossingPoints;
    double* upCrossingPoints;
    double* crossingTimes;
    double* downCrossingTimes;
    double* upCrossingTimes;
    int* crossingCount;
    int* downCrossingCount;
    int* upCrossingCount;
};

// Side value of a point: sum over d of normal[d] * (point[d] - planePoint[d]),
// accumulated from 0.0 in ascending d; `stride` is the distance between
// successive coordinates of the point.
double sideValue(const double* point, std::ptrdiff_t stride, int dims, const double* planePoint,
                 const double* planeNormal) noexcept;

// Sets the three counts to 0, then lists every crossing between samples i and
// i + 1 (side values a, b with a * b < 0 strictly), in time order. Writes
// nothing but the counts when N <= 1 or D <= 0. Allocates nothing.
void poincareMap(const double* phaseSpace, int vectorCount, int embeddingDim,
                 const PoincareOutput& out, const double* planePoint,
                 const double* planeNormal) noexcept;

}  // namespace chaosbox::phase_space
