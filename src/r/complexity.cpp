// Template matches (sample and approximate entropy) and ordinal pattern
// counts (permutation entropy): the library's drivers (entropies/drivers.hpp)
// on the requested threads, watched by the glue's monitor.
#include "fp_contract.hpp"
#include <algorithm>
#include <cstdint>
#include <vector>

#include "entropies/drivers.hpp"
#include "glue.hpp"

using namespace chaosbox::rglue;

// Template matches of `series`: with perTemplate FALSE the numbers of
// matching pairs (a double vector: length m, length m + 1); with perTemplate
// TRUE a list of two integer vectors, the matches of each template.
extern "C" SEXP chaosbox_template_matches(SEXP series, SEXP dimension, SEXP delay, SEXP radius,
                                          SEXP theilerWindow, SEXP rows, SEXP longerRows,
                                          SEXP perTemplate, SEXP threads, SEXP progress) {
    // The type is tested first, so XLENGTH and REAL only meet a double vector. The upper limit
    // keeps the cast to int below exact.
    require(TYPEOF(series) == REALSXP && XLENGTH(series) >= 1 && XLENGTH(series) <= INT32_MAX,
            "`series` is not a double vector of 1 to 2^31 - 1 values");
    // `in` borrows R's memory: `series` points into the caller's vector, which R keeps alive for
    // the length of the .Call.
    chaosbox::entropies::TemplateInputs in;
    in.series = REAL(series);
    in.length = static_cast<int>(XLENGTH(series));
    in.dimension = intArgIn(dimension, "dimension", 1, INT32_MAX);
    in.delay = intArgIn(delay, "delay", 1, INT32_MAX);
    in.radius = realArg(radius, "radius");
    in.theilerWindow = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    in.rows = intArgIn(rows, "rows", 1, INT32_MAX);
    // Zero is allowed here but not for `rows`: 2 values with dimension 2 and delay 1 hold one
    // vector of length 2 and none of length 3.
    in.longerRows = intArgIn(longerRows, "longer_rows", 0, INT32_MAX);
    // An R logical is an int with a third value, NA. It is nonzero, so without this test the line
    // below would read it as TRUE.
    require(TYPEOF(perTemplate) == LGLSXP && XLENGTH(perTemplate) == 1 &&
                LOGICAL(perTemplate)[0] != NA_LOGICAL,
            "`per_template` is not TRUE or FALSE");
    const bool each = LOGICAL(perTemplate)[0] != 0;
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    // The tests above look at one argument at a time; this one sees them together, and must pass
    // before TemplateMatches is built from them.
    require(chaosbox::entropies::validTemplateInputs(in),
            "template inputs (finite series, radius > 0, ranges inside the series)");
    return callGlue("the template grid for `x` (a copy of the templates and a box per template)",
                    progress, [&](Call& call) {
                        // Both branches below read this one object, so it is built before the
                        // choice between them.
                        const chaosbox::entropies::TemplateMatches count(in);
                        Monitor monitor(call);
                        if (each) {
                            SEXP out = call.allocate(0, VECSXP, 2);
                            // Both vectors have in.rows elements, also the one for length m + 1,
                            // although `longerRows` is a separate number.
                            SEXP shorter = call.allocate(1, INTSXP, in.rows);
                            SET_VECTOR_ELT(out, 0, shorter);
                            SEXP longer = call.allocate(2, INTSXP, in.rows);
                            SET_VECTOR_ELT(out, 1, longer);
                            // The driver writes straight into the two R vectors, so they have to
                            // exist, and hang on the list, before it runs.
                            chaosbox::entropies::runTemplatesEach(count, t, monitor,
                                                                  INTEGER(shorter),
                                                                  INTEGER(longer));
                            return out;
                        }
                        const chaosbox::entropies::TemplatePairs pairs =
                            chaosbox::entropies::runTemplatePairs(count, t, monitor);
                        // The counts stay in 64 bits until they are stored: 100000 templates can
                        // already give about 5e9 pairs, more than an R integer holds, hence the
                        // double vector.
                        const std::int64_t shorter = pairs.shorter, longer = pairs.longer;
                        SEXP out = call.allocate(0, REALSXP, 2);
                        // At most 2^61 pairs; exact as doubles up to 2^53 (N < 2^27).
                        REAL(out)[0] = static_cast<double>(shorter);
                        REAL(out)[1] = static_cast<double>(longer);
                        return out;
                    });
}

// Ordinal pattern counts of the vectors 0 .. vectors - 1: a list of the
// m! counts (double) and the number of vectors holding a tie.
extern "C" SEXP chaosbox_ordinal_patterns(SEXP series, SEXP dimension, SEXP delay, SEXP vectors,
                                          SEXP threads, SEXP progress) {
    // An empty series is not refused here. With 0 vectors and dimension 1 the range test below
    // reads 0 + 0 <= 0 and passes; with dimension 3 and delay 1 it reads 0 + 2 <= 0 and fails.
    require(TYPEOF(series) == REALSXP && XLENGTH(series) <= INT32_MAX,
            "`series` is not a double vector of at most 2^31 - 1 values");
    const int m = intArgIn(dimension, "dimension", 1, chaosbox::entropies::kMaxOrdinalDimension);
    const int tau = intArgIn(delay, "delay", 1, INT32_MAX);
    const int n = intArgIn(vectors, "vectors", 0, INT32_MAX);
    // Vector n - 1 ends at index n - 1 + (m - 1) * tau, which must lie inside the series. With 10
    // values, m = 3 and tau = 2, n may be 6: vector 5 reads indices 5, 7 and 9. The sum is formed
    // in 64 bits because (m - 1) * tau can exceed an int.
    require(static_cast<std::int64_t>(n) + static_cast<std::int64_t>(m - 1) * tau <=
                static_cast<std::int64_t>(XLENGTH(series)),
            "`vectors` reach beyond the series");
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const double* x = REAL(series);
    return callGlue("the ordinal pattern counts for `dimension`", progress, [&](Call& call) {
        const int patterns = chaosbox::entropies::patternCount(m);
        std::vector<std::int64_t> counts(static_cast<std::size_t>(patterns), 0);
        Monitor monitor(call);
        // The driver fills `counts` and returns the tied vectors separately, so the two parts of
        // the result come from one pass.
        const std::int64_t tieCount =
            chaosbox::entropies::runOrdinalPatterns(x, n, m, tau, t, monitor, counts.data());
        SEXP out = call.allocate(0, VECSXP, 2);
        SEXP c = call.allocate(1, REALSXP, patterns);
        SET_VECTOR_ELT(out, 0, c);
        SEXP tied = call.allocate(2, REALSXP, 1);
        SET_VECTOR_ELT(out, 1, tied);
        // R has no 64-bit integer vector, so the counts are copied to doubles. This is exact, as
        // there are fewer than 2^31 vectors to count.
        for (int k = 0; k < patterns; ++k) REAL(c)[k] = static_cast<double>(counts[static_cast<std::size_t>(k)]);
        REAL(tied)[0] = static_cast<double>(tieCount);
        return out;
    });
}
