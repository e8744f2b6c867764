// The Lyapunov spectrum (src/lyapunov/spectrum): the same sums whether the
// blocks of a round are fitted in order on one scratch or in reverse order on
// two (as workers would), every reference either applied or skipped, each
// fit repeatable, and in one dimension each fit the brute-force least-squares
// slope of the first radius with enough neighbours.
#include "fuzz_input.hpp"
#include "lyapunov/spectrum.hpp"

using namespace chaosbox::lyapunov;

namespace {
struct Run {
    std::vector<double> sums;
    std::int64_t applied, skipped;
};
Run scan(const SpectrumFits& fits, bool reverse) {
    SpectrumScan s(fits);
    SpectrumFits::Scratch a = fits.scratch(), b = fits.scratch();
    while (int blocks = s.nextRound()) {
        for (int k = 0; k < blocks; ++k) {
            const int block = reverse ? blocks - 1 - k : k;
            s.countBlock(block, reverse && (k & 1) ? b : a);
        }
        s.endRound();
    }
    return {s.logSums(), s.applied(), s.skipped()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(2, 400), m = in.range(1, 3);
    SpectrumSettings s;
    s.radius = in.range(1, 32) / 8.0;
    s.radii = in.range(1, 4);
    s.minNeighbours = m + in.range(1, 3);
    s.evolution = in.range(1, 3);
    s.theilerWindow = in.range(0, 4);
    s.boxesPerSide = in.range(3, 12);
    s.maxReferences = in.range(1, 300);
    std::vector<double> x(static_cast<std::size_t>(n) * m);
    for (auto& v : x) v = std::fmod(in.value(true), 1e6);
    SpectrumFits fits(x.data(), n, m, s);
    const Run one = scan(fits, false), two = scan(fits, true);
    FUZZ_CHECK(one.applied == two.applied && one.skipped == two.skipped);
    for (int k = 0; k < m; ++k) FUZZ_CHECK(chaosbox::fuzz::same_bits(one.sums[k], two.sums[k]));
    FUZZ_CHECK(one.applied + one.skipped == fits.references());
    if (fits.references() > 0) {
        SpectrumFits::Scratch w = fits.scratch();
        std::vector<double> j1(static_cast<std::size_t>(m) * m), j2(j1.size());
        const int t = in.range(0, fits.references() - 1);
        const int g1 = fits.fit(t, w, j1.data()), g2 = fits.fit(t, w, j2.data());
        FUZZ_CHECK(g1 == g2 && g1 >= -1 && g1 < s.radii);
        if (g1 >= 0)
            for (std::size_t e = 0; e < j1.size(); ++e) FUZZ_CHECK(chaosbox::fuzz::same_bits(j1[e], j2[e]));
        if (m == 1) {
            // One dimension by brute force: the first radius radius * 2^g
            // with enough neighbours j (|x_j - x_i| below it, j != i,
            // |j - i| >= w, j + s inside) and a spread of them, the slope
            // sum dy dx / sum dx^2 of the centred neighbours and images.
            const int i = t * s.evolution;
            int want = -1;
            double slope = 0.0, radius = s.radius;
            for (int g = 0; g < s.radii && want < 0; ++g, radius *= 2.0) {
                std::vector<int> nb;
                for (int j = 0; j + s.evolution <= n - 1; ++j)
                    if (j != i && std::abs(j - i) >= s.theilerWindow && std::fabs(x[j] - x[i]) < radius)
                        nb.push_back(j);
                if (static_cast<int>(nb.size()) < std::max(s.minNeighbours, 2)) continue;
                double mx = 0.0, my = 0.0;
                for (int j : nb) mx += x[j], my += x[j + s.evolution];
                mx /= nb.size();
                my /= nb.size();
                double a = 0.0, b = 0.0;
                for (int j : nb) {
                    a += (x[j] - mx) * (x[j] - mx);
                    b += (x[j + s.evolution] - my) * (x[j] - mx);
                }
                if (!(a > 0.0) || !std::isfinite(a)) continue;
                want = g;
                slope = b / a;
            }
            FUZZ_CHECK(g1 == want);
            if (want >= 0) FUZZ_CHECK(chaosbox::fuzz::close(j1[0], slope, 1e-6));
        }
    }
    return 0;
}
