// One pass of nonlinear noise reduction on several threads, bit for bit the
// result of nonlinearNoiseReduction.
#include "fp_contract.hpp"
#include <algorithm>
#include <vector>

#include "glue.hpp"
#include "neighbours/box_grid.hpp"
#include "phase_space/noise_reduction.hpp"

using namespace chaosbox::rglue;

// One pass of noise reduction: a corrected copy of the series.
extern "C" SEXP chaosbox_noise_reduction(SEXP series, SEXP phaseSpace, SEXP rowCount,
                                         SEXP radius, SEXP boxes, SEXP threads, SEXP progress) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const double eps = realArg(radius, "radius");
    // A NaN radius fails this comparison as well, so it is refused along with zero and negative
    // values.
    require(eps > 0.0, "`radius` is not positive");
    const int nb = intArgIn(boxes, "boxes", 3, chaosbox::neighbours::kMaxBoxesPerSide);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    // The corrected column h sets how far the series must reach past the row count: n + h values
    // at least, added in R_xlen_t so that the sum cannot overflow an int.
    const int h = chaosbox::phase_space::correctedColumn(m);
    requireReal(series, static_cast<R_xlen_t>(n) + h, "series");
    const double* x = REAL(phaseSpace);
    return callGlue(
        "the scratch of the noise reduction for `x` and `boxes`", progress, [&](Call& call) {
            const chaosbox::phase_space::NoiseReduction pass(x, n, m, eps, nb);
            const int blockSize = 256;
            // Rounds up so that a short last block is kept: n = 1000 gives 1255 / 256 = 4 blocks,
            // the last covering rows 768 to 999.
            const int blocks = (n + blockSize - 1) / blockSize;
            const int workers = effectiveThreads(t, blocks);
            // Each worker has its own list with room for n entries, one for each row of the phase
            // space.
            std::vector<std::vector<int>> lists(static_cast<std::size_t>(workers),
                                                std::vector<int>(static_cast<std::size_t>(n)));
            SEXP out = call.allocate(0, REALSXP, XLENGTH(series));
            // The output starts as a copy of the series, so values the pass does not correct keep
            // their input value and the caller's vector is not modified.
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
