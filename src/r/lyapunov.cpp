// The maximal Lyapunov divergence curve and one pass of nonlinear noise
// reduction on several threads, bit for bit the results of maxLyapunov,
// maxLyapunovFromTakens and nonlinearNoiseReduction.
#include "fp_contract.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "lyapunov/divergence.hpp"
#include "phase_space/noise_reduction.hpp"

namespace chaosbox::rglue {

namespace {

// On several threads the reference vectors are examined in rounds of
// consecutive vectors, split into blocks over the threads; each used vector's term is kept, and
// after the round the terms are added in ascending order until maxReferenceVectors are used,
// exactly as the serial scan adds them. A round is sized from the vectors still wanted and the
// share of vectors used so far, so that little work past the last used vector is done.
void divergence(Call& call, const lyapunov::DivergenceTerms& curve,
                const lyapunov::CurveSettings& s, int threads, double* out) {
    const int T = s.timeSteps;
    std::fill(out, out + static_cast<std::size_t>(T) + 1, 0.0);
    const int last = curve.last();
    if (last < 0) {
        call.progress(1.0, 1.0);
        return;
    }
    const std::size_t width = static_cast<std::size_t>(T) + 1;
    const int blockSize = 64;
    // Terms of one round: at most about 2^23 doubles.
    const int roundCap = std::max(blockSize, static_cast<int>(std::min<std::size_t>(
                                                 1 << 16, (std::size_t{1} << 23) / width)));
    const int workers = std::max(1, threads);
    const double total = static_cast<double>(last) + 1.0;
    if (workers == 1) {
        // One thread: the serial scan itself, in blocks of consecutive vectors
        // with the interrupt checks between them, stopping exactly at the last
        // used vector (the blocks after it do nothing).
        lyapunov::DivergenceTerms::Scratch own = curve.scratch();
        std::vector<double> term(width);
        int usedCount = 0;
        const int blocks =
            static_cast<int>((static_cast<std::int64_t>(last) + blockSize) / blockSize);
        runBlocks(
            call, blocks, 1,
            [&](int b, int) {
                const int from = b * blockSize;
                const int to = static_cast<int>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(last) + 1,
                                           static_cast<std::int64_t>(from) + blockSize));
                for (int i = from; i < to && usedCount < s.maxReferenceVectors; ++i) {
                    if (!curve.term(i, own, term.data())) continue;
                    ++usedCount;
                    for (std::size_t k = 0; k < width; ++k) out[k] += term[k];
                }
            },
            0.0, static_cast<double>(blocks));
        if (usedCount > 0)
            for (std::size_t k = 0; k < width; ++k) out[k] /= static_cast<double>(usedCount);
        call.progress(1.0, 1.0);
        return;
    }
    std::vector<lyapunov::DivergenceTerms::Scratch> scratch;
    for (int w = 0; w < workers; ++w) scratch.push_back(curve.scratch());
    std::vector<double> terms(static_cast<std::size_t>(roundCap) * width);
    std::vector<char> used(static_cast<std::size_t>(roundCap));
    int usedCount = 0;
    std::int64_t start = 0;
    while (start <= last && usedCount < s.maxReferenceVectors) {
        // The vectors still wanted, divided by the share of examined vectors
        // that were used so far (all, before the first round).
        const double wanted = static_cast<double>(s.maxReferenceVectors - usedCount);
        const double share = start == 0 ? 1.0
                                        : std::max(0.001, static_cast<double>(usedCount) /
                                                              static_cast<double>(start));
        const double guess = std::ceil(wanted / share * 1.05);
        const std::int64_t size = std::min<std::int64_t>(
            {last - start + 1, roundCap,
             std::max<std::int64_t>(static_cast<std::int64_t>(std::min(guess, 1e9)),
                                    static_cast<std::int64_t>(blockSize) * workers)});
        const int count = static_cast<int>(size);
        const int blocks = (count + blockSize - 1) / blockSize;
        const int first = static_cast<int>(start);
        runBlocks(
            call, blocks, effectiveThreads(workers, blocks),
            [&](int b, int w) {
                const int from = b * blockSize, to = std::min(count, from + blockSize);
                for (int r = from; r < to; ++r)
                    used[r] = curve.term(first + r, scratch[w],
                                         terms.data() + static_cast<std::size_t>(r) * width);
            },
            static_cast<double>(start) / blockSize, total / blockSize);
        for (int r = 0; r < count && usedCount < s.maxReferenceVectors; ++r) {
            if (!used[r]) continue;
            ++usedCount;
            const double* t = terms.data() + static_cast<std::size_t>(r) * width;
            for (std::size_t k = 0; k < width; ++k) out[k] += t[k];
        }
        start += size;
    }
    if (usedCount > 0)
        for (std::size_t k = 0; k < width; ++k) out[k] /= static_cast<double>(usedCount);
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
                        divergence(call, curve, s, t, REAL(out));
                        return out;
                    });
}

// One pass of noise reduction: a corrected copy of the series.
extern "C" SEXP chaosbox_noise_reduction(SEXP series, SEXP phaseSpace, SEXP rowCount,
                                         SEXP radius, SEXP boxes, SEXP threads, SEXP progress) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const double eps = realArg(radius, "radius");
    if (!(eps > 0.0)) Rf_errorcall(R_NilValue, "`radius` must be positive");
    const int nb = intArgIn(boxes, "boxes", 3, 46340);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const int h = chaosbox::phase_space::correctedColumn(m);
    requireReal(series, static_cast<R_xlen_t>(n) + h, "series");
    const double* x = REAL(phaseSpace);
    return callGlue(
        "the scratch of the noise reduction for `ps` and `boxes`", progress, [&](Call& call) {
            const chaosbox::phase_space::NoiseReduction pass(x, n, m, eps, nb);
            const int blockSize = 256;
            const int blocks = (n + blockSize - 1) / blockSize;
            const int workers = effectiveThreads(t, blocks);
            std::vector<std::vector<int>> lists(static_cast<std::size_t>(workers),
                                                std::vector<int>(static_cast<std::size_t>(n)));
            SEXP out = call.allocate(0, REALSXP, XLENGTH(series));
            std::copy(REAL(series), REAL(series) + XLENGTH(series), REAL(out));
            double* corrected = REAL(out);
            runBlocks(
                call, blocks, workers,
                [&](int b, int w) {
                    const int from = b * blockSize, to = std::min(n, from + blockSize);
                    pass.correct(corrected, from, to, lists[static_cast<std::size_t>(w)].data());
                },
                0.0, call.wantsProgress() ? blocks : 0.0);
            return out;
        });
}
