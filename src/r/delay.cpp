// The average mutual information and the autocorrelation over lags 0 ..
// max_lag: the library's drivers (embedding/drivers.hpp) on the requested
// threads, each lag counted whole by one worker.
#include "fp_contract.hpp"
#include <algorithm>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "embedding/drivers.hpp"

using namespace chaosbox::rglue;

namespace {

// The length of a double series of at most 2^31 - 1 values.
int seriesLength(SEXP series) {
    requireReal(series, 0, "x");
    require(XLENGTH(series) <= INT32_MAX, "`x` has more than 2^31 - 1 values");
    return static_cast<int>(XLENGTH(series));
}

}  // namespace

// list(mutual information for lags 0 .. maxLag, number of occupied bins).
extern "C" SEXP chaosbox_mutual_information(SEXP series, SEXP maxLag, SEXP bins, SEXP threads) {
    const int n = seriesLength(series);
    require(n >= 1, "`x` is empty");
    const int B = intArgIn(bins, "bins", 2, chaosbox::embedding::MutualInformation::kMaxBins);
    const int L = intArgIn(maxLag, "max_lag", 0, n - 1);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const double* x = REAL(series);
    return callGlue("the bins of `x`", R_NilValue, [&](Call& call) {
        const chaosbox::embedding::MutualInformation mi(x, n, B, L);
        const int lags = L + 1;
        SEXP out = call.allocate(0, VECSXP, 2);
        SEXP values = call.allocate(1, REALSXP, lags);
        SEXP occupied = call.allocate(2, INTSXP, 1);
        SET_VECTOR_ELT(out, 0, values);
        SET_VECTOR_ELT(out, 1, occupied);
        INTEGER(occupied)[0] = mi.occupiedBins();
        Monitor monitor(call);
        chaosbox::embedding::runMutualInformation(mi, L, t, monitor, REAL(values));
        return out;
    });
}

// The autocorrelation r(0 .. maxLag) (r(0) = 1).
extern "C" SEXP chaosbox_autocorrelation(SEXP series, SEXP maxLag, SEXP threads) {
    const int n = seriesLength(series);
    require(n >= 2, "`x` has fewer than two values");
    const int L = intArgIn(maxLag, "max_lag", 0, n - 1);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const double* x = REAL(series);
    return callGlue("the centred copy of `x`", R_NilValue, [&](Call& call) {
        const chaosbox::embedding::Autocorrelation ac(x, n, L);
        SEXP out = call.allocate(0, REALSXP, static_cast<R_xlen_t>(L) + 1);
        Monitor monitor(call);
        chaosbox::embedding::runAutocorrelation(ac, t, monitor, REAL(out));
        return out;
    });
}
