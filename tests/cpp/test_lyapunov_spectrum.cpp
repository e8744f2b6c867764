// Tests of the Lyapunov spectrum engine: fitted Jacobians against the Henon
// map's analytic Jacobian, the exponents of the Henon map,
// invariance to the order and split of the blocks, and the empty paths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common.hpp"
#include "lyapunov/spectrum.hpp"

namespace {

using chaosbox::lyapunov::SpectrumFits;
using chaosbox::lyapunov::SpectrumScan;
using chaosbox::lyapunov::SpectrumSettings;

// The Henon map's state (x, y) as an N x 2 column-major phase space.
std::vector<double> henonStates(int n) {
    std::vector<double> ps(static_cast<std::size_t>(2 * n));
    double x = 0.1, y = 0.1;
    for (int t = 0; t < 1000 + n; ++t) {
        const double nx = 1.0 - 1.4 * x * x + y;
        y = 0.3 * x;
        x = nx;
        if (t >= 1000) {
            ps[static_cast<std::size_t>(t - 1000)] = x;
            ps[static_cast<std::size_t>(t - 1000 + n)] = y;
        }
    }
    return ps;
}

struct ScanResult {
    std::vector<double> sums, checkpoints;
    long long applied, skipped;
};

// The scan driven as the glue drives it, the blocks of each round counted in
// the order given by `reverse`, with `workers` scratch buffers.
ScanResult scan(const SpectrumFits& fits, int workers, bool reverse) {
    SpectrumScan s(fits);
    std::vector<SpectrumFits::Scratch> scratch;
    for (int w = 0; w < workers; ++w) scratch.push_back(fits.scratch());
    while (const int blocks = s.nextRound()) {
        for (int k = 0; k < blocks; ++k) {
            const int b = reverse ? blocks - 1 - k : k;
            s.countBlock(b, scratch[static_cast<std::size_t>(b % workers)]);
        }
        s.endRound();
    }
    return {s.logSums(), s.checkpoints(), static_cast<long long>(s.applied()),
            static_cast<long long>(s.skipped())};
}

TEST(LyapunovSpectrum, FittedJacobiansMatchTheHenonMap) {
    const int n = 20000;
    const auto ps = henonStates(n);
    const SpectrumFits fits(ps.data(), n, 2, {0.005, 4, 10, 1, 1, 200, 100000});
    auto scratch = fits.scratch();
    double jac[4];
    int fitted = 0, close = 0;
    for (int t = 0; t < 2000; t += 7) {
        if (fits.fit(t, scratch, jac) < 0) continue;
        ++fitted;
        const double x = ps[static_cast<std::size_t>(t)];
        // The second row (y' = 0.3 x) is linear: fitted to rounding.
        EXPECT_NEAR(jac[2], 0.3, 1e-6) << t;
        EXPECT_NEAR(jac[3], 0.0, 1e-6) << t;
        // The first is quadratic in x, and the attractor is locally almost a
        // line, so the x and y coefficients are not separately determined
        // everywhere; most fits still give dx'/dx = -2.8 x.
        if (std::fabs(jac[0] + 2.8 * x) < 0.15 && std::fabs(jac[1] - 1.0) < 0.1) ++close;
    }
    EXPECT_GT(fitted, 250);
    EXPECT_GT(close, 0.8 * fitted);
}

TEST(LyapunovSpectrum, PublishedExponentsOfTheHenonMap) {
    // 0.419 and -1.623 per step (their sum ln 0.3), within 5%.
    const int n = 20000;
    const auto ps = henonStates(n);
    const SpectrumFits fits(ps.data(), n, 2, {0.005, 5, 10, 1, 1, 200, 100000});
    const ScanResult r = scan(fits, 1, false);
    ASSERT_EQ(r.applied + r.skipped, n - 1);
    EXPECT_NEAR(r.sums[0] / r.applied, 0.419, 0.05 * 0.419);
    EXPECT_NEAR(r.sums[1] / r.applied, -1.623, 0.05 * 1.623);
    EXPECT_NEAR((r.sums[0] + r.sums[1]) / r.applied, std::log(0.3), 0.05 * 1.204);
}

TEST(LyapunovSpectrum, IndependentOfBlockOrderAndWorkers) {
    const int n0 = 6000, m = 3, lag = 1;
    const std::vector<double> s = testing_util::henon(n0);
    const std::vector<double> ps = testing_util::embed(s, m, lag);
    const int n = n0 - (m - 1) * lag;
    for (const int evolution : {1, 3}) {
        const SpectrumFits fits(ps.data(), n, m, {0.01, 5, 8, evolution, 2, 64, 5000});
        const ScanResult want = scan(fits, 1, false);
        for (const int workers : {2, 5}) {
            const ScanResult got = scan(fits, workers, true);
            EXPECT_EQ(got.sums, want.sums);
            EXPECT_EQ(got.checkpoints, want.checkpoints);
            EXPECT_EQ(got.applied, want.applied);
        }
        EXPECT_EQ(fits.references(), std::min(5000, (n - 1) / evolution));
    }
}

TEST(LyapunovSpectrum, EmptyPathsGiveNoReferences) {
    const auto ps = henonStates(50);
    // One vector, a radius that is not positive, no evolution room.
    EXPECT_EQ(SpectrumFits(ps.data(), 1, 2, {0.1, 3, 3, 1, 0, 10, 100}).references(), 0);
    EXPECT_EQ(SpectrumFits(ps.data(), 50, 2, {0.0, 3, 3, 1, 0, 10, 100}).references(), 0);
    EXPECT_EQ(SpectrumFits(ps.data(), 50, 2, {0.1, 3, 3, 60, 0, 10, 100}).references(), 0);
    // Too few neighbours at every radius: every reference is skipped.
    const SpectrumFits fits(ps.data(), 50, 2, {1e-9, 1, 40, 1, 0, 10, 100});
    const ScanResult r = scan(fits, 1, false);
    EXPECT_EQ(r.applied, 0);
    EXPECT_EQ(r.skipped, 49);
    EXPECT_EQ(r.sums, std::vector<double>(2, 0.0));
}

}  // namespace
