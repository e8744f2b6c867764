// Benchmark harness: each bench_*.cpp registers cases with CHAOSBOX_BENCH; the
// program runs those whose name contains the first argument (all without one).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Case {
    std::string name;
    std::function<void()> run;
};

inline std::vector<Case>& registry() {
    static std::vector<Case> cases;
    return cases;
}

struct Registrar {
    Registrar(const char* name, void (*fn)()) { registry().push_back({name, fn}); }
};

#define CHAOSBOX_BENCH_CAT2(a, b) a##b
#define CHAOSBOX_BENCH_CAT(a, b) CHAOSBOX_BENCH_CAT2(a, b)
#define CHAOSBOX_BENCH(name)                                                             \
    static void CHAOSBOX_BENCH_CAT(bench_fn_, __LINE__)();                               \
    static ::bench::Registrar CHAOSBOX_BENCH_CAT(bench_reg_, __LINE__)(                  \
        name, &CHAOSBOX_BENCH_CAT(bench_fn_, __LINE__));                                 \
    static void CHAOSBOX_BENCH_CAT(bench_fn_, __LINE__)()

// Quick mode (BENCH_QUICK set and not "0"; bench_main also sets it for
// --quick): every measurement is a single run.
inline bool quick() {
    const char* v = std::getenv("BENCH_QUICK");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Wall-clock seconds of the fastest of `repeats` runs of f (one in quick mode).
template <class F>
double seconds(F&& f, int repeats = 3) {
    if (quick()) repeats = 1;
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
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

}  // namespace bench
