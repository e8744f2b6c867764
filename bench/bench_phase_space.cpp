// Phase-space tools on the Lorenz flow: noise reduction against a brute-force
// neighbour pass, the Poincaré map against one plain read of the trajectory,
// and the space-time plot against sorting the distances of every row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "chaosbox.h"
#include "harness.hpp"

namespace {

// Times three phase-space routines on Lorenz data, each beside a simple reference. Noise reduction
// is compared with a brute-force pass over all pairs, the Poincaré map with one read of the
// trajectory, for which mean does the reading, and the space-time plot with exact quantiles from
// sorted distances. Differences and sample contours are printed for the reader to judge; no result
// stops the run.
double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

void reductionCase(int length, int m, int nb, bool withBaseline) {
    const std::vector<double> s = bench::lorenz(length);
    const std::vector<double> x = bench::embed(s, m, 1);
    // With delay 1 the embedding loses m - 1 samples: 20000 - 6 = 19994 vectors for m = 7.
    int n = length - (m - 1);
    double eps = 0.02 * bench::range(s);
    std::vector<double> series;
    const double grid = bench::seconds([&] {
        // The routine overwrites the series in place, so each run must start from a fresh copy;
        // otherwise a second run would filter data already filtered. The copy is part of the
        // measured time.
        series = s;
        nonlinearNoiseReduction(series.data(), x.data(), &n, &m, &eps, &nb);
    });
    double moved = 0.0;
    for (int k = 0; k < length; ++k) moved = std::max(moved, std::fabs(series[k] - s[k]));
    std::printf("  N = %d, m = %d, radius %.3f, nb = %d: %.4f s (largest correction %.3g)\n",
                n, m, eps, nb, grid, moved);
    // The baseline grows with N squared, so the caller asks for it only at the smaller size.
    if (!withBaseline) return;
    std::vector<double> brute;
    // The O(N^2) baseline of the grid: every pair tested directly.
    const double direct =
        bench::seconds([&] { brute = testing_util::bruteNoiseReduction(s, x, n, m, eps); }, 1);
    double diff = 0.0;
    for (int k = 0; k < length; ++k) diff = std::max(diff, std::fabs(series[k] - brute[k]));
    std::printf("    brute force %.4f s, ratio %.0fx, largest difference %.3g\n", direct,
                direct / grid, diff);
}

}  // namespace

CHAOSBOX_BENCH("nonlinearNoiseReduction") {
    reductionCase(20000, 7, 200, true);
    reductionCase(100000, 7, 200, false);
    // Same data as the line above with a finer box table, which shows the effect of nb alone.
    reductionCase(100000, 7, 1000, false);
}

CHAOSBOX_BENCH("poincareMap") {
    const int n = 1000000, d = 3;
    std::vector<double> ys, zs;
    const std::vector<double> xs = bench::lorenz(n, 0.01, 5000, &ys, &zs);
    // Column-major layout: all x values, then all y, then all z.
    std::vector<double> ps(xs);
    ps.insert(ps.end(), ys.begin(), ys.end());
    ps.insert(ps.end(), zs.begin(), zs.end());
    std::vector<double> points(3 * static_cast<std::size_t>(n)), down(points), up(points);
    // n samples form n - 1 consecutive pairs, which leaves one slot for a crossing between each
    // two neighbours.
    std::vector<double> times(n - 1), downTimes(times), upTimes(times);
    int count = 0, downCount = 0, upCount = 0, nn = n, dd = d;
    // The plane passes through (0, 0, 27) with its normal along z, so a crossing is a change of
    // side of z = 27.
    const double p[3] = {0.0, 0.0, 27.0}, normal[3] = {0.0, 0.0, 1.0};
    const double map = bench::seconds([&] {
        poincareMap(ps.data(), &nn, &dd, points.data(), down.data(), up.data(), times.data(),
                    downTimes.data(), upTimes.data(), &count, &downCount, &upCount, p, normal);
    });
    // The volatile write keeps the compiler from dropping the read whose time is wanted.
    volatile double sink = 0.0;
    const double read = bench::seconds([&] { sink = sink + mean(ps); });
    std::printf("  N = %d, D = %d, plane z = 27: %.4f s, %d crossings (%d up, %d down)\n", n, d,
                map, count, upCount, downCount);
    std::printf("    one plain read of the trajectory %.4f s, ratio %.1fx\n", read, map / read);
}

CHAOSBOX_BENCH("spaceTimePlot") {
    const int length = 20004, m = 5, rows = 100, step = 10, fractions = 10, bins = 200;
    const std::vector<double> s = bench::lorenz(length);
    const std::vector<double> x = bench::embed(s, m, 1);
    int n = length - (m - 1), mm = m, b = bins, t = rows, st = step, f = fractions;
    std::vector<double> levels(bins);
    const double top = bench::range(s);
    // Evenly spaced levels from top / 200 up to top, the full range of the series, which no
    // maximum-norm distance exceeds.
    for (int k = 0; k < bins; ++k) levels[k] = top * (k + 1) / bins;
    std::vector<double> contour(static_cast<std::size_t>(rows) * fractions);
    const double plot = bench::seconds([&] {
        spaceTimePlot(x.data(), &n, &mm, levels.data(), &b, &t, &st, &f, contour.data());
    });
    // Baseline: exact quantiles of each row's distances by sorting them.
    std::vector<double> exact(contour.size());
    const double sorted = bench::seconds(
        [&] {
            // Row r compares vectors r * step apart, at most 990. Starting j at 1000 keeps j - r *
            // step from going negative and gives every row the same 19000 distances.
            const int first = rows * step;
            std::vector<double> d(n - first);
            for (int r = 0; r < rows; ++r) {
                for (int j = first; j < n; ++j) {
                    double v = 0.0;
                    for (int c = 0; c < m; ++c)
                        v = std::max(v, std::fabs(x[j + c * n] - x[j - r * step + c * n]));
                    d[j - first] = v;
                }
                std::sort(d.begin(), d.end());
                // For 19000 sorted distances q = 0 takes index 1899, the 10% quantile, and q = 9
                // takes index 18999, the largest.
                for (int q = 0; q < fractions; ++q)
                    exact[r * fractions + q] = d[(q + 1) * d.size() / fractions - 1];
            }
        },
        1);
    std::printf("  N = %d, m = %d, %d separations (step %d), %d fractions, %d levels: %.4f s\n",
                n, m, rows, step, fractions, bins, plot);
    std::printf("    sorting every row %.4f s, ratio %.1fx\n", sorted, sorted / plot);
    std::printf("    row separation 500: contours");
    // Row 50 at step 10 is separation 500; values are stored row by row, with fractions entries in
    // each.
    for (int q = 0; q < fractions; ++q) std::printf(" %.2f", contour[50 * fractions + q]);
    std::printf("\n    (exact quantiles");
    for (int q = 0; q < fractions; ++q) std::printf(" %.2f", exact[50 * fractions + q]);
    std::printf(")\n");
}
