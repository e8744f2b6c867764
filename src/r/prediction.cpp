// Simplex projection and S-map forecasts on several threads: blocks of rows
// forecast on the workers, each row by one worker in a fixed order, so every
// thread count gives the same forecasts.
#include "fp_contract.hpp"
#include "prediction/prediction.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "glue.hpp"

using namespace chaosbox::rglue;

namespace {

constexpr int kRowsPerBlock = 64;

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

template <class Forecast>
void forecastRows(Call& call, const chaosbox::prediction::PredictionInputs& in, int neighbours,
                  int threads, const Forecast& forecast) {
    const int blocks = (in.rows + kRowsPerBlock - 1) / kRowsPerBlock;
    const int workers = effectiveThreads(threads, blocks);
    std::vector<std::unique_ptr<chaosbox::prediction::PredictionScratch>> scratch;
    for (int w = 0; w < workers; ++w)
        scratch.emplace_back(new chaosbox::prediction::PredictionScratch(in, neighbours));
    runBlocks(
        call, blocks, workers,
        [&](int b, int w) {
            const int first = b * kRowsPerBlock;
            const int last = std::min(in.rows, first + kRowsPerBlock);
            forecast(first, last, *scratch[static_cast<std::size_t>(w)]);
        },
        0.0, call.wantsProgress() ? blocks : 0.0);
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
        double* o = REAL(out);
        forecastRows(call, in, k, t, [&](int first, int last, auto& scratch) {
            chaosbox::prediction::simplexForecast(in, k, first, last, scratch, o);
        });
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
        double* o = REAL(out);
        forecastRows(call, in, 1, t, [&](int first, int last, auto& scratch) {
            chaosbox::prediction::smapForecast(in, theta, count, first, last, scratch, o);
        });
        return out;
    });
}
