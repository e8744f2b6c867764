// Fixed-mass information dimension on a Lorenz embedding: the box-assisted
// passes of informationDimension against a plain scan of all vectors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "chaosbox.h"
#include "dimensions/information_dimension.hpp"
#include "harness.hpp"

namespace {

// Times informationDimension on a five-dimensional Lorenz embedding and sets its results beside an
// exhaustive calculation. For each mass the result is the mean, over the reference vectors, of
// log10 of the distance to the k-th nearest eligible vector. ours gets it from the library with a
// given starting radius and factor, while bruteForce computes the distances directly and takes k
// and the index limit from fixedMassOrder.
constexpr int kDim = 5, kLag = 10, kWindow = 50, kBoxes = 100;
// 1073741824 fits a 32-bit int and lies far above the 100000 vectors of the largest case.
constexpr int kNoCap = 1 << 30;

std::vector<double> lorenzEmbedding(int vectors) {
    // The last coordinate reaches (5 - 1) * 10 = 40 samples ahead, so 40 extra samples give
    // exactly the requested number of vectors.
    return bench::embed(bench::lorenz(vectors + (kDim - 1) * kLag), kDim, kLag);
}

std::vector<double> masses(double hi, double lo, int count) {
    auto m = bench::logRadii(hi, lo, count);
    // logRadii runs from hi down to lo; reversed, the smallest mass comes first.
    std::reverse(m.begin(), m.end());
    return m;
}

// The same quantity from every eligible distance of each reference vector,
// with a selection of the k-th smallest.
std::vector<double> bruteForce(const std::vector<double>& x, int n, const std::vector<double>& ms,
                               int references = 500) {
    std::vector<double> out, d(n);
    for (double mass : ms) {
        const auto order = chaosbox::dimensions::fixedMassOrder(mass, n, kWindow, kNoCap);
        double sum = 0;
        for (int i = 0; i < references; ++i) {
            int count = 0;
            for (int j = 0; j < n && j <= order.indexLimit; ++j) {
                // A separation of exactly kWindow is excluded too, so the nearest eligible index
                // is 51 away.
                if (std::abs(i - j) <= kWindow) continue;
                d[count++] = testing_util::maxDistance(x, n, kDim, i, j);
            }
            // Puts the k-th smallest distance at index k - 1 without sorting the rest, so k must
            // lie between 1 and count. The reordering does no harm, since the next reference
            // refills d from the start.
            std::nth_element(d.begin(), d.begin() + (order.k - 1), d.begin() + count);
            sum += std::log10(d[order.k - 1]);
        }
        out.push_back(sum / references);
    }
    return out;
}

std::vector<double> ours(const std::vector<double>& x, int n, const std::vector<double>& ms,
                         double r0, double factor, int references = 500) {
    std::vector<double> out(ms.size());
    std::vector<int> table(kBoxes * kBoxes + 1);
    // The library takes its scalars by address, so the constants are copied into named ints.
    const int count = int(ms.size()), m = kDim, nb = kBoxes, refs = references, w = kWindow,
              cap = kNoCap;
    informationDimension(x.data(), &n, &m, ms.data(), &count, &r0, &factor, &nb, table.data(),
                         &refs, &w, &cap, out.data());
    return out;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0;
    for (std::size_t t = 0; t < a.size(); ++t) worst = std::max(worst, std::fabs(a[t] - b[t]));
    return worst;
}

}  // namespace

CHAOSBOX_BENCH("informationDimension lorenz N=100000 m=5, 10 masses") {
    const int n = 100000;
    const auto x = lorenzEmbedding(n);
    const double range = chaosbox::dimensions::largestCoordinateRange(x.data(), n, kDim);
    const auto ms = masses(1e-2, 1e-4, 10);
    std::printf("  delay %d, window %d, 500 reference vectors, nb %d, range %.3g\n", kLag,
                kWindow, kBoxes, range);
    // Each pair is a starting radius as a fraction of the range and a factor. The masses stay the
    // same, so the printed means show whether the result depends on that choice as well as what it
    // costs.
    for (const auto& s : {std::pair{1e-3, 1.5}, std::pair{1e-2, 1.2}, std::pair{1e-1, 2.0}}) {
        const double r0 = s.first * range, factor = s.second;
        std::vector<double> result;
        const double t = bench::seconds([&] { result = ours(x, n, ms, r0, factor); });
        std::printf("  r0 = %.0e*range, factor %.1f: %.3f s  (mean log10 r: %.4f .. %.4f)\n",
                    s.first, factor, t, result.front(), result.back());
    }
}

CHAOSBOX_BENCH("informationDimension vs brute force, 3 masses") {
    const auto ms = masses(1e-2, 1e-4, 3);
    for (int n : {20000, 100000}) {
        const auto x = lorenzEmbedding(n);
        const double range = chaosbox::dimensions::largestCoordinateRange(x.data(), n, kDim);
        std::vector<double> a, b;
        const double tOurs = bench::seconds([&] { a = ours(x, n, ms, 1e-3 * range, 1.5); });
        // At most 3 masses * 500 references * n distances, 150 million for n = 100000.
        const double tBrute = bench::seconds([&] { b = bruteForce(x, n, ms); }, 1);
        std::printf("  N = %6d: ours %.3f s, brute force %.3f s, ratio %.1f, max |diff| %.1e\n",
                    n, tOurs, tBrute, tBrute / tOurs, largestDifference(a, b));
    }
}

CHAOSBOX_BENCH("informationDimension vs brute force, more reference vectors") {
    // The grid builds are shared by all pending vectors of a pass, so the
    // advantage grows with the number of reference vectors.
    const int n = 100000;
    const auto x = lorenzEmbedding(n);
    const double range = chaosbox::dimensions::largestCoordinateRange(x.data(), n, kDim);
    const std::vector<double> ms = {1e-3};
    // The brute-force work grows tenfold from 500 to 5000 references; only the times are reported
    // here.
    for (int refs : {500, 5000}) {
        std::vector<double> a, b;
        const double tOurs = bench::seconds([&] { a = ours(x, n, ms, 1e-3 * range, 1.5, refs); });
        const double tBrute = bench::seconds([&] { b = bruteForce(x, n, ms, refs); }, 1);
        std::printf("  %4d references, mass 1e-3: ours %.3f s, brute force %.3f s, ratio %.1f\n",
                    refs, tOurs, tBrute, tBrute / tOurs);
    }
}
