// False nearest neighbours and Cao's sums for R: all dimensions in one call
// of the library's driver (src/embedding/drivers.hpp) on the requested
// threads, watched by the glue's monitor.
#include "fp_contract.hpp"
#include <cstdint>
#include <cstdio>

#include "glue.hpp"
#include "embedding/drivers.hpp"

using namespace chaosbox::rglue;

// list(rows, vectors, false by distance, false by size, false by either,
// vectors with a positive-distance neighbour, sum of Cao's ratios, mean and
// squared deviations of the added distance), one value per dimension.
extern "C" SEXP chaosbox_false_neighbours(SEXP series, SEXP dimensions, SEXP delay,
                                          SEXP theilerWindow, SEXP rtol, SEXP atol, SEXP scale,
                                          SEXP cao, SEXP threads, SEXP maxMemory) {
    requireReal(series, 1, "x");
    require(XLENGTH(series) <= INT32_MAX, "`x` has more than 2^31 - 1 values");
    const int n = static_cast<int>(XLENGTH(series));
    // An integer vector is required because INTEGER() is read directly below; a double vector such
    // as c(1, 2) is refused and not converted.
    require(TYPEOF(dimensions) == INTSXP && XLENGTH(dimensions) >= 1 &&
                XLENGTH(dimensions) <= 10000,
            "`dimensions` is not an integer vector of 1 to 10000 values");
    const int count = static_cast<int>(XLENGTH(dimensions));
    const int* dims = INTEGER(dimensions);
    const int tau = intArgIn(delay, "delay", 1, INT32_MAX);
    for (int d = 0; d < count; ++d) {
        // Strictly increasing, so duplicates are refused too. A missing value is the smallest int
        // and fails the test for >= 1. The d == 0 case comes first so that dims[-1] is never read.
        require(dims[d] >= 1 && (d == 0 || dims[d] > dims[d - 1]),
                "`dimensions` are not increasing positive integers");
        // Leaves n - dims[d] * tau >= 1 positions that still have a value dims[d] * tau further
        // on. With n = 100 and tau = 10, dimension 9 passes (90 <= 99) and 10 does not (100 > 99).
        // The product is a double because two ints could overflow.
        require(static_cast<double>(dims[d]) * tau <= n - 1.0,
                "`dimensions` leave no delay vector");
    }
    const int w = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const double relative = realArg(rtol, "rtol");
    const double absolute = realArg(atol, "atol");
    const double spread = realArg(scale, "scale");
    const int withCao = intArgIn(cao, "cao", 0, 1);
    // The limit is in bytes, as the division by 1e9 in the message below shows.
    const double limit = realArg(maxMemory, "max_memory");
    const double* x = REAL(series);
    return callGlue("the neighbour search of `x`", R_NilValue, [&](Call& call) {
        chaosbox::embedding::FalseNeighboursInput input;
        input.x = x;
        input.n = n;
        input.delay = tau;
        input.theilerWindow = w;
        input.dimensions = dims;
        input.dimensionCount = count;
        input.rtol = relative;
        input.atol = absolute;
        input.scale = spread;
        input.cao = withCao != 0;
        double bytes = 0.0;
        // The answer is passed on to the driver. Zero means that the search does not fit the
        // limit, and `bytes` then supplies the need for the message.
        const int atOnce = chaosbox::embedding::falseNeighboursAtOnce(input, t, limit, &bytes);
        if (atOnce == 0) {
            char message[400];
            // snprintf cuts the text to the buffer and still ends it with a null. Sizes are in
            // decimal GB: 2500000000 bytes print as 2.50.
            std::snprintf(message, sizeof message,
                          "`x` needs about %.2f GB for the neighbour search, more than the limit "
                          "of %.2f GB; shorten `x` or raise options(chaosbox.max_memory)",
                          bytes / 1e9, limit / 1e9);
            throw GlueError(message);
        }
        Monitor monitor(call);
        const auto sums = chaosbox::embedding::runFalseNeighbours(input, atOnce, t, monitor);
        SEXP out = call.allocate(0, VECSXP, 9);
        // Slot 0 holds the list, so the columns take slots 1 to 9. Each is hung on the list as
        // soon as it is made.
        for (int c = 0; c < 9; ++c) SET_VECTOR_ELT(out, c, call.allocate(1 + c, REALSXP, count));
        for (int d = 0; d < count; ++d) {
            const auto& v = sums[static_cast<std::size_t>(d)];
            // The order here fixes the order of the list that R receives. A new statistic must be
            // added in the same place on the R side, and the 9 changed in the list, in this array
            // and in both loops.
            const double column[9] = {static_cast<double>(v.rows),
                                      static_cast<double>(v.vectors),
                                      static_cast<double>(v.falseByDistance),
                                      static_cast<double>(v.falseBySize),
                                      static_cast<double>(v.falseByEither),
                                      static_cast<double>(v.positiveVectors),
                                      v.ratioSum,
                                      v.addedMean,
                                      v.addedSquares};
            // The driver returns one struct per dimension and R wants one vector per statistic, so
            // entry c of struct d goes to element d of vector c.
            for (int c = 0; c < 9; ++c) REAL(VECTOR_ELT(out, c))[d] = column[c];
        }
        return out;
    });
}
