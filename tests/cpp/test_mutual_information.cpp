// Mutual information and autocorrelation: the lag tables against a pair-by-
// pair count over a table of sizes, bins and lags (ties, negative values, a
// constant stretch), the bin rule at its edges, analytic tables, independence
// of the lag split, and the autocorrelation against a direct long-double sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "common.hpp"
#include "embedding/mutual_information.hpp"

namespace {

using chaosbox::embedding::Autocorrelation;
using chaosbox::embedding::equalWidthBin;
using chaosbox::embedding::MutualInformation;

// The bin of every sample by the documented rule, written out again.
std::vector<int> binsOf(const std::vector<double>& x, int bins) {
    // Both extremes start from the first sample, so the series must hold at least one value.
    double lo = x[0], hi = x[0];
    for (double v : x) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The range is cut into equal parts. For {0, 1, 0, 1, 0.5} and two bins the width is 0.5.
    const double width = (hi - lo) / bins;
    std::vector<int> b(x.size());
    for (std::size_t t = 0; t < x.size(); ++t) {
        // The floor puts a value on an inner edge into the upper bin: with lo 0 and width 0.5, the
        // sample 0.5 gives q = 1.
        const double q = std::floor((x[t] - lo) / width);
        // The maximum lands on q = bins, one past the end, and is folded into the last bin. With
        // two bins of width 0.5 the sample 1.0 gives q = 2 and so bin 1.
        b[t] = q >= bins ? bins - 1 : (q < 0 ? 0 : static_cast<int>(q));
    }
    return b;
}

// The table of lag `lag`, pair by pair.
std::vector<std::int32_t> bruteTable(const std::vector<int>& b, int bins, int lag) {
    // Cell (a, b) is stored at a + bins * b, where a is the bin at t and b the bin at t + lag. The
    // byte comparison with the engine's tables relies on this layout.
    std::vector<std::int32_t> table(static_cast<std::size_t>(bins) * bins, 0);
    // A lag leaves n - lag pairs. At lag 0 each sample is paired with itself, so the counts fall
    // on the diagonal.
    for (std::size_t t = 0; t + lag < b.size(); ++t) ++table[b[t] + bins * b[t + lag]];
    return table;
}

// I from the probabilities, sum p_ab ln(p_ab / (p_a p_b)).
double bruteMi(const std::vector<std::int32_t>& table, int bins) {
    double total = 0;
    std::vector<double> pa(bins, 0.0), pb(bins, 0.0);
    for (int a = 0; a < bins; ++a)
        for (int b = 0; b < bins; ++b) total += table[a + bins * b];
    for (int a = 0; a < bins; ++a)
        for (int b = 0; b < bins; ++b) {
            // The marginals come from the table itself, not from the bins of the whole series: at
            // lag l, pa covers the first n - l samples and pb the last n - l.
            pa[a] += table[a + bins * b] / total;
            pb[b] += table[a + bins * b] / total;
        }
    double mi = 0;
    for (int a = 0; a < bins; ++a)
        for (int b = 0; b < bins; ++b) {
            const double p = table[a + bins * b] / total;
            // An empty cell adds nothing, the limit of p ln p at zero, and skipping it avoids
            // log(0). Where p > 0 both marginals are positive too, so the division is defined.
            if (p > 0) mi += p * std::log(p / (pa[a] * pb[b]));
        }
    return mi;
}

// One series with its table settings. x holds n values, and maxLag stays below n so that the
// largest lag still has a pair.
struct Case {
    int n, bins, maxLag;
    std::vector<double> x;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    auto coarse = testing_util::coarseMatrix(400, 1, 3, 4, 0.5);  // 17 values: many ties
    out.push_back({400, 16, 60, coarse});
    auto negative = testing_util::uniform(257, 5, -9.0, -1.0);
    out.push_back({257, 5, 50, negative});
    auto stretch = testing_util::uniform(300, 7);
    // These 80 equal samples put a large share of the counts into a single cell at small lags.
    for (int t = 100; t < 180; ++t) stretch[t] = 0.25;  // a constant stretch
    out.push_back({300, 40, 120, stretch});
    out.push_back({2000, 16, 100, testing_util::henon(2000)});
    // The smallest case: at lag 4 one pair is left, (0.0, 0.5), in bins 0 and 1. A table with a
    // single pair has p = pa = pb = 1, so I = 0.
    out.push_back({5, 2, 4, {0.0, 1.0, 0.0, 1.0, 0.5}});
    out.push_back({1200, 1000, 3, testing_util::uniform(1200, 11)});  // one lag per group
    return out;
}

TEST(MutualInformation, TablesEqualAPairByPairCount) {
    for (const Case& c : cases()) {
        const MutualInformation mi(c.x.data(), c.n, c.bins, c.maxLag);
        const std::vector<int> b = binsOf(c.x, c.bins);
        std::vector<std::int32_t> tables = mi.scratch();
        // The fill of -1 lies far outside the tolerance around any true value, so a lag that a
        // group failed to write shows up below.
        std::vector<double> out(static_cast<std::size_t>(c.maxLag) + 1, -1.0);
        const std::size_t cells = static_cast<std::size_t>(c.bins) * c.bins;
        for (int g = 0; g < mi.groupCount(); ++g) {
            // The same scratch serves every group, so counts left by the previous group must not
            // leak into this one.
            mi.countGroup(g, tables.data(), out.data());
            // Group g covers groupSize() consecutive lags from here, and the last group is cut off
            // at maxLag.
            const int from = g * mi.groupSize();
            for (int l = from; l < std::min(from + mi.groupSize(), c.maxLag + 1); ++l) {
                const std::vector<std::int32_t> want = bruteTable(b, c.bins, l);
                // Within the scratch the table of lag l is number l - from, each taking bins *
                // bins cells. Counts are integers, so they must agree exactly.
                ASSERT_EQ(0, std::memcmp(want.data(), tables.data() + (l - from) * cells,
                                         cells * sizeof(std::int32_t)))
                    << "n " << c.n << " bins " << c.bins << " lag " << l;
                // The information is a floating-point sum whose terms may be added in another
                // order, hence a tolerance here and not for the counts.
                EXPECT_NEAR(out[l], bruteMi(want, c.bins), 1e-12) << "lag " << l;
            }
        }
        int occupied = 0;
        // Each comparison adds 0 or 1, so this counts the bins that hold at least one sample.
        for (int k = 0; k < c.bins; ++k) occupied += std::count(b.begin(), b.end(), k) > 0;
        EXPECT_EQ(mi.occupiedBins(), occupied);
    }
}

TEST(MutualInformation, EveryLagSplitGivesTheSameBits) {
    for (const Case& c : cases()) {
        const MutualInformation mi(c.x.data(), c.n, c.bins, c.maxLag);
        const int lags = c.maxLag + 1;
        std::vector<std::int32_t> tables = mi.scratch();
        std::vector<double> whole(lags), split(lags);
        for (int g = 0; g < mi.groupCount(); ++g) mi.countGroup(g, tables.data(), whole.data());
        for (int per : {1, 3, 7}) {
            // A split wider than a group is left out, because the scratch is laid out for one
            // group of lags. With 1000 bins and one lag per group, only per = 1 runs.
            if (per > mi.groupSize()) continue;
            for (int from = 0; from < lags; from += per)
                mi.countLags(from, std::min(lags, from + per), tables.data(), split.data());
            // Equal bits mean that the value of a lag does not depend on which other lags were
            // counted in the same call.
            EXPECT_EQ(0, std::memcmp(whole.data(), split.data(), lags * sizeof(double)));
        }
    }
}

TEST(MutualInformation, AnalyticTables) {
    // x[t + lag] a function of x[t], k equally filled bins: I = ln k.
    for (int k : {2, 5, 16}) {
        std::vector<std::int32_t> diagonal(static_cast<std::size_t>(k) * k, 0);
        // Each of the k diagonal cells has p = 1/k and both marginals 1/k, so the sum is k * (1/k)
        // * ln(k). The count 7 cancels.
        for (int a = 0; a < k; ++a) diagonal[a + k * a] = 7;
        EXPECT_NEAR(MutualInformation::fromTable(diagonal.data(), k), std::log(k), 1e-14);
        // A product table: independent, I = 0 up to rounding.
        std::vector<std::int32_t> product(static_cast<std::size_t>(k) * k);
        // The counts factorise, so p_ab = p_a p_b. For k = 2 the total is 15, and cell (0, 0) has
        // 2/15 = (5/15) * (6/15).
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b) product[a + k * b] = (a + 1) * (b + 2);
        EXPECT_NEAR(MutualInformation::fromTable(product.data(), k), 0.0, 1e-13);
    }
    // With no pairs the total is zero, and the result must be exactly 0 rather than the NaN of 0 /
    // 0.
    std::vector<std::int32_t> empty(9, 0);
    EXPECT_EQ(MutualInformation::fromTable(empty.data(), 3), 0.0);
    // Lag 0 of any series is the entropy of its bins.
    const std::vector<double> x{0, 0, 1, 2, 3, 3, 3, 3};
    // Four bins over [0, 3] have width 0.75, so the values 0, 1, 2, 3 fall into bins 0 to 3 with
    // counts 2, 1, 1, 4.
    const MutualInformation mi(x.data(), 8, 4, 0);
    std::vector<std::int32_t> tables = mi.scratch();
    double i0 = 0;
    mi.countLags(0, 1, tables.data(), &i0);
    // The middle term joins the two bins that hold one sample each. The value is 14/8 ln 2 = 1.75
    // ln 2.
    const double h = -(2 * std::log(2.0 / 8) + 2 * std::log(1.0 / 8) + 4 * std::log(4.0 / 8)) / 8;
    EXPECT_NEAR(i0, h, 1e-15);
}

TEST(MutualInformation, BinRuleAtItsEdges) {
    const double lo = -1.0, width = 0.5;  // four bins over [-1, 1]
    EXPECT_EQ(equalWidthBin(-1.0, lo, width, 4), 0);
    EXPECT_EQ(equalWidthBin(-0.5, lo, width, 4), 1);  // a bin's lower edge is in it
    EXPECT_EQ(equalWidthBin(0.9999, lo, width, 4), 3);
    EXPECT_EQ(equalWidthBin(1.0, lo, width, 4), 3);  // the maximum: the last bin
    // Values outside the range are clamped: -2 gives q = -2 and bin 0, while 5 gives q = 12 and
    // bin 3.
    EXPECT_EQ(equalWidthBin(-2.0, lo, width, 4), 0);
    EXPECT_EQ(equalWidthBin(5.0, lo, width, 4), 3);
    EXPECT_EQ(equalWidthBin(0.0, 0.0, 0.0, 4), 0);  // zero width: 0 / 0
    // A positive offset over zero width is +infinity, which must be clamped to the last bin before
    // any conversion to int.
    EXPECT_EQ(equalWidthBin(1e-300, 0.0, 0.0, 4), 3);
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite width makes the quotient 0, hence the first bin.
    EXPECT_EQ(equalWidthBin(1.0, 0.0, inf, 4), 0);
}

TEST(MutualInformation, ThreadsOnSeparateScratchAgree) {
    const std::vector<double> x = testing_util::lorenz(20000);
    const MutualInformation mi(x.data(), 20000, 16, 100);
    std::vector<double> serial(101);
    std::vector<std::int32_t> tables = mi.scratch();
    for (int g = 0; g < mi.groupCount(); ++g) mi.countGroup(g, tables.data(), serial.data());
    std::vector<double> parallel(101);
    std::vector<std::thread> pool;
    // One thread per group shares the const engine. The groups cover separate lags, so the threads
    // write to different elements of the output and need no lock.
    for (int g = 0; g < mi.groupCount(); ++g)
        pool.emplace_back([&, g] {
            std::vector<std::int32_t> own = mi.scratch();
            mi.countGroup(g, own.data(), parallel.data());
        });
    for (auto& t : pool) t.join();
    EXPECT_EQ(0, std::memcmp(serial.data(), parallel.data(), sizeof(double) * 101));
}

// r(k) by a direct long-double sum around the long-double mean.
std::vector<double> bruteAcf(const std::vector<double>& x, int maxLag) {
    long double m = 0;
    for (double v : x) m += v;
    m /= x.size();
    std::vector<double> r(maxLag + 1);
    // Neither sum is divided by its number of terms, so r(k) shrinks by the missing pairs at
    // larger lags.
    long double c0 = 0;
    for (double v : x) c0 += (v - m) * (v - m);
    for (int k = 0; k <= maxLag; ++k) {
        long double c = 0;
        for (std::size_t t = 0; t + k < x.size(); ++t) c += (x[t] - m) * (x[t + k] - m);
        // The series must vary, since c0 is the divisor and is zero for a constant one.
        r[k] = static_cast<double>(c / c0);
    }
    return r;
}

std::vector<double> acf(const std::vector<double>& x, int maxLag) {
    const Autocorrelation ac(x.data(), static_cast<int>(x.size()), maxLag);
    std::vector<double> r(maxLag + 1);
    // Every group has to be counted before finish runs on the array, which it does once.
    for (int g = 0; g < ac.groupCount(); ++g) ac.countGroup(g, r.data());
    ac.finish(r.data());
    return r;
}

TEST(Autocorrelation, EqualsADirectSum) {
    std::vector<std::vector<double>> series{testing_util::lorenz(9000), testing_util::henon(5003),
                                            testing_util::uniform(300, 2, -5.0, 1.0),
                                            {1.0, 2.0, 1.0}};
    for (auto& x : series) {
        // The lag is capped so that one pair remains: the three-sample series stops at lag 2, the
        // others at 150.
        const int maxLag = std::min<int>(150, static_cast<int>(x.size()) - 1);
        const std::vector<double> r = acf(x, maxLag), want = bruteAcf(x, maxLag);
        EXPECT_EQ(r[0], 1.0);
        for (int k = 0; k <= maxLag; ++k) EXPECT_NEAR(r[k], want[k], 1e-13) << "lag " << k;
    }
    // Alternating series: r(k) = (-1)^k (N - k) / N.
    std::vector<double> alt(10);
    // The mean is 0 and c0 is 10. At lag 3 the seven products are each -1, so r(3) = -0.7.
    for (int t = 0; t < 10; ++t) alt[t] = t % 2 ? 1.0 : -1.0;
    const std::vector<double> r = acf(alt, 9);
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(r[k], (k % 2 ? -1.0 : 1.0) * (10 - k) / 10.0, 1e-15);
}

TEST(Autocorrelation, ALagDoesNotDependOnTheLargestLag) {
    const std::vector<double> x = testing_util::lorenz(7000);
    // The first 41 values must match bit for bit although the second run asks for ten times the
    // lags.
    const std::vector<double> a = acf(x, 40), b = acf(x, 400);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(double) * 41));
}

}  // namespace
