// Sample entropy counts (m = 2, r = 0.2 sd): the box-assisted template matches
// against a plain all-pairs count on the Lorenz x series, and an AR(1) series
// of 10^6 samples on 1 and 15 threads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "entropies/template_matches.hpp"
#include "harness.hpp"

namespace {

using chaosbox::entropies::TemplateInputs;
using chaosbox::entropies::TemplateMatches;
using chaosbox::entropies::TemplatePairs;

// Sample standard deviation in two passes, the mean first and then the squared deviations, divided
// by n - 1. For 1, 2, 3 the squares sum to 2 and the result is 1. A single value gives 0/0, hence
// NaN.
double sd(const std::vector<double>& x) {
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double ss = 0.0;
    for (double v : x) ss += (v - mean) * (v - mean);
    return std::sqrt(ss / static_cast<double>(x.size() - 1));
}

// The plain way: every pair of templates i < j < N - m, in plain C.
TemplatePairs allPairs(const double* x, int n, int m, double r) {
    TemplatePairs out;
    // Stopping at n - m keeps x[j + m] inside the series: with n = 6 and m = 2 the last j is 3,
    // which reads x[5].
    const int rows = n - m;
    for (int i = 0; i < rows; ++i)
        for (int j = i + 1; j < rows; ++j) {
            // k stops at the first coordinate further apart than r, so k == m means that all m
            // agree; a difference of exactly r still matches. Only such pairs are tested on
            // coordinate m, so longer never exceeds shorter.
            int k = 0;
            while (k < m && std::fabs(x[i + k] - x[j + k]) <= r) ++k;
            if (k < m) continue;
            ++out.shorter;
            if (std::fabs(x[i + m] - x[j + m]) <= r) ++out.longer;
        }
    return out;
}

// Cuts the positions into blocks of about 2048 and deals them out in turn; with 15 threads, thread
// 0 takes blocks 0, 15, 30 and so on. Each thread adds only to its own element of part, so no lock
// is needed, and the sums are read after every join. threads must be at least 1.
TemplatePairs threaded(const TemplateMatches& count, int threads) {
    const int blocks = std::max(1, count.positions() / 2048);
    std::vector<TemplatePairs> part(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int b = t; b < blocks; b += threads) {
                // Neighbouring blocks share a bound, so none overlap or leave gaps: 10,000
                // positions make 4 blocks, split at 2500, 5000 and 7500. The 64-bit product
                // matters beyond about 2 million positions, where 32 bits would overflow.
                const int first =
                    static_cast<int>(static_cast<std::int64_t>(b) * count.positions() / blocks);
                const int last =
                    static_cast<int>(static_cast<std::int64_t>(b + 1) * count.positions() / blocks);
                const TemplatePairs p = count.countPairs(first, last);
                part[static_cast<std::size_t>(t)].shorter += p.shorter;
                part[static_cast<std::size_t>(t)].longer += p.longer;
            }
        });
    for (auto& t : pool) t.join();
    TemplatePairs out;
    for (const auto& p : part) {
        out.shorter += p.shorter;
        out.longer += p.longer;
    }
    return out;
}

// Holds a pointer into x, so x must outlive the use of the result. Both row counts are n - m, the
// same templates that allPairs visits, which makes the two counts comparable.
TemplateInputs sampleEntropyInputs(const std::vector<double>& x, int m, double r) {
    TemplateInputs in;
    in.series = x.data();
    in.length = static_cast<int>(x.size());
    in.dimension = m;
    in.radius = r;
    in.rows = in.longerRows = in.length - m;
    return in;
}

}  // namespace

CHAOSBOX_BENCH("sampleEntropy") {
    const std::vector<double> x = bench::lorenz(20000);
    const double r = 0.2 * sd(x);
    TemplatePairs ours, plain;
    const double grid = bench::seconds([&] {
        // Construction is inside the timed body, so the figure includes the set-up as well as the
        // counting.
        const TemplateMatches count(sampleEntropyInputs(x, 2, r));
        ours = count.countPairs(0, count.positions());
    });
    // A single run, as this visits 199,950,003 pairs.
    const double brute = bench::seconds([&] { plain = allPairs(x.data(), 20000, 2, r); }, 1);
    std::printf(
        "  Lorenz x, N = 20000, m = 2, r = 0.2 sd: box-assisted %.4f s, all pairs %.4f s, "
        "ratio %.1fx; SampEn %.6f vs %.6f (B %lld, A %lld)\n",
        grid, brute, brute / grid,
        std::log(static_cast<double>(ours.shorter) / static_cast<double>(ours.longer)),
        std::log(static_cast<double>(plain.shorter) / static_cast<double>(plain.longer)),
        static_cast<long long>(ours.shorter), static_cast<long long>(ours.longer));
    const double grid15 = bench::seconds([&] {
        const TemplateMatches count(sampleEntropyInputs(x, 2, r));
        ours = threaded(count, 15);
    });
    std::printf("    on 15 threads %.4f s (ratio to all pairs %.1fx)\n", grid15, brute / grid15);

    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> ar(1000000);
    double v = 0.0;
    // v carries the previous sample into the next, starting from 0. The long-run deviation is
    // 1/sqrt(1 - 0.49), about 1.4, so rr comes to about 0.28.
    for (auto& a : ar) a = v = 0.7 * v + noise(rng);
    const double rr = 0.2 * sd(ar);
    for (int threads : {1, 15}) {
        TemplatePairs p;
        const double s = bench::seconds(
            [&] {
                const TemplateMatches count(sampleEntropyInputs(ar, 2, rr));
                p = threaded(count, threads);
            },
            1);
        std::printf(
            "  AR(1) phi = 0.7, N = 10^6, m = 2, r = 0.2 sd, %d threads: %.3f s, SampEn %.6f\n",
            threads, s, std::log(static_cast<double>(p.shorter) / static_cast<double>(p.longer)));
    }
}
