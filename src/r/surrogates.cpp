// Surrogate series: the library's driver (surrogates/drivers.hpp) on the
// requested threads, watched by the glue's monitor; one block per surrogate,
// each a function of its own seed, so the result is the same for every thread
// count.
#include "fp_contract.hpp"
#include <cstdint>

#include "glue.hpp"
#include "surrogates/drivers.hpp"

using namespace chaosbox::rglue;
namespace ps = chaosbox::surrogates;

// list(series = n x count values, iterations, spectral deviation, value
// deviation, stop code: 0 none, 1 tolerance, 2 fixed point, 3 iteration limit).
extern "C" SEXP chaosbox_surrogates(SEXP series, SEXP method, SEXP seeds, SEXP tolerance,
                                    SEXP maxIterations, SEXP exactSpectrum, SEXP threads,
                                    SEXP progress) {
    if (TYPEOF(series) != REALSXP || XLENGTH(series) < 1 || XLENGTH(series) > INT32_MAX)
        Rf_errorcall(R_NilValue, "`x` must be a double vector of 1 to 2^31 - 1 values");
    if (TYPEOF(seeds) != INTSXP || XLENGTH(seeds) < 1 || XLENGTH(seeds) > INT32_MAX)
        Rf_errorcall(R_NilValue, "`seed` must be an integer vector of at least one seed");
    ps::SurrogateSettings s;
    s.method = static_cast<ps::SurrogateMethod>(intArgIn(method, "method", 0, 3));
    s.tolerance = realArg(tolerance, "tolerance");
    if (!(s.tolerance >= 0.0)) Rf_errorcall(R_NilValue, "`tolerance` must be at least 0");
    s.maxIterations = intArgIn(maxIterations, "max_iter", 0, INT32_MAX);
    s.exactSpectrum = intArgIn(exactSpectrum, "end", 0, 1) == 1;
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int n = static_cast<int>(XLENGTH(series));
    const int count = static_cast<int>(XLENGTH(seeds));
    const double* x = REAL(series);
    const int* seed = INTEGER(seeds);
    return callGlue("the surrogates for `x` and `n_surrogates`", progress, [&](Call& call) {
        const ps::SurrogateMaker maker(x, n, s);
        SEXP values = call.allocate(0, REALSXP, static_cast<R_xlen_t>(n) * count);
        SEXP iterations = call.allocate(1, INTSXP, count);
        SEXP deviation = call.allocate(2, REALSXP, count);
        SEXP valueDeviation = call.allocate(3, REALSXP, count);
        SEXP stopped = call.allocate(4, INTSXP, count);
        SEXP result = call.allocate(5, VECSXP, 5);
        SET_VECTOR_ELT(result, 0, values);
        SET_VECTOR_ELT(result, 1, iterations);
        SET_VECTOR_ELT(result, 2, deviation);
        SET_VECTOR_ELT(result, 3, valueDeviation);
        SET_VECTOR_ELT(result, 4, stopped);
        chaosbox::rglue::Monitor monitor(call);
        ps::runSurrogates(maker, s, n, seed, count, t, monitor,
                          {REAL(values), INTEGER(iterations), REAL(deviation),
                           REAL(valueDeviation), INTEGER(stopped)});
        return result;
    });
}
