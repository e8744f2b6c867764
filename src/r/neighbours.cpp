// Neighbour lists of chosen vectors over the whole phase space: one grid
// (neighbours::BoxGrid) built once, the searches of the reference vectors the
// library's driver (neighbours/drivers.hpp), each list returned 1-based.
#include "fp_contract.hpp"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "glue.hpp"
#include "neighbours/drivers.hpp"

namespace chaosbox::rglue {

namespace {

// The lists found stop at maxEntries entries (GlueError naming `radius`).
SEXP neighbourLists(Call& call, const double* x, int n, int m, double radius, const int* refs,
                    int refCount, int boxes, int threads, double limit) {
    const std::int64_t maxEntries = maxListEntries(limit, refCount, false);
    neighbours::BoxGrid grid(x, n, m, boxes);
    grid.build(radius);
    std::vector<int> probe(static_cast<std::size_t>(n));
    const std::string tooLarge = memoryLimitMessage(
        "neighbour lists", "radius", static_cast<double>(maxEntries), refCount, false, limit);
    // A few references spread over all of them tell early whether the lists
    // are far beyond the cap (a radius near the data's span: sorting and
    // storing lists of every vector up to the cap takes seconds), refused when
    // their estimate is twice the cap; the count below stops the rest exactly.
    const int sample = std::min(refCount, 32);
    double seen = 0.0;
    for (int k = 0; k < sample; ++k) {
        const int at = static_cast<int>(static_cast<std::int64_t>(k) * refCount / sample);
        seen += grid.search(refs[at] - 1, probe.data());
    }
    const double estimate = sample > 0 ? seen / sample * refCount : 0.0;
    if (estimate > 2.0 * static_cast<double>(maxEntries)) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "`radius` gives neighbour lists of about %.0f entries (estimated from %d of "
                      "the vectors), which need about %.2f GB, beyond the limit of %.2f GB; use a "
                      "smaller `radius` or raise options(chaosbox.max_memory)",
                      estimate, sample, listBytes(estimate, refCount, false) / 1e9, limit / 1e9);
        throw GlueError(text);
    }
    Monitor monitor(call);
    neighbours::ReferenceLists lists;
    try {
        lists = neighbours::runReferenceLists(grid, n, refs, refCount, threads, monitor,
                                              maxEntries);
    } catch (const neighbours::TooManyEntries&) {
        throw GlueError(tooLarge);
    }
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
    const double limit = memoryLimit();
    return callGlue("the neighbour lists for `x` and `radius`", R_NilValue, [&](Call& call) {
        return neighbourLists(call, x, n, m, eps, r, count, nb, t, limit);
    });
}
