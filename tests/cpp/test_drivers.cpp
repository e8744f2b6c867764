// The drivers beside each engine and their scheduler: every engine gives the
// same bytes on 1, 2, 3 and 7 threads and for every cut into blocks, equal to
// its exported routine where one exists; a monitor that stops, or fails,
// after k polls makes every engine stop and join its workers cleanly (run
// under ThreadSanitizer and AddressSanitizer in `make test`).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "chaosbox.h"
#include "common.hpp"
#include "coupling/drivers.hpp"
#include "dimensions/drivers.hpp"
#include "embedding/drivers.hpp"
#include "entropies/drivers.hpp"
#include "lyapunov/drivers.hpp"
#include "neighbours/drivers.hpp"
#include "parallel/scheduler.hpp"
#include "phase_space/drivers.hpp"
#include "prediction/drivers.hpp"
#include "recurrence/drivers.hpp"
#include "surrogates/drivers.hpp"

namespace {

using chaosbox::parallel::Monitor;
using chaosbox::parallel::Pool;
using chaosbox::parallel::Stopped;
using chaosbox::parallel::Unwatched;
using Bytes = std::vector<unsigned char>;

template <class T>
void append(Bytes& out, const T* p, std::size_t count) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < count * sizeof(T); ++k) out.push_back(b[k]);
}
// Takes the elements alone: the length is not written, and an empty vector adds nothing. The
// result of an engine is therefore the plain concatenation of its outputs, and the order of the
// append calls has to be the same in `run` and `routine`.
template <class T>
void append(Bytes& out, const std::vector<T>& v) {
    append(out, v.data(), v.size());
}

// Polls after every block; stops (or throws) once it has been polled
// `limit` times.
class Limited : public Monitor {
public:
    enum class Then { stop, fail };
    Limited(int limit, Then then) : limit_(limit), then_(then) {}
    // The counter goes up before the decision takes effect, so the poll that stops is counted too.
    // With a limit of 1 the first poll returns true (0 < 1), the second finds 1 < 1 false and
    // stops, and polls() is then 2, the k + 1 that the tests expect. The counter is a plain int,
    // so polls have to come from one thread at a time.
    bool poll() override {
        if (polls_++ < limit_) return true;
        if (then_ == Then::fail) throw std::bad_alloc();
        return false;
    }
    // With no waiting time between polls the limit is a matter of how many blocks are done, not of
    // how fast the machine is.
    int pollMillis() const override { return 0; }
    int polls() const { return polls_; }

private:
    int limit_, polls_ = 0;
    Then then_;
};

// Lets `allowed` worker threads start; the next start fails as it does when
// the system is short of address space or threads (std::system_error), or of
// memory for the thread's state (std::bad_alloc), or gives no thread.
class FewThreads : public Monitor {
public:
    // Three ways in which a start can fail: two exceptions of different types, and a thread object
    // that comes back without a running thread and without any exception.
    enum class Then { systemError, badAlloc, noThread };
    explicit FewThreads(int allowed, Then then = Then::systemError)
        : allowed_(allowed), then_(then) {}
    // Each call is counted, the failing ones included, and the count is not reset. With `allowed`
    // = 2 the first two calls start real threads through the base class, and the third and later
    // ones fail. The budget thus holds for the life of the monitor, not for one pool: a second
    // pool made with the same monitor gets no thread once the budget is spent.
    std::thread startThread(std::function<void()> body) override {
        if (starts_++ < allowed_) return Monitor::startThread(std::move(body));
        if (then_ == Then::badAlloc) throw std::bad_alloc();
        // A default-constructed std::thread is not joinable, so the pool has to look at the
        // returned object and cannot rely on an exception to learn that the start failed.
        if (then_ == Then::noThread) return std::thread();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread");
    }
    // Counts attempts, not threads that run: after two good starts and one failed one it gives 3.
    int starts() const { return starts_; }

private:
    int allowed_, starts_ = 0;
    Then then_;
};

// The shared data: a Henon series, its embeddings and its futures.
struct Data {
    // Members are initialised in the order of their declaration, and `n`, `x2` and `x3` read the
    // series, so it has to stay first.
    std::vector<double> series = testing_util::henon(1600);
    int n = static_cast<int>(series.size());
    std::vector<double> x2 = testing_util::embed(series, 2, 1);  // n - 1 rows
    std::vector<double> x3 = testing_util::embed(series, 3, 1);  // n - 2 rows
    std::vector<double> radii = testing_util::logRadii(1.0, 0.01, 12);
};
// Built at the first call and kept until the program ends. The engines' lambdas hold a reference
// to it long after engines() has returned, which a local object would not allow. It is const
// because the runs share it: an engine that works in place has to take a copy of the series first.
const Data& data() {
    static const Data d;
    return d;
}

// An engine: its result as bytes for a thread count, a cut (references or
// rows per block; 0 the engine's own) and a monitor.
struct Engine {
    std::string name;
    // Must be repeatable: the tests call it many times and compare the bytes, so each call builds
    // its own working state and output. The monitor is passed as a non-const reference because
    // monitors count their calls.
    std::function<Bytes(int threads, int cut, Monitor& monitor)> run;
    // The exported routine's bytes, where one computes the same.
    std::function<Bytes()> routine;
};

// Builds the table that the driver tests walk through. Nothing is computed by the engines here;
// the lambdas run later, when the locals of this function are gone. Hence sizes, settings and
// vectors are captured by value, and `d` alone by reference, since it refers to the static data. A
// new engine added to the list is picked up by all three driver tests.
std::vector<Engine> engines() {
    namespace dim = chaosbox::dimensions;
    namespace lya = chaosbox::lyapunov;
    namespace rec = chaosbox::recurrence;
    namespace ent = chaosbox::entropies;
    namespace pre = chaosbox::prediction;
    namespace sur = chaosbox::surrogates;
    std::vector<Engine> list;
    const Data& d = data();
    // A delay vector of dimension m and lag 1 needs m - 1 later values, so a series of n values
    // gives n - 1 rows in dimension 2 and n - 2 in dimension 3.
    const int rows2 = d.n - 1, rows3 = d.n - 2;
    const int R = static_cast<int>(d.radii.size());

    list.push_back({"correlation sums over dimensions 2..4",
                    [&d, R](int threads, int cut, Monitor& monitor) {
                        const dim::CorrelationPlan plan = dim::corrDimPlan(
                            d.series.data(), d.n, d.x2.data(), 1, d.n - 1, 2, 4, d.radii.data(),
                            R, 32, 3);
                        // One value for each of the three dimensions 2, 3 and 4 at each radius:
                        // with 12 radii, 36 doubles in each vector.
                        std::vector<double> out(3 * R, 0.0), pairs(3 * R, 0.0);
                        // A cut of 0 selects the engine's own block size; any other value replaces
                        // it. The same convention holds for the other engines that take a cut.
                        dim::runCorrelation(plan, threads, monitor, out.data(), pairs.data(),
                                            cut ? cut : dim::kReferencesPerBlock);
                        Bytes b;
                        append(b, out);
                        append(b, pairs);
                        return b;
                    },
                    nullptr});
    list.push_back({"correlation sums of a phase space",
                    [&d, R, rows3](int threads, int cut, Monitor& monitor) {
                        const dim::CorrelationPlan plan = dim::corrDimFromTakensPlan(
                            d.x3.data(), rows3, 3, d.radii.data(), R, 32, 2);
                        std::vector<double> out(R, 0.0);
                        // The pair counts are left out with a null pointer, because the exported
                        // routine compared below returns the sums alone and the two byte strings
                        // have to match in length.
                        dim::runCorrelation(plan, threads, monitor, out.data(), nullptr,
                                            cut ? cut : dim::kReferencesPerBlock);
                        Bytes b;
                        append(b, out);
                        return b;
                    },
                    [&d, R, rows3] {
                        std::vector<double> out(R, 0.0);
                        // The routine takes every argument by address, so the constants need
                        // names. They repeat the 3, 32 and 2 given to the plan above; a change to
                        // one side has to be made on the other, or the comparison fails for the
                        // wrong reason.
                        const int m = 3, nb = 32, w = 2;
                        corrDimFromTakens(d.x3.data(), &rows3, &m, d.radii.data(), &R, &nb, &w,
                                          out.data());
                        Bytes b;
                        append(b, out);
                        return b;
                    }});
    list.push_back({"generalized sums of order 3 over dimensions 2..3",
                    [&d, R, rows2](int threads, int cut, Monitor& monitor) {
                        // The numbers after `rows2` are the lowest dimension 2, the highest
                        // dimension 3 and the order 3, as `lo`, `hi` and `q` spell out in the
                        // routine's call. Two dimensions give 2 * R sums.
                        const dim::GeneralizedPlan plan = dim::generalizedCorrDimPlan(
                            d.series.data(), d.n, d.x2.data(), 1, rows2, 2, 3, 3, d.radii.data(),
                            R, 32, 2);
                        std::vector<double> out(2 * R, 0.0);
                        dim::runGeneralized(plan, threads, monitor, out.data(),
                                            cut ? cut : dim::kReferencesPerBlock);
                        Bytes b;
                        append(b, out);
                        return b;
                    },
                    [&d, R, rows2] {
                        std::vector<double> out(2 * R, 0.0);
                        const int lag = 1, lo = 2, hi = 3, q = 3, nb = 32, w = 2;
                        generalizedCorrDim(d.series.data(), &d.n, d.x2.data(), &lag, &rows2, &lo,
                                           &hi, &q, d.radii.data(), &R, &nb, &w, out.data());
                        Bytes b;
                        append(b, out);
                        return b;
                    }});
    const std::vector<double> masses = {0.001, 0.01, 0.1, 2.0};
    list.push_back({"information dimension for four masses",
                    [&d, masses, rows3](int threads, int cut, Monitor& monitor) {
                        // The values after the dimension stand in the order of the routine's `r0`,
                        // `f`, `nb`, `boxes`, `refs`, `w` and `cap` below. The driver gets a null
                        // pointer where the routine is given its box array.
                        const dim::FixedMassInputs in{d.x3.data(), rows3, 3,  0.001, 1.5,
                                                      16,          nullptr, 300, 5, 1000};
                        std::vector<double> out(masses.size());
                        dim::runInformationDimension(in, masses.data(),
                                                     static_cast<int>(masses.size()), threads,
                                                     monitor, out.data(),
                                                     cut ? cut : dim::FixedMassPasses::kSearchBlock);
                        Bytes b;
                        append(b, out);
                        return b;
                    },
                    [&d, masses, rows3] {
                        std::vector<double> out(masses.size());
                        const int m = 3, count = static_cast<int>(masses.size()), nb = 16,
                                  refs = 300, w = 5, cap = 1000;
                        const double r0 = 0.001, f = 1.5;
                        // The caller supplies this array to the routine: nb * nb + 1 entries, that
                        // is 257 for 16 boxes per side.
                        std::vector<int> boxes(nb * nb + 1);
                        informationDimension(d.x3.data(), &rows3, &m, masses.data(), &count, &r0,
                                             &f, &nb, boxes.data(), &refs, &w, &cap, out.data());
                        Bytes b;
                        append(b, out);
                        return b;
                    }});
    // One settings object serves both the driver and the exported routine, so the two sides cannot
    // drift apart.
    const lya::CurveSettings curve{0.01, 20, 700, 2, 32, 10};
    list.push_back({"divergence curve",
                    [&d, curve, rows3](int threads, int, Monitor& monitor) {
                        const lya::DivergenceTerms terms(d.series.data(), d.x3.data(), 1, rows3,
                                                         3, curve);
                        // One value for each step from 0 to timeSteps, both ends included, hence
                        // the + 1.
                        std::vector<double> out(curve.timeSteps + 1);
                        lya::runDivergence(terms, threads, monitor, out.data());
                        Bytes b;
                        append(b, out);
                        return b;
                    },
                    [&d, curve, rows3] {
                        std::vector<double> out(curve.timeSteps + 1);
                        const int lag = 1, m = 3;
                        maxLyapunov(d.series.data(), d.x3.data(), &lag, &rows3, &m, &curve.radius,
                                    out.data(), &curve.timeSteps, &curve.maxReferenceVectors,
                                    &curve.minNeighbours, &curve.boxesPerSide,
                                    &curve.theilerWindow);
                        Bytes b;
                        append(b, out);
                        return b;
                    }});
    list.push_back({"Lyapunov spectrum",
                    [&d, rows2](int threads, int, Monitor& monitor) {
                        const lya::SpectrumFits fits(d.x2.data(), rows2, 2,
                                                     {0.02, 4, 8, 1, 1, 64, 1200});
                        // The scan gathers the results of a run, so every run makes its own;
                        // reusing one would carry over what an earlier run left in it. It is built
                        // from `fits` and declared after it, so `fits` outlives it.
                        lya::SpectrumScan scan(fits);
                        lya::runSpectrum(fits, scan, threads, monitor);
                        Bytes b;
                        append(b, scan.logSums());
                        append(b, scan.checkpoints());
                        append(b, scan.radiusUse());
                        return b;
                    },
                    nullptr});
    // The two methods differ in the settings alone and share one lambda. `method` is captured by
    // value, since the loop variable is gone when the lambda runs.
    for (const auto method : {sur::SurrogateMethod::phase, sur::SurrogateMethod::iaaft}) {
        list.push_back(
            {method == sur::SurrogateMethod::iaaft ? "iterated surrogates" : "phase surrogates",
             [&d, method](int threads, int, Monitor& monitor) {
                 sur::SurrogateSettings s;
                 s.method = method;
                 s.maxIterations = 40;
                 const int n = 500, count = 9;
                 const sur::SurrogateMaker maker(d.series.data(), n, s);
                 std::vector<std::int32_t> seeds;
                 // One seed per surrogate, so that a surrogate's random numbers do not depend on
                 // the worker that makes it. The seeds are -20, 7899, 15818 and so on up to 63332,
                 // which includes a negative one.
                 for (int k = 0; k < count; ++k) seeds.push_back(k * 7919 - 20);
                 // The size is computed as std::size_t before the product is taken, so that a
                 // larger n or count cannot overflow int. Here it is 500 * 9 = 4500 values.
                 std::vector<double> series(static_cast<std::size_t>(n) * count), dev(count),
                     vdev(count);
                 std::vector<int> its(count), stop(count);
                 sur::runSurrogates(maker, s, n, seeds.data(), count, threads, monitor,
                                    {series.data(), its.data(), dev.data(), vdev.data(),
                                     stop.data()});
                 Bytes b;
                 // The values kept per surrogate are compared as well as the series, so a run that
                 // reached the same series but reported different figures for it would still fail.
                 append(b, series);
                 append(b, its);
                 append(b, dev);
                 append(b, vdev);
                 append(b, stop);
                 return b;
             },
             nullptr});
    }
    rec::StreamSettings plot;
    plot.radius = 0.05;
    plot.theilerWindow = 1;
    plot.boxesPerSide = 32;
    list.push_back({"recurrence lists and their histograms",
                    [&d, plot, rows2](int threads, int, Monitor& monitor) {
                        rec::PlotLists lists(d.x2.data(), rows2, 2, plot);
                        // build() has to come first: the histograms, row() and count() below all
                        // read the lists that it fills.
                        lists.build(threads, monitor);
                        std::vector<int> v(rows2), g(rows2), r(rows2);
                        rec::runListHistograms(lists.lists(), 2, 2, threads, monitor, v.data(),
                                               g.data(), r.data());
                        Bytes b;
                        for (int i = 0; i < rows2; ++i) append(b, lists.row(i), lists.count(i));
                        append(b, v);
                        append(b, g);
                        append(b, r);
                        return b;
                    },
                    [&d, plot, rows2] {
                        // The same lists as a matrix through getHistograms.
                        rec::PlotLists lists(d.x2.data(), rows2, 2, plot);
                        // The lists come from the same engine on one thread, so for them this is a
                        // repeat of the one-thread run. What getHistograms checks independently
                        // are the three histograms made from those lists.
                        Unwatched unwatched;
                        lists.build(1, unwatched);
                        // Starts at 1 so that the matrix has a column, and a valid data pointer,
                        // even if no row has a neighbour.
                        int width = 1;
                        for (int i = 0; i < rows2; ++i) width = std::max(width, lists.count(i));
                        // A matrix stored by columns with one row per point: entry c of row i lies
                        // at i + c * rows2. With 5 rows, entry 3 of row 2 would be at 2 + 15 = 17.
                        // Rows shorter than the widest keep -1 in their unused cells, and `counts`
                        // tells how many cells of each row are filled.
                        std::vector<int> matrix(static_cast<std::size_t>(rows2) * width, -1),
                            counts(rows2);
                        for (int i = 0; i < rows2; ++i) {
                            counts[i] = lists.count(i);
                            for (int c = 0; c < counts[i]; ++c)
                                matrix[i + static_cast<std::size_t>(c) * rows2] = lists.row(i)[c];
                        }
                        std::vector<int> v(rows2), g(rows2), r(rows2);
                        // Must equal the two 2s given to runListHistograms above.
                        const int minV = 2, minD = 2;
                        getHistograms(matrix.data(), counts.data(), &rows2, &minV, &minD,
                                      v.data(), g.data(), r.data());
                        Bytes b;
                        for (int i = 0; i < rows2; ++i) append(b, lists.row(i), lists.count(i));
                        append(b, v);
                        append(b, g);
                        append(b, r);
                        return b;
                    }});
    list.push_back({"streamed histograms, pair cells and density",
                    [&d, plot, rows2](int threads, int, Monitor& monitor) {
                        // One const stream serves three passes in turn, all under the same
                        // monitor. The polls therefore add up over the passes, and a limit can be
                        // reached in the second or third as well as in the first.
                        const rec::RecurrenceStream stream(d.x2.data(), rows2, 2, plot);
                        // The stream itself says how long the histograms are. The recurrence
                        // histogram has its own length, so `r` must not be sized like the other
                        // three.
                        std::vector<int> v(stream.lineSize()), g(stream.lineSize()),
                            r(stream.recurrenceSize()), w(stream.lineSize());
                        const std::int64_t points = rec::runStream(stream, threads, monitor,
                                                                   v.data(), g.data(), r.data(),
                                                                   w.data());
                        const rec::DistanceCells cells = rec::runCells(stream, 0.01, 8, threads,
                                                                       monitor);
                        std::vector<double> density(37 * 37);
                        rec::runDensity(stream, 37, 37, threads, monitor, density.data());
                        Bytes b;
                        append(b, &points, 1);
                        append(b, v);
                        append(b, g);
                        append(b, r);
                        append(b, w);
                        append(b, cells.edges);
                        append(b, cells.counts);
                        append(b, cells.lowest);
                        append(b, cells.highest);
                        append(b, density);
                        return b;
                    },
                    nullptr});
    list.push_back({"template matches, in all and per template",
                    [&d](int threads, int cut, Monitor& monitor) {
                        ent::TemplateInputs in;
                        in.series = d.series.data();
                        in.length = d.n;
                        in.dimension = 2;
                        in.radius = 0.1;
                        // Each of these n - 2 starts leaves two values after it in the series.
                        // Both lengths of template use the same starts, so their counts refer to
                        // the same set of templates.
                        in.rows = d.n - 2;
                        in.longerRows = d.n - 2;
                        const ent::TemplateMatches count(in);
                        const int size = cut ? cut : ent::kTemplatesPerBlock;
                        // The totals and the counts per template come from two separate passes
                        // over the same inputs with the same block size; both go into the bytes.
                        const ent::TemplatePairs all =
                            ent::runTemplatePairs(count, threads, monitor, size);
                        std::vector<int> shorter(in.rows), longer(in.rows);
                        ent::runTemplatesEach(count, threads, monitor, shorter.data(),
                                              longer.data(), size);
                        Bytes b;
                        append(b, &all.shorter, 1);
                        append(b, &all.longer, 1);
                        append(b, shorter);
                        append(b, longer);
                        return b;
                    },
                    nullptr});
    list.push_back({"ordinal patterns of order 4",
                    [&d](int threads, int cut, Monitor& monitor) {
                        // One counter for each ordering of four values: 4! = 24.
                        std::vector<std::int64_t> counts(24);
                        // With order 4 and a lag of 2 a pattern that starts at i ends at i + 3 * 2
                        // = i + 6, so the last 6 positions cannot start one and n - 6 remain. A
                        // cut of 0 means 100 positions per block here, a number of this test and
                        // not a constant of the engine.
                        const std::int64_t ties = ent::runOrdinalPatterns(
                            d.series.data(), d.n - 6, 4, 2, threads, monitor, counts.data(),
                            cut ? cut : 100);
                        Bytes b;
                        append(b, counts);
                        append(b, &ties, 1);
                        return b;
                    },
                    nullptr});
    list.push_back({"simplex and S-map forecasts",
                    [&d, rows3](int threads, int cut, Monitor& monitor) {
                        // The last rows have no full set of futures. The largest index read below
                        // is (rows - 1) + 2 + 1 + 1 = rows3 + 1 = n - 1, the last value of the
                        // series; one more row or horizon without this subtraction would read past
                        // its end.
                        const int horizons = 2, rows = rows3 - horizons;
                        std::vector<double> futures(static_cast<std::size_t>(rows) * horizons);
                        for (int h = 0; h < horizons; ++h)
                            for (int i = 0; i < rows; ++i)
                                futures[i + static_cast<std::size_t>(h) * rows] =
                                    d.series[i + 2 + 1 + h];
                        const pre::PredictionInputs in{d.x3.data(), rows, 3, futures.data(),
                                                       horizons, 1};
                        // In an S-map a theta of 0 weighs all rows alike, and a larger theta
                        // favours the near ones, so the two values cover the global and the local
                        // fit. The output holds one full set of forecasts per theta, hence twice
                        // the size of the futures.
                        const std::vector<double> thetas = {0.0, 2.0};
                        std::vector<double> simplex(futures.size()), smap(futures.size() * 2);
                        const int size = cut ? cut : pre::kRowsPerBlock;
                        pre::runSimplex(in, 4, threads, monitor, simplex.data(), size);
                        pre::runSmap(in, thetas.data(), 2, threads, monitor, smap.data(), size);
                        Bytes b;
                        append(b, simplex);
                        append(b, smap);
                        return b;
                    },
                    nullptr});
    list.push_back({"mutual information and autocorrelation over 40 lags",
                    [&d](int threads, int, Monitor& monitor) {
                        const chaosbox::embedding::MutualInformation mi(d.series.data(), d.n, 12,
                                                                        40);
                        const chaosbox::embedding::Autocorrelation ac(d.series.data(), d.n, 40);
                        // Lags 0 to 40, both included, make 41 values.
                        std::vector<double> info(41), r(41);
                        chaosbox::embedding::runMutualInformation(mi, 40, threads, monitor,
                                                                  info.data());
                        chaosbox::embedding::runAutocorrelation(ac, threads, monitor, r.data());
                        Bytes b;
                        append(b, info);
                        append(b, r);
                        return b;
                    },
                    nullptr});
    list.push_back({"nearest neighbours and reference lists",
                    [&d, rows3](int threads, int, Monitor& monitor) {
                        namespace nb = chaosbox::neighbours;
                        const int k = 3;
                        nb::NearestNeighbours search(d.x3.data(), rows3, 3, k, 4);
                        // Filled with -1 so that an entry the search leaves unwritten has the same
                        // bytes in every run and stands out from a row index or a distance.
                        std::vector<int> index(static_cast<std::size_t>(rows3) * k, -1);
                        std::vector<double> distance(index.size(), -1.0);
                        nb::runNearest(search, threads, monitor, index.data(), distance.data(), 1);
                        nb::BoxGrid grid(d.x3.data(), rows3, 3, 32);
                        // The grid is sorted for the radius 0.1 before the reference lists are
                        // made from it; runReferenceLists works on the grid as it stands.
                        grid.build(0.1);
                        std::vector<int> refs;
                        // References are counted from 1, so the loop includes rows3 itself; it
                        // takes every third row: 1, 4, 7 and so on.
                        for (int r = 1; r <= rows3; r += 3) refs.push_back(r);
                        const nb::ReferenceLists lists = nb::runReferenceLists(
                            grid, rows3, refs.data(), static_cast<int>(refs.size()), threads,
                            monitor);
                        Bytes b;
                        append(b, index);
                        append(b, distance);
                        // The blocks are joined in their order without a mark between them, so the
                        // bytes do not show where one block ended. The lengths that follow tell
                        // the lists apart.
                        for (const auto& block : lists.blocks) append(b, block);
                        append(b, lists.lengths);
                        return b;
                    },
                    nullptr});
    // Projective noise reduction and the coupling measures: no exported
    // routine; the projective row also against the engine's one-thread
    // reduction.
    list.push_back({"projective noise reduction, two iterations",
                    [&d](int threads, int cut, Monitor& monitor) {
                        namespace ps = chaosbox::phase_space;
                        ps::ProjectiveSettings s;
                        s.dimension = 4;
                        s.manifoldDimension = 2;
                        s.minNeighbours = 10;
                        s.minRadius = 0.002;
                        // The driver overwrites the series it is given, so it gets a copy.
                        // `squares` has one value per iteration.
                        std::vector<double> y = d.series, squares(2);
                        ps::runProjectiveNoiseReduction(
                            y.data(), d.n, s, 2, threads, monitor, squares.data(),
                            cut ? cut : ps::kProjectiveReferencesPerBlock);
                        Bytes b;
                        append(b, y);
                        append(b, squares);
                        return b;
                    },
                    [&d] {
                        namespace ps = chaosbox::phase_space;
                        ps::ProjectiveSettings s;
                        s.dimension = 4;
                        s.manifoldDimension = 2;
                        s.minNeighbours = 10;
                        s.minRadius = 0.002;
                        // The squares of each iteration from one-iteration calls.
                        std::vector<double> y = d.series, squares;
                        ps::ProjectiveNoiseReduction engine(d.n, s);
                        ps::ProjectiveWorkspace work(engine.vectorCount(), s.dimension);
                        // The second call starts from the series the first one left in `y`, so the
                        // order matters, and the workspace is shared by both. Each call returns
                        // the squares of its own iteration, which the call for the whole reduction
                        // below does not hand back.
                        for (int it = 0; it < 2; ++it) squares.push_back(engine.iterate(y.data(), work));
                        std::vector<double> again = d.series;
                        // A third path to the same result: the whole reduction in one call has to
                        // return true and give the series that the single steps gave. These checks
                        // do not stop the test when they fail; it goes on to compare the bytes.
                        EXPECT_TRUE(ps::projectiveNoiseReduction(again.data(), d.n, s, 2));
                        EXPECT_EQ(again, y);
                        Bytes b;
                        append(b, y);
                        append(b, squares);
                        return b;
                    }});
    for (const auto weights : {chaosbox::coupling::CrossMapWeights::simplex,
                               chaosbox::coupling::CrossMapWeights::smap}) {
        // Libraries of 50 rows (each its own tree) and of 500 and all rows
        // (the lists of nearest rows), four random ones of each size; the
        // target a nonlinear function of the series' future.
        list.push_back(
            {weights == chaosbox::coupling::CrossMapWeights::smap ? "S-map cross map"
                                                                   : "simplex cross map",
             [&d, weights, rows3](int threads, int, Monitor& monitor) {
                 namespace cp = chaosbox::coupling;
                 std::vector<double> target(rows3);
                 // The index i + 2 reaches n - 1 at the last row, so the target uses the series to
                 // its end and no further.
                 for (int i = 0; i < rows3; ++i)
                     target[i] = d.series[i + 2] * d.series[i + 2] - 0.5 * d.series[i];
                 const std::vector<int> sizes = {50, 500, rows3};
                 std::vector<std::int32_t> seeds;
                 // Three library sizes times four samples make 12 seeds, from -100 to 241, and
                 // likewise 12 values in each output vector below. These numbers have to change
                 // together with sizeCount and samples.
                 for (int b = 0; b < 12; ++b) seeds.push_back(31 * b - 100);
                 // The inputs hold raw pointers into `target`, `sizes` and `seeds`, so those
                 // vectors must stay alive and keep their size until runCrossMap has returned.
                 cp::CrossMapInputs in;
                 in.manifold = d.x3.data();
                 in.rows = rows3;
                 in.dimension = 3;
                 in.target = target.data();
                 in.theilerWindow = 2;
                 in.weights = weights;
                 in.neighbours = 4;
                 in.theta = 2.0;
                 in.librarySizes = sizes.data();
                 in.sizeCount = 3;
                 in.samples = 4;
                 in.random = true;
                 in.seeds = seeds.data();
                 // Makes sure that the inputs are ones the engine accepts, so that a wrong setting
                 // in this test shows up as such and not as a puzzling difference in the results.
                 EXPECT_TRUE(cp::validCrossMapInputs(in));
                 std::vector<double> rho(12), mae(12), rmse(12);
                 std::vector<int> estimated(12);
                 cp::runCrossMap(in, threads, monitor,
                                 {rho.data(), mae.data(), rmse.data(), estimated.data()});
                 Bytes b;
                 append(b, rho);
                 append(b, mae);
                 append(b, rmse);
                 append(b, estimated);
                 return b;
             },
             nullptr});
    }
    list.push_back({"transfer entropy with one condition",
                    [&d, rows3](int threads, int, Monitor& monitor) {
                        namespace cp = chaosbox::coupling;
                        // Future s[i + 2], condition s[i + 1], source s[i].
                        std::vector<double> points(static_cast<std::size_t>(rows3) * 3);
                        // Stored by columns, one column per variable. Row 0 is (s[2], s[1], s[0]),
                        // and the last row reaches s[rows3 + 1] = s[n - 1].
                        for (int c = 0; c < 3; ++c)
                            for (int i = 0; i < rows3; ++i)
                                points[i + static_cast<std::size_t>(c) * rows3] =
                                    d.series[i + 2 - c];
                        cp::TransferInputs in;
                        in.points = points.data();
                        in.rows = rows3;
                        in.neighbours = 4;
                        in.theilerWindow = 2;
                        EXPECT_TRUE(cp::validTransferInputs(in));
                        const cp::TransferResult te = cp::runTransferEntropy(in, threads, monitor);
                        Bytes b;
                        // The fields are added one by one and not as a whole struct, so that
                        // padding between them cannot enter the comparison.
                        append(b, &te.estimate, 1);
                        append(b, &te.tied, 1);
                        return b;
                    },
                    nullptr});
    list.push_back({"noise reduction",
                    [&d, rows3](int threads, int cut, Monitor& monitor) {
                        const chaosbox::phase_space::NoiseReduction pass(d.x3.data(), rows3, 3,
                                                                         0.05, 32);
                        // The corrections are written into a copy, while the pass reads the
                        // vectors in `x3`, which stay as they were.
                        std::vector<double> s = d.series;
                        chaosbox::phase_space::runNoiseReduction(
                            pass, rows3, threads, monitor, s.data(),
                            cut ? cut : chaosbox::phase_space::kCorrectionsPerBlock);
                        Bytes b;
                        append(b, s);
                        return b;
                    },
                    [&d, rows3] {
                        std::vector<double> s = d.series;
                        const int m = 3, nb = 32;
                        const double r = 0.05;
                        nonlinearNoiseReduction(s.data(), d.x3.data(), &rows3, &m, &r, &nb);
                        Bytes b;
                        append(b, s);
                        return b;
                    }});
    // Rounded to 0.01, so that there are repeated vectors and ties in
    // distance; as many structures at once as the package takes for the
    // threads (the sums do not depend on it either).
    list.push_back({"false nearest neighbours and Cao's sums over dimensions 1..4",
                    [&d](int threads, int cut, Monitor& monitor) {
                        namespace emb = chaosbox::embedding;
                        std::vector<double> x = d.series;
                        // For example 0.298 and 0.302 both become 0.30, which is how distinct
                        // points of the series come to coincide.
                        for (double& v : x) v = std::round(v * 100.0) / 100.0;
                        const std::vector<int> dims = {1, 2, 3, 4};
                        emb::FalseNeighboursInput in;
                        in.x = x.data();
                        in.n = d.n;
                        in.delay = 1;
                        in.theilerWindow = 5;
                        in.dimensions = dims.data();
                        in.dimensionCount = 4;
                        in.scale = 0.7;
                        const int atOnce = emb::falseNeighboursAtOnce(in, threads, 1e9, nullptr);
                        // Without a cut the blocks have size 1, so cuts 0 and 1 are the same run
                        // for this engine.
                        const std::vector<emb::FalseNeighboursSums> sums =
                            emb::runFalseNeighbours(in, atOnce, threads, monitor, cut ? cut : 1);
                        Bytes b;
                        for (const auto& s : sums) {
                            // Gathered into arrays of one type each, so that what is compared is
                            // six integers and three doubles per dimension with no padding among
                            // them.
                            const std::int64_t counts[6] = {s.rows,           s.vectors,
                                                            s.falseByDistance, s.falseBySize,
                                                            s.falseByEither,  s.positiveVectors};
                            const double values[3] = {s.ratioSum, s.addedMean, s.addedSquares};
                            append(b, counts, 6);
                            append(b, values, 3);
                        }
                        return b;
                    },
                    nullptr});
    return list;
}

// The reference is the run on one thread with the engine's own cut. The loops then make 16 runs
// per engine, the reference's own setting among them, so that a result that changes from run to
// run is caught as well.
TEST(Drivers, EveryThreadCountAndCutGivesTheOneThreadBytesAndTheRoutines) {
    for (const Engine& e : engines()) {
        Unwatched unwatched;
        const Bytes reference = e.run(1, 0, unwatched);
        // Two empty results would compare equal and prove nothing. As an ASSERT it ends the whole
        // test, so the engines after this one are not run.
        ASSERT_FALSE(reference.empty()) << e.name;
        // An engine without an exported counterpart has a null function here, which tests as
        // false.
        if (e.routine) {
            EXPECT_EQ(e.routine(), reference) << e.name << ": the exported routine";
        }
        for (int threads : {1, 2, 3, 7})
            for (int cut : {0, 1, 5, 97}) {
                Unwatched quiet;
                EXPECT_EQ(e.run(threads, cut, quiet), reference)
                    << e.name << " on " << threads << " threads, cut " << cut;
            }
    }
}

// A monitor that says stop after k polls ends every engine with Stopped (or,
// when the engine is done first, with its full result); one that throws
// std::bad_alloc (memory running out while a worker is busy) ends it with
// that exception. Either way every worker has joined once the call returns,
// and the next run gives the reference bytes.
TEST(Drivers, AMonitorThatStopsOrFailsEndsEveryEngineCleanly) {
    for (const Engine& e : engines()) {
        Unwatched unwatched;
        const Bytes reference = e.run(1, 0, unwatched);
        // The cut of 5 below makes many small blocks, where the engine takes a cut, so that there
        // are enough polls for the limits 0, 1 and 4 to be reached in the middle of the work.
        for (int threads : {1, 3})
            for (int k : {0, 1, 4}) {
                // A new monitor for each run, because its count of polls is not reset.
                Limited stopping(k, Limited::Then::stop);
                try {
                    EXPECT_EQ(e.run(threads, 5, stopping), reference) << e.name;
                    // Reached when the run returned normally. With k = 0 the very first poll says
                    // stop, so a normal return would mean that the engine did not poll at all. For
                    // larger k the work may simply have ended before the limit.
                    EXPECT_GT(k, 0) << e.name << ": a run that never polls";
                } catch (const Stopped&) {
                    // The poll that said stop has to be the last: k polls that returned true and
                    // one that did not. A higher count would mean that the pool went on asking
                    // after the answer.
                    EXPECT_EQ(stopping.polls(), k + 1) << e.name << " on " << threads;
                }
                Limited failing(k, Limited::Then::fail);
                try {
                    EXPECT_EQ(e.run(threads, 5, failing), reference) << e.name;
                } catch (const std::bad_alloc&) {
                    // The same count as for a stop: after a poll that throws, the monitor is not
                    // asked again.
                    EXPECT_EQ(failing.polls(), k + 1) << e.name << " on " << threads;
                }
            }
        // Shows that the stopped and failed runs left nothing behind in the shared data that would
        // change a later result.
        Unwatched again;
        EXPECT_EQ(e.run(3, 0, again), reference) << e.name << " after the stopped runs";
    }
}

// When threads cannot be started the pool carries on with those that did,
// or on the calling thread alone, and every engine (the surrogate lanes and
// their hand-over included) gives the same bytes on the workers it has.
TEST(Drivers, ThreadsThatCannotStartGiveTheSameBytes) {
    for (const Engine& e : engines()) {
        Unwatched unwatched;
        const Bytes reference = e.run(1, 0, unwatched);
        // Seven threads are asked for and 0, 1 or 2 are given. A budget of 1 ends in
        // std::bad_alloc, the others in std::system_error. The budget covers the whole run, so an
        // engine that makes a second pool has to finish on the calling thread there.
        for (int allowed : {0, 1, 2}) {
            FewThreads few(allowed, allowed == 1 ? FewThreads::Then::badAlloc
                                                 : FewThreads::Then::systemError);
            EXPECT_EQ(e.run(7, 5, few), reference) << e.name << " with " << allowed << " threads";
        }
    }
}

// The scheduler itself: every block exactly once per round over several
// rounds on one pool, worker indices in range, a worker's exception rethrown
// on the caller after the others finished their blocks, and the pool usable
// for the next round.
TEST(Scheduler, RoundsWorkerFailureAndReuse) {
    for (int threads : {1, 2, 3, 7}) {
        Unwatched unwatched;
        Pool pool(threads, unwatched);
        EXPECT_EQ(pool.workers(), threads);
        // Fewer blocks than workers, as many, and more, so that idle workers and workers that come
        // back for another block both occur on the same pool.
        for (int blocks : {1, 2, 7, 100}) {
            // Atomics can be neither copied nor moved, so the vector gets its full size at once;
            // its elements start at zero. Counts are kept instead of flags so that a block run
            // twice is noticed as well as one left out.
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(blocks));
            std::atomic<int> badWorker{0};
            pool.run(blocks, [&](int b, int w) {
                seen[static_cast<std::size_t>(b)].fetch_add(1);
                // The workers only count a bad index; the check is made on the calling thread once
                // run() has returned.
                if (w < 0 || w >= threads) badWorker.fetch_add(1);
            });
            for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
            EXPECT_EQ(badWorker.load(), 0);
        }
        std::atomic<int> ran{0};
        EXPECT_THROW(pool.run(50,
                              [&](int b, int) {
                                  ran.fetch_add(1);
                                  if (b == 10) throw std::bad_alloc();
                              }),
                     std::bad_alloc);
        // Blocks are handed out in order, so 0 to 9 were taken before 10, and blocks already taken
        // are finished. Block 10 counts itself before it throws, which makes at least 11. There is
        // no upper bound to check, since other workers may take more blocks before they see the
        // failure.
        EXPECT_GE(ran.load(), 11);
        std::atomic<int> after{0};
        // The failed round must leave no stop flag or stored exception behind, or this round would
        // skip blocks or throw again.
        pool.run(20, [&](int, int) { after.fetch_add(1); });
        EXPECT_EQ(after.load(), 20);
    }
}

// A task that waits on the pool's stop flag (as the surrogate hand-over
// does) is released by a failure of another worker.
TEST(Scheduler, AFailureReleasesWorkersWaitingOnStopping) {
    Unwatched unwatched;
    // Needs four workers for the four blocks: blocks 0 to 2 each hold a worker in the waiting
    // loop, and block 3 needs a free one to throw. With fewer workers, or if the failure did not
    // raise the stop flag, the test would hang instead of failing.
    Pool pool(4, unwatched);
    EXPECT_THROW(pool.run(4,
                          [&](int b, int) {
                              if (b == 3) throw std::runtime_error("worker failed");
                              while (!pool.stopping()) std::this_thread::yield();
                          }),
                 std::runtime_error);
}

// A pool whose k-th thread cannot start has the k threads started before it
// (or, for k = 0, none: the calling thread runs the blocks) and asks for no
// more; its rounds run every block once on those workers, and a worker's
// failure still leaves on the caller.
TEST(Scheduler, ThreadsThatCannotStartLeaveFewerWorkers) {
    // No thread at all, the smallest numbers, all but the last of the seven, and all seven, where
    // no start fails.
    for (int allowed : {0, 1, 2, 6, 7}) {
        for (const auto then : {FewThreads::Then::systemError, FewThreads::Then::badAlloc,
                                FewThreads::Then::noThread}) {
            FewThreads few(allowed, then);
            Pool pool(7, few);
            // With no thread started the calling thread counts as the one worker, hence at least
            // 1.
            EXPECT_EQ(pool.workers(), std::max(1, allowed)) << allowed;
            // For a budget of 2 there are two good starts and the failed third, so 3 attempts; a
            // pool that kept trying would show 7. With a budget of 7 there is no failed start and
            // the count stays at 7.
            EXPECT_EQ(few.starts(), std::min(7, allowed + 1)) << allowed;
            std::vector<std::atomic<int>> seen(100);
            std::atomic<int> badWorker{0};
            pool.run(100, [&](int b, int w) {
                seen[static_cast<std::size_t>(b)].fetch_add(1);
                if (w < 0 || w >= pool.workers()) badWorker.fetch_add(1);
            });
            for (const auto& v : seen) EXPECT_EQ(v.load(), 1);
            EXPECT_EQ(badWorker.load(), 0);
            // Holds for the calling thread on its own too: it runs blocks 0 to 2, which do
            // nothing, and meets the exception in block 3.
            EXPECT_THROW(pool.run(10,
                                  [](int b, int) {
                                      if (b == 3) throw std::runtime_error("worker failed");
                                  }),
                         std::runtime_error);
        }
    }
}

}  // namespace
