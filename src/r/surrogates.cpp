// Surrogate series on several threads: one block per surrogate, each a
// function of its own seed, so the result is the same for every thread count.
#include "fp_contract.hpp"
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "glue.hpp"
#include "phase_space/surrogates.hpp"

using namespace chaosbox::rglue;
namespace ps = chaosbox::phase_space;

namespace {

// Moves surrogates in flight from workers that hold two or more to workers
// that hold none (the lane and its scratch swapped, so the surrogate goes on
// exactly where it paused); true when a worker still holds two or more.
bool spreadLanes(std::vector<std::array<ps::SurrogateMaker::Lane, 4>>& lanes,
                 std::vector<ps::SurrogateMaker::QuadScratch>& scratch) {
    const std::size_t workers = lanes.size();
    const auto held = [&](std::size_t w) {
        int c = 0;
        for (const auto& lane : lanes[w]) c += lane.busy ? 1 : 0;
        return c;
    };
    std::size_t idle = 0;
    for (std::size_t from = 0; from < workers; ++from) {
        for (int d = 3; d > 0 && held(from) >= 2; --d) {
            if (!lanes[from][static_cast<std::size_t>(d)].busy) continue;
            while (idle < workers && held(idle) > 0) ++idle;
            if (idle == workers) return true;
            std::swap(lanes[from][static_cast<std::size_t>(d)], lanes[idle][0]);
            std::swap(ps::SurrogateMaker::laneScratch(scratch[from], d),
                      ps::SurrogateMaker::laneScratch(scratch[idle], 0));
        }
    }
    return false;
}

}  // namespace

// list(series = n x count values, iterations, spectral deviation, value
// deviation, stop code: 0 none, 1 tolerance, 2 fixed point, 3 iteration limit).
extern "C" SEXP chaosbox_surrogates(SEXP series, SEXP method, SEXP seeds, SEXP tolerance,
                                    SEXP maxIterations, SEXP exactSpectrum, SEXP threads,
                                    SEXP progress) {
    if (TYPEOF(series) != REALSXP || XLENGTH(series) < 1 || XLENGTH(series) > INT32_MAX)
        Rf_errorcall(R_NilValue, "`x` must be a double vector of 1 to 2^31 - 1 values");
    if (TYPEOF(seeds) != INTSXP || XLENGTH(seeds) < 1 || XLENGTH(seeds) > INT32_MAX)
        Rf_errorcall(R_NilValue, "`seed` must be an integer vector of at least one seed");
    ps::SurrogateSettings s;
    s.method = static_cast<ps::SurrogateMethod>(intArgIn(method, "method", 0, 3));
    s.tolerance = realArg(tolerance, "tolerance");
    if (!(s.tolerance >= 0.0)) Rf_errorcall(R_NilValue, "`tolerance` must be at least 0");
    s.maxIterations = intArgIn(maxIterations, "max_iter", 0, INT32_MAX);
    s.exactSpectrum = intArgIn(exactSpectrum, "end", 0, 1) == 1;
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int n = static_cast<int>(XLENGTH(series));
    const int count = static_cast<int>(XLENGTH(seeds));
    const double* x = REAL(series);
    const int* seed = INTEGER(seeds);
    return callGlue("the surrogates for `x` and `n`", progress, [&](Call& call) {
        const ps::SurrogateMaker maker(x, n, s);
        SEXP values = call.allocate(0, REALSXP, static_cast<R_xlen_t>(n) * count);
        SEXP iterations = call.allocate(1, INTSXP, count);
        SEXP deviation = call.allocate(2, REALSXP, count);
        SEXP valueDeviation = call.allocate(3, REALSXP, count);
        SEXP stopped = call.allocate(4, INTSXP, count);
        SEXP result = call.allocate(5, VECSXP, 5);
        SET_VECTOR_ELT(result, 0, values);
        SET_VECTOR_ELT(result, 1, iterations);
        SET_VECTOR_ELT(result, 2, deviation);
        SET_VECTOR_ELT(result, 3, valueDeviation);
        SET_VECTOR_ELT(result, 4, stopped);
        double* out = REAL(values);
        int* its = INTEGER(iterations);
        double* dev = REAL(deviation);
        double* vdev = REAL(valueDeviation);
        int* stop = INTEGER(stopped);
        const auto keep = [&](int b, const ps::SurrogateResult& r) {
            its[b] = r.iterations;
            dev[b] = r.spectralDeviation;
            vdev[b] = r.valueDeviation;
            stop[b] = static_cast<int>(r.stopped);
        };
        // R's integer seeds as 64-bit values: negative ones stay distinct.
        const auto key = [&](int b) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(seed[b]));
        };
        const auto column = [&](int b) {
            return out + static_cast<std::size_t>(b) * static_cast<std::size_t>(n);
        };
        const int workers = effectiveThreads(t, count);
        if (s.method != ps::SurrogateMethod::iaaft) {
            std::vector<ps::SurrogateMaker::Scratch> scratch;
            scratch.reserve(static_cast<std::size_t>(workers));
            for (int w = 0; w < workers; ++w) scratch.push_back(maker.scratch());
            runBlocks(
                call, count, workers,
                [&](int b, int w) {
                    keep(b, maker.make(key(b), column(b), scratch[static_cast<std::size_t>(w)]));
                },
                0.0, call.wantsProgress() ? count : 0.0);
            return result;
        }
        // Iterated surrogates: each worker keeps four in flight (two where
        // the processor has no four-lane vectors), their transforms side by
        // side, and takes the next surrogate as soon as one is done; every
        // surrogate is bit for bit what it is made alone, so neither the
        // grouping nor the thread count shows in the result. The work goes in
        // rounds of about 200 ms per worker (a surrogate may span several,
        // paused and resumed exactly), so that an interrupt is seen within a
        // round whatever the length of the series. Once no surrogate is left
        // to start, a worker that runs dry ends the round, and the surrogates
        // still in flight are spread so that no worker holds several while
        // another holds none: the last ones do not wait in groups on a few
        // workers while the others idle.
        std::vector<ps::SurrogateMaker::QuadScratch> scratch;
        scratch.reserve(static_cast<std::size_t>(workers));
        for (int w = 0; w < workers; ++w) scratch.push_back(maker.quadScratch());
        using Lane = ps::SurrogateMaker::Lane;
        using Clock = std::chrono::steady_clock;
        std::vector<std::array<Lane, 4>> lanes(static_cast<std::size_t>(workers));
        std::atomic<int> next{0}, finished{0};
        std::atomic<bool> endRound{false};
        bool spreadable = true;  // whether a worker running dry may end the round
        struct RoundEnd {
            Clock::time_point deadline;
            const std::atomic<bool>* ended;
        };
        while (finished.load() < count) {
            endRound.store(false);
            runBlocks(call, workers, workers, [&](int b, int) {
                ps::SurrogateMaker::QuadScratch& own = scratch[static_cast<std::size_t>(b)];
                Lane* lane = lanes[static_cast<std::size_t>(b)].data();
                RoundEnd end{Clock::now() + std::chrono::milliseconds(200), &endRound};
                ps::StopCheck timeUp;
                timeUp.context = &end;
                timeUp.check = [](void* c) noexcept {
                    const RoundEnd* e = static_cast<const RoundEnd*>(c);
                    return e->ended->load(std::memory_order_relaxed) || Clock::now() >= e->deadline;
                };
                for (;;) {
                    for (int d = 0; d < own.width(); ++d) {
                        if (lane[d].busy) continue;
                        const int id = next.fetch_add(1);
                        if (id >= count) break;
                        maker.start(lane[d], id, key(id), column(id),
                                    ps::SurrogateMaker::laneScratch(own, d));
                    }
                    const int mask = maker.advance(lane, own, timeUp);
                    if (mask < 0) return;
                    if (mask == 0) {
                        if (spreadable) endRound.store(true);
                        return;
                    }
                    for (int d = 0; d < 4; ++d)
                        if (mask & (1 << d)) {
                            keep(lane[d].id, maker.finish(lane[d],
                                                          ps::SurrogateMaker::laneScratch(own, d)));
                            finished.fetch_add(1);
                        }
                }
            });
            if (call.interruptPending()) throw Interrupted{};
            call.progress(finished.load(), count);
            if (next.load() >= count) spreadable = spreadLanes(lanes, scratch);
        }
        return result;
    });
}
