// Fixed-mass information dimension: worked examples, the order and cap
// arithmetic, brute force on coarse data with ties, independence of the radius
// schedule, and the calls that cannot produce an estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"
#include "dimensions/drivers.hpp"
#include "dimensions/information_dimension.hpp"
#include "neighbours/box_grid.hpp"

using chaosbox::dimensions::fixedMassOrder;
using chaosbox::dimensions::FixedMassOrder;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kSentinel = -77;

struct Args {
    double mass = 0.1;
    double r0 = 0.1;
    double factor = 2.0;
    int nb = 3;
    int references = 1;
    int window = 0;
    int maxNeighbours = 1000000;
};

// Calls the exported d1 with a box table of nb*nb + 1 sentinels (at least one).
double callD1(const std::vector<double>& x, int n, int m, const Args& a,
              std::vector<int>* boxStart = nullptr, double start = -123.0) {
    std::vector<int> local;
    std::vector<int>& table = boxStart ? *boxStart : local;
    const std::int64_t size = a.nb >= 1 && a.nb < 1000 ? std::int64_t(a.nb) * a.nb + 1 : 1;
    table.assign(static_cast<std::size_t>(size), kSentinel);
    double out = start;
    d1(x.data(), &n, &m, &a.mass, &a.r0, &a.factor, &a.nb, table.data(), &a.references,
       &a.window, &a.maxNeighbours, &out);
    return out;
}

// Plain O(N^2) estimate: NaN when no order k >= 1 exists or some reference
// vector has fewer than k eligible vectors in the whole matrix.
double bruteForce(const std::vector<double>& x, int n, int m, double mass, int references,
                  int w, int maxNeighbours) {
    const std::int64_t candidates = n - (2 * std::int64_t(w) + 1);
    const double uncapped = std::trunc(mass * double(candidates)) + 1;
    std::int64_t limit = n;
    int k;
    if (uncapped > maxNeighbours) {
        k = maxNeighbours;
        limit = 2 * std::int64_t(w) + 1 +
                std::int64_t(std::trunc(double(candidates * maxNeighbours) / uncapped));
    } else {
        k = uncapped >= 1 ? int(uncapped) : 0;
    }
    if (k < 1) return kNaN;
    double sum = 0;
    std::vector<double> d;
    for (int i = 0; i < references; ++i) {
        d.clear();
        for (int j = 0; j < n && j <= limit; ++j) {
            if (std::abs(i - j) <= w || j == i) continue;
            double dist = 0;
            for (int c = 0; c < m; ++c) dist = std::max(dist, std::fabs(x[i + c * n] - x[j + c * n]));
            d.push_back(dist);
        }
        if (int(d.size()) < k) return kNaN;
        std::sort(d.begin(), d.end());
        sum += std::log10(d[k - 1]);
    }
    return sum / references;
}

// Equal, both NaN, or (tolerance > 0) relatively close.
::testing::AssertionResult same(double got, double want, double tolerance = 0) {
    if (std::isnan(got) && std::isnan(want)) return ::testing::AssertionSuccess();
    if (got == want) return ::testing::AssertionSuccess();
    if (tolerance > 0 && std::isfinite(want) &&
        std::fabs(got - want) <= tolerance * std::max(1.0, std::fabs(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

std::vector<int> gridTable(const std::vector<double>& x, int n, int m, double r, int nb) {
    std::vector<int> start(nb * nb + 1), points(n);
    chaosbox::neighbours::buildGrid(x.data(), n, m, r, nb, start.data(), points.data());
    return start;
}

const std::vector<double> kWorked = {0, 0.25, 0.5, 1, 2, 4, 8, 16};

}  // namespace

TEST(InformationDimension, WorkedExample) {
    struct Case {
        int window;
        double r0, factor;
        double want;
        double lastRadius;  // radius of the last pass, 0 when not checked
    };
    const double w0 = (std::log10(1.0) + std::log10(0.75)) / 2;
    const double w1 = (std::log10(1.0) + std::log10(1.75)) / 2;
    const std::vector<Case> cases = {
        {0, 0.1, 2, w0, 1.6},   // vector 1 leaves at 0.8, vector 0 at 1.6
        {1, 0.1, 2, w1, 3.2},   // vector 1 needs a radius above 1.75
        {0, 0.01, 1.3, w0, 0},
        {1, 0.37, 7, w1, 0},
        {0, 100, 2, w0, 100},   // one pass above the data range
        {1, 1.0, 1.0001, w1, 0},
    };
    for (const auto& c : cases) {
        Args a;
        a.mass = 0.3;
        a.maxNeighbours = 100;
        a.references = 2;
        a.window = c.window;
        a.r0 = c.r0;
        a.factor = c.factor;
        std::vector<int> table;
        const double got = callD1(kWorked, 8, 1, a, &table);
        EXPECT_NEAR(got, c.want, 1e-15) << "w=" << c.window << " r0=" << c.r0;
        if (c.lastRadius > 0) {
            EXPECT_EQ(table, gridTable(kWorked, 8, 1, c.lastRadius, 3));
        }
    }
    EXPECT_NEAR(w0, -0.0624694, 1e-7);
    EXPECT_NEAR(w1, 0.1215190, 1e-7);
}

TEST(InformationDimension, OrderAndCapArithmetic) {
    struct Case {
        double mass;
        int n, w, maxNeighbours;
        bool valid;
        int k;
        std::int64_t limit;
    };
    const std::vector<Case> cases = {
        {0.5, 101, 0, 1000, true, 51, 101},     // N' = 100: 51, not 50
        {0.25, 1000, 0, 1000, true, 250, 1000}, // trunc(249.75) + 1
        {0.0, 50, 3, 5, true, 1, 50},
        {0.3, 8, 0, 100, true, 3, 8},
        {0.5, 1000, 5, 10, true, 10, 30},       // N'' = trunc(9890 / 495) = 19
        {0.5, 101, 0, 51, true, 51, 101},       // k equal to the cap: no cap
        {0.5, 101, 0, 50, true, 50, 1 + 98},    // trunc(5000 / 51) = 98
        // N' * maxNeighbours beyond 32 bits
        {0.9, INT_MAX, 0, 1000, true, 1000, 1112},
        {-0.001, 101, 0, 1000, true, 1, 101},   // trunc(-0.1) + 1 = 1
        {1e300, 1000, 5, 10, true, 10, 11},
        {kInf, 1000, 5, 10, true, 10, 11},
        {0.0, 10, INT_MAX, 5, true, 1, 10},     // N' negative, k = 1 still
        // N' = 2^32 + 49 and a product beyond 63 bits
        {0.5, 50, INT_MIN, INT_MAX, true, INT_MAX, -2},
        {kNaN, 100, 0, 10, false, 0, 0},
        {-0.5, 101, 0, 1000, false, 0, 0},      // k = -49
        {0.5, 10, INT_MAX, 5, false, 0, 0},     // product negative
        {0.1, 100, 0, 0, false, 0, 0},
        {0.1, 100, 0, -5, false, 0, 0},
        {kInf, 1, 0, 10, false, 0, 0},          // inf * 0
    };
    for (const auto& c : cases) {
        const FixedMassOrder o = fixedMassOrder(c.mass, c.n, c.w, c.maxNeighbours);
        EXPECT_EQ(o.valid, c.valid) << c.mass << " " << c.n << " " << c.w;
        if (!c.valid || !o.valid) continue;
        EXPECT_EQ(o.k, c.k) << c.mass << " " << c.n << " " << c.w;
        EXPECT_EQ(o.indexLimit, c.limit) << c.mass << " " << c.n << " " << c.w;
    }
}

TEST(InformationDimension, CapIncludesIndexLimitOnly) {
    // N = 1000, w = 5, mass 0.5, cap 10: E = 30. Vector 0's eligible vectors are
    // 6 .. 30: 30 sits at 0.25, the others at their index, so the tenth nearest is
    // 14. Were 30 excluded it would be 15; were 31 (at 0.5) included, 13.
    const int n = 1000;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = j <= 30 ? j : 1000.0 + j;
    for (int j = 1; j <= 5; ++j) x[j] = 0.1;  // inside the window
    x[30] = 0.25;
    x[31] = 0.5;
    Args a;
    a.mass = 0.5;
    a.window = 5;
    a.maxNeighbours = 10;
    a.nb = 16;
    EXPECT_DOUBLE_EQ(callD1(x, n, 1, a), std::log10(14.0));
}

TEST(InformationDimension, MatchesBruteForceOnCoarseData) {
    // Coarse values give ties and distances equal to a pass radius.
    const int n = 60;
    const std::vector<int> windows = {0, 2, 7};
    const std::vector<double> masses = {0.0, 0.02, 0.3, 0.8};
    const std::vector<int> caps = {1, 4, 100000};
    for (int m : {1, 2, 3, 5}) {
        const auto x = testing_util::coarseMatrix(n, m, 11u + m);
        for (int w : windows)
            for (double mass : masses)
                for (int cap : caps)
                    for (int references : {n, 23}) {
                        const double want = bruteForce(x, n, m, mass, references, w, cap);
                        Args a;
                        a.mass = mass;
                        a.window = w;
                        a.maxNeighbours = cap;
                        a.references = references;
                        a.nb = (m + w) % 2 ? 3 : 10;
                        // One pass above the range: vectors leave in index order,
                        // the brute-force order, so the sums agree exactly.
                        a.r0 = 50;
                        EXPECT_TRUE(same(callD1(x, n, m, a), want))
                            << "m=" << m << " w=" << w << " mass=" << mass << " cap=" << cap;
                        a.r0 = 0.01;
                        a.factor = 1.7;
                        EXPECT_TRUE(same(callD1(x, n, m, a), want, 1e-13))
                            << "m=" << m << " w=" << w << " mass=" << mass << " cap=" << cap;
                    }
    }
}

TEST(InformationDimension, IndependentOfRadiusScheduleAndGrid) {
    const int n = 1500, m = 2;
    const auto x = testing_util::embed(testing_util::henon(n + 1), m, 1);
    struct Schedule {
        double r0, factor;
        int nb;
    };
    const std::vector<Schedule> schedules = {
        {1e-4, 1.1, 30}, {0.01, 2, 3}, {0.3, 10, 7}, {10, 2, 5}, {kInf, 2, 3},
        {1e-3, kInf, 4}, {0.05, 1.5, 1}, {0.05, 1.5, 2},
    };
    for (double mass : {0.001, 0.01, 0.1}) {
        for (int w : {0, 10}) {
            const double want = bruteForce(x, n, m, mass, 400, w, 50);
            ASSERT_TRUE(std::isfinite(want));
            for (const auto& s : schedules) {
                Args a;
                a.mass = mass;
                a.window = w;
                a.maxNeighbours = 50;
                a.references = 400;
                a.r0 = s.r0;
                a.factor = s.factor;
                a.nb = s.nb;
                EXPECT_TRUE(same(callD1(x, n, m, a), want, 1e-13))
                    << "mass=" << mass << " r0=" << s.r0 << " factor=" << s.factor
                    << " nb=" << s.nb;
            }
        }
    }
}

TEST(InformationDimension, EveryMassAsD1) {
    const int n = 300, m = 3;
    const auto x = testing_util::embed(testing_util::henon(n + 2), m, 1);
    const std::vector<double> masses = {0.01, kNaN, 0.1, 0.5, -3, 0.02};
    Args a;
    a.references = 120;
    a.window = 4;
    a.maxNeighbours = 20;
    a.r0 = 0.001;
    a.factor = 1.4;
    a.nb = 8;
    std::vector<double> out(masses.size(), -9);
    std::vector<int> table(65, kSentinel);
    const int count = int(masses.size());
    informationDimension(x.data(), &n, &m, masses.data(), &count, &a.r0, &a.factor, &a.nb,
                         table.data(), &a.references, &a.window, &a.maxNeighbours, out.data());
    for (int t = 0; t < count; ++t) {
        Args b = a;
        b.mass = masses[t];
        EXPECT_TRUE(same(out[t], callD1(x, n, m, b))) << "mass " << masses[t];
    }
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isnan(out[4]));
    EXPECT_TRUE(std::isfinite(out[5]));

    // massCount <= 0: neither the output nor the box table is written.
    for (int none : {0, -1, INT_MIN}) {
        std::vector<double> untouched(2, -9);
        std::vector<int> t2(65, kSentinel);
        informationDimension(x.data(), &n, &m, masses.data(), &none, &a.r0, &a.factor, &a.nb,
                             t2.data(), &a.references, &a.window, &a.maxNeighbours,
                             untouched.data());
        EXPECT_EQ(untouched, std::vector<double>(2, -9));
        EXPECT_EQ(t2, std::vector<int>(65, kSentinel));
    }
}

TEST(InformationDimension, NoEstimateWithoutPasses) {
    // Each case gives NaN (or 0 / referenceCount) without building any grid.
    const int n = 40, m = 2;
    const auto base = testing_util::uniform(n * m, 5u);
    struct Case {
        const char* what;
        Args a;
        int m = 2;
        int badCoordinate = -1;  // index set to `badValue`
        double badValue = 0;
        double want = kNaN;
    };
    auto with = [](auto change) {
        Args a;
        a.references = 10;
        change(a);
        return a;
    };
    const std::vector<Case> cases = {
        {"factor 1", with([](Args& a) { a.factor = 1.0; })},
        {"factor 0.5", with([](Args& a) { a.factor = 0.5; })},
        {"factor -2", with([](Args& a) { a.factor = -2; })},
        {"factor NaN", with([](Args& a) { a.factor = kNaN; })},
        {"radius 0", with([](Args& a) { a.r0 = 0; })},
        {"radius -1", with([](Args& a) { a.r0 = -1; })},
        {"radius NaN", with([](Args& a) { a.r0 = kNaN; })},
        {"references > N", with([](Args& a) { a.references = n + 1; })},
        {"m = 0", with([](Args&) {}), 0},
        {"mass NaN", with([](Args& a) { a.mass = kNaN; })},
        {"mass -1", with([](Args& a) { a.mass = -1; })},
        {"maxNeighbours 0", with([](Args& a) { a.maxNeighbours = 0; })},
        {"NaN coordinate", with([](Args&) {}), 2, n + 7, kNaN},
        {"inf coordinate", with([](Args&) {}), 2, 3, kInf},
        {"-inf coordinate", with([](Args&) {}), 2, n - 1, -kInf},
        {"no references", with([](Args& a) { a.references = 0; })},
        {"negative references", with([](Args& a) { a.references = -3; }), 2, -1, 0, 0.0},
        // neither of these reaches the grid, so an unusable nb does not matter
        {"no references, nb 0", with([](Args& a) { a.references = 0; a.nb = 0; })},
        {"factor 1, nb 0", with([](Args& a) { a.factor = 1; a.nb = 0; })},
    };
    for (const auto& c : cases) {
        auto x = base;
        if (c.badCoordinate >= 0) x[c.badCoordinate] = c.badValue;
        std::vector<int> table;
        const double got = callD1(x, n, c.m, c.a, &table);
        EXPECT_TRUE(same(got, c.want)) << c.what;
        EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](int v) { return v == kSentinel; }))
            << c.what;
    }
    Args neg;
    neg.references = -3;
    EXPECT_TRUE(std::signbit(callD1(base, n, m, neg)));  // 0 / -3
}

TEST(InformationDimension, PassesEndWhenVectorsCannotLeave) {
    // Outside the usable range of mass and window some vector never finds k
    // eligible vectors; the passes stop after the first radius above the data
    // range and the result is NaN. Every case must return.
    const int n = 30, m = 2;
    const auto x = testing_util::coarseMatrix(n, m, 3u);
    struct Case {
        double mass;
        int window, references, maxNeighbours;
        double r0, factor;
    };
    const std::vector<Case> cases = {
        {1.0, 2, n, 1000000, 0.01, 2},   // k = N' + 1: middle vectors fall short
        {5.0, 0, n, 1000000, 0.01, 2},   // k beyond N
        {1e300, 0, n, 10, 0.01, 2},      // capped: k = 10 but E = 1
        {kInf, 0, n, 10, 0.01, 2},
        {0.1, 15, n, 100, 0.01, 2},      // N < 2w + 2: vector 15 has none eligible
        {0.1, 15, 1, 100, 0.01, 2},      // ... but vector 0 has 14: an estimate
        {0.2, -3, n, 100, 0.01, 2},      // negative window: every other vector eligible
        {0.5, 0, n, 3, 0.01, 1.5},
        {0.0, INT_MAX, n, 10, 0.01, 2},  // k = 1, nothing eligible
        {0.9, 1, n, 1000000, 1e6, 2},    // first radius above the range, k = 25
        {0.99, 1, n, 1000000, 1e-3, 3},  // k = 27: middle vectors have exactly k
    };
    for (const auto& c : cases) {
        Args a;
        a.mass = c.mass;
        a.window = c.window;
        a.references = c.references;
        a.maxNeighbours = c.maxNeighbours;
        a.r0 = c.r0;
        a.factor = c.factor;
        const double want = bruteForce(x, n, m, c.mass, c.references, c.window, c.maxNeighbours);
        EXPECT_TRUE(same(callD1(x, n, m, a), want, 1e-13))
            << "mass=" << c.mass << " w=" << c.window << " refs=" << c.references;
    }

    // A window of INT_MIN: N' = 2^32 + 49, capped k = INT_MAX, E < 0: nothing eligible.
    Args wide;
    wide.mass = 0.5;
    wide.window = INT_MIN;
    wide.maxNeighbours = INT_MAX;
    wide.references = n;
    EXPECT_TRUE(std::isnan(callD1(x, n, m, wide)));

    // Differences that overflow to infinity are never below any radius, and the
    // range is infinite: the passes end once the radius reaches infinity.
    std::vector<double> huge(8);
    for (int i = 0; i < 8; ++i) huge[i] = i % 2 ? -1e308 : 1e308;
    Args h;
    h.mass = 0.5;  // k = 4, but only three vectors lie at distance 0
    h.r0 = 1.0;
    h.references = 8;
    EXPECT_TRUE(std::isnan(callD1(huge, 8, 1, h)));
    h.mass = 0.0;  // k = 1: identical partners at distance 0
    EXPECT_EQ(callD1(huge, 8, 1, h), -kInf);

    // A subnormal radius that the factor rounds back cannot grow.
    Args tiny;
    tiny.r0 = std::numeric_limits<double>::denorm_min();
    tiny.factor = 1.1;
    tiny.references = n;
    EXPECT_TRUE(std::isnan(callD1(x, n, m, tiny)));
}

TEST(InformationDimension, UnusableBoxesPerSideLeavesOutputs) {
    const int n = 40, m = 2;
    const auto x = testing_util::uniform(n * m, 9u);
    Args a;
    a.references = 12;
    const double want = bruteForce(x, n, m, a.mass, a.references, a.window, a.maxNeighbours);
    for (int nb : {0, -3, 46341, INT_MAX, INT_MIN}) {  // 46341^2 + 1 > INT_MAX
        a.nb = nb;
        std::vector<int> table;
        EXPECT_EQ(callD1(x, n, m, a, &table, -123.0), -123.0) << nb;
        EXPECT_EQ(table, std::vector<int>(table.size(), kSentinel)) << nb;

        const double masses[2] = {0.1, 0.2};
        double out[2] = {-5, -6};
        int count = 2;
        informationDimension(x.data(), &n, &m, masses, &count, &a.r0, &a.factor, &a.nb,
                             table.data(), &a.references, &a.window, &a.maxNeighbours, out);
        EXPECT_EQ(out[0], -5);
        EXPECT_EQ(out[1], -6);
        EXPECT_EQ(table, std::vector<int>(table.size(), kSentinel)) << nb;
    }
    for (int nb : {1, 2, 3}) {
        a.nb = nb;
        EXPECT_TRUE(same(callD1(x, n, m, a), want, 1e-13)) << nb;
    }
}

TEST(InformationDimension, HenonReferenceRange) {
    // D1 of the Henon attractor, the slope of log10(mass) against the mean log10
    // radius; published values 1.23 - 1.26.
    const int n = 20000, m = 2;
    const auto x = testing_util::embed(testing_util::henon(n + 1), m, 1);
    std::vector<double> masses;
    for (int t = 0; t < 8; ++t) masses.push_back(std::pow(10.0, -3.5 + 0.25 * t));
    std::vector<double> radii(masses.size());
    const int count = int(masses.size()), nb = 100, references = 2000, w = 0, cap = 100000;
    const double r0 = 1e-4, factor = 1.2;
    std::vector<int> table(nb * nb + 1);
    informationDimension(x.data(), &n, &m, masses.data(), &count, &r0, &factor, &nb,
                         table.data(), &references, &w, &cap, radii.data());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int t = 0; t < count; ++t) {
        const double u = radii[t], v = std::log10(masses[t]);
        sx += u, sy += v, sxx += u * u, sxy += u * v;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    EXPECT_GT(slope, 1.15);
    EXPECT_LT(slope, 1.35);
    for (int t = 1; t < count; ++t) EXPECT_GT(radii[t], radii[t - 1]);
}

TEST(InformationDimension, ConcurrentCallsOnSeparateTables) {
    const int n = 2000, m = 3;
    const auto x = testing_util::embed(testing_util::henon(n + 2), m, 1);
    const std::vector<double> masses = {0.001, 0.01, 0.05};
    auto run = [&](std::vector<double>& out) {
        const int count = 3, nb = 20, references = 500, w = 2, cap = 30;
        const double r0 = 0.002, factor = 1.5;
        std::vector<int> table(nb * nb + 1);
        informationDimension(x.data(), &n, &m, masses.data(), &count, &r0, &factor, &nb,
                             table.data(), &references, &w, &cap, out.data());
    };
    std::vector<double> serial(3);
    run(serial);
    std::vector<std::vector<double>> outs(4, std::vector<double>(3));
    std::vector<std::thread> threads;
    for (auto& o : outs) threads.emplace_back(run, std::ref(o));
    for (auto& t : threads) t.join();
    for (const auto& o : outs) EXPECT_EQ(o, serial);
}

// The pass interface: the searches of each pass cut into random blocks, run
// with two sets of lists, give d1's bits, also when the passes end without an
// estimate; the scratch serves one mass after another.
TEST(InformationDimension, RandomSearchBlocksMatchD1) {
    using chaosbox::dimensions::FixedMassPasses;
    std::mt19937 rng(77);
    const int n = 120;
    for (int m : {1, 3}) {
        const auto x = testing_util::coarseMatrix(n, m, 40u + m);
        const double range = chaosbox::dimensions::largestCoordinateRange(x.data(), n, m);
        FixedMassPasses passes(x.data(), n, m, 5, nullptr, 90);
        FixedMassPasses::Lists one(passes), other(passes);
        for (int w : {0, 3})
            for (double mass : {0.0, 0.05, 0.4}) {
                Args a;
                a.mass = mass;
                a.window = w;
                a.references = 90;
                a.r0 = 0.05;
                a.factor = 1.6;
                a.nb = 5;
                a.maxNeighbours = 30;
                const auto order = fixedMassOrder(mass, n, w, a.maxNeighbours);
                ASSERT_TRUE(order.valid);
                passes.start(order, a.r0, a.factor, w, range);
                std::uniform_int_distribution<int> size(1, 20);
                int blocks = 0;
                do {
                    passes.buildGrid();
                    for (int at = 0; at < passes.pending(); ++blocks) {
                        const int end = std::min(passes.pending(), at + size(rng));
                        passes.search(at, end, blocks % 2 ? one : other);
                        at = end;
                    }
                } while (passes.finishPass());
                const double got = passes.mean();
                const double want = callD1(x, n, m, a);
                EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want)
                    << "m " << m << " w " << w << " mass " << mass << ": " << got << " vs " << want;
            }
    }
    // A vector that can never leave makes the mean NaN, as in d1.
    const auto x = testing_util::coarseMatrix(30, 2, 3u);
    const double range = chaosbox::dimensions::largestCoordinateRange(x.data(), 30, 2);
    const auto order = fixedMassOrder(0.1, 30, 15, 100);  // vector 15 has none eligible
    FixedMassPasses passes(x.data(), 30, 2, 3, nullptr, 30);
    FixedMassPasses::Lists lists(passes);
    EXPECT_TRUE(std::isnan(passes.run(order, 0.01, 2.0, 15, range, lists)));
    const auto some = fixedMassOrder(0.1, 30, 2, 100);
    EXPECT_FALSE(std::isnan(passes.run(some, 0.01, 2.0, 2, range, lists)));
}

// The reference vector is never its own neighbour, even for a negative window
// (|i - i| = 0 > w): vector 0's nearest eligible vector is 1, at distance 5.
TEST(InformationDimension, NegativeWindowNeverCountsTheReferenceItself) {
    const std::vector<double> x = {0.0, 5.0, 12.0, 30.0};
    for (int w : {-1, -5, INT_MIN}) {
        Args a;
        a.mass = 0.0;  // k = 1
        a.window = w;
        a.references = 1;
        a.maxNeighbours = 10;
        EXPECT_EQ(callD1(x, 4, 1, a), std::log10(5.0)) << w;
    }
}

// The threaded driver sweeps the masses in groups that share each pass's grid
// and searches: 20 masses (two groups of at most 16) with capped and uncapped
// orders and repeated masses, on 1, 3 and 7 threads and blocks of 1, 5 and 64
// searches: every mass is d1's bit for bit.
TEST(InformationDimension, MassGroupsOnThreadsMatchD1) {
    namespace dim = chaosbox::dimensions;
    const int n = 400, m = 2;
    const auto x = testing_util::embed(testing_util::henon(n + 1), m, 1);
    std::vector<double> masses;
    for (int t = 0; t < 19; ++t) masses.push_back(0.002 * (t % 7 + 1) * (t % 3 + 1));
    masses.push_back(0.999);
    ASSERT_GT(static_cast<int>(masses.size()), dim::FixedMassSweep::kMaxGroup);
    Args a;
    a.references = 150;
    a.window = 5;
    a.maxNeighbours = 12;
    a.r0 = 0.02;
    a.factor = 1.3;
    a.nb = 7;
    std::vector<double> want(masses.size());
    for (std::size_t t = 0; t < masses.size(); ++t) {
        Args b = a;
        b.mass = masses[t];
        want[t] = callD1(x, n, m, b);
    }
    for (double v : want) EXPECT_TRUE(std::isfinite(v));
    const dim::FixedMassInputs in{x.data(), n, m, a.r0, a.factor, a.nb, nullptr,
                                  a.references, a.window, a.maxNeighbours};
    for (int threads : {1, 3, 7})
        for (int block : {1, 5, 64}) {
            std::vector<double> got(masses.size(), -9);
            chaosbox::parallel::Unwatched unwatched;
            dim::runInformationDimension(in, masses.data(), static_cast<int>(masses.size()),
                                         threads, unwatched, got.data(), block);
            for (std::size_t t = 0; t < masses.size(); ++t)
                EXPECT_TRUE(same(got[t], want[t]))
                    << "threads " << threads << " block " << block << " mass " << masses[t];
        }
}
