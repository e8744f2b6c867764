// The maximal Lyapunov divergence curve on several threads, bit for bit the
// curve of maxLyapunov and maxLyapunovFromTakens: the glue drives the same scan
// (lyapunov::DivergenceScan), with its blocks on worker threads.
#include "fp_contract.hpp"
#include <chrono>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "lyapunov/divergence.hpp"

namespace chaosbox::rglue {

namespace {

// Each round's blocks run on the workers (each with its own scratch), the
// interrupt checks and the progress between them on the main thread.
void divergence(Call& call, const lyapunov::DivergenceTerms& curve, int threads, double* out) {
    lyapunov::DivergenceScan scan(curve, threads);
    const int workers = threads < 1 ? 1 : threads;
    std::vector<lyapunov::DivergenceTerms::Scratch> scratch;
    if (curve.last() >= 0)
        for (int w = 0; w < workers; ++w) scratch.push_back(curve.scratch());
    const double blockSize = lyapunov::DivergenceScan::kBlockSize;
    if (workers == 1) {
        // Rounds of one block on this thread; the checks at most every 50 ms
        // (not after every round, which is only 64 vectors).
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        while (const int blocks = scan.nextRound()) {
            for (int b = 0; b < blocks; ++b) scan.countBlock(b, scratch[0]);
            scan.endRound();
            const auto now = Clock::now();
            if (now - last >= std::chrono::milliseconds(50)) {
                last = now;
                if (call.interruptPending()) throw Interrupted{};
                call.progress(scan.examined(), scan.total());
            }
        }
        scan.finish(out);
        call.progress(1.0, 1.0);
        return;
    }
    while (const int blocks = scan.nextRound()) {
        runBlocks(
            call, blocks, effectiveThreads(workers, blocks),
            [&](int b, int w) { scan.countBlock(b, scratch[static_cast<std::size_t>(w)]); },
            scan.examined() / blockSize, scan.total() / blockSize);
        scan.endRound();
    }
    scan.finish(out);
    // The scan may stop well before the last vector (max_references reached):
    // the bar ends at 100% all the same.
    call.progress(1.0, 1.0);
}

}  // namespace

}  // namespace chaosbox::rglue

using namespace chaosbox::rglue;

// The divergence curve (timeSteps + 1 values); series = NULL for the max-norm
// separation over the phase space (maxLyapunovFromTakens).
extern "C" SEXP chaosbox_lyapunov(SEXP series, SEXP phaseSpace, SEXP rowCount, SEXP timeLag,
                                  SEXP radius, SEXP timeSteps, SEXP maxReferences,
                                  SEXP minNeighbours, SEXP boxes, SEXP theilerWindow,
                                  SEXP threads, SEXP progress) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const int lag = intArgIn(timeLag, "delay", 0, INT32_MAX);
    const chaosbox::lyapunov::CurveSettings s{realArg(radius, "radius"),
                                              intArgIn(timeSteps, "time_steps", 0, INT32_MAX - 1),
                                              intArg(maxReferences, "max_references"),
                                              intArg(minNeighbours, "min_neighbours"),
                                              intArgIn(boxes, "boxes", 3, 46340),
                                              intArg(theilerWindow, "theiler_window")};
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const double* x = REAL(phaseSpace);
    const double* v = nullptr;
    if (series != R_NilValue) {
        requireReal(series, static_cast<R_xlen_t>(n) + static_cast<R_xlen_t>(m - 1) * lag,
                    "series");
        v = REAL(series);
    }
    return callGlue("the scratch of the divergence curve for `ps`, `boxes` and `time_steps`",
                    progress, [&](Call& call) {
                        const chaosbox::lyapunov::DivergenceTerms curve(v, x, lag, n, m, s);
                        SEXP out =
                            call.allocate(0, REALSXP, static_cast<R_xlen_t>(s.timeSteps) + 1);
                        divergence(call, curve, t, REAL(out));
                        return out;
                    });
}
