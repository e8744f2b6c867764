// Fixed-mass information dimension on a Lorenz embedding: the box-assisted
// passes of informationDimension against a plain scan of all vectors.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "chaosbox.h"
#include "dimensions/drivers.hpp"
#include "dimensions/information_dimension.hpp"
#include "harness.hpp"

namespace {

// Measures how long the fixed-mass estimate takes and how far it lies from a plain scan. The
// helpers make a Lorenz embedding and an ascending list of masses; ours and bruteForce then each
// return one mean log10 radius per mass, in the same order, so the results compare entry by entry.
// The last case uses its own dimension, window and cap instead of these constants. It times the
// threaded driver and then replays the passes by hand, each one as grid build, search of the
// pending vectors and end of pass, in that order.
constexpr int kDim = 5, kLag = 10, kWindow = 50, kBoxes = 100;
// About 1.07e9, far above the 100000 vectors of the largest run here, and passed as the neighbour
// cap to both bruteForce and ours so that they work under the same limit.
constexpr int kNoCap = 1 << 30;

// The series is (5 - 1) * 10 = 40 samples longer than the number of vectors asked for, because the
// last vector reaches 40 samples past its first coordinate.
std::vector<double> lorenzEmbedding(int vectors) {
    return bench::embed(bench::lorenz(vectors + (kDim - 1) * kLag), kDim, kLag);
}

// logRadii runs from large to small, so the reversal gives ascending masses: masses(1e-2, 1e-4, 3)
// is 1e-4, 1e-3, 1e-2. The callers' front() is therefore the smallest mass and back() the largest.
std::vector<double> masses(double hi, double lo, int count) {
    auto m = bench::logRadii(hi, lo, count);
    std::reverse(m.begin(), m.end());
    return m;
}

// The same quantity from every eligible distance of each reference vector,
// with a selection of the k-th smallest.
std::vector<double> bruteForce(const std::vector<double>& x, int n, const std::vector<double>& ms,
                               int references = 500) {
    // d has room for all n distances and is reused for every reference; only its first count
    // entries belong to the current one.
    std::vector<double> out, d(n);
    for (double mass : ms) {
        // The same mass, n, window and cap as in ours decide the neighbour order k and the last
        // index that may be searched, so both sides look for the same neighbour.
        const auto order = chaosbox::dimensions::fixedMassOrder(mass, n, kWindow, kNoCap);
        double sum = 0;
        for (int i = 0; i < references; ++i) {
            int count = 0;
            // indexLimit is inclusive, and the test against n keeps the scan inside the embedding
            // whatever the limit is.
            for (int j = 0; j < n && j <= order.indexLimit; ++j) {
                // Drops the reference itself and its neighbours in time: with window 50, reference
                // 200 skips j = 150 to 250.
                if (std::abs(i - j) <= kWindow) continue;
                d[count++] = testing_util::maxDistance(x, n, kDim, i, j);
            }
            // k counts from 1, so the k-th smallest distance ends up at index k - 1. This needs k
            // to be at least 1 and at most count. A partial selection is enough, since the order
            // of the other distances does not matter.
            std::nth_element(d.begin(), d.begin() + (order.k - 1), d.begin() + count);
            sum += std::log10(d[order.k - 1]);
        }
        // The mean is taken over the logarithms and not over the distances, which is the quantity
        // ours is compared on.
        out.push_back(sum / references);
    }
    return out;
}

// Wraps the exported routine, which takes its scalars by address; hence the local copies of the
// constants. r0 and factor steer the search only on this side, as bruteForce has no counterpart
// for them.
std::vector<double> ours(const std::vector<double>& x, int n, const std::vector<double>& ms,
                         double r0, double factor, int references = 500) {
    std::vector<double> out(ms.size());
    // One start offset per box plus a closing one, 100 * 100 + 1 = 10001 entries, supplied by the
    // caller as work space.
    std::vector<int> table(kBoxes * kBoxes + 1);
    const int count = int(ms.size()), m = kDim, nb = kBoxes, refs = references, w = kWindow,
              cap = kNoCap;
    informationDimension(x.data(), &n, &m, ms.data(), &count, &r0, &factor, &nb, table.data(),
                         &refs, &w, &cap, out.data());
    return out;
}

// Walks the length of a, so b must have at least as many entries.
double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0;
    for (std::size_t t = 0; t < a.size(); ++t) worst = std::max(worst, std::fabs(a[t] - b[t]));
    return worst;
}

// The machine's ceiling: the speed-up of the harness's parallel loop on
// `threads` threads.
double ceilingSpeedup(int threads) { return bench::ceilingSeconds(1) / bench::ceilingSeconds(threads); }

}  // namespace

CHAOSBOX_BENCH("informationDimension lorenz N=100000 m=5, 10 masses") {
    const int n = 100000;
    const auto x = lorenzEmbedding(n);
    // The starting radii below are fractions of this range, which keeps them meaningful if the
    // scale of the data changes.
    const double range = chaosbox::dimensions::largestCoordinateRange(x.data(), n, kDim);
    const auto ms = masses(1e-2, 1e-4, 10);
    std::printf("  delay %d, window %d, 500 reference vectors, nb %d, range %.3g\n", kLag,
                kWindow, kBoxes, range);
    // Each pair is a starting radius as a fraction of the range and a growth factor. Data and
    // masses stay fixed, so differences in time come from these two settings alone.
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
        // Timed once only: three masses with 500 references each already mean up to 1.5e8
        // distances at n = 100000.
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
    for (int refs : {500, 5000}) {
        std::vector<double> a, b;
        const double tOurs = bench::seconds([&] { a = ours(x, n, ms, 1e-3 * range, 1.5, refs); });
        // The scan's work grows in proportion to the references, so 5000 of them cost it about ten
        // times as much as 500.
        const double tBrute = bench::seconds([&] { b = bruteForce(x, n, ms, refs); }, 1);
        std::printf("  %4d references, mass 1e-3: ours %.3f s, brute force %.3f s, ratio %.1f\n",
                    refs, tOurs, tBrute, tBrute / tOurs);
    }
}

// The package's default workload (Lorenz x, N = 10^5, m 3, delay 10, window
// 100, 5000 references, 9 masses 10^-3 .. 10^-1, at most 100 neighbours, r0 =
// range / 1000, factor 1.2) through the threaded driver on 1 and 15 threads,
// with the ceiling loop measured in the same run; then the passes replayed on
// one thread with the grid builds, the searches and the ends of the passes
// timed apart: the builds and the pass ends are the serial part of a run.
CHAOSBOX_BENCH("informationDimension scaling and phases (package default, N = 10^5, m 3)") {
    namespace dim = chaosbox::dimensions;
    const int n = 100000, m = 3, lag = 10, w = 100, refs = 5000, cap = 100;
    const auto x = bench::embed(bench::lorenz(n + (m - 1) * lag), m, lag);
    std::vector<double> ms(9);
    // Quarter-decade steps: t = 0 gives 10^-3, t = 4 gives 10^-2 and t = 8 gives 10^-1.
    for (int t = 0; t < 9; ++t) ms[t] = std::pow(10.0, -3.0 + 0.25 * t);
    double lo = x[0], hi = x[0];
    // The matrix is stored column by column, so its first n entries are the first coordinate of
    // every vector, and r0 comes from the range of that coordinate alone.
    for (int i = 0; i < n; ++i) lo = std::min(lo, x[i]), hi = std::max(hi, x[i]);
    const double r0 = (hi - lo) / 1000, factor = 1.2;
    const int nb = 317;  // the package default, ceil(sqrt(N))
    const dim::FixedMassInputs in{x.data(), n, m, r0, factor, nb, nullptr, refs, w, cap};
    std::vector<double> one(ms.size()), many(ms.size());
    chaosbox::parallel::Monitor monitor;
    const double t1 = bench::seconds([&] {
        dim::runInformationDimension(in, ms.data(), int(ms.size()), 1, monitor, one.data());
    });
    const double ceiling = ceilingSpeedup(15);
    const double t15 = bench::seconds([&] {
        dim::runInformationDimension(in, ms.data(), int(ms.size()), 15, monitor, many.data());
    });
    // The two result vectors must be exactly equal, not merely close. The last figure divides the
    // speed-up by the ceiling: 12x against a ceiling of 15x prints 0.80.
    std::printf("  1 thread %.3f s, 15 threads %.3f s: %.2fx; ceiling %.2fx: %.2f of it%s\n", t1,
                t15, t1 / t15, ceiling, t1 / t15 / ceiling, one == many ? "" : "  MISMATCH");

    const double range = dim::largestCoordinateRange(x.data(), n, m);
    using clock = std::chrono::steady_clock;
    const auto since = [](clock::time_point t0) {
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    double build = 0, search = 0, finish = 0;
    long long passCount = 0, searches = 0;
    // The masses one at a time (as before the sweep), for the counts only.
    dim::FixedMassPasses passes(x.data(), n, m, nb, nullptr, refs);
    dim::FixedMassPasses::Lists lists(passes);
    long long perMassPasses = 0, perMassSearches = 0;
    const double tPerMass = bench::seconds([&] {
        // Reset inside the timed body, so that the counts describe one repetition even if more
        // were asked for.
        perMassPasses = perMassSearches = 0;
        for (double mass : ms) {
            passes.start(dim::fixedMassOrder(mass, n, w, cap), r0, factor, w, range);
            bool more = passes.pending() > 0;
            while (more) {
                passes.buildGrid();
                // Read before finishPass, while pending() still gives the number of vectors this
                // pass searches.
                perMassSearches += passes.pending();
                passes.search(0, passes.pending(), lists);
                more = passes.finishPass();
                ++perMassPasses;
            }
        }
    }, 1);
    std::printf("  masses one at a time: %lld passes, %lld searches, %.3f s\n", perMassPasses,
                perMassSearches, tPerMass);
    // The sweep takes all masses in one start call, so their orders are worked out beforehand and
    // kept in a vector that outlives the loop.
    std::vector<dim::FixedMassOrder> orders;
    for (double mass : ms) orders.push_back(dim::fixedMassOrder(mass, n, w, cap));
    dim::FixedMassSweep sweep(x.data(), n, m, nb, nullptr, refs, int(ms.size()));
    dim::FixedMassSweep::Lists sweepLists(sweep);
    sweep.start(orders.data(), int(orders.size()), r0, factor, w, range);
    // Stands in for the driver's loop on one thread. The clock is restarted before each step, so
    // the three sums split a pass without overlap.
    while (sweep.pending() > 0) {
        auto t0 = clock::now();
        sweep.buildGrid();
        build += since(t0);
        t0 = clock::now();
        searches += sweep.pending();
        sweep.search(0, sweep.pending(), sweepLists);
        search += since(t0);
        t0 = clock::now();
        const bool more = sweep.finishPass();
        finish += since(t0);
        ++passCount;
        if (!more) break;
    }
    // The serial part is builds plus pass ends over the total. With 0.2 s of builds, 0.7 s of
    // searches and 0.1 s of pass ends it is 30%, which would hold any number of threads below 1 /
    // 0.3 = 3.3x.
    std::printf("  masses swept together: %lld passes, %lld searches; grid builds %.3f s, searches %.3f s, "
                "pass ends %.4f s (serial part %.0f%%)\n",
                passCount, searches, build, search, finish,
                100 * (build + finish) / (build + search + finish));
}
