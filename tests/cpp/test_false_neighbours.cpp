// The false-neighbour engine against a brute-force scan of every pair of delay
// vectors: the nearest neighbour at any distance and at a positive distance,
// ties on a coarse grid and repeated vectors, Theiler windows, gaps in the
// dimensions; and the same sums whatever the stages, block order and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "embedding/drivers.hpp"
#include "embedding/false_neighbours.hpp"
#include "parallel/scheduler.hpp"

namespace {

using chaosbox::embedding::FalseNeighbours;
using chaosbox::embedding::FalseNeighboursInput;
using chaosbox::embedding::FalseNeighboursSums;

// Every pair scanned, in the definitions of the engine's header.
std::vector<FalseNeighboursSums> brute(const FalseNeighboursInput& in) {
    std::vector<FalseNeighboursSums> out;
    // Raising the window to at least 1 keeps a row from being its own neighbour, even when
    // theilerWindow is 0.
    const std::int64_t window = std::max(in.theilerWindow, 1);
    for (int d = 0; d < in.dimensionCount; ++d) {
        const int m = in.dimensions[d];
        // A row needs the sample m * delay ahead of it as well as its m coordinates. With 300
        // samples, m = 4 and delay 1, rows 0 to 295 qualify, and row 295 reads sample 299 as its
        // added coordinate.
        const int rows = in.n - m * in.delay;
        const std::ptrdiff_t lead = static_cast<std::ptrdiff_t>(m) * in.delay;
        FalseNeighboursSums s;
        s.rows = rows;
        std::vector<double> ratio, added;
        for (int i = 0; i < rows; ++i) {
            // The index -1 means no neighbour yet. The two searches are separate because an exact
            // copy may win the first but cannot serve as a divisor in the second.
            int any = -1, pos = -1;
            double dAny = 0, dPos = 0;
            for (int j = 0; j < rows; ++j) {
                if (std::abs(std::int64_t{i} - j) < window) continue;
                double dist = 0;
                for (int c = 0; c < m; ++c)
                    dist = std::max(dist, std::fabs(in.x[i + c * in.delay] - in.x[j + c * in.delay]));
                // The strict comparison keeps the lowest j among equal distances. The choice
                // matters: tied neighbours can differ in the added coordinate, and so in every sum
                // below.
                if (any < 0 || dist < dAny) any = j, dAny = dist;
                if (dist > 0 && (pos < 0 || dist < dPos)) pos = j, dPos = dist;
            }
            // A row stays without a neighbour when the window covers all the others. With 101 rows
            // and a window of 60, rows 41 to 59 have none and are left out of the vector count.
            if (any >= 0) {
                const double a = std::fabs(in.x[i + lead] - in.x[any + lead]);
                // Multiplying instead of dividing by dAny lets a neighbour at distance zero count
                // as false as soon as the added coordinates differ at all.
                const bool byDistance = a > in.rtol * dAny;
                const bool bySize = std::max(dAny, a) > in.atol * in.scale;
                ++s.vectors;
                s.falseByDistance += byDistance;
                s.falseBySize += bySize;
                s.falseByEither += byDistance || bySize;
            }
            if (pos >= 0) {
                const double a = std::fabs(in.x[i + lead] - in.x[pos + lead]);
                // This is the distance with the added coordinate over the distance without it, at
                // least 1 under the maximum norm. For dPos = 0.5 and a = 1.5 it is 3.
                ratio.push_back(std::max(dPos, a) / dPos);
                added.push_back(a);
            }
        }
        s.positiveVectors = static_cast<std::int64_t>(added.size());
        // addedMean holds a plain sum until the division below. The squared deviations need the
        // finished mean, hence the second pass over the stored values. With no positive neighbour
        // all three sums stay 0 instead of becoming 0/0.
        for (std::size_t k = 0; k < added.size(); ++k) {
            s.ratioSum += ratio[k];
            s.addedMean += added[k];
        }
        if (!added.empty()) s.addedMean /= static_cast<double>(added.size());
        for (const double a : added) s.addedSquares += (a - s.addedMean) * (a - s.addedMean);
        out.push_back(s);
    }
    return out;
}

// The engine with `atOnce` structures a stage, blocks dealt to `threads`
// threads, in reverse order when asked.
std::vector<FalseNeighboursSums> run(const FalseNeighboursInput& in, int atOnce, int threads,
                                     bool reversed = false) {
    FalseNeighbours engine(in, atOnce);
    // One workspace per thread, all made before any thread starts, so the vector does not grow
    // while references into it are in use.
    std::vector<FalseNeighbours::Workspace> scratch;
    for (int t = 0; t < threads; ++t) scratch.emplace_back(engine);
    for (int s = 0; s < engine.stages(); ++s) {
        // Tasks taken in turn by the threads, the builds first (a count
        // waits for its structures); reversed: the counts from the last.
        const int tasks = engine.stageTasks(s);
        const int builds = engine.stageDimensions(s);
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int w = 0; w < threads; ++w)
            pool.emplace_back([&, w] {
                // The atomic increment hands each task number to exactly one thread, which stops
                // at the first number past the end.
                for (int k; (k = next++) < tasks;) {
                    // Only the tasks after the builds are mirrored. With 3 builds and 10 tasks, k
                    // = 3 becomes 9 and k = 9 becomes 3. Mirroring the builds too could leave a
                    // single thread waiting for a structure that it has yet to build itself.
                    const int task = reversed && k >= builds ? tasks - 1 - (k - builds) : k;
                    while (!engine.ready(s, task)) std::this_thread::yield();
                    engine.run(s, task, scratch[w]);
                }
            });
        // All threads are joined before the release, so no task of this stage is still running
        // when it happens.
        for (auto& th : pool) th.join();
        engine.release(s);
    }
    return engine.finish();
}

void expectSums(const std::vector<FalseNeighboursSums>& got,
                const std::vector<FalseNeighboursSums>& want, bool exact, const char* what) {
    // The size check returns from this function on a mismatch, which keeps the indexing below
    // within both vectors.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t d = 0; d < got.size(); ++d) {
        EXPECT_EQ(got[d].rows, want[d].rows) << what << " dimension " << d;
        EXPECT_EQ(got[d].vectors, want[d].vectors) << what << " dimension " << d;
        EXPECT_EQ(got[d].falseByDistance, want[d].falseByDistance) << what << " dimension " << d;
        EXPECT_EQ(got[d].falseBySize, want[d].falseBySize) << what << " dimension " << d;
        EXPECT_EQ(got[d].falseByEither, want[d].falseByEither) << what << " dimension " << d;
        EXPECT_EQ(got[d].positiveVectors, want[d].positiveVectors) << what << " dimension " << d;
        const double values[3][2] = {{got[d].ratioSum, want[d].ratioSum},
                                     {got[d].addedMean, want[d].addedMean},
                                     {got[d].addedSquares, want[d].addedSquares}};
        // Exact mode demands equal doubles, for engine runs compared with each other. The scan
        // adds in plain row order, so it gets a tolerance of 1e-12, relative for values above 1
        // and absolute below.
        for (const auto& v : values) {
            if (exact)
                EXPECT_EQ(v[0], v[1]) << what << " dimension " << d;
            else
                EXPECT_NEAR(v[0], v[1], 1e-12 * std::max(1.0, std::fabs(v[1]))) << what << " dimension " << d;
        }
    }
}

struct Case {
    const char* name;
    std::vector<double> x;
    std::vector<int> dims;
    int delay, window;
};

std::vector<Case> cases() {
    // The fixed seed makes the data repeatable. The walk continues the generator after the coarse
    // series, so resizing that series changes the walk too.
    std::mt19937 rng(7);
    std::normal_distribution<double> normal;
    std::vector<Case> out;
    std::vector<double> coarse(300), walk(260), lorenzLike(400), repeated;
    for (double& v : coarse) v = std::round(normal(rng) * 2.0) / 2.0;  // many ties
    double s = 0;
    for (double& v : walk) v = -(s += normal(rng));                     // negative values
    for (std::size_t i = 0; i < lorenzLike.size(); ++i)
        lorenzLike[i] = std::round(10.0 * std::sin(0.07 * i) + 3.0 * std::sin(0.31 * i)) / 2.0;
    // Five values repeated 60 times give many rows at distance zero. 0.0 and -0.0 differ in their
    // bits but must also count as equal.
    for (int r = 0; r < 60; ++r) repeated.insert(repeated.end(), {0.0, 0.0, 1.0, 2.0, -0.0});
    out.push_back({"coarse normal", coarse, {1, 2, 3, 4}, 1, 0});
    out.push_back({"random walk, gaps", walk, {1, 3, 5}, 3, 7});
    out.push_back({"rounded quasi-periodic", lorenzLike, {1, 2, 3, 4, 5, 6}, 5, 20});
    out.push_back({"repeated vectors, signed zeros", repeated, {1, 2, 3}, 1, 3});
    // Every neighbour outside the window a copy for the rows near the start.
    std::vector<double> isolated(102, 0.0);
    // For m = 1, rows 1 to 40 can reach only zeros, so they have a nearest neighbour but no
    // positive distance. Rows 60 to 100 also reach row 0, at distance 5.
    isolated[0] = isolated[101] = 5.0;
    out.push_back({"copies only", isolated, {1, 2}, 1, 60});
    return out;
}

}  // namespace

TEST(FalseNeighbours, MatchesBruteForce) {
    for (const Case& c : cases()) {
        // The input holds bare pointers into the case, which outlives every call in this loop
        // body.
        FalseNeighboursInput in;
        in.x = c.x.data();
        in.n = static_cast<int>(c.x.size());
        in.delay = c.delay;
        in.theilerWindow = c.window;
        in.dimensions = c.dims.data();
        in.dimensionCount = static_cast<int>(c.dims.size());
        in.rtol = 2.0;
        in.atol = 0.5;
        in.scale = 1.5;
        expectSums(run(in, 1, 1), brute(in), false, c.name);
        // With cao off, only the vector count and the combined false count are compared.
        in.cao = false;
        const auto fnnOnly = run(in, 2, 2);
        const auto want = brute(in);
        for (std::size_t d = 0; d < want.size(); ++d) {
            EXPECT_EQ(fnnOnly[d].vectors, want[d].vectors) << c.name;
            EXPECT_EQ(fnnOnly[d].falseByEither, want[d].falseByEither) << c.name;
        }
    }
}

TEST(FalseNeighbours, IndependentOfStagesBlocksAndThreads) {
    std::vector<double> x(6000);
    double a = 0.3, b = 0.1;
    for (double& v : x) {  // the Henon map, rounded to make ties
        const double next = 1.0 - 1.4 * a * a + b;
        // b takes the old a, so it must be set before a moves on. Only the stored sample is
        // rounded, to steps of 0.005; the orbit itself continues unrounded.
        b = 0.3 * a;
        a = next;
        v = std::round(a * 200.0) / 200.0;
    }
    const std::vector<int> dims{1, 2, 3, 4, 5};
    FalseNeighboursInput in;
    in.x = x.data();
    in.n = static_cast<int>(x.size());
    in.delay = 1;
    in.theilerWindow = 10;
    in.dimensions = dims.data();
    in.dimensionCount = static_cast<int>(dims.size());
    // One structure and one thread give the reference, which the other schedules must match
    // exactly.
    const auto one = run(in, 1, 1);
    expectSums(run(in, 5, 3), one, true, "all dimensions at once, 3 threads");
    expectSums(run(in, 2, 4, true), one, true, "two at once, reversed blocks, 4 threads");
}

// The structures held at once for the threads: as many as there are threads
// (at most every dimension), fewer under a memory limit, none when not even
// one fits; the driver's sums do not depend on the number.
TEST(FalseNeighbours, StructuresAtOnceFollowTheMemoryLimit) {
    std::vector<double> x(3000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37 * i) + 0.5 * std::sin(1.91 * i);
    const std::vector<int> dims{1, 2, 3, 4, 5};
    FalseNeighboursInput in;
    in.x = x.data();
    in.n = static_cast<int>(x.size());
    in.delay = 2;
    in.theilerWindow = 4;
    in.dimensions = dims.data();
    in.dimensionCount = static_cast<int>(dims.size());
    namespace emb = chaosbox::embedding;
    const double one = FalseNeighbours::bytesNeeded(in.n, 5, 1, 5);
    const double three = FalseNeighbours::bytesNeeded(in.n, 5, 3, 5);
    double bytes = 0.0;
    EXPECT_EQ(emb::falseNeighboursAtOnce(in, 1, 1e12, &bytes), 1);
    EXPECT_EQ(emb::falseNeighboursAtOnce(in, 8, 1e12, &bytes), 5);
    EXPECT_EQ(emb::falseNeighboursAtOnce(in, 8, three, &bytes), 3);
    EXPECT_EQ(bytes, three);
    // Just under the need of a single structure the answer is 0, yet bytes still reports what one
    // would take.
    EXPECT_EQ(emb::falseNeighboursAtOnce(in, 8, one * 0.99, &bytes), 0);
    EXPECT_EQ(bytes, one);
    chaosbox::parallel::Unwatched unwatched;
    const auto reference = emb::runFalseNeighbours(in, 1, 1, unwatched);
    expectSums(emb::runFalseNeighbours(in, 3, 4, unwatched, 2), reference, true, "3 at once");
    // The reference is itself checked against the scan, which ties the threaded result above to
    // the definitions as well.
    expectSums(reference, brute(in), false, "against all pairs");
}
