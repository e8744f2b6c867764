// Shared fixtures for the kernel tests: random phase spaces and a brute-force
// max-norm neighbour test.
#pragma once

#include <cmath>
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

// Henon map x series (a = 1.4, b = 0.3), transients dropped.
inline std::vector<double> henon(int n, int transient = 1000) {
    double x = 0.1, y = 0.1;
    std::vector<double> xs;
    for (int t = 0; t < n + transient; ++t) {
        const double nx = 1.0 - 1.4 * x * x + y;
        y = 0.3 * x;
        x = nx;
        if (t >= transient) xs.push_back(x);
    }
    return xs;
}

// Delay embedding, column-major.
inline std::vector<double> embed(const std::vector<double>& s, int m, int lag) {
    const int n = static_cast<int>(s.size()) - (m - 1) * lag;
    std::vector<double> out(static_cast<std::size_t>(n) * m);
    for (int c = 0; c < m; ++c)
        for (int i = 0; i < n; ++i) out[i + static_cast<std::size_t>(c) * n] = s[i + c * lag];
    return out;
}

}  // namespace testing_util
