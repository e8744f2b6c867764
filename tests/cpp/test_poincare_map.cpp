// Poincaré map: the worked crossing cases, brute force on random trajectories,
// the rounding of the crossing time, direction symmetry, and the calls that
// write only the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "chaosbox.h"

namespace {

// Used as input data; the tests look for its effect on the crossing list, since NaN compares
// unequal to itself and could not be matched with ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// An ordinary number rather than NaN, because the helpers test cells with `!= kCanary`, which
// would hold for every NaN cell.
const double kCanary = -777.0;
// Negative, so a count left unwritten cannot pass for zero or for a real number of crossings.
const int kCountCanary = -5;

// Outputs sized as documented (N*D points, N-1 times), pre-filled with canaries.
struct Section {
    // Coordinate c of crossing k sits at k + c * n, so the stride is n whatever the number of
    // crossings. The downward and upward lists are packed from row 0 on their own, not aligned
    // with the combined list.
    std::vector<double> points, downPoints, upPoints, times, downTimes, upTimes;
    int count = kCountCanary, down = kCountCanary, up = kCountCanary;

    // Non-positive n or d must give empty vectors: cast to size_t, a negative value would ask for
    // a huge allocation. With n = 3 and d = 2 there are 6 point cells and 2 time slots, one slot
    // for each pair of consecutive samples.
    Section(int n, int d) {
        const std::size_t cells = n > 0 && d > 0 ? static_cast<std::size_t>(n) * d : 0;
        const std::size_t slots = n > 1 ? static_cast<std::size_t>(n - 1) : 0;
        // Chained assignment copies the vector, so the three outputs have separate storage and a
        // write to the wrong one shows up.
        points = downPoints = upPoints = std::vector<double>(cells, kCanary);
        times = downTimes = upTimes = std::vector<double>(slots, kCanary);
    }
};

// Runs poincareMap on fresh canary-filled outputs. x must hold n * d values with coordinate c of
// sample i at i + c * n, and p and normal at least d values; nothing here checks those sizes.
Section section(const std::vector<double>& x, int n, int d, const std::vector<double>& p,
                const std::vector<double>& normal) {
    Section s(n, d);
    poincareMap(x.data(), &n, &d, s.points.data(), s.downPoints.data(), s.upPoints.data(),
                s.times.data(), s.downTimes.data(), s.upTimes.data(), &s.count, &s.down, &s.up,
                p.data(), normal.data());
    return s;
}

// Looks at the tail starting at `from`; a start at or past the end leaves nothing to check and
// gives true.
bool allCanary(const std::vector<double>& v, std::size_t from = 0) {
    for (std::size_t k = from; k < v.size(); ++k)
        if (v[k] != kCanary) return false;
    return true;
}

// Rows 0 .. count-1 of a leading-dimension-n matrix, row by row.
std::vector<double> rows(const std::vector<double>& v, int n, int d, int count) {
    std::vector<double> out;
    // Turns the strided layout into consecutive points: with n = 3, d = 2 and count = 1 it reads
    // v[0] and v[3]. A count above n would run into the next coordinate's cells.
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < d; ++c) out.push_back(v[k + c * n]);
    return out;
}

// Every cell of a leading-dimension-n matrix outside rows 0 .. count-1 is untouched.
bool restUntouched(const std::vector<double>& v, int n, int d, int count) {
    // The untouched cells are not one block: each coordinate has its own tail from count to n - 1,
    // so a single check from one offset would not do.
    for (int c = 0; c < d; ++c)
        for (int k = count; k < n; ++k)
            if (v[k + c * n] != kCanary) return false;
    return true;
}

// Requires 0 <= count <= v.size(). The callers assert the count first, because a wrong one would
// form an iterator outside the vector.
std::vector<double> prefix(const std::vector<double>& v, int count) {
    return std::vector<double>(v.begin(), v.begin() + count);
}

// Stricter than ==: it tells -0.0 from 0.0 and accepts identical NaNs. The sizes are compared
// first so that memcmp stays within both buffers, and empty vectors skip it because their data
// pointer may be null.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

// The expected values are small binary fractions, which allows exact comparison with == instead of
// a tolerance.
TEST(PoincareMap, WorkedCases) {
    struct Case {
        const char* what;
        int n, d;
        std::vector<double> x, p, normal;
        std::vector<double> times, downTimes, upTimes;
        std::vector<double> points;  // all crossings, row by row
    };
    // With side values -1, 3, -1 the first crossing is at 1/4 = 0.25 and the second at 1 + 3/4 =
    // 1.75. A sample on the plane gives products of zero and no crossing, and NaN removes both
    // pairs it belongs to, leaving 2 + 1/2 = 2.5. The product -1e-400 underflows to -0.0, which is
    // not below zero. In the two-coordinate case the sides are -1, 1, 3, so t = 0.5 and the second
    // coordinate is halfway from 5 to 7.
    const std::vector<Case> cases = {
        {"up then down", 3, 1, {-1, 3, -1}, {0}, {1}, {0.25, 1.75}, {1.75}, {0.25}, {0, 0}},
        {"normal -2 makes it down", 2, 1, {-1, 3}, {0}, {-2}, {0.25}, {0.25}, {}, {0}},
        {"sample on the plane", 3, 1, {-1, 0, 1}, {0}, {1}, {}, {}, {}, {}},
        {"NaN sample", 4, 1, {-1, kNaN, 1, -1}, {0}, {1}, {2.5}, {2.5}, {}, {0}},
        {"underflowing product", 2, 1, {-1e-200, 1e-200}, {0}, {1}, {}, {}, {}, {}},
        {"two coordinates, leading dimension 3", 3, 2, {0, 2, 4, 5, 7, 9}, {1, 0}, {1, 0},
         {0.5}, {}, {0.5}, {1, 6}},
        {"zero normal", 3, 2, {-1, 1, -1, 1, -1, 1}, {0, 0}, {0, 0}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Section s = section(c.x, c.n, c.d, c.p, c.normal);
        const int count = static_cast<int>(c.times.size());
        const int down = static_cast<int>(c.downTimes.size());
        const int up = static_cast<int>(c.upTimes.size());
        // Fatal assertions, because the counts are used below as lengths for prefix and as offsets
        // for the canary checks.
        ASSERT_EQ(s.count, count);
        ASSERT_EQ(s.down, down);
        ASSERT_EQ(s.up, up);
        EXPECT_EQ(prefix(s.times, count), c.times);
        EXPECT_EQ(prefix(s.downTimes, down), c.downTimes);
        EXPECT_EQ(prefix(s.upTimes, up), c.upTimes);
        EXPECT_EQ(rows(s.points, c.n, c.d, count), c.points);
        // Slots past the reported count must keep their canary, so callers can rely on nothing
        // being written there.
        EXPECT_TRUE(allCanary(s.times, count) && allCanary(s.downTimes, down) &&
                    allCanary(s.upTimes, up));
        EXPECT_TRUE(restUntouched(s.points, c.n, c.d, count));
        EXPECT_TRUE(restUntouched(s.downPoints, c.n, c.d, down));
        EXPECT_TRUE(restUntouched(s.upPoints, c.n, c.d, up));
    }
    // Leading dimension N: the second coordinate of the D = 2 crossing sits at 3.
    const Section s = section({0, 2, 4, 5, 7, 9}, 3, 2, {1, 0}, {1, 0});
    EXPECT_EQ(s.points[0], 1.0);
    EXPECT_EQ(s.points[3], 6.0);
    EXPECT_EQ(s.upPoints[0], 1.0);
    EXPECT_EQ(s.upPoints[3], 6.0);
}

// With n <= 1 there is no pair of consecutive samples, and with d <= 0 there is no side value to
// compute. The three counts still have to be set.
TEST(PoincareMap, WritesOnlyTheCountsWithoutPairsOrCoordinates) {
    struct Case {
        int n, d;
    };
    const Case cases[] = {{1, 1}, {0, 1}, {-4, 1}, {1, 3}, {5, 0}, {5, -2}};
    // p and normal have three entries because the case {1, 3} passes d = 3, so even a call that
    // reads them stays in bounds.
    const std::vector<double> x = {-1, 1, -1, 1, -1}, p = {0, 0, 0}, normal = {1, 1, 1};
    for (const Case& c : cases) {
        // Outputs sized for the valid shape N = 5, D = 1 so that a stray write shows.
        Section s(5, 1);
        // The function takes pointers to non-const int, so the constant case values are copied
        // first.
        int n = c.n, d = c.d;
        poincareMap(x.data(), &n, &d, s.points.data(), s.downPoints.data(), s.upPoints.data(),
                    s.times.data(), s.downTimes.data(), s.upTimes.data(), &s.count, &s.down,
                    &s.up, p.data(), normal.data());
        // Zero has to be written, as the fields start at kCountCanary.
        EXPECT_EQ(s.count, 0) << c.n << "," << c.d;
        EXPECT_EQ(s.down, 0);
        EXPECT_EQ(s.up, 0);
        EXPECT_TRUE(allCanary(s.points) && allCanary(s.downPoints) && allCanary(s.upPoints) &&
                    allCanary(s.times) && allCanary(s.downTimes) && allCanary(s.upTimes));
    }
}

// The expected lists come from a separate calculation and are compared bit for bit. The order of
// the floating-point operations below therefore matters: an algebraically equal rearrangement may
// change the last bit and fail the test.
TEST(PoincareMap, MatchesBruteForceOnRandomTrajectories) {
    // Noisy oscillations, half of them on a coarse grid (samples exactly on the
    // plane and zero side values occur), with a few NaN samples; the expected
    // lists are built from all side values computed up front.
    std::mt19937 rng(5);
    // Counts crossings where the two ways of writing the time round differently; without such data
    // the bit comparison could not tell them apart.
    int roundingSensitive = 0;
    for (int d = 1; d <= 4; ++d) {
        for (int trial = 0; trial < 4; ++trial) {
            const int n = 400;
            std::uniform_int_distribution<int> step(-3, 3);
            std::uniform_real_distribution<double> real(-1.0, 1.0);
            std::vector<double> x(static_cast<std::size_t>(n) * d), p(d), normal(d);
            for (int c = 0; c < d; ++c) {
                for (int i = 0; i < n; ++i) {
                    const double wave = 4.0 * std::sin(0.3 * (c + 1) * i + c);
                    // Odd trials round to multiples of 0.5, even trials keep continuous noise.
                    x[i + c * n] = trial % 2 ? 0.5 * std::round(wave + step(rng))
                                             : wave + real(rng);
                }
                // The plane point lies on the same 0.5 grid in odd trials, which is what lets a
                // sample fall exactly on the plane.
                p[c] = trial % 2 ? 0.5 * step(rng) : real(rng);
                // Setting the lowest bit makes the component odd and hence nonzero: 0 becomes 1, 2
                // becomes 3, -2 becomes -1. Integer components also keep the grid side values
                // exact.
                normal[c] = trial % 2 ? (step(rng) | 1) : real(rng);
            }
            // Samples 37, 138, 239 and 340 get one NaN coordinate, its column varying with i % d.
            // One is enough to make the whole side value NaN.
            for (int i = 37; i < n; i += 101) x[i + (i % d) * n] = kNaN;

            std::vector<double> side(n);
            for (int i = 0; i < n; ++i) {
                double s = 0.0;
                for (int c = 0; c < d; ++c) s += normal[c] * (x[i + c * n] - p[c]);
                side[i] = s;
            }
            std::vector<double> times, downTimes, upTimes, points, downPoints, upPoints;
            for (int i = 0; i + 1 < n; ++i) {
                const double a = side[i], b = side[i + 1];
                // The negated form also skips NaN products; testing `a * b >= 0.0` instead would
                // let them through as crossings.
                if (!(a * b < 0.0)) continue;
                // Weighted mean of the indices i and i + 1, each weighted by the other end's
                // distance from the plane. For i = 0, a = -1, b = 3 it is 0.75 * 0 + 0.25 * 1 =
                // 0.25.
                const double t = (b / (b - a)) * i + (a / (a - b)) * (i + 1);
                if (t != i + a / (a - b)) ++roundingSensitive;
                std::vector<double> y(d);
                for (int c = 0; c < d; ++c)
                    y[c] = (x[i + 1 + c * n] - x[i + c * n]) * (t - i) + x[i + c * n];
                times.push_back(t);
                points.insert(points.end(), y.begin(), y.end());
                (a > 0 ? downTimes : upTimes).push_back(t);
                // A positive first side value means the trajectory goes from the positive to the
                // negative side, which counts as down.
                auto& dir = a > 0 ? downPoints : upPoints;
                dir.insert(dir.end(), y.begin(), y.end());
            }

            SCOPED_TRACE(testing::Message() << "d=" << d << " trial=" << trial);
            const Section s = section(x, n, d, p, normal);
            ASSERT_EQ(s.count, static_cast<int>(times.size()));
            ASSERT_EQ(s.down, static_cast<int>(downTimes.size()));
            ASSERT_EQ(s.up, static_cast<int>(upTimes.size()));
            // Both directions must occur, otherwise the comparisons of the directional lists below
            // would hold trivially on empty lists.
            EXPECT_GT(s.down, 0);
            EXPECT_GT(s.up, 0);
            EXPECT_TRUE(sameBits(prefix(s.times, s.count), times));
            EXPECT_TRUE(sameBits(prefix(s.downTimes, s.down), downTimes));
            EXPECT_TRUE(sameBits(prefix(s.upTimes, s.up), upTimes));
            EXPECT_TRUE(sameBits(rows(s.points, n, d, s.count), points));
            EXPECT_TRUE(sameBits(rows(s.downPoints, n, d, s.down), downPoints));
            EXPECT_TRUE(sameBits(rows(s.upPoints, n, d, s.up), upPoints));
            EXPECT_TRUE(restUntouched(s.points, n, d, s.count));
            EXPECT_TRUE(restUntouched(s.downPoints, n, d, s.down));
            EXPECT_TRUE(restUntouched(s.upPoints, n, d, s.up));

            // Reversing the normal swaps the directions, bit for bit, and keeps
            // the list of all crossings.
            std::vector<double> reversed = normal;
            // Negating the normal negates every side value exactly, so a * b and both quotients in
            // the time formula keep their bits. Only the sign of a, and with it the direction,
            // changes.
            for (double& v : reversed) v = -v;
            const Section r = section(x, n, d, p, reversed);
            EXPECT_EQ(r.down, s.up);
            EXPECT_EQ(r.up, s.down);
            EXPECT_TRUE(sameBits(prefix(r.times, r.count), prefix(s.times, s.count)));
            EXPECT_TRUE(sameBits(rows(r.points, n, d, r.count), points));
            EXPECT_TRUE(sameBits(prefix(r.downTimes, r.down), upTimes));
            EXPECT_TRUE(sameBits(rows(r.upPoints, n, d, r.up), downPoints));
        }
    }
    // The data must distinguish the two-product time formula from i + a/(a-b).
    EXPECT_GT(roundingSensitive, 0);
}
