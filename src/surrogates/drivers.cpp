// The surrogate driver: plain surrogates one block each; iterated ones in
// lanes with the hand-over between workers.
#include "fp_contract.hpp"
#include "surrogates/drivers.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace chaosbox::surrogates {

namespace ps = chaosbox::surrogates;

namespace {
using Lane = ps::SurrogateMaker::Lane;
using Clock = std::chrono::steady_clock;
}  // namespace

void runSurrogates(const SurrogateMaker& maker, const SurrogateSettings& s, int n,
                   const std::int32_t* seed, int count, int threads, parallel::Monitor& monitor,
                   const SurrogateOutputs& outputs) {
    if (count <= 0) return;
    double* out = outputs.series;
    int* its = outputs.iterations;
    double* dev = outputs.spectralDeviation;
    double* vdev = outputs.valueDeviation;
    int* stop = outputs.stopped;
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
    // The workers the system started (fewer than asked when it ran short):
    // the lanes, the shares and the one-thread rounds below follow them.
    parallel::Pool pool(parallel::threadsFor(threads, count), monitor);
    const int workers = pool.workers();
    if (s.method != ps::SurrogateMethod::iaaft) {
        // Each worker's scratch is made on the worker itself, so that 15
        // of them are not filled one after another by this thread.
        std::vector<ps::SurrogateMaker::Scratch> scratch(static_cast<std::size_t>(workers));
        std::vector<char> made(static_cast<std::size_t>(workers), 0);
        pool.run(
            count,
            [&](int b, int w) {
                const auto u = static_cast<std::size_t>(w);
                if (!made[u]) {
                    scratch[u] = maker.scratch();
                    made[u] = 1;
                }
                keep(b, maker.make(key(b), column(b), scratch[u]));
            },
            {0.0, static_cast<double>(count)});
        return;
    }
    // Iterated surrogates: each worker keeps up to four in flight, their
    // transforms side by side, and takes the next surrogate as soon as
    // one is done; every surrogate is bit for bit what it is made alone,
    // so neither the grouping nor the thread count shows in the result.
    // Once none is left to start, a worker that has run dry is handed a
    // surrogate in flight by a worker that holds two or more: the donor
    // pauses it at the start of an iteration and gives it away with its
    // scratch, so it goes on exactly where it paused. The last ones do
    // not wait in groups on a few workers while the others idle.
    // A worker fills at most its share of the lanes, so that a few
    // surrogates start spread over the workers; four lanes where that
    // share is three or more.
    const int share = (count + workers - 1) / workers;
    const bool wide = share >= 3;
    const auto W = static_cast<std::size_t>(workers);
    std::vector<ps::SurrogateMaker::QuadScratch> scratch(W);
    std::vector<char> made(W, 0);
    std::vector<std::array<Lane, 4>> lanes(W);
    std::atomic<int> next{0}, finished{0};
    // The hand-over: workers waiting for a surrogate, and how many of
    // them no donor has answered yet.
    std::mutex handing;
    std::condition_variable handed;
    std::vector<char> waiting(W, 0), given(W, 0);
    std::atomic<int> asking{0};
    // With one worker the work runs on this thread, in rounds of about
    // 200 ms (a surrogate may span several, paused and resumed exactly),
    // so that an interrupt is seen within a round whatever the length of
    // the series; with more, this thread watches while they run.
    const bool alone = workers == 1;
    struct Pause {
        const parallel::Pool* pool;
        const std::atomic<int>* asking;
        const int* held;
        bool alone;
        Clock::time_point deadline;
    };
    const auto worker = [&](int b, int) {
        const auto u = static_cast<std::size_t>(b);
        if (!made[u]) {
            scratch[u] = maker.quadScratch(wide);
            made[u] = 1;
        }
        ps::SurrogateMaker::QuadScratch& own = scratch[u];
        Lane* lane = lanes[u].data();
        int held = 0;
        Pause pause{&pool, &asking, &held, alone, Clock::now() + std::chrono::milliseconds(200)};
        ps::StopCheck paused;
        paused.context = &pause;
        paused.check = [](void* c) noexcept {
            const Pause* p = static_cast<const Pause*>(c);
            if (p->pool->stopping()) return true;
            if (p->alone) return Clock::now() >= p->deadline;
            return *p->held >= 2 && p->asking->load(std::memory_order_relaxed) > 0;
        };
        for (;;) {
            held = 0;
            for (int d = 0; d < own.width(); ++d) held += lane[d].busy ? 1 : 0;
            for (int d = 0; d < own.width() && held < share; ++d) {
                if (lane[d].busy || next.load() >= count) continue;
                const int id = next.fetch_add(1);
                if (id >= count) continue;
                maker.start(lane[d], id, key(id), column(id), ps::SurrogateMaker::laneScratch(own, d));
                ++held;
            }
            if (held == 0) {
                if (alone) return;
                // Nothing left to start: wait to be handed a surrogate in
                // flight, or for the last one to be done.
                std::unique_lock<std::mutex> lock(handing);
                waiting[u] = 1;
                asking.fetch_add(1);
                while (!given[u] && finished.load() < count && !pool.stopping())
                    handed.wait_for(lock, std::chrono::milliseconds(10));
                if (!given[u]) asking.fetch_sub(1);
                const bool more = given[u] != 0;
                waiting[u] = given[u] = 0;
                if (!more) return;
                continue;
            }
            const int mask = maker.advance(lane, own, paused);
            if (mask < 0) {
                if (alone || pool.stopping()) return;
                // Asked for a surrogate: the last busy lane goes to a
                // waiting worker (if another donor has not answered first).
                std::lock_guard<std::mutex> lock(handing);
                for (std::size_t v = 0; v < W; ++v) {
                    if (!waiting[v] || given[v]) continue;
                    int from = own.width() - 1;
                    while (!lane[from].busy) --from;
                    std::swap(lane[from], lanes[v][0]);
                    std::swap(ps::SurrogateMaker::laneScratch(own, from),
                              ps::SurrogateMaker::laneScratch(scratch[v], 0));
                    given[v] = 1;
                    asking.fetch_sub(1);
                    handed.notify_all();
                    break;
                }
                continue;
            }
            for (int d = 0; d < 4; ++d)
                if (mask & (1 << d)) {
                    keep(lane[d].id, maker.finish(lane[d], ps::SurrogateMaker::laneScratch(own, d)));
                    if (finished.fetch_add(1) + 1 == count) {
                        std::lock_guard<std::mutex> lock(handing);
                        handed.notify_all();
                    }
                }
        }
    };
    while (finished.load() < count) {
        pool.run(workers, worker, {0.0, static_cast<double>(count), &finished});
        pool.check(finished.load(), count, true);
    }
}

}  // namespace chaosbox::surrogates
