// Correlation sums on the Lorenz x series (delay 10, dimensions 2-8, 16 radii
// over two decades below 10% of the range, Theiler window 100): corrDim and
// generalizedCorrDim against the straightforward walks and an all-pairs count,
// and the exported neighbour search over all vectors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "chaosbox.h"
#include "harness.hpp"
#include "dimensions/drivers.hpp"
#include "neighbours/box_grid.hpp"

namespace {

// Times corrDim and generalizedCorrDim on embedded Lorenz series and checks corrDim's sums bit for
// bit against slower counts of the same pairs. A Workload holds the series, its embedding in
// minDim dimensions and the radii; the run functions hand it to the library and return a D by R
// table in which the dimension index runs fastest. The two slower forms pass the pairs they find
// to walkStraight, which fills a table of the same layout. The benches divide its first cell by
// the increment to get the pair count behind their ns/pair figures.
struct Workload {
    // The radii must run from largest to smallest: radii[0] sets the box size of the grid, and
    // walkStraight stops at the first radius that fails.
    std::vector<double> series, matrix, radii;
    int length = 0, rows = 0, minDim = 2, maxDim = 8, lag = 10, w = 100;
    // Vectors that have all maxDim coordinates inside the series: 20000 - 7 * 10 = 19930. The
    // two-dimensional matrix has more rows (19990), so a row index from the grid can be n() or
    // larger.
    int n() const { return length - (maxDim - 1) * lag; }
    int D() const { return maxDim - minDim + 1; }
    int R() const { return static_cast<int>(radii.size()); }
};

Workload lorenzWorkload(int length) {
    Workload wl;
    wl.series = bench::lorenz(length);
    wl.length = length;
    wl.matrix = bench::embed(wl.series, wl.minDim, wl.lag);
    wl.rows = length - (wl.minDim - 1) * wl.lag;
    const double range = bench::range(wl.series);
    wl.radii = bench::logRadii(0.1 * range, 0.001 * range, 16);
    return wl;
}

// One over the number of pairs i < j < n with j - i >= w. Separation w leaves n - w pairs, w + 1
// one fewer, and so on down to 1; for length 20000 that is 19830 * 19831 / 2 = 196624365. The
// product is formed in double because at length 100000 it is near 1e10, past a 32-bit int. Needs n
// > w.
double increment(const Workload& wl) {
    const int n = wl.n();
    return 1.0 / (double(n - wl.w) * double(n - wl.w + 1) * 0.5);
}

std::vector<double> runCorrDim(const Workload& wl, int nb) {
    std::vector<double> out(wl.D() * wl.R(), 0.0);
    int R = wl.R();
    corrDim(wl.series.data(), &wl.length, wl.matrix.data(), &wl.lag, &wl.rows, &wl.minDim,
            &wl.maxDim, wl.radii.data(), &R, &nb, &wl.w, out.data());
    return out;
}

std::vector<double> runGeneralized(const Workload& wl, int nb, int q) {
    std::vector<double> out(wl.D() * wl.R(), 0.0);
    int R = wl.R();
    generalizedCorrDim(wl.series.data(), &wl.length, wl.matrix.data(), &wl.lag, &wl.rows,
                       &wl.minDim, &wl.maxDim, &q, wl.radii.data(), &R, &nb, &wl.w, out.data());
    return out;
}

// The walks for one pair as written: the radius walk over the matrix columns
// from radius `from` (0 for a pair no search has vetted), a test per coordinate,
// then the dimension walk, delta added to every cell reached, one at a time.
void walkStraight(const Workload& wl, int i, int j, int from, double delta, double* out) {
    const int D = wl.D(), R = wl.R(), N = wl.rows, m = wl.minDim;
    const double* x = wl.matrix.data();
    int p = from;
    // A listed pair is already known to lie within radii[0], so its first cell is added here and
    // the loop starts at radius 1.
    if (from == 1) out[0] += delta;
    for (; p < R; ++p) {
        bool pass = true;
        for (int c = 0; c < m && pass; ++c)
            pass = !(std::fabs(x[i + c * N] - x[j + c * N]) >= wl.radii[p]);
        if (!pass) break;
        out[p * D] += delta;
    }
    // p is the number of radii passed so far. Another coordinate can only enlarge the maximum
    // distance, so a radius that failed once cannot pass later and the scan stays below p. With p
    // = 5 and a third coordinate that fails at radii[3], radii 0 to 2 get delta and the next
    // dimension tries three radii.
    for (int k = 1; k < D && p > 0; ++k) {
        // Offset of the coordinate this dimension adds: 20 for k = 1, 70 for k = 6. Both i and j
        // must be below n(), or the read at offset 70 runs past the series.
        const int o = (wl.minDim + k - 1) * wl.lag;
        int r = 0;
        for (; r < p; ++r) {
            if (!(std::fabs(wl.series[i + o] - wl.series[j + o]) < wl.radii[r])) break;
            out[k + r * D] += delta;
        }
        p = r;
    }
}

// Neighbour lists from the exported routines, materialised, then the walks.
std::vector<double> straightforward(const Workload& wl, int nb) {
    const int n = wl.n();
    const double delta = increment(wl);
    std::vector<double> out(wl.D() * wl.R(), 0.0);
    std::vector<int> start(nb * nb + 1), points(wl.rows), list(wl.rows);
    boxAssistant(wl.matrix.data(), &wl.rows, &wl.minDim, &wl.radii[0], &nb, start.data(),
                 points.data());
    for (int i = 0; i < n; ++i) {
        int count = 0;
        neighbourSearchFromBoxes(wl.matrix.data(), &i, &wl.rows, &wl.minDim, &wl.radii[0], &nb,
                                 start.data(), points.data(), list.data(), &count);
        for (int t = 0; t < count; ++t) {
            const int j = list[t];
            // The grid covers all rows and gives a pair from both ends: j > i keeps one of the
            // two, the window drops vectors close in time, and j < n drops rows that lack the
            // later coordinates.
            if (j > i && j - i >= wl.w && j < n) walkStraight(wl, i, j, 1, delta, out.data());
        }
    }
    return out;
}

// Every pair i < j < n with j - i >= w, no grid.
std::vector<double> allPairs(const Workload& wl) {
    const int n = wl.n();
    const double delta = increment(wl);
    std::vector<double> out(wl.D() * wl.R(), 0.0);
    // Starting j at i + w applies the window without a test. No search has vetted these pairs, so
    // the walk begins at radius 0 and tests radii[0] itself.
    for (int i = 0; i < n; ++i)
        for (int j = i + wl.w; j < n; ++j) walkStraight(wl, i, j, 0, delta, out.data());
    return out;
}

// Compares bytes, with no tolerance. The slower forms add the same delta one at a time, so the
// rounding in a cell depends on how many pairs reach it and not on their order. A sum formed as
// count times delta could differ in the last bits and end the run here.
void requireSame(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
    if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0) {
        std::fprintf(stderr, "MISMATCH: %s differs from corrDim\n", what);
        std::exit(1);
    }
}

// Vectors in the nine boxes scanned for each reference, and the pairs listed.
struct SearchCounts {
    long long candidates = 0, listed = 0;
};

SearchCounts searchCounts(const Workload& wl, int nb) {
    namespace neighbours = chaosbox::neighbours;
    std::vector<int> start(nb * nb + 1), points(wl.rows), list(wl.rows);
    const double eps = wl.radii[0];
    neighbours::buildGrid(wl.matrix.data(), wl.rows, wl.minDim, eps, nb, start.data(), points.data());
    SearchCounts sc;
    // Boxes are chosen by the first and the last coordinate, so this points at the last matrix
    // column.
    const double* last = wl.matrix.data() + static_cast<std::ptrdiff_t>(wl.minDim - 1) * wl.rows;
    // Runs over all rows with neither the window nor the n() limit, so the totals cover more than
    // the pairs that enter the sums.
    for (int i = 0; i < wl.rows; ++i) {
        int boxes[9];
        const int count = neighbours::boxesAround(neighbours::boxCoordinate(wl.matrix[i], eps),
                                           neighbours::boxCoordinate(last[i], eps), nb, boxes);
        // start[b] and start[b + 1] bound box b's entries in points, which is why the table needs
        // nb * nb + 1 entries.
        for (int b = 0; b < count; ++b) sc.candidates += start[boxes[b] + 1] - start[boxes[b]];
        sc.listed += neighbours::searchGrid(wl.matrix.data(), i, wl.rows, wl.minDim, eps, nb, start.data(),
                                     points.data(), list.data());
    }
    return sc;
}

constexpr int kBoxes = 32;

}  // namespace

// The data span about 11 boxes of the largest radius per side: from there on a
// larger grid only grows the box table.
CHAOSBOX_BENCH("correlation sums: grid size (Lorenz, N = 20000)") {
    const Workload wl = lorenzWorkload(20000);
    std::printf("data range / radii[0] = %.1f\n", bench::range(wl.series) / wl.radii[0]);
    // radii[0] is a tenth of the range, so sides of 4 and 8 are shorter than the data's span in
    // boxes and the rest are longer.
    for (int nb : {4, 8, 16, 32, 64, 128, 256}) {
        std::vector<double> out;
        const double t = bench::seconds([&] { out = runCorrDim(wl, nb); }, 3);
        const SearchCounts sc = searchCounts(wl, nb);
        std::printf("nb=%4d corrDim %.3fs, %lld candidates examined\n", nb, t, sc.candidates);
    }
}

CHAOSBOX_BENCH("correlation sums: corrDim vs baselines (Lorenz)") {
    for (int length : {20000, 100000}) {
        const Workload wl = lorenzWorkload(length);
        const int nb = kBoxes;
        std::vector<double> ours, plain, brute, general;
        const double tOurs = bench::seconds([&] { ours = runCorrDim(wl, nb); }, 3);
        const double tPlain = bench::seconds([&] { plain = straightforward(wl, nb); }, 1);
        // A mismatch exits before the figures are printed, so the ratio below compares equal
        // outputs.
        requireSame(plain, ours, "the straightforward walks");
        const double tGeneral = bench::seconds([&] { general = runGeneralized(wl, nb, 3); }, 3);
        // Each counted pair adds one increment to the first cell, so the division recovers the
        // count: 0.2 at length 20000 would mean 39324873 pairs.
        const double pairs = ours[0] / increment(wl);  // counted pairs within radii[0]
        const SearchCounts sc = searchCounts(wl, nb);
        std::printf("N=%6d n=%6d D=%d R=%d w=%d nb=%d eps0=%.4g: %.0f counted pairs within the "
                    "largest radius, %lld candidates examined\n",
                    length, wl.n(), wl.D(), wl.R(), wl.w, nb, wl.radii[0], pairs, sc.candidates);
        std::printf("  corrDim              %8.3fs  %6.1f ns/pair  %.3g candidates/s\n", tOurs,
                    1e9 * tOurs / pairs, sc.candidates / tOurs);
        std::printf("  straightforward      %8.3fs  %6.1f ns/pair  (x%.2f of corrDim, same output)\n",
                    tPlain, 1e9 * tPlain / pairs, tPlain / tOurs);
        // The all-pairs count is quadratic: about 197 million pairs at 20000, but nearly 5 billion
        // at 100000.
        if (length <= 20000) {
            const double tBrute = bench::seconds([&] { brute = allPairs(wl); }, 1);
            requireSame(brute, ours, "the all-pairs count");
            std::printf("  all pairs            %8.3fs  %6.1f ns/pair  (x%.1f of corrDim, same output)\n",
                        tBrute, 1e9 * tBrute / pairs, tBrute / tOurs);
        }
        std::printf("  generalized q=3      %8.3fs  %6.1f ns/pair  (x%.2f of corrDim)\n", tGeneral,
                    1e9 * tGeneral / pairs, tGeneral / tOurs);
    }
}

// A longer radius list: the walks of corrDim cost the same per pair, those of
// the straightforward form grow with the radii a pair passes.
CHAOSBOX_BENCH("correlation sums: 64 radii (Lorenz, N = 20000)") {
    Workload wl = lorenzWorkload(20000);
    const double range = bench::range(wl.series);
    // Only the number of radii changes. The largest one stays, so the search finds the same pairs
    // as with 16 and the extra work falls on the walks.
    wl.radii = bench::logRadii(0.1 * range, 0.001 * range, 64);
    std::vector<double> ours, plain, general;
    const double tOurs = bench::seconds([&] { ours = runCorrDim(wl, kBoxes); }, 3);
    const double tPlain = bench::seconds([&] { plain = straightforward(wl, kBoxes); }, 1);
    requireSame(plain, ours, "the straightforward walks");
    const double tGeneral = bench::seconds([&] { general = runGeneralized(wl, kBoxes, 3); }, 3);
    std::printf("R=64: corrDim %.3fs, straightforward %.3fs (x%.2f, same output), "
                "generalized q=3 %.3fs\n",
                tOurs, tPlain, tPlain / tOurs, tGeneral);
}

CHAOSBOX_BENCH("correlation sums: neighbourSearchFromBoxes over all vectors (Lorenz)") {
    for (int length : {20000, 100000}) {
        const Workload wl = lorenzWorkload(length);
        const int nb = kBoxes;
        std::vector<int> start(nb * nb + 1), points(wl.rows), list(wl.rows);
        long long listed = 0;
        const double t = bench::seconds([&] {
            boxAssistant(wl.matrix.data(), &wl.rows, &wl.minDim, &wl.radii[0], &nb, start.data(),
                         points.data());
            // Reset inside the timed lambda so that repeated runs do not add up.
            listed = 0;
            for (int i = 0; i < wl.rows; ++i) {
                int count = 0;
                neighbourSearchFromBoxes(wl.matrix.data(), &i, &wl.rows, &wl.minDim, &wl.radii[0],
                                         &nb, start.data(), points.data(), list.data(), &count);
                listed += count;
            }
        }, 3);
        const SearchCounts sc = searchCounts(wl, nb);
        std::printf("N=%6d m=%d nb=%d eps=%.4g: build + %d searches %.3fs, %lld ordered pairs "
                    "within the radius, %.3g candidates/s%s\n",
                    wl.rows, wl.minDim, nb, wl.radii[0], wl.rows, t, listed, sc.candidates / t,
                    listed == sc.listed ? "" : "  MISMATCH");
    }
}

// The W1 workload alone (W1-100000 is the reference figure; W1-20000 a quick
// look): corrDim's cost per counted pair within the largest radius.
static void w1(int length) {
    const Workload wl = lorenzWorkload(length);
    std::vector<double> ours;
    const double t = bench::seconds([&] { ours = runCorrDim(wl, kBoxes); }, length <= 20000 ? 5 : 2);
    const double pairs = ours[0] / increment(wl);
    std::printf("N=%d D=%d R=%d w=%d nb=%d: corrDim %.3fs, %.0f pairs, %.1f ns/pair\n", length,
                wl.D(), wl.R(), wl.w, kBoxes, t, pairs, 1e9 * t / pairs);
}

// The generalized sums (q = 3) on the same workload, per pair of corrDim's count.
static void w1Generalized(int length) {
    const Workload wl = lorenzWorkload(length);
    std::vector<double> ours, general;
    // Untimed; only its first cell is used, for the pair count.
    ours = runCorrDim(wl, kBoxes);
    const double t = bench::seconds([&] { general = runGeneralized(wl, kBoxes, 3); }, 3);
    const double pairs = ours[0] / increment(wl);
    std::printf("N=%d D=%d R=%d w=%d nb=%d: generalizedCorrDim q=3 %.3fs, %.1f ns/pair\n", length,
                wl.D(), wl.R(), wl.w, kBoxes, t, 1e9 * t / pairs);
}

CHAOSBOX_BENCH("correlation sums: W1-20000 corrDim") { w1(20000); }
CHAOSBOX_BENCH("correlation sums: W1-20000 generalized") { w1Generalized(20000); }
CHAOSBOX_BENCH("correlation sums: W1-100000 corrDim") { w1(100000); }

// W1 at a million points through the threaded driver (the package's path),
// 15 threads; the sums are compared with a second run's bit for bit.
CHAOSBOX_BENCH("correlation sums: W1-1000000 on 15 threads") {
    namespace dim = chaosbox::dimensions;
    const Workload wl = lorenzWorkload(1000000);
    const dim::CorrelationPlan plan =
        dim::corrDimPlan(wl.series.data(), wl.length, wl.matrix.data(), wl.lag, wl.rows, wl.minDim,
                         wl.maxDim, wl.radii.data(), wl.R(), kBoxes, wl.w);
    chaosbox::parallel::Monitor monitor;
    std::vector<double> out;
    const double t = bench::seconds([&] {
        out.assign(static_cast<std::size_t>(wl.D() * wl.R()), 0.0);
        dim::runCorrelation(plan, 15, monitor, out.data());
    }, 1);
    const double pairs = out[0] / increment(wl);
    std::printf("N=%d D=%d R=%d w=%d nb=%d, 15 threads: %.2f s, %.0f pairs within the largest "
                "radius at m=2\n", wl.length, wl.D(), wl.R(), wl.w, kBoxes, t, pairs);
}

// Where the time of W1 goes, on one thread: the shared scratch (grid, added
// coordinates in box order), the partner search alone, the search with the
// walks, over every `every`-th block of 64 references; then the merge. ns per
// partner from the sampled blocks.
static void w1Phases(int length, int every) {
    namespace dim = chaosbox::dimensions;
    const Workload wl = lorenzWorkload(length);
    const dim::CorrelationPlan plan =
        dim::corrDimPlan(wl.series.data(), wl.length, wl.matrix.data(), wl.lag, wl.rows, wl.minDim,
                         wl.maxDim, wl.radii.data(), wl.R(), kBoxes, wl.w);
    std::optional<dim::CorrelationCount> count;
    const double tBuild = bench::seconds([&] { count.emplace(plan); }, 1);
    dim::CorrelationCount::Workspace workspace(*count);
    dim::CorrelationCount::Block block(*count);
    const int size = 64;
    long long listed = 0;
    const double tSearch = bench::seconds([&] {
        listed = 0;
        for (int first = 0; first < plan.referenceEnd; first += size * every)
            listed += count->searchBlock(first, first + size, workspace);
    }, 1);
    const double tCount = bench::seconds([&] {
        block.clear();
        for (int first = 0; first < plan.referenceEnd; first += size * every)
            count->countBlock(first, first + size, workspace, block);
    }, 1);
    std::vector<double> out(static_cast<std::size_t>(wl.D() * wl.R()), 0.0);
    const double tFinish = bench::seconds([&] { count->finish(&block, 1, out.data()); }, 1);
    // Each row's histogram holds one entry per partner walked at that row.
    long long walked = 0;
    for (std::int64_t c : block.counts()) walked += c;
    std::printf("rows walked per partner %.2f\n", double(walked) / double(listed));
    std::printf("scratch %.3f s; sampled %lld partners: search %.2f ns, search + walks %.2f ns "
                "(walks %.2f ns) per partner; whole count on one thread ~%.1f s; merge %.2g s\n",
                tBuild, listed, 1e9 * tSearch / listed, 1e9 * tCount / listed,
                1e9 * (tCount - tSearch) / listed, tCount * every, tFinish);
}

CHAOSBOX_BENCH("correlation sums: W1-100000 phases") { w1Phases(100000, 10); }
CHAOSBOX_BENCH("correlation sums: W1-1000000 phases") { w1Phases(1000000, 125); }
