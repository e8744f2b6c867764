// The maximal Lyapunov divergence curve and the Lyapunov spectrum: the
// library's drivers (lyapunov/drivers.hpp) on the requested threads, watched
// by the glue's monitor; the divergence curve is bit for bit maxLyapunov's.
#include "fp_contract.hpp"
#include <algorithm>
#include <cstdint>
#include <vector>

#include "glue.hpp"
#include "lyapunov/drivers.hpp"
#include "lyapunov/divergence.hpp"
#include "lyapunov/spectrum.hpp"
#include "neighbours/box_grid.hpp"

using namespace chaosbox::rglue;
using chaosbox::neighbours::kMaxBoxesPerSide;

// The divergence curve (timeSteps + 1 values); series = NULL for the max-norm
// separation over the phase space (maxLyapunovFromTakens).
extern "C" SEXP chaosbox_lyapunov(SEXP series, SEXP phaseSpace, SEXP rowCount, SEXP timeLag,
                                  SEXP radius, SEXP timeSteps, SEXP maxReferences,
                                  SEXP minNeighbours, SEXP boxes, SEXP theilerWindow,
                                  SEXP threads, SEXP progress) {
    // All arguments are read before callGlue, since a failed check jumps straight out of this
    // function and would skip C++ destructors.
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const int lag = intArgIn(timeLag, "delay", 0, INT32_MAX);
    // The values fill the struct by position. The upper limit of time_steps leaves room for
    // timeSteps + 1 in an int. The integers read with intArg may be negative; only NA is refused.
    const chaosbox::lyapunov::CurveSettings s{realArg(radius, "radius"),
                                              intArgIn(timeSteps, "time_steps", 0, INT32_MAX - 1),
                                              intArg(maxReferences, "max_references"),
                                              intArg(minNeighbours, "min_neighbours"),
                                              intArgIn(boxes, "boxes", 3, kMaxBoxesPerSide),
                                              intArg(theilerWindow, "theiler_window")};
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    // Needs the checked n: 3000 values in 1000 rows give m = 3.
    const int m = matrixColumns(phaseSpace, n);
    const double* x = REAL(phaseSpace);
    const double* v = nullptr;
    if (series != R_NilValue) {
        // The last delayed coordinate reaches index n - 1 + (m - 1) * lag. With n = 1000, m = 3
        // and lag = 10 the series needs 1020 values. The casts come before the multiplication so
        // that it is not done in int.
        requireReal(series, static_cast<R_xlen_t>(n) + static_cast<R_xlen_t>(m - 1) * lag,
                    "series");
        v = REAL(series);
    }
    // The lambda captures by reference only and so has nothing to destroy when callGlue raises an
    // R error.
    return callGlue("the scratch of the divergence curve for `x`, `boxes` and `time_steps`",
                    progress, [&](Call& call) {
                        const chaosbox::lyapunov::DivergenceTerms curve(v, x, lag, n, m, s);
                        // Slot 0 keeps the vector protected while the driver writes into it; zero
                        // time steps still give one value.
                        SEXP out =
                            call.allocate(0, REALSXP, static_cast<R_xlen_t>(s.timeSteps) + 1);
                        // An interrupt or callback error leaves the run as RUnwind, so curve and
                        // monitor are destroyed before R resumes its jump.
                        Monitor monitor(call);
                        chaosbox::lyapunov::runDivergence(curve, t, monitor, REAL(out));
                        return out;
                    });
}

// The Lyapunov spectrum's sums along the trajectory: list(log sums (m),
// c(applied, skipped, references), fits per radius, checkpoints (rows of
// references examined, applied, m sums)).
extern "C" SEXP chaosbox_lyapunov_spectrum(SEXP phaseSpace, SEXP rowCount, SEXP radius,
                                           SEXP radii, SEXP minNeighbours, SEXP evolution,
                                           SEXP theilerWindow, SEXP boxes, SEXP maxReferences,
                                           SEXP threads, SEXP progress) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    // Filled by position as well, but here each integer has a lower limit, so a negative count or
    // window is refused.
    const chaosbox::lyapunov::SpectrumSettings s{realArg(radius, "radius"),
                                                 intArgIn(radii, "radii", 1, 60),
                                                 intArgIn(minNeighbours, "min_neighbours", 1, INT32_MAX),
                                                 intArgIn(evolution, "evolution", 1, INT32_MAX),
                                                 intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX),
                                                 intArgIn(boxes, "boxes", 3, kMaxBoxesPerSide),
                                                 intArgIn(maxReferences, "max_references", 1, INT32_MAX)};
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const int m = matrixColumns(phaseSpace, n);
    const double* x = REAL(phaseSpace);
    return callGlue(
        "the scratch of the Lyapunov spectrum for `x` and `boxes`", progress, [&](Call& call) {
            const chaosbox::lyapunov::SpectrumFits fits(x, n, m, s);
            // The scan is built from fits and must not outlive it; declared second, it is
            // destroyed first.
            chaosbox::lyapunov::SpectrumScan scan(fits);
            Monitor monitor(call);
            chaosbox::lyapunov::runSpectrum(fits, scan, t, monitor);
            // The list and its four parts take slots 0 to 4. Reusing a slot would unprotect the
            // earlier object, and the next allocation could free it.
            SEXP result = call.allocate(0, VECSXP, 4);
            SEXP sums = call.allocate(1, REALSXP, m);
            std::copy(scan.logSums().begin(), scan.logSums().end(), REAL(sums));
            // Doubles hold whole counts exactly up to 2^53, beyond the range of R's integers.
            SEXP counts = call.allocate(2, REALSXP, 3);
            REAL(counts)[0] = static_cast<double>(scan.applied());
            REAL(counts)[1] = static_cast<double>(scan.skipped());
            REAL(counts)[2] = static_cast<double>(fits.references());
            const auto& use = scan.radiusUse();
            SEXP perRadius = call.allocate(3, REALSXP, static_cast<R_xlen_t>(use.size()));
            for (std::size_t g = 0; g < use.size(); ++g) REAL(perRadius)[g] = static_cast<double>(use[g]);
            const auto& cp = scan.checkpoints();
            // The rows are handed over as one flat vector without dimensions; with m = 3 each
            // takes 2 + 3 = 5 values.
            SEXP checkpoints = call.allocate(4, REALSXP, static_cast<R_xlen_t>(cp.size()));
            std::copy(cp.begin(), cp.end(), REAL(checkpoints));
            // callGlue drops the keep list on return, so from then on the parts live only through
            // this list.
            SET_VECTOR_ELT(result, 0, sums);
            SET_VECTOR_ELT(result, 1, counts);
            SET_VECTOR_ELT(result, 2, perRadius);
            SET_VECTOR_ELT(result, 3, checkpoints);
            return result;
        });
}
