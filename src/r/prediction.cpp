// Simplex projection and S-map forecasts: the library's drivers
// (prediction/drivers.hpp) on the requested threads, watched by the glue's
// monitor.
#include "fp_contract.hpp"
#include "prediction/drivers.hpp"

#include <cstdint>

#include "glue.hpp"

using namespace chaosbox::rglue;

namespace {

chaosbox::prediction::PredictionInputs predictionInputs(SEXP phaseSpace, SEXP rowCount,
                                                         SEXP futures, SEXP horizons,
                                                         SEXP theilerWindow) {
    chaosbox::prediction::PredictionInputs in;
    in.rows = intArgIn(rowCount, "rows", 1, INT32_MAX);
    in.columns = matrixColumns(phaseSpace, in.rows);
    in.horizons = intArgIn(horizons, "horizons", 1, INT32_MAX);
    requireReal(futures, static_cast<R_xlen_t>(in.rows) * in.horizons, "futures");
    in.theilerWindow = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    in.phaseSpace = REAL(phaseSpace);
    in.futures = REAL(futures);
    return in;
}

}  // namespace

// Simplex forecasts: a rows x horizons double matrix.
extern "C" SEXP chaosbox_simplex(SEXP phaseSpace, SEXP rowCount, SEXP futures, SEXP horizons,
                                 SEXP neighbours, SEXP theilerWindow, SEXP threads, SEXP progress) {
    const chaosbox::prediction::PredictionInputs in =
        predictionInputs(phaseSpace, rowCount, futures, horizons, theilerWindow);
    const int k = intArgIn(neighbours, "neighbours", 1, INT32_MAX);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    return callGlue("the scratch of the simplex forecasts for `x`", progress, [&](Call& call) {
        SEXP out = call.allocate(0, REALSXP, static_cast<R_xlen_t>(in.rows) * in.horizons);
        Monitor monitor(call);
        chaosbox::prediction::runSimplex(in, k, t, monitor, REAL(out));
        return out;
    });
}

// S-map forecasts: rows x horizons x thetas doubles.
extern "C" SEXP chaosbox_smap(SEXP phaseSpace, SEXP rowCount, SEXP futures, SEXP horizons,
                              SEXP thetas, SEXP theilerWindow, SEXP threads, SEXP progress) {
    const chaosbox::prediction::PredictionInputs in =
        predictionInputs(phaseSpace, rowCount, futures, horizons, theilerWindow);
    require(TYPEOF(thetas) == REALSXP && XLENGTH(thetas) >= 1 && XLENGTH(thetas) <= 100000,
            "`theta` is not a double vector of 1 to 100000 values");
    const int count = static_cast<int>(XLENGTH(thetas));
    const double* theta = REAL(thetas);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    return callGlue("the scratch of the S-map forecasts for `x`", progress, [&](Call& call) {
        SEXP out = call.allocate(0, REALSXP, static_cast<R_xlen_t>(in.rows) * in.horizons * count);
        Monitor monitor(call);
        chaosbox::prediction::runSmap(in, theta, count, t, monitor, REAL(out));
        return out;
    });
}
