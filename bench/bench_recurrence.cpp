// Recurrence histograms of a Henon recurrence plot (N = 20,000, about 5%
// recurrence rate): the diagonal scan with front-scan membership tests against
// the shipped scan, which must give identical histograms.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "chaosbox.h"
#include "harness.hpp"
#include "neighbours/box_grid.hpp"
#include "recurrence/histograms.hpp"

namespace {

// Measures three routes to the recurrence histograms of one shared neighbour matrix and compares
// what they return. A radius is first estimated from sampled distances, then a box grid built at
// that radius yields each row's neighbours, which are packed with their counts into the plot. The
// benchmark case gives that same plot to the front-scan reference and to the two exported
// routines. Equality is tested after the timing, so it costs nothing in the printed seconds.
struct RecurrencePlot {
    int n = 0, width = 0;
    std::vector<int> matrix, counts;
    double rate = 0.0;
};

// The radius at which about `rate` of all pairs are within: a quantile of the
// max-norm distances of random pairs.
double radiusForRate(const std::vector<double>& x, int n, int m, double rate) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<double> d(200000);
    for (double& v : d) {
        // A pair of equal indices has distance 0 and would pull the quantile down, so j is redrawn
        // until it differs. This needs n >= 2, or the redraw never ends.
        int i = pick(rng), j = pick(rng);
        while (j == i) j = pick(rng);
        v = testing_util::maxDistance(x, n, m, i, j);
    }
    // With rate 0.05 and 200,000 samples k is 10,000, so d[k] is the 10,001st smallest distance.
    // The rate must stay below 1 to keep k inside the array.
    const auto k = static_cast<std::size_t>(rate * d.size());
    std::nth_element(d.begin(), d.begin() + k, d.end());
    return d[k];
}

// Neighbour lists from the box grid, sorted ascending, as a NeighbourMatrix.
RecurrencePlot henonPlot(int n, double rate) {
    const int m = 2;
    const auto x = bench::embed(bench::henon(n + m - 1), m, 1);
    const double radius = radiusForRate(x, n, m, rate);
    chaosbox::neighbours::BoxGrid grid(x.data(), n, m, 64);
    grid.build(radius);
    std::vector<std::vector<int>> lists(n);
    std::vector<int> buffer(n);
    RecurrencePlot p;
    p.n = n;
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        const int count = grid.search(i, buffer.data());
        // The buffer is reused for each row, so the first count entries are copied out before the
        // next search overwrites them.
        lists[i].assign(buffer.begin(), buffer.begin() + count);
        std::sort(lists[i].begin(), lists[i].end());
        p.width = std::max(p.width, count);
        total += count;
    }
    // The width is known only after every search, hence the second pass. Short rows are padded
    // with -1, which is no valid row index. Entry c of row i lies at i + c*n: for n = 20,000 the
    // second neighbour of row 3 is at 20,003.
    p.matrix.assign(static_cast<std::size_t>(n) * p.width, -1);
    p.counts.resize(n);
    for (int i = 0; i < n; ++i) {
        p.counts[i] = static_cast<int>(lists[i].size());
        for (std::size_t c = 0; c < lists[i].size(); ++c)
            p.matrix[i + c * static_cast<std::size_t>(n)] = lists[i][c];
    }
    // Each close pair is listed from both of its ends, so the total is divided by the n*(n-1)
    // ordered pairs.
    p.rate = static_cast<double>(total) / (static_cast<double>(n) * (n - 1));
    return p;
}

}  // namespace

CHAOSBOX_BENCH("recurrence histograms, Henon N=20000 at 5% recurrence") {
    const RecurrencePlot p = henonPlot(20000, 0.05);
    const chaosbox::recurrence::NeighbourLists lists{p.matrix.data(), p.counts.data(), p.n};
    std::printf("N = %d, recurrence rate %.4f, longest list %d\n", p.n, p.rate, p.width);
    const int minDiagonal = 2, minVertical = 2;

    std::vector<int> dFront(p.n), rFront(p.n), d(p.n), r(p.n), v(p.n), dAll(p.n), rAll(p.n);
    const double front = bench::seconds(
        [&] {
            chaosbox::recurrence::diagonalAndRecurrenceHistograms(
                lists, minDiagonal, dFront.data(), rFront.data(),
                chaosbox::recurrence::MembershipSearch::frontScan);
        },
        1);
    // This may run three times into the same arrays, so matching the single front-scan run also
    // requires that repeated calls do not accumulate.
    const double fast = bench::seconds([&] {
        int n = p.n;
        getDiagonalHistogramRecurrenceHistogram(p.matrix.data(), p.counts.data(), &n,
                                                &minDiagonal, d.data(), r.data());
    });
    const double all = bench::seconds([&] {
        int n = p.n;
        getHistograms(p.matrix.data(), p.counts.data(), &n, &minVertical, &minDiagonal, v.data(),
                      dAll.data(), rAll.data());
    });
    const double check = bench::seconds([&] {
        // The volatile store keeps the otherwise unused result, and with it the timed call, from
        // being optimized away.
        volatile bool ascending = chaosbox::recurrence::listsStrictlyAscending(lists);
        (void)ascending;
    });
    const bool identical = d == dFront && r == rFront && dAll == dFront && rAll == rFront;
    std::printf("diagonal + recurrence, front scan   %8.3f s\n", front);
    std::printf("diagonal + recurrence, shipped      %8.3f s  (%.1fx faster)\n", fast,
                front / fast);
    std::printf("  of which the ascending-list check %8.3f s\n", check);
    std::printf("all three histograms, shipped       %8.3f s\n", all);
    std::printf("histograms identical: %s\n", identical ? "yes" : "NO");
    long lines = 0;
    // Entry k counts lines of k + 1 points. A diagonal off the main one has at most n - 1 points,
    // so the last index read is n - 2.
    for (int k = 0; k + 1 < p.n; ++k) lines += d[k];
    std::printf("diagonal lines (length >= %d, both halves): %ld\n", minDiagonal, lines);
}
