// Local projective noise reduction: the eigen-solver, a brute-force reference
// of the whole method (every neighbourhood by a scan of all vectors), splits
// of the work in any order and size, the settings refused, and properties on
// clean and noisy data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common.hpp"
#include "phase_space/projective_noise_reduction.hpp"

namespace pnr = chaosbox::phase_space;

namespace {

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and a NaN matches the same NaN.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The noise is Gaussian with a standard deviation of level times the sample deviation of the clean
// series. The fixed seed makes each run start from the same values.
std::vector<double> noisy(const std::vector<double>& clean, double level, unsigned seed) {
    double mean = 0, var = 0;
    for (double v : clean) mean += v;
    mean /= clean.size();
    for (double v : clean) var += (v - mean) * (v - mean);
    const double sd = std::sqrt(var / (clean.size() - 1));
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, level * sd);
    std::vector<double> out(clean);
    for (double& v : out) v += g(rng);
    return out;
}

double rms(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t k = 0; k < a.size(); ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s / a.size());
}

// The method written out directly: the ladder by brute force, two-pass means
// and covariances, the curvature step and the weighted mean per sample.
std::vector<double> bruteIteration(const std::vector<double>& x, const pnr::ProjectiveSettings& s) {
    // Vector i consists of the samples x[i] to x[i + m - 1], so a series of N samples gives N - m
    // + 1 vectors.
    const int m = s.dimension, n = static_cast<int>(x.size()) - m + 1;
    const double span = *std::max_element(x.begin(), x.end()) - *std::min_element(x.begin(), x.end());
    std::vector<double> r(m, 1.0);
    // The first and last coordinates get their own weight. For m = 2 that is both coordinates.
    if (s.weighted) r[0] = r[m - 1] = pnr::kEdgeWeight;
    std::vector<std::vector<int>> hood(n);
    std::vector<double> theta(static_cast<std::size_t>(n) * m);
    for (int i = 0; i < n; ++i) {
        std::vector<double> d(n);
        for (int j = 0; j < n; ++j) {
            // The distance is the largest coordinate difference, so it cannot exceed the span of
            // the series.
            double big = 0;
            for (int c = 0; c < m; ++c) big = std::max(big, std::fabs(x[j + c] - x[i + c]));
            d[j] = big;
        }
        // Every vector starts again at the smallest radius, so its neighbourhood depends on its
        // own distances and not on the vectors handled before it.
        double eps = s.minRadius;
        for (;;) {
            hood[i].assign(1, i);
            // The comparison is strict: a neighbour at a distance equal to the current rung joins
            // at the next one.
            for (int j = 0; j < n; ++j)
                if (j != i && d[j] < eps) hood[i].push_back(j);
            // The vector itself is not counted towards minNeighbours. Once eps exceeds the span
            // the ball holds every vector, so the climb ends even if there are too few.
            if (static_cast<int>(hood[i].size()) - 1 >= s.minNeighbours || eps > span) break;
            eps *= pnr::kRadiusStep;
        }
        // Here the vector itself does count: the mean and covariance are taken over the neighbours
        // plus the vector.
        const double u = hood[i].size();
        std::vector<double> xi(m, 0.0), g(m * m, 0.0);
        for (int j : hood[i])
            for (int c = 0; c < m; ++c) xi[c] += x[j + c] / u;
        // The covariance needs the finished mean, hence the second pass. Each entry is scaled by
        // the weights of its two coordinates.
        for (int j : hood[i])
            for (int c = 0; c < m; ++c)
                for (int e = 0; e < m; ++e)
                    g[c * m + e] += (x[j + c] - xi[c]) * (x[j + e] - xi[e]) / u * r[c] * r[e];
        std::vector<double> values(m), vec(m * m);
        pnr::symmetricEigen(g.data(), m, values.data(), vec.data());
        // Eigenvalues come in ascending order, so the first m - q columns are the directions of
        // least variance, and the offset from the mean is removed along these.
        for (int a = 0; a < m - s.manifoldDimension; ++a) {
            double dot = 0;
            for (int e = 0; e < m; ++e) dot += vec[e * m + a] * r[e] * (xi[e] - x[i + e]);
            // The projection was made in weighted coordinates. Dividing by r[c] brings the
            // correction back to the units of the series.
            for (int c = 0; c < m; ++c) theta[i * m + c] += vec[c * m + a] * dot / r[c];
        }
    }
    // The neighbours' corrections are averaged here, so this pass can start only when theta is
    // complete for all vectors. The result goes to a separate array so that later vectors still
    // read the original corrections.
    std::vector<double> curved(theta.size());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < m; ++c) {
            double mean = 0;
            for (int j : hood[i]) mean += theta[j * m + c];
            curved[i * m + c] = theta[i * m + c] - mean / hood[i].size();
        }
    std::vector<double> out(x);
    for (int t = 0; t < static_cast<int>(x.size()); ++t) {
        double total = 0, weight = 0;
        // Sample t is coordinate c of vector t - c, so it has up to m corrections. Near the ends
        // there are fewer: sample 0 appears in vector 0 alone.
        for (int c = 0; c < m; ++c) {
            const int i = t - c;
            if (i < 0 || i >= n) continue;
            // Corrections are averaged with weight 1 / r², so a coordinate with a large r has
            // little say. Dividing by the sum of the weights present keeps the ends correctly
            // scaled.
            total += curved[i * m + c] / (r[c] * r[c]);
            weight += 1 / (r[c] * r[c]);
        }
        out[t] += total / weight;
    }
    return out;
}

}  // namespace

TEST(ProjectiveNoiseReduction, EigenDecompositionOfRandomSymmetricMatrices) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int m : {1, 2, 3, 5, 8, 13}) {
        std::vector<double> a(m * m);
        for (int i = 0; i < m; ++i)
            for (int j = i; j < m; ++j) a[i * m + j] = a[j * m + i] = u(rng);
        if (m == 8) std::fill(a.begin(), a.end(), 0.0);  // zero: eigenvalues 0, identity
        // The matrix 2 I + 0.5 (all ones) has eigenvalue 2 four times and 2 + 5 * 0.5 = 4.5 once.
        // The solver may choose any basis for the repeated value, so the checks below use
        // properties and not fixed vectors.
        if (m == 5)  // repeated eigenvalue: 2 I plus a rank-one term
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < m; ++j) a[i * m + j] = (i == j ? 2.0 : 0.0) + 0.5;
        // The solver gets a copy to work on, since the checks need the original matrix.
        std::vector<double> work(a), values(m), vec(m * m);
        pnr::symmetricEigen(work.data(), m, values.data(), vec.data());
        for (int k = 1; k < m; ++k) EXPECT_LE(values[k - 1], values[k]);
        for (int k = 0; k < m; ++k) {
            for (int i = 0; i < m; ++i) {
                double av = 0;
                // Eigenvector k is column k of vec, with component j at j * m + k. This checks A v
                // = lambda v component by component.
                for (int j = 0; j < m; ++j) av += a[i * m + j] * vec[j * m + k];
                EXPECT_NEAR(av, values[k] * vec[i * m + k], 1e-12) << "m " << m;
            }
            for (int l = 0; l < m; ++l) {
                // The columns must be orthonormal: 1 with themselves and 0 with each other, also
                // within a repeated eigenvalue.
                double dot = 0;
                for (int i = 0; i < m; ++i) dot += vec[i * m + k] * vec[i * m + l];
                EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
            }
        }
    }
}

TEST(ProjectiveNoiseReduction, MatchesBruteForce) {
    // Coarse values (ties in distance, distances equal to a rung) and a noisy
    // Henon series; both weightings, and neighbourhoods that need many rungs.
    struct Case {
        std::vector<double> x;
        int m, q, k;
        double eps;
        bool weighted;
    };
    // The values lie on a grid of 0.25, and the first case starts at radius 0.25, so distances
    // equal to the first rung occur.
    std::vector<double> coarse = testing_util::coarseMatrix(150, 1, 7, 6, 0.25);
    const std::vector<double> henon = noisy(testing_util::henon(300), 0.05, 2);
    // The last case has 300 - 6 + 1 = 295 vectors and asks for 290 of the 294 others, so the
    // ladder climbs until nearly the whole series is included.
    const std::vector<Case> cases = {{coarse, 3, 1, 5, 0.25, true},  {coarse, 4, 2, 10, 0.01, false},
                                     {henon, 5, 2, 20, 0.003, true}, {henon, 7, 3, 8, 0.05, false},
                                     {henon, 2, 1, 4, 0.001, true},  {henon, 6, 2, 290, 0.01, true}};
    for (const Case& c : cases) {
        pnr::ProjectiveSettings s;
        s.dimension = c.m;
        s.manifoldDimension = c.q;
        s.minNeighbours = c.k;
        s.minRadius = c.eps;
        s.weighted = c.weighted;
        std::vector<double> got = c.x;
        // One pass, because the brute-force version computes a single iteration.
        ASSERT_TRUE(pnr::projectiveNoiseReduction(got.data(), got.size(), s, 1));
        const std::vector<double> want = bruteIteration(c.x, s);
        for (std::size_t t = 0; t < got.size(); ++t)
            ASSERT_NEAR(got[t], want[t], 1e-10) << "m " << c.m << " k " << c.k << " sample " << t;
    }
}

TEST(ProjectiveNoiseReduction, AnySplitOfTheWorkGivesTheSameBits) {
    const std::vector<double> x = noisy(testing_util::henon(2000), 0.05, 4);
    pnr::ProjectiveSettings s;
    s.dimension = 6;
    s.manifoldDimension = 2;
    s.minNeighbours = 15;
    s.minRadius = 0.002;
    std::vector<double> whole = x;
    // Two passes here match the two rounds of the loop that drives the engine by hand.
    ASSERT_TRUE(pnr::projectiveNoiseReduction(whole.data(), whole.size(), s, 2));
    // The sizes run from one vector per block to 5000, which exceeds the 1995 vectors and leaves a
    // single block.
    for (int block : {1, 7, 256, 5000}) {
        pnr::ProjectiveNoiseReduction engine(x.size(), s);
        // Two workspaces used alternately, blocks in descending order.
        pnr::ProjectiveWorkspace w0(engine.vectorCount(), s.dimension), w1(engine.vectorCount(), s.dimension);
        std::vector<double> y = x;
        const auto blocks = [&](auto&& fn) {
            // The amount of pending work is read afresh at each call, because it belongs to the
            // level just built.
            const int p = engine.pending();
            int b = 0;
            // It starts at the last multiple of the block size below p. For p = 20 and blocks of 7
            // the ranges are [14, 20), [7, 14) and [0, 7), using w0, w1 and w0.
            for (int from = ((p - 1) / block) * block; from >= 0; from -= block, ++b)
                fn(from, std::min(p, from + block), b % 2 ? w1 : w0);
        };
        for (int it = 0; it < 2; ++it) {
            engine.begin(y.data(), w0);
            // Each level is built, corrected over all its pending work and then closed with
            // endLevel, until no level remains.
            while (engine.buildLevel()) {
                blocks([&](int f, int t, pnr::ProjectiveWorkspace& w) { engine.correct(f, t, w); });
                engine.endLevel();
            }
            // Curvature removal comes after the last correction level, since it averages
            // corrections over neighbours. These levels have no closing call.
            while (engine.buildCurvatureLevel())
                blocks([&](int f, int t, pnr::ProjectiveWorkspace& w) { engine.removeCurvature(f, t, w); });
            // The corrected series goes back into y, from which the second round begins.
            engine.finish(y.data());
        }
        EXPECT_TRUE(sameBits(y, whole)) << "block " << block;
    }
}

TEST(ProjectiveNoiseReduction, SettingsRefused) {
    pnr::ProjectiveSettings s;
    s.dimension = 5;
    s.manifoldDimension = 2;
    s.minNeighbours = 10;
    s.minRadius = 0.1;
    EXPECT_TRUE(pnr::validProjectiveSettings(100, s));
    EXPECT_TRUE(pnr::validProjectiveSettings(15, s));  // 11 vectors: 10 neighbours each
    // 14 samples give 10 vectors, so each has 9 others and cannot reach 10 neighbours.
    EXPECT_FALSE(pnr::validProjectiveSettings(14, s));
    // Each check changes a copy of settings that are accepted for 100 samples, so a refusal comes
    // from the change itself.
    const auto with = [&](auto change) {
        pnr::ProjectiveSettings t = s;
        change(t);
        return pnr::validProjectiveSettings(100, t);
    };
    EXPECT_FALSE(with([](auto& t) { t.dimension = 1; t.manifoldDimension = 1; }));
    EXPECT_FALSE(with([](auto& t) { t.dimension = 65; }));
    // With q equal to the dimension, no direction would be left to project out.
    EXPECT_FALSE(with([](auto& t) { t.manifoldDimension = 5; }));
    EXPECT_FALSE(with([](auto& t) { t.manifoldDimension = 0; }));
    EXPECT_FALSE(with([](auto& t) { t.minNeighbours = 0; }));
    EXPECT_FALSE(with([](auto& t) { t.minRadius = 0.0; }));
    EXPECT_FALSE(with([](auto& t) { t.minRadius = std::nan(""); }));
    EXPECT_FALSE(with([](auto& t) { t.minRadius = INFINITY; }));
    // The same 14 samples through the full call: it must report failure and leave every bit of the
    // series in place.
    std::vector<double> x(14, 1.0), copy = x;
    EXPECT_FALSE(pnr::projectiveNoiseReduction(x.data(), x.size(), s, 1));
    EXPECT_TRUE(sameBits(x, copy));
}

TEST(ProjectiveNoiseReduction, PlanarDataStayAndNoiseFalls) {
    // A sampled sine satisfies x[t+1] = 2 cos(w) x[t] - x[t-1]: its delay
    // vectors lie on a plane through the origin, which every neighbourhood
    // spans, so a projection onto two dimensions leaves them where they are.
    std::vector<double> sine(600);
    for (int t = 0; t < 600; ++t) sine[t] = std::sin(0.3 * t);
    pnr::ProjectiveSettings s;
    s.dimension = 5;
    s.manifoldDimension = 2;
    s.minNeighbours = 10;
    s.minRadius = 0.001;
    s.weighted = false;
    std::vector<double> y = sine;
    ASSERT_TRUE(pnr::projectiveNoiseReduction(y.data(), y.size(), s, 1));
    // The three removed directions carry no variance in such data, so the change is down to
    // rounding.
    EXPECT_LT(rms(y, sine), 1e-12);
    // Henon with 5 % noise, 10^4 samples, m 7, q 2, k 30, three passes: the
    // noise falls by more than 3 (ghkss: 4.5 on such data).
    const std::vector<double> clean = testing_util::henon(10000);
    const std::vector<double> dirty = noisy(clean, 0.05, 9);
    // The manifold dimension of 2 carries over from the sine settings above.
    s.dimension = 7;
    s.minNeighbours = 30;
    s.weighted = true;
    s.minRadius = 0.0026;
    y = dirty;
    ASSERT_TRUE(pnr::projectiveNoiseReduction(y.data(), y.size(), s, 3));
    // The noise level is the RMS distance to the clean series, so this is the ratio of the error
    // before to the error after.
    EXPECT_GT(rms(dirty, clean) / rms(y, clean), 3.0);
}
