// Neighbour lists of chosen vectors over the whole phase space: one grid
// (neighbours::BoxGrid) built once, the searches of the reference vectors the
// library's driver (neighbours/drivers.hpp), each list returned 1-based.
#include "fp_contract.hpp"
#include <algorithm>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "neighbours/drivers.hpp"

namespace chaosbox::rglue {

namespace {

SEXP neighbourLists(Call& call, const double* x, int n, int m, double radius, const int* refs,
                    int refCount, int boxes, int threads) {
    neighbours::BoxGrid grid(x, n, m, boxes);
    grid.build(radius);
    Monitor monitor(call);
    const neighbours::ReferenceLists lists =
        neighbours::runReferenceLists(grid, n, refs, refCount, threads, monitor);
    const int blocks = static_cast<int>(lists.blocks.size());
    constexpr int kReferencesPerBlock = neighbours::ReferenceLists::kReferencesPerBlock;
    const std::vector<std::vector<int>>& found = lists.blocks;
    const std::vector<int>& lengths = lists.lengths;
    SEXP result = call.allocate(0, VECSXP, refCount);
    int r = 0;
    for (int b = 0; b < blocks; ++b) {
        const int* from = found[static_cast<std::size_t>(b)].data();
        for (; r < refCount && r < (b + 1) * kReferencesPerBlock; ++r) {
            const int count = lengths[static_cast<std::size_t>(r)];
            SEXP list = call.allocate(1, INTSXP, count);
            int* to = INTEGER(list);
            for (int t = 0; t < count; ++t) to[t] = from[t] + 1;
            from += count;
            SET_VECTOR_ELT(result, r, list);
        }
    }
    return result;
}

}  // namespace

}  // namespace chaosbox::rglue

using namespace chaosbox::rglue;

// For each 1-based row refs[r] of the phase space: every other row within
// `radius` in the maximum norm (the grid's candidate test), ascending, 1-based.
extern "C" SEXP chaosbox_neighbour_lists(SEXP phaseSpace, SEXP rowCount, SEXP radius, SEXP refs,
                                         SEXP boxes, SEXP threads) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const double eps = realArg(radius, "radius");
    const int nb = intArgIn(boxes, "boxes", 3, chaosbox::neighbours::kMaxBoxesPerSide);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    require(TYPEOF(refs) == INTSXP && XLENGTH(refs) <= INT32_MAX,
            "`indices` is not an integer vector");
    const int count = static_cast<int>(XLENGTH(refs));
    const int* r = INTEGER(refs);
    for (int k = 0; k < count; ++k)
        if (r[k] == NA_INTEGER || r[k] < 1 || r[k] > n)
            require(false, "`indices` are not rows 1 .. n of `x`");
    const double* x = REAL(phaseSpace);
    return callGlue("the scratch of the neighbour search for `x` and `boxes`", R_NilValue,
                    [&](Call& call) { return neighbourLists(call, x, n, m, eps, r, count, nb, t); });
}
