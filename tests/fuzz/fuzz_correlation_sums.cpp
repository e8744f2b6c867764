// corrDim, corrDimFromTakens and the generalized sums against brute-force
// pair counts: the sums are the counted pairs times the routine's increment
// (compared as counts), the generalized sums of any order the per-reference
// powers of the partner counts over M (M - 1)^(q - 1).
#include <algorithm>

#include "chaosbox.h"
#include "fuzz_input.hpp"

namespace {
double maxDistance(const double* x, int n, int m, int i, int j) {
    double d = 0.0;
    for (int c = 0; c < m; ++c) d = std::max(d, std::fabs(x[i + c * n] - x[j + c * n]));
    return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int len = in.range(1, 70), lag = in.range(0, 3), minDim = in.range(1, 3);
    const int maxDim = minDim + in.range(0, 2), R = in.range(1, 5), nb = in.range(3, 9);
    const int w = in.range(0, 6);
    std::vector<double> series = in.values(static_cast<std::size_t>(len));
    std::vector<double> radii(static_cast<std::size_t>(R));
    double r = in.range(1, 64) / 4.0;
    for (auto& v : radii) {
        v = r;
        r /= 1.0 + in.range(1, 8) / 4.0;
    }
    const int D = maxDim - minDim + 1;
    const std::int64_t nLong = len - static_cast<std::int64_t>(maxDim - 1) * lag;
    const int n = static_cast<int>(std::max<std::int64_t>(nLong, 0));
    const int rows = std::max(1, len - (minDim - 1) * lag);
    std::vector<double> ps(static_cast<std::size_t>(rows) * minDim, 0.0);
    if (len - (minDim - 1) * lag >= 1)
        for (int c = 0; c < minDim; ++c)
            for (int i = 0; i < rows; ++i) ps[i + c * rows] = series[i + c * lag];

    // corrDim: cell (k, r) counts pairs i < j < n, j - i >= w, of vectors of
    // dimension minDim + k within radii[r].
    std::vector<double> sums(static_cast<std::size_t>(D) * R, 0.0);
    corrDim(series.data(), &len, ps.data(), &lag, &rows, &minDim, &maxDim, radii.data(), &R, &nb,
            &w, sums.data());
    if (n > 0 && len - (minDim - 1) * lag >= 1) {
        const double delta = 1.0 / (0.5 * static_cast<double>(n - w) * static_cast<double>(n - w + 1));
        for (int k = 0; k < D; ++k) {
            const int dim = minDim + k;
            for (int q = 0; q < R; ++q) {
                std::int64_t count = 0;
                for (int i = 0; i < n; ++i)
                    for (int j = i + std::max(w, 1); j < n; ++j) {
                        double d = 0.0;
                        for (int c = 0; c < dim; ++c)
                            d = std::max(d, std::fabs(series[i + c * lag] - series[j + c * lag]));
                        if (d < radii[q]) ++count;
                    }
                double want = 0.0;
                for (std::int64_t c = 0; c < count; ++c) want += delta;
                if (n - w >= 1) FUZZ_CHECK(chaosbox::fuzz::same_bits(sums[k + q * D], want));
            }
        }
    }

    // corrDimFromTakens on the matrix: pairs with j - i > w.
    std::vector<double> takens(static_cast<std::size_t>(R), 0.0);
    corrDimFromTakens(ps.data(), &rows, &minDim, radii.data(), &R, &nb, &w, takens.data());
    {
        const double delta =
            1.0 / (0.5 * static_cast<double>(rows - w) * static_cast<double>(rows - w + 1));
        for (int q = 0; q < R; ++q) {
            std::int64_t count = 0;
            for (int i = 0; i < rows; ++i)
                for (int j = i + w + 1; j < rows; ++j)
                    if (maxDistance(ps.data(), rows, minDim, i, j) < radii[q]) ++count;
            double want = 0.0;
            for (std::int64_t c = 0; c < count; ++c) want += delta;
            FUZZ_CHECK(chaosbox::fuzz::same_bits(takens[q], want));
        }
    }

    // Generalized sums: order 2 is the ordered pair count over M (M - 1).
    const int order = in.flag() ? 2 : in.range(-2, 5);
    std::vector<double> gen(static_cast<std::size_t>(D) * R, 0.0);
    generalizedCorrDim(series.data(), &len, ps.data(), &lag, &rows, &minDim, &maxDim, &order,
                       radii.data(), &R, &nb, &w, gen.data());
    std::vector<double> genTakens(static_cast<std::size_t>(R), 0.0);
    generalizedCorrDimFromTakens(ps.data(), &rows, &minDim, &order, radii.data(), &R, &nb, &w,
                                 genTakens.data());
    // Each reference w <= i < M + w raises its partner count (|j - i| > w,
    // either side) to q - 1; the cell is their sum over M (M - 1)^(q - 1).
    const std::int64_t M = static_cast<std::int64_t>(rows) - 2 * w;
    if (M >= 1) {
        const double e = static_cast<double>(static_cast<std::int64_t>(order) - 1);
        for (int q = 0; q < R; ++q) {
            double sum = 0.0;
            for (int i = w; i < rows - w; ++i) {
                std::int64_t count = 0;
                for (int j = 0; j < rows; ++j)
                    if (std::abs(j - i) > w && maxDistance(ps.data(), rows, minDim, i, j) < radii[q])
                        ++count;
                sum += std::pow(static_cast<double>(count), e);
            }
            const double want = sum / (static_cast<double>(M) * std::pow(static_cast<double>(M - 1), e));
            FUZZ_CHECK(chaosbox::fuzz::close(genTakens[q], want, 1e-12));
        }
    }
    return 0;
}
