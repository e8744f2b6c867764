// Timings of the divergence curves: maxLyapunov on the Henon x series and
// maxLyapunovFromTakens on a Lorenz embedding, against a scan of all vectors
// per reference vector as the neighbour baseline.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chaosbox.h"
#include "harness.hpp"

namespace {

// Times the two divergence-curve routines and, for the short Henon series, compares the curve with
// one from an exhaustive neighbour scan. Each bench embeds a series, fills a Run with the
// parameters and passes it to henonCall or takensCall, which return the time and leave steps + 1
// curve values in out. bruteForceCurve reads the same Run, so both curves rest on equal settings.
// The Henon bench also prints slopes of the curve.
struct Run {
    int n, m, lag, steps, maxRef, minNb, nb, w;
    double radius;
};

// Least-squares slope of divergence[k] over k = 0 .. last.
double slope(const std::vector<double>& d, int last) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int count = last + 1;
    for (int k = 0; k <= last; ++k) sx += k, sy += d[k], sxx += double(k) * k, sxy += k * d[k];
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

// The curve with the neighbours of each reference vector found by testing all
// N vectors, separation on the last coordinate (the same procedure, ascending
// neighbour order).
void bruteForceCurve(const std::vector<double>& s, const std::vector<double>& x, const Run& r,
                     std::vector<double>& out) {
    // The last start that can be followed for T steps: with n = 20000 and T = 20 it is 19979,
    // which reaches vector 19999.
    const int n = r.n, m = r.m, T = r.steps, last = n - T - 1;
    // s[i + off] is the last coordinate of vector i.
    const std::size_t off = static_cast<std::size_t>(m - 1) * r.lag;
    std::vector<double> sums(T + 1);
    std::fill(out.begin(), out.end(), 0.0);
    int used = 0;
    for (int i = 0; i <= last && used < r.maxRef; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        int counted = 0;
        for (int j = 0; j <= last; ++j) {
            if (j == i || std::abs(j - i) < r.w) continue;
            int c = 0;
            while (c < m && std::fabs(x[i + std::size_t(c) * n] - x[j + std::size_t(c) * n]) <
                                r.radius)
                ++c;
            if (c < m) continue;
            // Counted before the zero test: a neighbour with no initial separation cannot give a
            // ratio, but still counts towards minNb and the mean.
            ++counted;
            const double d0 = std::fabs(s[i + off] - s[j + off]);
            if (d0 == 0.0) continue;
            for (int k = 0; k <= T; ++k) sums[k] += std::fabs(s[i + off + k] - s[j + off + k]) / d0;
        }
        // A reference with too few neighbours is skipped without using up one of the maxRef
        // places.
        if (counted < r.minNb) continue;
        ++used;
        // The logarithm of the mean growth ratio, not the mean of logarithms. When no d0 is zero
        // the ratio at k = 0 is 1, so the curve starts at 0.
        for (int k = 0; k <= T; ++k) out[k] += std::log(sums[k] / counted);
    }
    if (used > 0)
        for (auto& v : out) v /= used;
}

void printCurve(const std::vector<double>& d) {
    std::printf("  curve:");
    for (std::size_t k = 0; k < d.size(); ++k) std::printf(" %.3f", d[k]);
    std::printf("\n");
}

double henonCall(const std::vector<double>& s, const std::vector<double>& x, const Run& r,
                 std::vector<double>& out) {
    return bench::seconds([&] {
        maxLyapunov(s.data(), x.data(), &r.lag, &r.n, &r.m, &r.radius, out.data(), &r.steps,
                    &r.maxRef, &r.minNb, &r.nb, &r.w);
    });
}

double takensCall(const std::vector<double>& x, const Run& r, std::vector<double>& out) {
    return bench::seconds([&] {
        maxLyapunovFromTakens(x.data(), &r.n, &r.m, &r.radius, out.data(), &r.steps, &r.maxRef,
                              &r.minNb, &r.nb, &r.w);
    });
}

}  // namespace

CHAOSBOX_BENCH("lyapunov/henon maxLyapunov") {
    for (int n : {20000, 200000}) {
        const std::vector<double> s = bench::henon(n + 1);
        const std::vector<double> x = bench::embed(s, 2, 1);
        // Values follow the field order of Run. The printf below repeats several of them as
        // literal text, so change both together.
        const Run r{n, 2, 1, 20, 2000, 5, 100, 10, 0.01 * bench::range(s)};
        std::vector<double> out(r.steps + 1);
        const double t = henonCall(s, x, r, out);
        std::printf("N=%d m=2 lag=1 radius=%.4f T=20 maxRef=2000 minNb=5 nb=100 w=10: %.4f s\n", n,
                    r.radius, t);
        // The third slope is just the rise from k = 1 to k = 5 over 4 steps, not a fit.
        printCurve(out);
        std::printf("  slope k=0..4: %.4f  k=0..6: %.4f  k=1..5: %.4f\n", slope(out, 4),
                    slope(out, 6), (out[5] - out[1]) / 4);
        if (n == 20000) {
            std::vector<double> brute(r.steps + 1);
            const double tb = bench::seconds([&] { bruteForceCurve(s, x, r, brute); }, 1);
            double diff = 0;
            // Neighbours may be summed in another order, so rounding can differ; the difference is
            // printed rather than required to be zero.
            for (int k = 0; k <= r.steps; ++k) diff = std::max(diff, std::fabs(brute[k] - out[k]));
            std::printf("  all-vector scan: %.4f s, ratio %.1f, max |difference| %.2e\n", tb,
                        tb / t, diff);
        }
    }
}

CHAOSBOX_BENCH("lyapunov/lorenz maxLyapunovFromTakens") {
    for (int n : {20000, 200000}) {
        // Five coordinates at delay 10 reach 40 samples ahead, hence n + 40.
        const std::vector<double> s = bench::lorenz(n + 40);
        const std::vector<double> x = bench::embed(s, 5, 10);
        const Run r{n, 5, 10, 20, 2000, 5, 100, 50, 0.02 * bench::range(s)};
        std::vector<double> out(r.steps + 1);
        const double t = takensCall(x, r, out);
        std::printf("N=%d m=5 lag=10 radius=%.4f T=20 maxRef=2000 minNb=5 nb=100 w=50: %.4f s\n",
                    n, r.radius, t);
        printCurve(out);
    }
}
