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

// Spreads the surrogates in flight evenly over the workers: while one holds
// two more than another, one of its lanes moves there (the lane and its
// scratch swapped, so the surrogate goes on exactly where it paused).
void spreadLanes(std::vector<std::array<ps::SurrogateMaker::Lane, 4>>& lanes,
                 std::vector<ps::SurrogateMaker::QuadScratch>& scratch) {
    const std::size_t workers = lanes.size();
    const auto held = [&](std::size_t w) {
        int c = 0;
        for (int d = 0; d < scratch[w].width(); ++d) c += lanes[w][static_cast<std::size_t>(d)].busy ? 1 : 0;
        return c;
    };
    for (;;) {
        std::size_t most = 0, least = 0;
        for (std::size_t w = 1; w < workers; ++w) {
            if (held(w) > held(most)) most = w;
            if (held(w) < held(least)) least = w;
        }
        if (held(most) - held(least) < 2) return;
        int from = scratch[most].width() - 1, to = 0;
        while (!lanes[most][static_cast<std::size_t>(from)].busy) --from;
        while (lanes[least][static_cast<std::size_t>(to)].busy) ++to;
        std::swap(lanes[most][static_cast<std::size_t>(from)], lanes[least][static_cast<std::size_t>(to)]);
        std::swap(ps::SurrogateMaker::laneScratch(scratch[most], from),
                  ps::SurrogateMaker::laneScratch(scratch[least], to));
    }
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
        // to start, a worker that finishes one while another holds two more
        // than it ends the round, and the surrogates still in flight are
        // spread evenly: the last ones do not wait in groups of four on a few
        // workers while the others idle.
        std::vector<ps::SurrogateMaker::QuadScratch> scratch;
        scratch.reserve(static_cast<std::size_t>(workers));
        // Four lanes a worker only for at least four rounds of them: with
        // fewer surrogates per worker the last ones, held four to a worker,
        // leave the others idle, and many workers with four lanes' scratch
        // crowd the shared cache (99 surrogates of 20,000 values take 0.33 s
        // on 15 threads with two lanes, 0.37-0.39 s with four).
        const bool wide = count >= 16 * workers;
        for (int w = 0; w < workers; ++w) scratch.push_back(maker.quadScratch(wide));
        using Lane = ps::SurrogateMaker::Lane;
        using Clock = std::chrono::steady_clock;
        std::vector<std::array<Lane, 4>> lanes(static_cast<std::size_t>(workers));
        std::atomic<int> next{0}, finished{0};
        std::atomic<bool> endRound{false};
        // The surrogates each worker holds, as the workers last said.
        std::vector<std::atomic<int>> held(static_cast<std::size_t>(workers));
        for (auto& h : held) h.store(0);
        const auto holding = [&](int b) {
            int c = 0;
            for (int d = 0; d < scratch[static_cast<std::size_t>(b)].width(); ++d)
                c += lanes[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)].busy ? 1 : 0;
            return c;
        };
        // Called by worker b after a surrogate is done: whether to end the
        // round for the surrogates in flight to be spread.
        const auto unevenAfterDone = [&](int b) {
            const int mine = holding(b);
            held[static_cast<std::size_t>(b)].store(mine, std::memory_order_relaxed);
            if (next.load() < count) return false;
            for (const auto& h : held)
                if (h.load(std::memory_order_relaxed) - mine >= 2) return true;
            return false;
        };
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
                    held[static_cast<std::size_t>(b)].store(holding(b), std::memory_order_relaxed);
                    const int mask = maker.advance(lane, own, timeUp);
                    if (mask < 0) return;
                    if (mask == 0) {
                        if (unevenAfterDone(b)) endRound.store(true);
                        return;
                    }
                    for (int d = 0; d < 4; ++d)
                        if (mask & (1 << d)) {
                            keep(lane[d].id, maker.finish(lane[d],
                                                          ps::SurrogateMaker::laneScratch(own, d)));
                            finished.fetch_add(1);
                        }
                    if (unevenAfterDone(b)) {
                        endRound.store(true);
                        return;
                    }
                }
            });
            if (call.interruptPending()) throw Interrupted{};
            call.progress(finished.load(), count);
            if (next.load() >= count) spreadLanes(lanes, scratch);
            for (int w = 0; w < workers; ++w) held[static_cast<std::size_t>(w)].store(holding(w));
        }
        return result;
    });
}
