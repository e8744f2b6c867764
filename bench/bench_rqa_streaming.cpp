// Streaming recurrence quantification on the usual recurrence speed workload:
// the x coordinate of the Roessler system (a = b = 0.25, c = 4, RK4 at
// dt = 0.05 after 1000 transient steps), m = 3, delay 6, radius 1.2, minimal
// lines 2, in the Euclidean and the maximum norm, on 1 and 15 threads, with
// the peak resident memory of the process.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "neighbours/box_grid.hpp"
#include "recurrence/drivers.hpp"
#include "recurrence/histograms.hpp"
#include "recurrence/streaming.hpp"

namespace {

// Times the streaming recurrence histograms and checks that they do not depend on how they were
// computed. This function integrates the system and its samples are embedded; run then counts the
// recurrence points in bands shared among threads, while listBased gets the same histograms from
// stored neighbour lists. Both return an Outcome, and the three reporting functions compare these
// exactly before printing times, rates and peak memory. An Outcome with zero points stands for "no
// result yet" in those comparisons.
std::vector<double> roesslerX(int samples) {
    const double a = 0.25, b = 0.25, c = 4.0, dt = 0.05;
    double s[3] = {1.0, 1.0, 1.0};
    auto f = [&](const double* v, double* d) {
        d[0] = -v[1] - v[2];
        d[1] = v[0] + a * v[1];
        d[2] = b + v[2] * (v[0] - c);
    };
    std::vector<double> x;
    x.reserve(static_cast<std::size_t>(samples));
    // The step count is the transient plus the samples, and a value is kept only from step 1000
    // on, so exactly `samples` values are returned.
    for (int step = 0; step < 1000 + samples; ++step) {
        double k1[3], k2[3], k3[3], k4[3], t[3];
        f(s, k1);
        for (int i = 0; i < 3; ++i) t[i] = s[i] + 0.5 * dt * k1[i];
        f(t, k2);
        for (int i = 0; i < 3; ++i) t[i] = s[i] + 0.5 * dt * k2[i];
        f(t, k3);
        for (int i = 0; i < 3; ++i) t[i] = s[i] + dt * k3[i];
        f(t, k4);
        // The usual fourth-order weights 1, 2, 2, 1 over 6. s is updated only here, after all four
        // slopes have been taken from the old state.
        for (int i = 0; i < 3; ++i) s[i] += dt / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
        if (step >= 1000) x.push_back(s[0]);
    }
    return x;
}

// VmHWM is the high-water mark of resident memory in kB. It belongs to the whole process and does
// not fall when memory is freed, so a figure also covers whatever ran earlier in the same process.
// Returns -1 if the file cannot be opened or has no such line.
long peakResidentKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// The histograms have one entry per possible line length, entry k standing for length k + 1.
// listBased leaves white empty.
struct Outcome {
    std::int64_t points = 0;
    std::vector<int> vertical, diagonal, recurrence, white;
};

// The package glue's scheme (the drivers' band length and wait): bands taken
// from a shared counter, edges merged in band order as soon as the bands
// before them are done.
Outcome run(const std::vector<double>& ps, int n, chaosbox::recurrence::Norm norm, int threads,
            chaosbox::recurrence::StreamSettings::Counting counting =
                chaosbox::recurrence::StreamSettings::Counting::automatic) {
    using namespace chaosbox::recurrence;
    // The radius 1.2, the 1024 boxes per side and the minimal lines of 2 are repeated as literals
    // in listBased; change them in both places or the two results stop being comparable.
    StreamSettings s;
    s.counting = counting;
    s.radius = 1.2;
    s.norm = norm;
    s.theilerWindow = 1;
    s.minVertical = 2;
    s.minDiagonal = 2;
    s.boxesPerSide = 1024;
    RecurrenceStream stream(ps.data(), n, 3, s);
    // The band length depends on whether the stream counts halves, so the stream has to be built
    // first.
    const int bandRows = chaosbox::recurrence::bandRowsFor(n, threads, false, stream.countsHalves());
    // Rounds up so that a shorter last band is still counted: 20000 rows in bands of 3000 give 7
    // bands, the last with 2000 rows.
    const int bands = (n + bandRows - 1) / bandRows;
    // One worker per thread, each used by its own thread only, so counting a band needs no lock on
    // the worker's state.
    std::vector<std::unique_ptr<StreamWorker>> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(new StreamWorker(stream));
    OrderedMerge merge(stream, bands);
    std::atomic<int> nextBand{0};
    auto work = [&](int t) {
        // fetch_add returns the old value, so each band number goes to exactly one thread, and a
        // thread leaves once it draws a number past the last band. The callback given to awaitTurn
        // always answers false: nothing here asks for a stop.
        for (int b; (b = nextBand.fetch_add(1)) < bands;)
            if (merge.awaitTurn(b, threads + 1, [] { return false; }))
                merge.deliver(b, stream.countBand(b * bandRows, std::min(n, (b + 1) * bandRows),
                                              *workers[t]));
    };
    std::vector<std::thread> pool;
    // The calling thread takes part as number 0, so only threads - 1 are started, and none for a
    // single-threaded run.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    // All threads must be joined before merge.finish, since until then bands may still be
    // delivered, and before the locals that the lambda holds by reference go away.
    for (auto& th : pool) th.join();
    merge.finish();
    Outcome o;
    o.vertical.resize(n);
    o.diagonal.resize(n);
    o.recurrence.resize(n);
    o.white.resize(n);
    // Plain pointers for the call below; the unique_ptrs in workers keep ownership and outlive it.
    std::vector<StreamWorker*> all;
    for (auto& w : workers) all.push_back(w.get());
    // Brings together what the workers tallied and the merged band edges, fills the four
    // histograms and returns the number of recurrence points.
    o.points = finishHistograms(stream, all, merge.merged(),
                                o.vertical.data(), o.diagonal.data(), o.recurrence.data(),
                                o.white.data());
    return o;
}

// The list-based path the package used before, on one thread: every row's
// neighbour list from the grid search, sorted and stored, then the histograms
// of the stored lists (memory grows with the number of recurrence points).
Outcome listBased(const std::vector<double>& ps, int n) {
    chaosbox::neighbours::BoxGrid grid(ps.data(), n, 3, 1024);
    grid.build(1.2);
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(n));
    // Sized for the largest possible row, in which every vector is a neighbour. Each list then
    // keeps a copy of just the count found.
    std::vector<int> buffer(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int count = grid.search(i, buffer.data());
        lists[i].assign(buffer.begin(), buffer.begin() + count);
        // In ascending order, the columns of a vertical line stand next to one another in the
        // list.
        std::sort(lists[i].begin(), lists[i].end());
    }
    std::vector<const int*> rows(static_cast<std::size_t>(n));
    std::vector<int> counts(static_cast<std::size_t>(n));
    Outcome o;
    for (int i = 0; i < n; ++i) {
        // The pointers lead into lists, which must stay unchanged until both histogram calls are
        // done.
        rows[i] = lists[i].data();
        counts[i] = static_cast<int>(lists[i].size());
        o.points += counts[i];
    }
    const chaosbox::recurrence::NeighbourLists view{nullptr, counts.data(), n, rows.data()};
    o.vertical.resize(n);
    o.diagonal.resize(n);
    o.recurrence.resize(n);
    chaosbox::recurrence::verticalHistogram(view, 2, o.vertical.data());
    chaosbox::recurrence::diagonalAndRecurrenceHistograms(view, 2, o.diagonal.data(),
                                                          o.recurrence.data());
    return o;
}

// The streamed run uses the maximum norm and one thread to match listBased. The 12 extra samples
// are (3 - 1) * 6, what an embedding with m = 3 and delay 6 uses up, so n vectors remain.
void compareWithLists(int n) {
    const auto x = roesslerX(n + 12);
    const auto ps = bench::embed(x, 3, 6);
    Outcome lists, streamed;
    const double before = bench::seconds([&] { lists = listBased(ps, n); }, 1);
    const double after =
        bench::seconds([&] { streamed = run(ps, n, chaosbox::recurrence::Norm::maximum, 1); }, 1);
    // The white histogram is left out because listBased does not compute it.
    const bool same = lists.diagonal == streamed.diagonal && lists.vertical == streamed.vertical &&
                      lists.recurrence == streamed.recurrence && lists.points == streamed.points;
    std::printf("N %8d max norm, 1 thread: lists %.2f s, streamed %.2f s (%.1fx), identical %s\n",
                n, before, after, before / after, same ? "yes" : "NO");
}

void report(int n, const std::vector<int>& threadCounts) {
    const auto x = roesslerX(n + 12);
    const auto ps = bench::embed(x, 3, 6);
    for (auto norm : {chaosbox::recurrence::Norm::euclidean, chaosbox::recurrence::Norm::maximum}) {
        // Starts afresh for each norm, as the two norms find different points; only runs with
        // different thread counts are compared.
        Outcome first;
        for (int t : threadCounts) {
            Outcome o;
            const double sec = bench::seconds([&] { o = run(ps, n, norm, t); }, 1);
            double onLines = 0;
            // Sums the points lying on diagonal lines as length times number of lines: 3 lines of
            // length 2 and 1 of length 5 give 11, and with 20 points in all DET prints as 0.5500.
            // The last entry, length n, is not included.
            for (int k = 0; k + 1 < n; ++k) onLines += double(k + 1) * o.diagonal[k];
            // The first run of a norm has nothing to be compared with and counts as identical, so
            // with a single thread count every line says yes.
            const bool same = first.points == 0 ||
                              (o.diagonal == first.diagonal && o.vertical == first.vertical &&
                               o.white == first.white && o.points == first.points);
            if (first.points == 0) first = o;
            // RR divides by n * (n - 1), the number of ordered pairs of two different vectors.
            std::printf("N %8d %-9s %2d threads %8.2f s  RR %.4f DET %.4f  identical %s  peak RSS %ld MB\n",
                        n, norm == chaosbox::recurrence::Norm::euclidean ? "euclidean" : "max", t,
                        sec, double(o.points) / (double(n) * (n - 1)), onLines / double(o.points),
                        same ? "yes" : "NO", peakResidentKb() / 1024);
            std::fflush(stdout);
        }
    }
}


// The speed-test workload (Euclidean norm) at n points: rows counted as lists
// of columns (the sweep before the word-at-a-time counting), as whole rows a
// word at a time (the sweep before the halves) and as the automatic choice
// (halves), on 1 and 15 threads, every result compared with the first; ns per
// recurrence point and the ceiling loop's speed-up in the same run.
void beforeAfter(int n, bool withLists, bool withWords = true) {
    using Counting = chaosbox::recurrence::StreamSettings::Counting;
    const auto x = roesslerX(n + 12);
    const auto ps = bench::embed(x, 3, 6);
    const double c1 = bench::ceilingSeconds(1), c15 = bench::ceilingSeconds(15);
    std::printf("ceiling loop: 1 thread %.3f s, 15 threads %.3f s: %.2fx\n", c1, c15, c1 / c15);
    Outcome first;
    // The other ways are inserted in front, giving the order lists, words, auto. The earliest one
    // requested thus supplies the result that all later runs must reproduce.
    std::vector<std::pair<Counting, const char*>> ways{{Counting::automatic, "auto"}};
    if (withWords) ways.insert(ways.begin(), {Counting::words, "words"});
    if (withLists) ways.insert(ways.begin(), {Counting::lists, "lists"});
    for (const auto& [counting, name] : ways) {
        double one = 0.0;
        // One thread has to come first: its time is kept in `one` and the speed-up of the
        // 15-thread run is taken from it.
        for (int t : {1, 15}) {
            Outcome o;
            const double sec = bench::seconds(
                [&] { o = run(ps, n, chaosbox::recurrence::Norm::euclidean, t, counting); }, 1);
            if (t == 1) one = sec;
            const bool same = first.points == 0 ||
                              (o.diagonal == first.diagonal && o.vertical == first.vertical &&
                               o.white == first.white && o.recurrence == first.recurrence &&
                               o.points == first.points);
            if (first.points == 0) first = o;
            // Time is multiplied by the number of threads, so the figure is thread time per point:
            // 2 s on 15 threads for 3e9 points is 10 ns. With perfect scaling it would be the same
            // for both thread counts.
            std::printf("N %8d euclidean %-5s %2d threads %8.2f s  %.2f ns per recurrence point  "
                        "RR %.4f", n, name, t, sec, 1e9 * sec * t / double(o.points),
                        double(o.points) / (double(n) * (n - 1)));
            if (t == 15)
                std::printf("  speed-up %.2fx (%.2f of the ceiling)", one / sec,
                            one / sec / (c1 / c15));
            std::printf("  identical %s  peak RSS %ld MB\n", same ? "yes" : "NO",
                        peakResidentKb() / 1024);
            std::fflush(stdout);
        }
    }
}

}  // namespace

CHAOSBOX_BENCH("recurrence streaming before and after, Roessler N=100000") { beforeAfter(100000, true); }
CHAOSBOX_BENCH("recurrence streaming before and after, Roessler N=1000000") { beforeAfter(1000000, true); }
CHAOSBOX_BENCH("recurrence streaming words, Roessler N=1000000") { beforeAfter(1000000, false); }
CHAOSBOX_BENCH("recurrence streaming words and halves, Roessler N=200000") { beforeAfter(200000, false); }
CHAOSBOX_BENCH("recurrence streaming halves, Roessler N=1000000") { beforeAfter(1000000, false, false); }
CHAOSBOX_BENCH("recurrence streaming against lists, Roessler N=20000") { compareWithLists(20000); }
CHAOSBOX_BENCH("recurrence streaming against lists, Roessler N=50000") { compareWithLists(50000); }
CHAOSBOX_BENCH("recurrence streaming, Roessler N=20000") { report(20000, {1, 15}); }
// The name ends in a space, and cases are selected by substring: a filter with that space picks
// this case without the N=1000000 one, whose name otherwise contains the same text.
CHAOSBOX_BENCH("recurrence streaming, Roessler N=100000 ") { report(100000, {1, 15}); }
CHAOSBOX_BENCH("recurrence streaming, Roessler N=1000000") { report(1000000, {15}); }
