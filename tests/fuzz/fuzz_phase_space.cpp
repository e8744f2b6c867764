// nonlinearNoiseReduction against a brute-force local average (neighbours in
// another order: within a relative 1e-12), poincareMap and spaceTimePlot
// against their documented formulas bit for bit, on any data.
#include <algorithm>

#include "chaosbox.h"
#include "fuzz_input.hpp"

// Picks one of three routines from the first decoded value and checks it against a direct
// calculation on small data. The noise reduction branch averages neighbours by scanning all rows,
// the Poincaré branch walks consecutive rows looking for sign changes, and the last branch
// rebuilds a distance histogram per time separation and reads levels off it. The branches share
// only n and m, and matrices are stored column by column. Zero rows are allowed, so buffers and
// counters have to work for empty input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int which = in.range(0, 2);
    const int n = in.range(0, 50), m = in.range(1, 4);
    if (which == 0) {
        const int h = m / 2, nb = in.range(1, 8);
        const double eps = in.range(1, 40) / 8.0;
        std::vector<double> s = in.values(static_cast<std::size_t>(n + m));
        std::vector<double> ps(static_cast<std::size_t>(n) * m);
        // Row i holds s[i] to s[i + m - 1], so column h of row i is s[i + h], the one value that
        // row corrects.
        for (int c = 0; c < m; ++c)
            for (int i = 0; i < n; ++i) ps[i + c * n] = s[i + c];
        // The routine works in place on this copy, while s keeps the values the reference average
        // needs.
        std::vector<double> got = s;
        nonlinearNoiseReduction(got.data(), ps.data(), &n, &m, &eps, &nb);
        for (int i = 0; i < n; ++i) {
            // The point counts as its own neighbour: a value 2 with neighbours 4 and 6 gives 12 /
            // 3 = 4. The box count nb plays no part here, so it must not affect the result.
            double sum = s[i + h];
            int count = 0;
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                bool within = true;
                for (int c = 0; c < m && within; ++c) within = std::fabs(ps[i + c * n] - ps[j + c * n]) < eps;
                if (within) {
                    sum += ps[j + h * n];
                    ++count;
                }
            }
            const double want = count ? sum / (count + 1) : s[i + h];
            FUZZ_CHECK(chaosbox::fuzz::close(got[i + h], want, 1e-12));
        }
        for (int i = 0; i < h; ++i) FUZZ_CHECK(chaosbox::fuzz::same_bits(got[i], s[i]));
        // The n rows correct positions h to n + h - 1; what lies before and after must keep its
        // bits.
        for (std::size_t i = n + h; i < s.size(); ++i) FUZZ_CHECK(chaosbox::fuzz::same_bits(got[i], s[i]));
    } else if (which == 1) {
        std::vector<double> x(static_cast<std::size_t>(n) * m);
        for (auto& v : x) v = in.anyValue();
        std::vector<double> p(m), nrm(m);
        for (int d = 0; d < m; ++d) {
            p[d] = in.value();
            nrm[d] = in.value();
        }
        // At least one row is allocated, so the pointers handed over refer to real storage even
        // when n is 0.
        const std::size_t cells = static_cast<std::size_t>(std::max(n, 1)) * m;
        const std::size_t times = static_cast<std::size_t>(std::max(n - 1, 1));
        std::vector<double> all(cells, -9), down(cells, -9), up(cells, -9), ta(times, -9),
            td(times, -9), tu(times, -9);
        int ca = -1, cd = -1, cu = -1;
        poincareMap(x.data(), &n, &m, all.data(), down.data(), up.data(), ta.data(), td.data(),
                    tu.data(), &ca, &cd, &cu, p.data(), nrm.data());
        int ka = 0, kd = 0, ku = 0;
        auto side = [&](int i) {
            double s = 0.0;
            for (int d = 0; d < m; ++d) s += nrm[d] * (x[i + d * n] - p[d]);
            return s;
        };
        for (int i = 0; i + 1 < n; ++i) {
            const double a = side(i), b = side(i + 1);
            // Written as a negation so that a NaN product is skipped like a zero one; a point
            // exactly on the plane makes no crossing.
            if (!(a * b < 0)) continue;
            // With a = 1, b = -3 and i = 4 this is 0.75 * 4 + 0.25 * 5 = 4.25. The form of the
            // expression matters because the comparison is bit for bit.
            const double t = (b / (b - a)) * i + (a / (a - b)) * (i + 1);
            FUZZ_CHECK(chaosbox::fuzz::same_bits(ta[ka], t));
            for (int d = 0; d < m; ++d) {
                const double y = (x[i + 1 + d * n] - x[i + d * n]) * (t - i) + x[i + d * n];
                FUZZ_CHECK(chaosbox::fuzz::same_bits(all[ka + d * n], y));
                // Going from the positive to the negative side counts as down. Each crossing is
                // also in the combined list, which has its own counter.
                if (a > 0) FUZZ_CHECK(chaosbox::fuzz::same_bits(down[kd + d * n], y));
                else FUZZ_CHECK(chaosbox::fuzz::same_bits(up[ku + d * n], y));
            }
            ++ka;
            if (a > 0) ++kd;
            else ++ku;
        }
        FUZZ_CHECK(ca == ka && cd == kd && cu == ku);
    } else {
        const int B = in.range(1, 12), T = in.range(1, 6), step = in.range(0, 4), F = in.range(1, 6);
        std::vector<double> x(static_cast<std::size_t>(n) * m);
        for (auto& v : x) v = in.anyValue();
        std::vector<double> levels(static_cast<std::size_t>(B));
        for (auto& v : levels) v = in.value();
        std::vector<double> out(static_cast<std::size_t>(T) * F, -9);
        spaceTimePlot(x.data(), &n, &m, levels.data(), &B, &T, &step, &F, out.data());
        const double L = levels[B - 1];
        // The same number of pairs is used for all separations: n = 50, T = 6 and step = 4 leave
        // 26. Starting j at T * step also keeps j - t * step from going negative.
        const std::int64_t P = std::max<std::int64_t>(n - static_cast<std::int64_t>(T) * step, 0);
        for (int t = 0; t < T; ++t) {
            std::vector<std::int64_t> hist(static_cast<std::size_t>(B), 0);
            for (std::int64_t j = static_cast<std::int64_t>(T) * step; j < n; ++j) {
                double d = 0.0;
                for (int c = 0; c < m; ++c) {
                    const double e = std::fabs(x[j + c * n] - x[j - t * step + c * n]);
                    if (e > d) d = e;
                }
                const double q = d / L * B;
                // The negated test sends NaN, as from 0 / 0, to the last bin along with values
                // that are too large, and a negative q goes to bin 0, so the cast stays in range.
                const int bin = !(q < B) ? B - 1 : (q < 0 ? 0 : static_cast<int>(q));
                ++hist[bin];
            }
            for (int f = 0; f < F; ++f) {
                // Integer division rounds down: P = 26 and F = 4 give targets 6, 13, 19 and 26. A
                // target of 0 takes the first level.
                const std::int64_t target = (static_cast<std::int64_t>(f) + 1) * P / F;
                double want = levels[0];
                if (target > 0) {
                    // k ends one past the bin that reaches the target. Counts 3 and 5 with target
                    // 4 stop at k = 2, so levels[2] is wanted, capped at the last level.
                    std::int64_t sum = 0;
                    int k = 0;
                    while (k < B && sum < target) sum += hist[k++];
                    want = levels[std::min(k, B - 1)];
                }
                FUZZ_CHECK(chaosbox::fuzz::same_bits(out[t * F + f], want));
            }
        }
    }
    return 0;
}
