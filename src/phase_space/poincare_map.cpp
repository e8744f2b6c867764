// Poincaré map: crossings of a sampled trajectory through a hyperplane,
// interpolated linearly between the two samples that enclose each passage.
#include "fp_contract.hpp"
#include "poincare_map.hpp"

#include <cstddef>

#include "chaosbox.h"

namespace chaosbox::phase_space {

double sideValue(const double* point, std::ptrdiff_t stride, int dims, const double* planePoint,
                 const double* planeNormal) noexcept {
    double s = 0.0;
    for (int d = 0; d < dims; ++d)
        s += planeNormal[d] * (point[static_cast<std::ptrdiff_t>(d) * stride] - planePoint[d]);
    return s;
}

void poincareMap(const double* phaseSpace, int vectorCount, int embeddingDim,
                 const PoincareOutput& out, const double* planePoint,
                 const double* planeNormal) noexcept {
    *out.crossingCount = 0;
    *out.downCrossingCount = 0;
    *out.upCrossingCount = 0;
    const int n = vectorCount, dims = embeddingDim;
    // With no coordinates every side value is 0 and no product is negative.
    if (n <= 1 || dims <= 0) return;

    const std::ptrdiff_t ld = n;  // leading dimension of the input and of all three outputs
    const double* x = phaseSpace;
    int all = 0, down = 0, up = 0;
    // Each side value is computed once and carried to the next pair.
    double a = sideValue(x, n, dims, planePoint, planeNormal);
    for (int i = 0; i + 1 < n; ++i) {
        const double b = sideValue(x + i + 1, n, dims, planePoint, planeNormal);
        // Strictly negative: a sample on the plane, an underflowed product or a
        // NaN side value gives no crossing.
        if (a * b < 0.0) {
            // Both quotients times their own index, then first plus second: this
            // grouping is part of the result's rounding (exactly, t = i + a/(a-b)).
            const double ti = static_cast<double>(i), tn = static_cast<double>(i + 1);
            const double t = (b / (b - a)) * ti + (a / (a - b)) * tn;
            const double f = t - ti;
            const bool isDown = a > 0.0;
            const int k = all;
            const int mk = isDown ? down : up;
            double* dirPoints = isDown ? out.downCrossingPoints : out.upCrossingPoints;
            double* dirTimes = isDown ? out.downCrossingTimes : out.upCrossingTimes;
            for (int d = 0; d < dims; ++d) {
                const double* col = x + d * ld;
                const double y = (col[i + 1] - col[i]) * f + col[i];
                out.crossingPoints[k + d * ld] = y;
                dirPoints[mk + d * ld] = y;
            }
            out.crossingTimes[k] = t;
            dirTimes[mk] = t;
            all = k + 1;
            if (isDown) down = mk + 1; else up = mk + 1;
        }
        a = b;
    }
    *out.crossingCount = all;
    *out.downCrossingCount = down;
    *out.upCrossingCount = up;
}

}  // namespace chaosbox::phase_space

extern "C" void poincareMap(const double* phaseSpace, const int* vectorCount,
                            const int* embeddingDim, double* crossingPoints,
                            double* downCrossingPoints, double* upCrossingPoints,
                            double* crossingTimes, double* downCrossingTimes,
                            double* upCrossingTimes, int* crossingCount, int* downCrossingCount,
                            int* upCrossingCount, const double* planePoint,
                            const double* planeNormal) {
    const chaosbox::phase_space::PoincareOutput out{
        crossingPoints, downCrossingPoints, upCrossingPoints, crossingTimes,    downCrossingTimes,
        upCrossingTimes, crossingCount,     downCrossingCount, upCrossingCount};
    chaosbox::phase_space::poincareMap(phaseSpace, *vectorCount, *embeddingDim, out, planePoint,
                                       planeNormal);
}
