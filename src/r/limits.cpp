// Limits, rules and scratch sizes the R code asks the native code for, so
// that no number of the kernels is copied into R: the limits of the
// arguments, the rules of the generalized sums for a data size, and the
// scratch a .C routine obtains for itself.
#include "fp_contract.hpp"
#include <cstring>

#include "dimensions/generalized_sums.hpp"
#include "embedding/mutual_information.hpp"
#include "glue.hpp"
#include "neighbours/box_grid.hpp"
#include "phase_space/space_time_plot.hpp"
#include "recurrence/drivers.hpp"

using namespace chaosbox::rglue;

namespace {

SEXP namedList(const char* const* names, const SEXP* values, int count) {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
    SEXP n = PROTECT(Rf_allocVector(STRSXP, count));
    for (int k = 0; k < count; ++k) {
        SET_VECTOR_ELT(out, k, values[k]);
        SET_STRING_ELT(n, k, Rf_mkChar(names[k]));
    }
    Rf_setAttrib(out, R_NamesSymbol, n);
    UNPROTECT(2);
    return out;
}

}  // namespace

// list(boxes: the largest boxes per side, whose box table (nb*nb + 1 ints)
// fits 32 bits; bins: the most bins of the mutual information; pixels: the
// largest recurrence picture per side; order: the largest |q| of the
// generalized sums; subdivision: boxes per radius of the recurrence sweep's
// grid, whose rows scan that many boxes to each side).
extern "C" SEXP chaosbox_limits() {
    static const char* const names[] = {"boxes", "bins", "pixels", "order", "subdivision"};
    SEXP values[5];
    values[0] = PROTECT(Rf_ScalarInteger(chaosbox::neighbours::kMaxBoxesPerSide));
    values[1] = PROTECT(Rf_ScalarInteger(chaosbox::embedding::MutualInformation::kMaxBins));
    values[2] = PROTECT(Rf_ScalarInteger(chaosbox::recurrence::kMaxPixels));
    values[3] = PROTECT(Rf_ScalarInteger(chaosbox::dimensions::kMaxOrder));
    values[4] = PROTECT(Rf_ScalarInteger(chaosbox::neighbours::kMaxReach));
    SEXP out = namedList(names, values, 5);
    UNPROTECT(5);
    return out;
}

// The rules of the generalized sums (and of every sum over references
// w' <= i < N - w') for N vectors and a window w' (pairs |j - i| > w'):
// list(references M, pairs M (M - 1), max_window: the largest w' leaving two
// references, order_range: the orders whose powers and normaliser stay finite).
extern "C" SEXP chaosbox_sum_rules(SEXP vectorCount, SEXP theilerWindow) {
    const int n = intArgIn(vectorCount, "n", 0, INT32_MAX);
    const int w = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const chaosbox::dimensions::GeneralizedRules r = chaosbox::dimensions::generalizedRules(n, w);
    static const char* const names[] = {"references", "pairs", "max_window", "order_range"};
    SEXP values[4];
    values[0] = PROTECT(Rf_ScalarReal(static_cast<double>(r.references)));
    values[1] = PROTECT(Rf_ScalarReal(r.pairs));
    values[2] = PROTECT(Rf_ScalarInteger(r.maxWindow));
    values[3] = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(values[3])[0] = r.lowestOrder;
    INTEGER(values[3])[1] = r.highestOrder;
    SEXP out = namedList(names, values, 4);
    UNPROTECT(4);
    return out;
}

// Bytes of scratch the .C routine `routine` obtains besides the arrays passed
// to it, for `levels` distance levels (spaceTimePlot); NA for a routine the
// package does not call through .C.
extern "C" SEXP chaosbox_scratch_bytes(SEXP routine, SEXP levels) {
    require(TYPEOF(routine) == STRSXP && XLENGTH(routine) == 1 &&
                STRING_ELT(routine, 0) != NA_STRING,
            "`routine` is not a single string");
    const char* name = CHAR(STRING_ELT(routine, 0));
    if (std::strcmp(name, "spaceTimePlot") == 0)
        return Rf_ScalarReal(static_cast<double>(
            chaosbox::phase_space::spaceTimePlotScratchBytes(intArg(levels, "levels"))));
    // These obtain nothing: they work in the arrays they are given.
    for (const char* none : {"poincareMap", "boxAssistant", "neighbourSearchFromBoxes"})
        if (std::strcmp(name, none) == 0) return Rf_ScalarReal(0.0);
    return Rf_ScalarReal(NA_REAL);
}
