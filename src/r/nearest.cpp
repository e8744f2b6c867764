// The exact k-nearest-neighbour search (src/neighbours/nearest.hpp) for R: the
// outputs filled with NA, then the library's driver (neighbours/drivers.hpp):
// the set-up and the blocks of queries between interrupt checks, the rows
// written 1-based.
#include "fp_contract.hpp"
#include <algorithm>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "neighbours/drivers.hpp"

namespace chaosbox::rglue {

namespace {

// The cell count n * k is formed in R_xlen_t because it can pass the int range: n = 100000 with k
// = 50000 gives 5,000,000,000 cells.
SEXP nearest(Call& call, const double* x, int n, int m, int k, int theilerWindow, int threads) {
    SEXP index = call.allocate(0, INTSXP, static_cast<R_xlen_t>(n) * k);
    SEXP distance = call.allocate(1, REALSXP, static_cast<R_xlen_t>(n) * k);
    int* outIndex = INTEGER(index);
    double* outDistance = REAL(distance);
    // Any cell the driver leaves unwritten therefore reaches R as NA, in the indices and the
    // distances alike.
    std::fill(outIndex, outIndex + static_cast<std::ptrdiff_t>(n) * k, NA_INTEGER);
    std::fill(outDistance, outDistance + static_cast<std::ptrdiff_t>(n) * k, NA_REAL);

    neighbours::NearestNeighbours search(x, n, m, k, theilerWindow);
    Monitor monitor(call);
    neighbours::runNearest(search, threads, monitor, outIndex, outDistance, 1);
    // A slot of its own, since index and distance in slots 0 and 1 are still needed until the list
    // holds them.
    SEXP result = call.allocate(2, VECSXP, 2);
    SET_VECTOR_ELT(result, 0, index);
    SET_VECTOR_ELT(result, 1, distance);
    return result;
}

}  // namespace

}  // namespace chaosbox::rglue

using namespace chaosbox::rglue;

extern "C" SEXP chaosbox_nearest(SEXP phaseSpace, SEXP rowCount, SEXP k, SEXP theilerWindow,
                                 SEXP threads) {
    // The row count is checked first because matrixColumns derives the column count from it.
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const int kk = intArgIn(k, "k", 1, INT32_MAX);
    // Unlike the other counts, the window may be 0.
    const int w = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const double* x = REAL(phaseSpace);
    // This entry takes no progress argument, so R_NilValue stands in its place.
    return callGlue("the scratch of the nearest-neighbour search", R_NilValue, [&](Call& call) {
        return nearest(call, x, n, m, kk, w, t);
    });
}
