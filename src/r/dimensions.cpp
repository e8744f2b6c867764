// Correlation sums, generalized correlation sums and fixed-mass information
// dimension: the library's drivers (dimensions/drivers.hpp) on the requested
// threads, watched by the glue's monitor, bit for bit the results of corrDim,
// corrDimFromTakens, generalizedCorrDim, generalizedCorrDimFromTakens and
// informationDimension (which are the same drivers on one thread).
#include "fp_contract.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dimensions/drivers.hpp"
#include "glue.hpp"

namespace chaosbox::rglue {

namespace {

// What sizes the per-thread and per-block counts of the sums.
const char* radiiScratch(bool generalized, bool sweep) {
    // The callers hand this text to sizedBy along with the run, so it names the arguments that
    // make the counts large. These are string literals, so the returned pointer stays valid.
    if (generalized)
        return sweep ? "the counts of the generalized correlation sums for `radii` and `dimensions`"
                     : "the counts of the generalized correlation sums for `radii`";
    return sweep ? "the counts of the correlation sums for `radii` and `dimensions`"
                 : "the counts of the correlation sums for `radii`";
}

// At least one radius is required, so a sum has at least one value per dimension, and the upper
// limit keeps the cast to int exact.
int radiusCount(SEXP radii) {
    require(TYPEOF(radii) == REALSXP && XLENGTH(radii) >= 1 && XLENGTH(radii) <= INT32_MAX,
            "`radii` is not a double vector of 1 to 2^31 - 1 radii");
    return static_cast<int>(XLENGTH(radii));
}

}  // namespace

}  // namespace chaosbox::rglue

using namespace chaosbox::rglue;

namespace {

// The arguments the two sum entry points share, unpacked and checked once.
struct SumArgs {
    int rows = 0, columns = 0, lag = 0, lo = 0, hi = 0, nb = 0, w = 0, threads = 0;
    // dimensionCount starts at 1 because the phase-space form has a single dimension; sumArgs
    // raises it only when a series is given. The number of results is dimensionCount *
    // radiusCount.
    int radiusCount = 0, length = 0, dimensionCount = 1;
    const double* x = nullptr;
    const double* radii = nullptr;
    const double* series = nullptr;  // null: the phase-space form
};

// Turns the R arguments into plain numbers and pointers, so that both entry points start from the
// same checks. The pointers go into R's own vectors and are valid only while the .Call lasts.
// `rows` is read first because matrixColumns needs it.
SumArgs sumArgs(SEXP series, SEXP phaseSpace, SEXP rowCount, SEXP timeLag, SEXP minDim,
                SEXP maxDim, SEXP radii, SEXP boxes, SEXP theilerWindow, SEXP threads) {
    SumArgs a;
    a.rows = intArg(rowCount, "rows");
    a.columns = matrixColumns(phaseSpace, a.rows);
    a.lag = intArg(timeLag, "delay");
    a.lo = intArg(minDim, "min_dimension");
    a.hi = intArg(maxDim, "max_dimension");
    a.nb = intArg(boxes, "boxes");
    a.w = intArg(theilerWindow, "theiler_window");
    a.threads = intArg(threads, "threads");
    a.radiusCount = radiusCount(radii);
    // Without a series the delay and the two dimension limits are still converted to int above,
    // but then nothing tests them and the plan for the phase space does not receive them.
    if (series != R_NilValue) {
        require(TYPEOF(series) == REALSXP && XLENGTH(series) <= INT32_MAX,
                "`series` is not a double vector of at most 2^31 - 1 values");
        // The phase space passed in must be the one of the smallest dimension, so its column count
        // has to equal min_dimension. hi >= lo keeps the number of dimensions at 1 or more.
        require(a.lo == a.columns && a.hi >= a.lo && a.lag >= 0,
                "dimensions not from ncol(ps) upwards, or `delay` < 0");
        a.series = REAL(series);
        a.length = static_cast<int>(XLENGTH(series));
        // Both ends count: dimensions 2 to 5 give 4.
        a.dimensionCount = a.hi - a.lo + 1;
    }
    a.x = REAL(phaseSpace);
    a.radii = REAL(radii);
    return a;
}

// Makes a result of one value per dimension and radius, so 4 dimensions and 20 radii give 80. The
// product is formed in R_xlen_t because two ints can overflow. The fill starts the sums at 0, as R
// does not clear a new numeric vector. A second vector in the same call needs another `slot`.
SEXP zeroedSums(Call& call, const SumArgs& a, int slot = 0) {
    SEXP out = call.allocate(slot, REALSXP, static_cast<R_xlen_t>(a.dimensionCount) * a.radiusCount);
    std::fill(REAL(out), REAL(out) + XLENGTH(out), 0.0);
    return out;
}

}  // namespace

// Correlation sums: series NULL for corrDimFromTakens over the phase space
// (R values), else corrDim over dimensions minDim .. maxDim (D x R values).
extern "C" SEXP chaosbox_correlation_sums(SEXP series, SEXP phaseSpace, SEXP rowCount,
                                          SEXP timeLag, SEXP minDim, SEXP maxDim, SEXP radii,
                                          SEXP boxes, SEXP theilerWindow, SEXP threads,
                                          SEXP progress) {
    // The arguments are checked before callGlue is entered, so a bad one is reported before
    // anything is allocated.
    const SumArgs a = sumArgs(series, phaseSpace, rowCount, timeLag, minDim, maxDim, radii,
                              boxes, theilerWindow, threads);
    return callGlue(
        "the scratch of the correlation sums for `x` and `boxes`", progress, [&](Call& call) {
            SEXP out = zeroedSums(call, a);
            // A null series pointer selects the phase-space plan. Both forms give the same plan
            // type, so the code after this point need not know which one was asked for.
            const chaosbox::dimensions::CorrelationPlan plan =
                a.series ? chaosbox::dimensions::corrDimPlan(a.series, a.length, a.x, a.lag, a.rows,
                                                             a.lo, a.hi, a.radii, a.radiusCount,
                                                             a.nb, a.w)
                         : chaosbox::dimensions::corrDimFromTakensPlan(
                               a.x, a.rows, a.columns, a.radii, a.radiusCount, a.nb, a.w);
            // The exact pair counts behind the sums ride along as an attribute.
            SEXP pairs = zeroedSums(call, a, 1);
            Monitor monitor(call);
            // The counts are the driver's only allocation besides the plan's.
            sizedBy(radiiScratch(false, plan.inputs.dimensions > 1), [&] {
                // `out` and `pairs` have the same length and layout, so the count at an index
                // belongs to the sum at that index.
                chaosbox::dimensions::runCorrelation(plan, a.threads, monitor, REAL(out),
                                                     REAL(pairs));
            });
            // As an attribute the counts leave the return value an ordinary numeric vector, so
            // callers that want only the sums need not change.
            Rf_setAttrib(out, Rf_install("pairs"), pairs);
            return out;
        });
}

// Generalized correlation sums of order q, as above.
extern "C" SEXP chaosbox_generalized_sums(SEXP series, SEXP phaseSpace, SEXP rowCount,
                                          SEXP timeLag, SEXP minDim, SEXP maxDim, SEXP order,
                                          SEXP radii, SEXP boxes, SEXP theilerWindow,
                                          SEXP threads, SEXP progress) {
    const SumArgs a = sumArgs(series, phaseSpace, rowCount, timeLag, minDim, maxDim, radii,
                              boxes, theilerWindow, threads);
    // The order is read here because SumArgs holds only what both kinds of sum share.
    const int q = intArg(order, "order");
    return callGlue("the scratch of the generalized correlation sums for `x` and `boxes`", progress,
                    [&](Call& call) {
                        // Unlike the plain sums, this result carries no pair counts, so one vector
                        // is enough.
                        SEXP out = zeroedSums(call, a);
                        const chaosbox::dimensions::GeneralizedPlan plan =
                            a.series
                                ? chaosbox::dimensions::generalizedCorrDimPlan(
                                      a.series, a.length, a.x, a.lag, a.rows, a.lo, a.hi, q,
                                      a.radii, a.radiusCount, a.nb, a.w)
                                : chaosbox::dimensions::generalizedCorrDimFromTakensPlan(
                                      a.x, a.rows, a.columns, q, a.radii, a.radiusCount, a.nb, a.w);
                        Monitor monitor(call);
                        sizedBy(radiiScratch(true, plan.inputs.dimensions > 1), [&] {
                            chaosbox::dimensions::runGeneralized(plan, a.threads, monitor,
                                                                 REAL(out));
                        });
                        return out;
                    });
}

// Mean log10 k-th-neighbour distance for every mass (informationDimension).
extern "C" SEXP chaosbox_information_dimension(SEXP phaseSpace, SEXP rowCount, SEXP masses,
                                               SEXP initialRadius, SEXP radiusFactor,
                                               SEXP boxes, SEXP referenceCount,
                                               SEXP theilerWindow, SEXP maxNeighbours,
                                               SEXP threads, SEXP progress) {
    // The braces set every field to zero or null first, so a field not assigned below has a known
    // value.
    chaosbox::dimensions::FixedMassInputs a{};
    a.vectorCount = intArg(rowCount, "rows");
    a.embeddingDim = matrixColumns(phaseSpace, a.vectorCount);
    a.phaseSpace = REAL(phaseSpace);
    a.initialRadius = realArg(initialRadius, "initial_radius");
    a.radiusFactor = realArg(radiusFactor, "radius_factor");
    a.boxesPerSide = intArg(boxes, "boxes");
    // There is no box table to pass in from R, so the pointer is left null.
    a.boxStart = nullptr;
    a.referenceCount = intArg(referenceCount, "references");
    a.theilerWindow = intArg(theilerWindow, "theiler_window");
    a.maxNeighbours = intArg(maxNeighbours, "max_neighbours");
    const int t = intArg(threads, "threads");
    // An empty `masses` is accepted and gives a result of length 0.
    require(TYPEOF(masses) == REALSXP && XLENGTH(masses) <= INT32_MAX,
            "`masses` is not a double vector");
    // Both ends are allowed: 3 boxes pass, 2 do not. The test stands before callGlue, so no
    // scratch is sized from a number outside this range.
    require(a.boxesPerSide >= 3 && a.boxesPerSide <= chaosbox::neighbours::kMaxBoxesPerSide,
            "`boxes` outside [3, kMaxBoxesPerSide]");
    const int count = static_cast<int>(XLENGTH(masses));
    const double* mass = REAL(masses);
    return callGlue("the scratch of the information dimension for `x` and `boxes`", progress,
                    [&](Call& call) {
                        // One value per mass, in the order of `masses`; the driver writes them in
                        // place.
                        SEXP out = call.allocate(0, REALSXP, count);
                        Monitor monitor(call);
                        chaosbox::dimensions::runInformationDimension(a, mass, count, t, monitor,
                                                                      REAL(out));
                        return out;
                    });
}

// The neighbour order k and the number of candidates of d1 for every mass
// (fixedMassOrder): list(k, candidates, capped), NA where no order follows.
extern "C" SEXP chaosbox_fixed_mass_order(SEXP masses, SEXP rowCount, SEXP theilerWindow,
                                          SEXP maxNeighbours) {
    const int n = intArg(rowCount, "rows");
    const int w = intArg(theilerWindow, "theiler_window");
    const int cap = intArg(maxNeighbours, "max_neighbours");
    require(TYPEOF(masses) == REALSXP, "`masses` is not a double vector");
    const R_xlen_t count = XLENGTH(masses);
    // This routine allocates directly and not through a Call, so it protects by hand. Any later
    // allocation may start R's garbage collector, which would free a vector that is not protected.
    SEXP k = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP candidates = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP capped = PROTECT(Rf_allocVector(LGLSXP, count));
    // 2w + 1 and N' = N - (2w + 1), formed in 64 bits as the routine forms them.
    const std::int64_t window = 2 * static_cast<std::int64_t>(w) + 1;
    // With 1000 rows and w = 10 the window is 21, which leaves 979 candidates. The number can fall
    // to zero or below for a wide window; it is stored only where the order is valid.
    const std::int64_t all = static_cast<std::int64_t>(n) - window;
    for (R_xlen_t t = 0; t < count; ++t) {
        const chaosbox::dimensions::FixedMassOrder order =
            chaosbox::dimensions::fixedMassOrder(REAL(masses)[t], n, w, cap);
        // k is a whole number but is stored as a double, so the missing value has to be NA_REAL.
        REAL(k)[t] = order.valid ? order.k : NA_REAL;
        // The candidates: N' uncapped, the E - (2w + 1) left below the limit capped.
        const std::int64_t used = order.capped ? order.indexLimit - window : all;
        REAL(candidates)[t] = order.valid ? static_cast<double>(used) : NA_REAL;
        // The flag is NA and not FALSE for an invalid order, so R can tell "not capped" from "no
        // order".
        LOGICAL(capped)[t] = order.valid ? order.capped : NA_LOGICAL;
    }
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(result, 0, k);
    SET_VECTOR_ELT(result, 1, candidates);
    SET_VECTOR_ELT(result, 2, capped);
    // Four matches the PROTECT calls above: the three vectors and the list. A further protected
    // vector needs this number raised.
    UNPROTECT(4);
    return result;
}
