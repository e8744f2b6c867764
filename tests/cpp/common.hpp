// Shared fixtures of the kernel tests and the benchmark: random phase spaces,
// the Henon and Lorenz generators, delay embedding, radius lists, and the
// brute-force references several suites check against or time: the max-norm
// neighbour test, the max-norm distance and the noise-reduction pass.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testing_util {

// n*m values on a coarse grid (multiples of `step` in [-half, half]), so that ties
// and distances exactly equal to a radius occur.
inline std::vector<double> coarseMatrix(int n, int m, std::uint32_t seed, int half = 8,
                                        double step = 0.25) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-half, half);
    std::vector<double> x(static_cast<std::size_t>(n) * m);
    for (auto& v : x) v = dist(rng) * step;
    return x;
}

// Values in [-8, 8]: two in three on the grid of step 1/32 (ties, and distances
// equal to radii that are multiples of it), the others off it.
inline std::vector<double> onAndOffGrid(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grid(-256, 256);
    std::uniform_real_distribution<double> offset(0.0, 1.0 / 32);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = grid(rng) / 32.0 + (i % 3 == 2 ? offset(rng) : 0.0);
    return x;
}

// Uniform values in [lo, hi).
inline std::vector<double> uniform(std::size_t count, std::uint32_t seed, double lo = -1.0,
                                   double hi = 1.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> x(count);
    for (auto& v : x) v = dist(rng);
    return x;
}

// Max-norm "within eps" as the search defines it: rejected by |d| >= eps only.
inline bool within(const std::vector<double>& x, int n, int m, int i, int j, double eps) {
    for (int c = 0; c < m; ++c)
        if (std::fabs(x[i + c * n] - x[j + c * n]) >= eps) return false;
    return true;
}

// Max-norm distance of rows i and j of the n x m matrix x (column by column);
// a NaN difference is passed over, as std::max keeps the larger so far.
inline double maxDistance(const std::vector<double>& x, int n, int m, int i, int j) {
    double d = 0.0;
    for (int c = 0; c < m; ++c) {
        const std::size_t o = static_cast<std::size_t>(c) * static_cast<std::size_t>(n);
        d = std::max(d, std::fabs(x[i + o] - x[j + o]));
    }
    return d;
}

// One pass of nonlinear noise reduction evaluated directly: every pair tested
// with `within`, each average the own (uncorrected) sample first, then the
// neighbours in ascending order, over the middle column h = m / 2.
inline std::vector<double> bruteNoiseReduction(std::vector<double> series,
                                               const std::vector<double>& x, int n, int m,
                                               double eps) {
    const std::vector<double> before = series;
    const int h = m / 2;
    const std::size_t middle = static_cast<std::size_t>(h) * static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i) {
        double sum = before[i + h];
        int count = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && within(x, n, m, i, j, eps)) sum += x[j + middle], ++count;
        if (count > 0) series[i + h] = sum / (count + 1.0);
    }
    return series;
}

// x coordinate of the Lorenz system (sigma 10, rho 28, beta 8/3), RK4 with
// step dt, the first `transient` samples dropped. Also returns y and z when asked.
inline std::vector<double> lorenz(int n, double dt = 0.01, int transient = 5000,
                                  std::vector<double>* ys = nullptr,
                                  std::vector<double>* zs = nullptr) {
    auto f = [](const double s[3], double d[3]) {
        d[0] = 10.0 * (s[1] - s[0]);
        d[1] = s[0] * (28.0 - s[2]) - s[1];
        d[2] = s[0] * s[1] - 8.0 / 3.0 * s[2];
    };
    double s[3] = {1.0, 1.0, 1.0};
    std::vector<double> xs;
    xs.reserve(n);
    if (ys) ys->clear();
    if (zs) zs->clear();
    for (int t = 0; t < n + transient; ++t) {
        double k1[3], k2[3], k3[3], k4[3], tmp[3];
        f(s, k1);
        for (int c = 0; c < 3; ++c) tmp[c] = s[c] + 0.5 * dt * k1[c];
        f(tmp, k2);
        for (int c = 0; c < 3; ++c) tmp[c] = s[c] + 0.5 * dt * k2[c];
        f(tmp, k3);
        for (int c = 0; c < 3; ++c) tmp[c] = s[c] + dt * k3[c];
        f(tmp, k4);
        for (int c = 0; c < 3; ++c) s[c] += dt / 6.0 * (k1[c] + 2 * k2[c] + 2 * k3[c] + k4[c]);
        if (t >= transient) {
            xs.push_back(s[0]);
            if (ys) ys->push_back(s[1]);
            if (zs) zs->push_back(s[2]);
        }
    }
    return xs;
}

// x coordinate of the Henon map (a = 1.4, b = 0.3), transients dropped.
inline std::vector<double> henon(int n, int transient = 1000) {
    double x = 0.1, y = 0.1;
    std::vector<double> xs;
    xs.reserve(n);
    for (int t = 0; t < n + transient; ++t) {
        const double nx = 1.0 - 1.4 * x * x + y;
        y = 0.3 * x;
        x = nx;
        if (t >= transient) xs.push_back(x);
    }
    return xs;
}

// Delay embedding, column-major: coordinate c of vector i is series[i + c*lag].
inline std::vector<double> embed(const std::vector<double>& series, int m, int lag) {
    const int n = static_cast<int>(series.size()) - (m - 1) * lag;
    std::vector<double> out(static_cast<std::size_t>(n) * m);
    for (int c = 0; c < m; ++c)
        for (int i = 0; i < n; ++i) out[i + static_cast<std::size_t>(c) * n] = series[i + c * lag];
    return out;
}

inline double range(const std::vector<double>& v) {
    double lo = v[0], hi = v[0];
    for (double x : v) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi - lo;
}

// Radii log-spaced from hi down to lo.
inline std::vector<double> logRadii(double hi, double lo, int count) {
    std::vector<double> r(count);
    for (int k = 0; k < count; ++k)
        r[k] = hi * std::pow(lo / hi, count > 1 ? double(k) / (count - 1) : 0.0);
    return r;
}

}  // namespace testing_util
