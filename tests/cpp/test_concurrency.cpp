// Every routine called at once from several threads, each on its own outputs
// and scratch, gives results bit-identical to one call at a time: the library
// keeps no shared state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"

namespace {

// Bytes of every output of one call, so results compare bit for bit.
using Bytes = std::vector<unsigned char>;

template <class T>
void append(Bytes& out, const std::vector<T>& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    out.insert(out.end(), p, p + v.size() * sizeof(T));
}

// run must be callable from several threads at once on the same Job, so its buffers have to be
// locals of the call and anything shared may only be read.
struct Job {
    std::string name;
    std::function<Bytes()> run;
};

std::vector<Job> jobs() {
    const int n0 = 3000;
    const auto series = testing_util::henon(n0);
    // Static storage lets the lambdas below use s and x2 without capturing them, and keeps both
    // alive after jobs() returns. All threads read them, so no job may write to them.
    static const std::vector<double> s = series;
    // 3000 samples at dimension 2 and lag 1 give 3000 - 1 = 2999 rows, stored column by column;
    // this is the n the jobs pass.
    static const std::vector<double> x2 = testing_util::embed(s, 2, 1);
    std::vector<Job> list;
    list.push_back({"grid and search", [] {
        int n = 2999, m = 2, nb = 16;
        double eps = 0.05;
        std::vector<int> start(nb * nb + 1), points(n), nbrs(n), all;
        boxAssistant(x2.data(), &n, &m, &eps, &nb, start.data(), points.data());
        for (int i = 0; i < n; i += 7) {
            int count = 0;
            neighbourSearchFromBoxes(x2.data(), &i, &n, &m, &eps, &nb, start.data(),
                                     points.data(), nbrs.data(), &count);
            // Only the first count entries belong to this search; the rest of nbrs may still hold
            // results of an earlier i.
            all.insert(all.end(), nbrs.begin(), nbrs.begin() + count);
        }
        Bytes b;
        append(b, start);
        append(b, points);
        append(b, all);
        return b;
    }});
    list.push_back({"corrDim and generalized sums", [] {
        // Dimension 5 at lag 1 leaves 3000 - 4 = 2996 usable vectors, which fits in the 2999 rows
        // of x2.
        int len = 3000, lag = 1, n = 2999, mmin = 2, mmax = 5, R = 6, nb = 20, w = 3, q = 3;
        std::vector<double> radii = {0.2, 0.1, 0.05, 0.02, 0.01, 0.005};
        // The sweeps cover dimensions 2 to 5 and so need 4 cells per radius, 24 in all; the
        // FromTakens variants count at one dimension and need 6.
        std::vector<double> c(4 * R), g(4 * R), ct(R), gt(R);
        corrDim(s.data(), &len, x2.data(), &lag, &n, &mmin, &mmax, radii.data(), &R, &nb, &w,
                c.data());
        generalizedCorrDim(s.data(), &len, x2.data(), &lag, &n, &mmin, &mmax, &q, radii.data(), &R,
                           &nb, &w, g.data());
        corrDimFromTakens(x2.data(), &n, &mmin, radii.data(), &R, &nb, &w, ct.data());
        generalizedCorrDimFromTakens(x2.data(), &n, &mmin, &q, radii.data(), &R, &nb, &w, gt.data());
        Bytes b;
        append(b, c);
        append(b, g);
        append(b, ct);
        append(b, gt);
        return b;
    }});
    list.push_back({"information dimension", [] {
        int n = 2999, m = 2, nb = 10, refs = 200, w = 2, cap = 50, count = 3;
        double r0 = 0.01, f = 1.5;
        std::vector<double> masses = {0.001, 0.01, 0.05}, out(3);
        std::vector<int> start(nb * nb + 1);
        informationDimension(x2.data(), &n, &m, masses.data(), &count, &r0, &f, &nb, start.data(),
                             &refs, &w, &cap, out.data());
        Bytes b;
        append(b, out);
        return b;
    }});
    list.push_back({"Lyapunov curves", [] {
        int lag = 1, n = 2999, m = 2, steps = 10, refs = 300, minN = 2, nb = 20, w = 5;
        double eps = 0.02;
        std::vector<double> a(steps + 1), t(steps + 1);
        maxLyapunov(s.data(), x2.data(), &lag, &n, &m, &eps, a.data(), &steps, &refs, &minN, &nb, &w);
        maxLyapunovFromTakens(x2.data(), &n, &m, &eps, t.data(), &steps, &refs, &minN, &nb, &w);
        Bytes b;
        append(b, a);
        append(b, t);
        return b;
    }});
    list.push_back({"noise reduction, Poincare map, space-time plot", [] {
        // The noise reduction overwrites its series in place, so each run works on its own copy
        // and leaves the shared s intact.
        std::vector<double> noisy = s;
        int n = 2999, m = 2, nb = 20;
        double eps = 0.05;
        nonlinearNoiseReduction(noisy.data(), x2.data(), &n, &m, &eps, &nb);
        std::vector<double> cp(n * m), dp(n * m), up(n * m), ct(n), dt(n), ut(n);
        int cc = 0, dc = 0, uc = 0;
        std::vector<double> p = {0.0, 0.0}, nrm = {1.0, 0.5};
        poincareMap(x2.data(), &n, &m, cp.data(), dp.data(), up.data(), ct.data(), dt.data(),
                    ut.data(), &cc, &dc, &uc, p.data(), nrm.data());
        // The buffers were sized before the number of crossings was known; cutting them to cc
        // keeps the unused tail out of the comparison.
        cp.resize(cc);  // first column of the points
        ct.resize(cc);
        // These sizes repeat the values of B, T and F set below and must change with them.
        std::vector<double> levels(20), contours(10 * 5);
        for (int k = 0; k < 20; ++k) levels[k] = 0.2 * (k + 1);
        int B = 20, T = 10, step = 3, F = 5;
        spaceTimePlot(x2.data(), &n, &m, levels.data(), &B, &T, &step, &F, contours.data());
        Bytes b;
        append(b, noisy);
        append(b, cp);
        append(b, ct);
        append(b, std::vector<int>{cc, dc, uc});
        append(b, contours);
        return b;
    }});
    list.push_back({"recurrence histograms", [] {
        // Recurrence lists of the first 400 vectors, built by brute force.
        const int n = 400;
        // The test for closeness takes 2999, the row count of x2, and not n = 400, because the
        // second column starts at offset 2999. Each list comes out in ascending order and leaves
        // out the vector itself.
        std::vector<std::vector<int>> lists(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && testing_util::within(x2, 2999, 2, i, j, 0.1)) lists[i].push_back(j);
        // Starting at 1 keeps the matrix from being empty when no vector has a neighbour.
        int width = 1;
        for (const auto& l : lists) width = std::max<int>(width, l.size());
        // Unused cells of matrix stay 0, which is also a valid vector index, so only counts tells
        // where a row ends.
        std::vector<int> matrix(n * width), counts(n), v(n), d(n), r(n);
        for (int i = 0; i < n; ++i) {
            counts[i] = static_cast<int>(lists[i].size());
            // Column-major layout: neighbour c = 2 of vector i = 3 goes to cell 3 + 2 * 400 = 803.
            for (int c = 0; c < counts[i]; ++c) matrix[i + c * n] = lists[i][c];
        }
        int N = n, minV = 2, minD = 2;
        getHistograms(matrix.data(), counts.data(), &N, &minV, &minD, v.data(), d.data(), r.data());
        std::vector<int> line(n);
        // Falls back to index 0 when vector 0 has no neighbours, since lists[0][0] would then not
        // exist.
        updateLengthHistogram(0, lists[0].empty() ? 0 : lists[0][0], matrix.data(), counts.data(),
                              n, line.data(), 1);
        std::vector<int> found = {isContainedInNeighbourhood(1, 0, matrix.data(), n, counts[0])};
        Bytes b;
        append(b, v);
        append(b, d);
        append(b, r);
        append(b, line);
        append(b, found);
        return b;
    }});
    return list;
}

}  // namespace

TEST(Concurrency, ThreadsGiveBitIdenticalResults) {
    // Called once before any thread starts, so the static inputs are already built when the
    // threads read them.
    const auto list = jobs();
    std::vector<Bytes> reference;
    for (const auto& job : list) reference.push_back(job.run());
    const int threads = 6;
    // Every slot exists before the threads start and thread t writes only to got[t], so the
    // results need no lock and no vector of slots is resized meanwhile.
    std::vector<std::vector<Bytes>> got(threads, std::vector<Bytes>(list.size()));
    std::vector<std::thread> pool;
    // t is captured by value because the loop goes on changing it while earlier threads run.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each thread runs every job twice, starting at a different job.
            for (std::size_t r = 0; r < 2 * list.size(); ++r) {
                // With six jobs, thread 4 runs 4, 5, 0, 1, 2, 3 and then the same again, so
                // different routines overlap as well as calls to the same one.
                const std::size_t k = (r + t) % list.size();
                got[t][k] = list[k].run();
            }
        });
    // Joining makes all writes to got visible here, so the comparison must come after it.
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t)
        for (std::size_t k = 0; k < list.size(); ++k)
            EXPECT_TRUE(got[t][k] == reference[k]) << list[k].name << " on thread " << t;
}
