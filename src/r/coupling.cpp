// Convergent cross mapping and the nearest-neighbour transfer entropy for R:
// the library's drivers (coupling/drivers.hpp) on the requested threads,
// watched by the glue's monitor; every thread count gives the same bits.
#include "fp_contract.hpp"
#include <cstdint>

#include "coupling/drivers.hpp"
#include "glue.hpp"

using namespace chaosbox::rglue;

// The skill of every library: list(rho, mae, rmse, estimated), one value per
// library, libraries of the s-th size at s * samples .. (s + 1) * samples - 1.
extern "C" SEXP chaosbox_cross_map(SEXP manifold, SEXP rowCount, SEXP target, SEXP theilerWindow,
                                   SEXP weights, SEXP neighbours, SEXP theta, SEXP librarySizes,
                                   SEXP samples, SEXP random, SEXP seeds, SEXP threads,
                                   SEXP progress) {
    chaosbox::coupling::CrossMapInputs in;
    in.rows = intArgIn(rowCount, "rows", 1, INT32_MAX);
    // The column count follows from the matrix and the number of rows, so `rows` has to be read
    // first.
    in.dimension = matrixColumns(manifold, in.rows);
    requireReal(target, in.rows, "target");
    in.theilerWindow = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const int method = intArgIn(weights, "weights", 0, 1);
    // The code from R is 0 for simplex weights and 1 for S-map weights; intArgIn is given just
    // these two as its range.
    in.weights = method == 0 ? chaosbox::coupling::CrossMapWeights::simplex
                             : chaosbox::coupling::CrossMapWeights::smap;
    in.neighbours = intArgIn(neighbours, "neighbours", 1, INT32_MAX);
    in.theta = realArg(theta, "theta");
    require(TYPEOF(librarySizes) == INTSXP && XLENGTH(librarySizes) >= 1 &&
                XLENGTH(librarySizes) <= 100000,
            "`library_sizes` is not an integer vector of 1 to 100000 values");
    in.sizeCount = static_cast<int>(XLENGTH(librarySizes));
    in.librarySizes = INTEGER(librarySizes);
    in.samples = intArgIn(samples, "samples", 1, 1000000);
    in.random = intArgIn(random, "random", 0, 1) == 1;
    // Without random draws there is one library per size, whatever `samples` says: 5 sizes with
    // samples = 100 give 5 results, not 500. This has to happen before `blocks` is formed, since
    // that number sizes the results.
    if (!in.random) in.samples = 1;
    // Formed in R_xlen_t because the two limits above allow 100000 * 1000000 = 1e11, far beyond an
    // int; the next line then refuses it.
    const R_xlen_t blocks = static_cast<R_xlen_t>(in.sizeCount) * in.samples;
    require(blocks <= INT32_MAX, "too many libraries");
    if (in.random) {
        // Seeds are looked at only for random libraries, and there must be one for each size and
        // sample: 5 sizes with 100 samples need 500. Otherwise `in.seeds` keeps its default.
        require(TYPEOF(seeds) == INTSXP && XLENGTH(seeds) == blocks, "`seeds` is not one integer a library");
        in.seeds = INTEGER(seeds);
    }
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    in.manifold = REAL(manifold);
    in.target = REAL(target);
    // This comes last because it takes the whole struct: the counts, the settings and the data
    // pointers must be set by now.
    require(chaosbox::coupling::validCrossMapInputs(in),
            "the cross-map settings are out of range (a library size outside 1 .. rows, or theta)");
    return callGlue("the scratch of the cross map for `x`, `y` and `library_sizes`", progress,
                    [&](Call& call) {
        // The cast loses nothing, as `blocks` was held to INT32_MAX above.
        const int count = static_cast<int>(blocks);
        SEXP result = call.allocate(0, VECSXP, 4);
        SEXP rho = call.allocate(1, REALSXP, count);
        SEXP mae = call.allocate(2, REALSXP, count);
        SEXP rmse = call.allocate(3, REALSXP, count);
        SEXP estimated = call.allocate(4, INTSXP, count);
        // Each vector is hung on the list before the driver starts, and the driver then fills them
        // in place through the raw pointers.
        SET_VECTOR_ELT(result, 0, rho);
        SET_VECTOR_ELT(result, 1, mae);
        SET_VECTOR_ELT(result, 2, rmse);
        SET_VECTOR_ELT(result, 3, estimated);
        Monitor monitor(call);
        chaosbox::coupling::runCrossMap(in, t, monitor,
                                        {REAL(rho), REAL(mae), REAL(rmse), INTEGER(estimated)});
        return result;
    });
}

// The bytes a cross map takes on `threads` threads (rows, dimension and the
// settings of chaosbox_cross_map; no data).
extern "C" SEXP chaosbox_cross_map_bytes(SEXP rowCount, SEXP dimension, SEXP weights, SEXP neighbours,
                                         SEXP librarySizes, SEXP random, SEXP threads) {
    // Only the fields passed in are set. The data pointers, theta, the Theiler window, the samples
    // and the seeds keep their defaults, so a caller can ask for the size before it has built a
    // manifold.
    chaosbox::coupling::CrossMapInputs in;
    in.rows = intArgIn(rowCount, "rows", 1, INT32_MAX);
    in.dimension = intArgIn(dimension, "dimension", 1, INT32_MAX);
    in.weights = intArgIn(weights, "weights", 0, 1) == 0 ? chaosbox::coupling::CrossMapWeights::simplex
                                                        : chaosbox::coupling::CrossMapWeights::smap;
    in.neighbours = intArgIn(neighbours, "neighbours", 1, INT32_MAX);
    require(TYPEOF(librarySizes) == INTSXP && XLENGTH(librarySizes) >= 1 && XLENGTH(librarySizes) <= 100000,
            "`library_sizes` is not an integer vector of 1 to 100000 values");
    in.sizeCount = static_cast<int>(XLENGTH(librarySizes));
    in.librarySizes = INTEGER(librarySizes);
    in.random = intArgIn(random, "random", 0, 1) == 1;
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    // Returned as a double, since a byte count soon passes the 2^31 - 1 of an R integer.
    return Rf_ScalarReal(chaosbox::coupling::CrossMap::bytes(in, t));
}

// The nearest-neighbour transfer entropy: list(estimate in nats, rows whose
// k-th neighbour is at distance 0).
extern "C" SEXP chaosbox_transfer_entropy(SEXP points, SEXP rowCount, SEXP future, SEXP condition,
                                          SEXP source, SEXP neighbours, SEXP theilerWindow,
                                          SEXP threads, SEXP progress) {
    chaosbox::coupling::TransferInputs in;
    // At least two rows, so that the range 1 .. rows - 1 for `neighbours` below is not empty.
    in.rows = intArgIn(rowCount, "rows", 2, INT32_MAX);
    const int columns = matrixColumns(points, in.rows);
    in.future = intArgIn(future, "future", 1, columns);
    in.condition = intArgIn(condition, "condition", 1, columns);
    in.source = intArgIn(source, "source", 1, columns);
    // The three groups must use up the columns exactly, and each has at least one, so `points`
    // needs three columns or more. With 5 columns, 1 + 2 + 2 passes and 1 + 2 + 1 does not.
    require(in.future + in.condition + in.source == columns, "the column groups do not add up");
    // A row is not its own neighbour, so 10 rows offer at most 9.
    in.neighbours = intArgIn(neighbours, "neighbours", 1, in.rows - 1);
    in.theilerWindow = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    in.points = REAL(points);
    require(chaosbox::coupling::validTransferInputs(in), "the transfer entropy settings are out of range");
    return callGlue("the scratch of the transfer entropy for `x`, `y` and `neighbours`", progress,
                    [&](Call& call) {
        Monitor monitor(call);
        // The result comes back as a plain struct, so the R vectors are made after the run and not
        // before it as in chaosbox_cross_map.
        const chaosbox::coupling::TransferResult te =
            chaosbox::coupling::runTransferEntropy(in, t, monitor);
        SEXP result = call.allocate(0, VECSXP, 2);
        SEXP value = call.allocate(1, REALSXP, 1);
        SEXP zero = call.allocate(2, INTSXP, 1);
        REAL(value)[0] = te.estimate;
        INTEGER(zero)[0] = te.tied;
        SET_VECTOR_ELT(result, 0, value);
        SET_VECTOR_ELT(result, 1, zero);
        return result;
    });
}
