// One pass of nonlinear noise reduction: the library's driver
// (phase_space/drivers.hpp) on the requested threads, bit for bit the result
// of nonlinearNoiseReduction.
#include "fp_contract.hpp"
#include <algorithm>
#include <vector>

#include "glue.hpp"
#include "neighbours/box_grid.hpp"
#include "phase_space/drivers.hpp"

using namespace chaosbox::rglue;

// One pass of noise reduction: a corrected copy of the series.
extern "C" SEXP chaosbox_noise_reduction(SEXP series, SEXP phaseSpace, SEXP rowCount,
                                         SEXP radius, SEXP boxes, SEXP threads, SEXP progress) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const double eps = realArg(radius, "radius");
    require(eps > 0.0, "`radius` is not positive");
    const int nb = intArgIn(boxes, "boxes", 3, chaosbox::neighbours::kMaxBoxesPerSide);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const int h = chaosbox::phase_space::correctedColumn(m);
    requireReal(series, static_cast<R_xlen_t>(n) + h, "series");
    const double* x = REAL(phaseSpace);
    return callGlue(
        "the scratch of the noise reduction for `x` and `boxes`", progress, [&](Call& call) {
            const chaosbox::phase_space::NoiseReduction pass(x, n, m, eps, nb);
            SEXP out = call.allocate(0, REALSXP, XLENGTH(series));
            std::copy(REAL(series), REAL(series) + XLENGTH(series), REAL(out));
            Monitor monitor(call);
            chaosbox::phase_space::runNoiseReduction(pass, n, t, monitor, REAL(out));
            return out;
        });
}
