// The normal equations of the local linear fits (S-maps, cross-map S-maps):
// a Cholesky solve of a small symmetric positive definite system.
#pragma once

#include <algorithm>
#include <cmath>

namespace chaosbox::prediction {

// Solves A b = rhs (p x p, symmetric positive definite, lower triangle used)
// for `count` right-hand sides stored one after another, in place. Returns
// false when a pivot is not clearly positive (relative to the largest
// diagonal entry): the fit is singular. The order of every operation is
// fixed, so each right-hand side gets the same bits however many are solved.
inline bool choleskySolve(double* a, int p, double* rhs, int count = 1) noexcept {
    double scale = 0.0;
    for (int r = 0; r < p; ++r) scale = std::max(scale, a[r * p + r]);
    if (!(scale > 0.0)) return false;
    const double tiny = scale * 1e-12;
    for (int c = 0; c < p; ++c) {
        double d = a[c * p + c];
        for (int t = 0; t < c; ++t) d -= a[c * p + t] * a[c * p + t];
        if (!(d > tiny)) return false;
        d = std::sqrt(d);
        a[c * p + c] = d;
        for (int r = c + 1; r < p; ++r) {
            double v = a[r * p + c];
            for (int t = 0; t < c; ++t) v -= a[r * p + t] * a[c * p + t];
            a[r * p + c] = v / d;
        }
    }
    for (int s = 0; s < count; ++s) {
        double* b = rhs + s * p;
        for (int r = 0; r < p; ++r) {
            double v = b[r];
            for (int t = 0; t < r; ++t) v -= a[r * p + t] * b[t];
            b[r] = v / a[r * p + r];
        }
        for (int r = p - 1; r >= 0; --r) {
            double v = b[r];
            for (int t = r + 1; t < p; ++t) v -= a[t * p + r] * b[t];
            b[r] = v / a[r * p + r];
        }
    }
    return true;
}

}  // namespace chaosbox::prediction
