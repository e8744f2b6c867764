// Iterated AAFT surrogates of the Lorenz x series (N = 20,000): the time of one
// iteration split into its steps (two and four series side by side, as the
// package makes them), and whole surrogates to the fixed point per iteration.
#include "fp_contract.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "harness.hpp"
#include "surrogates/surrogates.hpp"

namespace ps = chaosbox::surrogates;

// The step timings share one set of buffers, so their order matters: each later step works on what
// the earlier ones left in scratch and order. The whole-surrogate runs that follow use their own
// scratch and share only maker, out and iterations.
CHAOSBOX_BENCH("surrogates") {
    const int n = 20000;
    const std::vector<double> x = bench::lorenz(n);
    const ps::SurrogateSettings settings;
    const ps::SurrogateMaker maker(x.data(), n, settings);
    // The steps of one iteration on two lanes, on the series itself.
    ps::RealFft fft(n);
    std::vector<ps::Duo> spectrum(static_cast<std::size_t>(fft.bins())), scratch(fft.scratchSize());
    std::vector<double> modulus(spectrum.size(), 1.0), a(x), b(x);
    std::vector<int> order(static_cast<std::size_t>(n));
    // Two work areas of n keys each, handed to rankOrder as the first and second half of one
    // allocation.
    std::vector<ps::RankKey> keys(2 * order.size());
    std::vector<double> values(order.size());
    // This untimed call fills order first. The timed calls below pass true and find order already
    // ranking the unchanged x, which is the situation at the fixed point.
    ps::rankOrder(x.data(), n, order.data(), false, keys.data(), keys.data() + n, values.data());
    const int reps = bench::quick() ? 20 : 200;
    double sum[2];
    const double tForward = bench::seconds([&] {
        for (int r = 0; r < reps; ++r) fft.forwardHalf(a.data(), b.data(), scratch.data());
    }) / reps;
    // No transform is repeated here, so the moduli step is timed alone; every target modulus is
    // 1.0.
    const double tImpose = bench::seconds([&] {
        for (int r = 0; r < reps; ++r)
            fft.imposeModuli(modulus.data(), spectrum.data(), scratch.data(), sum);
    }) / reps;
    // The inverse needs a fresh half transform in scratch on every pass, so the pair is timed and
    // the forward time subtracted: 300 us for both with 140 us forward gives 160 us. The forward
    // reads x, not a and b, because the inverse overwrites those.
    const double tBackward = bench::seconds([&] {
        for (int r = 0; r < reps; ++r) {
            fft.forwardHalf(x.data(), x.data(), scratch.data());
            fft.backwardHalf(a.data(), b.data(), scratch.data());
        }
    }) / reps - tForward;
    const double tRank = bench::seconds([&] {
        for (int r = 0; r < reps; ++r)
            ps::rankOrder(x.data(), n, order.data(), true, keys.data(), keys.data() + n,
                          values.data());
    }) / reps;
    std::printf("  one iteration, two lanes: forward %.1f us, moduli %.1f us, inverse %.1f us; "
                "rank order at the fixed point %.1f us a lane\n",
                tForward * 1e6, tImpose * 1e6, tBackward * 1e6, tRank * 1e6);
    // The four-lane calls run only where quadLanes() allows them; elsewhere this part prints
    // nothing.
    if (ps::RealFft::quadLanes()) {
        std::vector<ps::Quad> quad(spectrum.size()), qscratch(fft.scratchSize());
        std::vector<double> c(x), d(x);
        const double* in[4] = {a.data(), b.data(), c.data(), d.data()};
        double* to[4] = {a.data(), b.data(), c.data(), d.data()};
        // All four lanes read x, so the inverse can write to a, b, c and d without changing the
        // next pass's input.
        const double* same[4] = {x.data(), x.data(), x.data(), x.data()};
        double qsum[4];
        const double qForward = bench::seconds([&] {
            for (int r = 0; r < reps; ++r) fft.forwardHalf(in, qscratch.data());
        }) / reps;
        const double qImpose = bench::seconds([&] {
            for (int r = 0; r < reps; ++r)
                fft.imposeModuli(modulus.data(), quad.data(), qscratch.data(), qsum);
        }) / reps;
        const double qBackward = bench::seconds([&] {
            for (int r = 0; r < reps; ++r) {
                fft.forwardHalf(same, qscratch.data());
                fft.backwardHalf(to, qscratch.data());
            }
        }) / reps - qForward;
        std::printf("  one iteration, four lanes: forward %.1f us, moduli %.1f us, inverse %.1f us\n",
                    qForward * 1e6, qImpose * 1e6, qBackward * 1e6);
    }
    // Whole surrogates, two at a time, each lane refilled as it finishes.
    const int count = bench::quick() ? 4 : 12;
    // Surrogate k occupies out[k*n] to out[k*n + n - 1], so lanes never write to each other's
    // output; 12 surrogates need 240,000 doubles.
    std::vector<double> out(static_cast<std::size_t>(n) * count);
    long iterations = 0;
    const double t = bench::seconds([&] {
        ps::SurrogateMaker::PairScratch w = maker.pairScratch();
        ps::SurrogateMaker::Lane lane[2];
        int next = 0;
        // Reset inside the timed body, so the total belongs to one run however often the body is
        // repeated.
        iterations = 0;
        const auto done = [&](int d) {
            iterations += maker.finish(lane[d], ps::SurrogateMaker::laneScratch(w, d)).iterations;
        };
        // Idle lanes are refilled first, so a lane still idle afterwards means that no surrogate
        // is left to start. Both busy: advance together; one busy: finish it alone; none: stop.
        // This relies on busy being false once finish has returned.
        for (;;) {
            for (int d = 0; d < 2; ++d)
                if (!lane[d].busy && next < count) {
                    maker.start(lane[d], next, static_cast<std::uint64_t>(next + 1),
                                out.data() + static_cast<std::size_t>(next) * n,
                                ps::SurrogateMaker::laneScratch(w, d));
                    ++next;
                }
            if (lane[0].busy && lane[1].busy) {
                // Bit d of the mask marks lane d as finished: 2 means lane 1 only, 3 means both.
                const int mask = maker.advance(lane, w);
                for (int d = 0; d < 2; ++d)
                    if (mask & (1 << d)) done(d);
            } else if (lane[0].busy || lane[1].busy) {
                const int d = lane[0].busy ? 0 : 1;
                maker.runAlone(lane[d], ps::SurrogateMaker::laneScratch(w, d));
                done(d);
            } else {
                break;
            }
        }
    }, 1);
    // iterations sums the counts of the separate surrogates, so the time is per series, whereas
    // the step times above cover two lanes at once. For example, 0.6 s over 1500 iterations prints
    // 400 us.
    std::printf("  %d surrogates to the fixed point: %.3f s, %ld iterations, %.1f us an iteration\n",
                count, t, iterations, t / static_cast<double>(iterations) * 1e6);
    // The same with up to four lanes (four where the processor has them).
    const double t4 = bench::seconds([&] {
        ps::SurrogateMaker::QuadScratch w = maker.quadScratch();
        ps::SurrogateMaker::Lane lane[4];
        int next = 0, finished = 0;
        iterations = 0;
        // The loop ends on the number finished, not on idle lanes, as there is no separate path
        // for a last lane: advance also takes the tail, when some lanes have nothing left to do.
        while (finished < count) {
            for (int d = 0; d < w.width() && next < count; ++d)
                if (!lane[d].busy) {
                    // Same index, same third argument and same place in out as in the two-lane
                    // run, so both runs make the same set of surrogates.
                    maker.start(lane[d], next, static_cast<std::uint64_t>(next + 1),
                                out.data() + static_cast<std::size_t>(next) * n,
                                ps::SurrogateMaker::laneScratch(w, d));
                    ++next;
                }
            const int mask = maker.advance(lane, w);
            for (int d = 0; d < 4; ++d)
                if (mask & (1 << d)) {
                    iterations +=
                        maker.finish(lane[d], ps::SurrogateMaker::laneScratch(w, d)).iterations;
                    ++finished;
                }
        }
    }, 1);
    std::printf("  the same, %d lanes: %.3f s, %.1f us an iteration\n",
                maker.quadScratch().width(), t4, t4 / static_cast<double>(iterations) * 1e6);
}
