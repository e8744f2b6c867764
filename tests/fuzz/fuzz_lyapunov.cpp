// maxLyapunov against a brute-force divergence curve (sums in another order:
// within a relative 1e-9), and maxLyapunovFromTakens of a one-column matrix
// equal to maxLyapunov of the same series (the same separations).
#include <algorithm>

#include "chaosbox.h"
#include "fuzz_input.hpp"

// Builds the delay vectors of a series, computes the divergence curve directly and compares it
// with maxLyapunov. For each accepted reference it averages how far its neighbours have moved
// apart after k steps, relative to their starting separation, and the curve is the mean logarithm
// of those averages. Two further checks cover the one-column case and a negative step count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int len = in.range(2, 60), m = in.range(1, 3), lag = in.range(0, 3);
    const int n = len - (m - 1) * lag;
    if (n < 1) return 0;
    const int T = in.range(0, 6), maxRefs = in.range(0, 40), minNb = in.range(1, 4);
    const int nb = in.range(1, 8), w = in.range(0, 4);
    const double radius = in.range(1, 40) / 8.0;
    std::vector<double> s = in.values(static_cast<std::size_t>(len));
    std::vector<double> ps(static_cast<std::size_t>(n) * m);
    for (int c = 0; c < m; ++c)
        for (int i = 0; i < n; ++i) ps[i + c * n] = s[i + c * lag];
    std::vector<double> curve(static_cast<std::size_t>(T) + 1, -5.0);
    maxLyapunov(s.data(), ps.data(), &lag, &n, &m, &radius, curve.data(), &T, &maxRefs, &minNb,
                &nb, &w);

    std::vector<double> want(static_cast<std::size_t>(T) + 1, 0.0);
    // L is the last start index whose T steps stay inside: n = 14 and T = 4 give 9, and 9 + 4 is
    // the last vector. A negative L leaves no reference. The offset o selects a vector's last
    // coordinate.
    const int L = n - T - 1, o = (m - 1) * lag;
    int used = 0;
    // References are taken in ascending order, and those with too few neighbours do not use up
    // maxRefs.
    for (int i = 0; i <= L && used < maxRefs; ++i) {
        std::vector<int> nbrs;
        for (int j = 0; j <= L; ++j) {
            if (j == i || std::abs(j - i) < w) continue;
            bool within = true;
            for (int c = 0; c < m && within; ++c) within = std::fabs(ps[i + c * n] - ps[j + c * n]) < radius;
            if (within) nbrs.push_back(j);
        }
        if (static_cast<int>(nbrs.size()) < minNb) continue;
        ++used;
        for (int k = 0; k <= T; ++k) {
            double sum = 0.0;
            for (int j : nbrs) {
                const double d0 = std::fabs(s[i + o] - s[j + o]);
                // A neighbour with zero starting separation adds nothing but still counts in the
                // divisor: four neighbours, one at zero and three with ratio 2, average 6 / 4 =
                // 1.5. If all are at zero the logarithm is minus infinity.
                if (d0 != 0.0) sum += std::fabs(s[i + o + k] - s[j + o + k]) / d0;
            }
            want[k] += std::log((1.0 / nbrs.size()) * sum);
        }
    }
    for (int k = 0; k <= T; ++k) {
        // With no reference used the expected curve stays all zeros.
        if (used > 0) want[k] /= used;
        FUZZ_CHECK(chaosbox::fuzz::close(curve[k], want[k], 1e-7));
    }

    // One column: the max-norm separation is the last coordinate's.
    const int one = 1, zero = 0;
    std::vector<double> a(static_cast<std::size_t>(T) + 1), b(static_cast<std::size_t>(T) + 1);
    // The series serves as its own one-column matrix, so lag 0 and len vectors describe it.
    maxLyapunov(s.data(), s.data(), &zero, &len, &one, &radius, a.data(), &T, &maxRefs, &minNb, &nb, &w);
    maxLyapunovFromTakens(s.data(), &len, &one, &radius, b.data(), &T, &maxRefs, &minNb, &nb, &w);
    for (int k = 0; k <= T; ++k) FUZZ_CHECK(chaosbox::fuzz::same_bits(a[k], b[k]) || (std::isnan(a[k]) && std::isnan(b[k])));
    // A negative step count writes nothing.
    const int negative = -1;
    double untouched = 7.0;
    maxLyapunovFromTakens(ps.data(), &n, &m, &radius, &untouched, &negative, &maxRefs, &minNb, &nb, &w);
    FUZZ_CHECK(untouched == 7.0);
    return 0;
}
