// Simplex projection, S-map and locally constant forecasts: the library's
// drivers (prediction/drivers.hpp, prediction/local_constant.hpp) on the
// requested threads, watched by the glue's monitor.
#include "fp_contract.hpp"
#include "prediction/drivers.hpp"
#include "prediction/local_constant.hpp"

#include <cmath>
#include <cstdint>

#include "neighbours/box_grid.hpp"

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

// Locally constant forecasts: with `radius` a positive double, every row
// closer than it on a grid of `boxes` boxes a side, list(forecasts, counts)
// (a rows x horizons double matrix, the neighbour count of every row); with
// `radius` NULL, the `neighbours` nearest rows, list(forecasts).
extern "C" SEXP chaosbox_local_constant(SEXP phaseSpace, SEXP rowCount, SEXP futures,
                                        SEXP horizons, SEXP radius, SEXP boxes, SEXP neighbours,
                                        SEXP theilerWindow, SEXP threads, SEXP progress) {
    const chaosbox::prediction::PredictionInputs in =
        predictionInputs(phaseSpace, rowCount, futures, horizons, theilerWindow);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const bool byRadius = radius != R_NilValue;
    double r = 0.0;
    int nb = 0, k = 0;
    if (byRadius) {
        r = realArg(radius, "radius");
        require(r > 0.0 && std::isfinite(r), "`radius` is not positive and finite");
        nb = intArgIn(boxes, "boxes", 3, chaosbox::neighbours::kMaxBoxesPerSide);
    } else {
        k = intArgIn(neighbours, "neighbours", 1, INT32_MAX);
    }
    return callGlue("the scratch of the locally constant forecasts for `x`", progress, [&](Call& call) {
        SEXP out = call.allocate(0, REALSXP, static_cast<R_xlen_t>(in.rows) * in.horizons);
        // The matrix shape here, so that the caller need not copy the forecasts into one.
        SEXP dim = call.allocate(3, INTSXP, 2);
        INTEGER(dim)[0] = in.rows;
        INTEGER(dim)[1] = in.horizons;
        Rf_setAttrib(out, R_DimSymbol, dim);
        SEXP counts = byRadius ? call.allocate(1, INTSXP, in.rows) : R_NilValue;
        Monitor monitor(call);
        if (byRadius) {
            chaosbox::prediction::runRadiusForecast(in, r, nb, t, monitor, REAL(out), INTEGER(counts));
        } else {
            chaosbox::prediction::runNeighbourForecast(in, k, t, monitor, REAL(out));
        }
        SEXP result = call.allocate(2, VECSXP, byRadius ? 2 : 1);
        SET_VECTOR_ELT(result, 0, out);
        if (byRadius) SET_VECTOR_ELT(result, 1, counts);
        return result;
    });
}
