// Local projective noise reduction for R: the library's driver
// (phase_space/drivers.hpp) on the requested threads, watched by the glue's
// monitor; every thread count gives the one-thread result bit for bit.
#include "fp_contract.hpp"
#include <algorithm>

#include "glue.hpp"
#include "phase_space/drivers.hpp"

using namespace chaosbox::rglue;
namespace ps = chaosbox::phase_space;

namespace {

// Converts the R arguments without judging their combination. That is left to
// validProjectiveSettings, so the plan can report refused settings as a value while the reduction
// raises an error for the same ones.
ps::ProjectiveSettings settingsFrom(SEXP dimension, SEXP manifold, SEXP neighbours, SEXP radius,
                                    SEXP weighted) {
    ps::ProjectiveSettings s;
    s.dimension = intArg(dimension, "dimension");
    s.manifoldDimension = intArg(manifold, "manifold_dimension");
    s.minNeighbours = intArg(neighbours, "neighbours");
    s.minRadius = realArg(radius, "radius");
    // Any nonzero integer turns weighting on, not just 1.
    s.weighted = intArg(weighted, "weighted") != 0;
    return s;
}

}  // namespace

// Bytes of scratch the reduction obtains for n samples on `threads` threads,
// whether the settings are accepted, and the largest dimension handled:
// c(bytes, valid, max_dimension).
extern "C" SEXP chaosbox_projective_plan(SEXP length, SEXP dimension, SEXP manifold,
                                         SEXP neighbours, SEXP radius, SEXP weighted,
                                         SEXP threads) {
    // Read as a double and limited to the largest 32-bit int. NaN fails both comparisons and is
    // refused; a fraction is dropped by the later casts, so 1000.7 counts as 1000.
    const double n = realArg(length, "length");
    require(n >= 0 && n <= 2147483647.0, "`length` out of range");
    const ps::ProjectiveSettings s = settingsFrom(dimension, manifold, neighbours, radius, weighted);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    // Protected by hand because this entry runs outside callGlue and has no Call to allocate
    // through.
    SEXP out = PROTECT(Rf_allocVector(REALSXP, 3));
    const bool valid = ps::validProjectiveSettings(static_cast<long long>(n), s);
    // The scratch size is asked for only with accepted settings; refused ones give c(NA, 0,
    // max_dimension), so the caller still learns the largest dimension.
    REAL(out)[0] = valid ? ps::projectiveScratchBytes(static_cast<long long>(n), s.dimension, t)
                         : NA_REAL;
    REAL(out)[1] = valid ? 1.0 : 0.0;
    REAL(out)[2] = ps::kMaxProjectiveDimension;
    UNPROTECT(1);
    return out;
}

// The reduction: list(cleaned series, mean squared correction of each
// iteration).
extern "C" SEXP chaosbox_projective_noise_reduction(SEXP series, SEXP dimension, SEXP manifold,
                                                    SEXP neighbours, SEXP radius, SEXP weighted,
                                                    SEXP iterations, SEXP threads,
                                                    SEXP progress) {
    require(TYPEOF(series) == REALSXP, "`series` is not a double vector");
    const R_xlen_t len = XLENGTH(series);
    const ps::ProjectiveSettings s = settingsFrom(dimension, manifold, neighbours, radius, weighted);
    // The settings are judged against the actual series length, before the scan of the samples and
    // any allocation.
    require(ps::validProjectiveSettings(static_cast<long long>(len), s),
            "projective settings not accepted for this series");
    const int its = intArgIn(iterations, "iterations", 1, 100000);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const double* x = REAL(series);
    // R_FINITE is false for NA, NaN and both infinities, so one such sample stops the call before
    // the reduction starts.
    for (R_xlen_t k = 0; k < len; ++k) require(R_FINITE(x[k]), "`series` has a value that is not finite");
    return callGlue(
        "the scratch of the projective noise reduction for `x` and `dimension`", progress,
        [&](Call& call) {
            SEXP result = call.allocate(0, VECSXP, 2);
            SEXP out = call.allocate(1, REALSXP, len);
            // One mean squared correction per iteration, so its length is the checked iteration
            // count.
            SEXP squares = call.allocate(2, REALSXP, its);
            SET_VECTOR_ELT(result, 0, out);
            SET_VECTOR_ELT(result, 1, squares);
            double* y = REAL(out);
            // The driver receives only y, as both input and output. Working on a copy keeps the
            // caller's R vector unchanged.
            std::copy(x, x + len, y);
            Monitor monitor(call);
            ps::runProjectiveNoiseReduction(y, static_cast<long long>(len), s, its, t, monitor,
                                            REAL(squares));
            return result;
        });
}
