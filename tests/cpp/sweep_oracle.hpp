// Shared by the correlation-sum tests: a series with its embedding at the
// smallest dimension, as the dimension sweeps take them, and the definition of
// a pair counting in a cell, straight from the walks' rules.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <utility>
#include <vector>

#include "common.hpp"

namespace testing_util {

inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Sweep {
    std::vector<double> series, matrix;
    int rows = 0, minDim = 1, maxDim = 1, lag = 1;
    std::vector<double> radii;
    int n() const { return static_cast<int>(series.size()) - (maxDim - 1) * lag; }
    int D() const { return maxDim - minDim + 1; }
    int R() const { return static_cast<int>(radii.size()); }
};

inline Sweep makeSweep(std::vector<double> series, int minDim, int maxDim, int lag,
                       std::vector<double> radii) {
    Sweep s;
    s.series = std::move(series);
    s.minDim = minDim;
    s.maxDim = maxDim;
    s.lag = lag;
    s.radii = std::move(radii);
    s.matrix = embed(s.series, minDim, lag);
    s.rows = static_cast<int>(s.series.size()) - (minDim - 1) * lag;
    return s;
}

// Whether the pair (i, j) counts in cell (k, r): every radius up to r is passed
// by every matrix column (a NaN difference never reaches a radius) and by every
// coordinate that rows 1 .. k add from the series (there a NaN difference fails).
inline bool reaches(const Sweep& s, int i, int j, int k, int r) {
    for (int q = 0; q <= r; ++q) {
        const double eps = s.radii[q];
        for (int c = 0; c < s.minDim; ++c)
            if (std::fabs(s.matrix[i + c * s.rows] - s.matrix[j + c * s.rows]) >= eps) return false;
        for (int kk = 1; kk <= k; ++kk) {
            const int o = (s.minDim + kk - 1) * s.lag;
            if (!(std::fabs(s.series[i + o] - s.series[j + o]) < eps)) return false;
        }
    }
    return true;
}

// For a non-increasing list of positive radii, reaches() in O(D + R) per pair:
// the pair reaches cell (k, r) exactly when its distance over the rows up to k
// is below radii[r], that distance being the largest difference over the
// matrix columns (NaN ignored) and the coordinates rows 1 .. k add (NaN
// failing every radius). Writes, for each row k, how many leading radii the
// pair reaches into prefix[k].
inline void orderedPrefixes(const Sweep& s, int i, int j, int* prefix) {
    double d = 0.0;
    for (int c = 0; c < s.minDim; ++c) {
        const double a = std::fabs(s.matrix[i + c * s.rows] - s.matrix[j + c * s.rows]);
        if (a > d) d = a;
    }
    for (int k = 0; k < s.D(); ++k) {
        if (k > 0) {
            const int o = (s.minDim + k - 1) * s.lag;
            const double a = std::fabs(s.series[i + o] - s.series[j + o]);
            d = a == a ? std::max(d, a) : std::numeric_limits<double>::infinity();
        }
        int r = 0;
        while (r < s.R() && d < s.radii[r]) ++r;
        prefix[k] = r;
    }
}

}  // namespace testing_util
