// Limits and scratch sizes the R code asks the native code for, so that no
// number of the kernels is copied into R: the largest boxes per side of a
// grid, and the scratch a .C routine obtains for itself.
#include "fp_contract.hpp"
#include <cstring>

#include "glue.hpp"
#include "neighbours/box_grid.hpp"
#include "phase_space/space_time_plot.hpp"

using namespace chaosbox::rglue;

// The largest boxes per side whose box table (nb*nb + 1 ints) fits 32 bits.
extern "C" SEXP chaosbox_max_boxes() { return Rf_ScalarInteger(chaosbox::neighbours::kMaxBoxesPerSide); }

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
