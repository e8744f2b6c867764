// The maximal Lyapunov divergence curve on several threads, bit for bit the
// curve of maxLyapunov and maxLyapunovFromTakens: the glue drives the same scan
// (lyapunov::DivergenceScan), with its blocks on worker threads; and the
// Lyapunov spectrum's scan (lyapunov::SpectrumScan) the same way.
#include "fp_contract.hpp"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "lyapunov/divergence.hpp"
#include "lyapunov/spectrum.hpp"
#include "neighbours/box_grid.hpp"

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
using chaosbox::neighbours::kMaxBoxesPerSide;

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
                                              intArgIn(boxes, "boxes", 3, kMaxBoxesPerSide),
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
    return callGlue("the scratch of the divergence curve for `x`, `boxes` and `time_steps`",
                    progress, [&](Call& call) {
                        const chaosbox::lyapunov::DivergenceTerms curve(v, x, lag, n, m, s);
                        SEXP out =
                            call.allocate(0, REALSXP, static_cast<R_xlen_t>(s.timeSteps) + 1);
                        divergence(call, curve, t, REAL(out));
                        return out;
                    });
}

// The Lyapunov spectrum's sums along the trajectory: list(log sums (m),
// c(applied, skipped, references), fits per radius, checkpoints (rows of
// references examined, applied, m sums)).
extern "C" SEXP chaosbox_lyapunov_spectrum(SEXP phaseSpace, SEXP rowCount, SEXP radius,
                                           SEXP radii, SEXP minNeighbours, SEXP evolution,
                                           SEXP theilerWindow, SEXP boxes, SEXP maxReferences,
                                           SEXP threads, SEXP progress) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const chaosbox::lyapunov::SpectrumSettings s{realArg(radius, "radius"),
                                                 intArgIn(radii, "radii", 1, 60),
                                                 intArgIn(minNeighbours, "min_neighbours", 1, INT32_MAX),
                                                 intArgIn(evolution, "evolution", 1, INT32_MAX),
                                                 intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX),
                                                 intArgIn(boxes, "boxes", 3, kMaxBoxesPerSide),
                                                 intArgIn(maxReferences, "max_references", 1, INT32_MAX)};
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const double* x = REAL(phaseSpace);
    return callGlue(
        "the scratch of the Lyapunov spectrum for `x` and `boxes`", progress, [&](Call& call) {
            const chaosbox::lyapunov::SpectrumFits fits(x, n, m, s);
            chaosbox::lyapunov::SpectrumScan scan(fits);
            const int workers = t < 1 ? 1 : t;
            std::vector<chaosbox::lyapunov::SpectrumFits::Scratch> scratch;
            for (int w = 0; w < workers; ++w) scratch.push_back(fits.scratch());
            const double block = chaosbox::lyapunov::SpectrumScan::kBlockSize;
            while (const int blocks = scan.nextRound()) {
                runBlocks(
                    call, blocks, effectiveThreads(workers, blocks),
                    [&](int b, int w) { scan.countBlock(b, scratch[static_cast<std::size_t>(w)]); },
                    scan.examined() / block, scan.total() / block);
                scan.endRound();
            }
            call.progress(1.0, 1.0);
            SEXP result = call.allocate(0, VECSXP, 4);
            SEXP sums = call.allocate(1, REALSXP, m);
            std::copy(scan.logSums().begin(), scan.logSums().end(), REAL(sums));
            SEXP counts = call.allocate(2, REALSXP, 3);
            REAL(counts)[0] = static_cast<double>(scan.applied());
            REAL(counts)[1] = static_cast<double>(scan.skipped());
            REAL(counts)[2] = static_cast<double>(fits.references());
            const auto& use = scan.radiusUse();
            SEXP perRadius = call.allocate(3, REALSXP, static_cast<R_xlen_t>(use.size()));
            for (std::size_t g = 0; g < use.size(); ++g) REAL(perRadius)[g] = static_cast<double>(use[g]);
            const auto& cp = scan.checkpoints();
            SEXP checkpoints = call.allocate(4, REALSXP, static_cast<R_xlen_t>(cp.size()));
            std::copy(cp.begin(), cp.end(), REAL(checkpoints));
            SET_VECTOR_ELT(result, 0, sums);
            SET_VECTOR_ELT(result, 1, counts);
            SET_VECTOR_ELT(result, 2, perRadius);
            SET_VECTOR_ELT(result, 3, checkpoints);
            return result;
        });
}
