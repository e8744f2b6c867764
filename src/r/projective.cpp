// Local projective noise reduction on several threads, bit for bit the
// result of one thread: within each iteration the references of every grid
// are split into blocks, each block's corrections depend only on the
// previous iterate, and the corrections are added in one fixed order.
#include "fp_contract.hpp"
#include <algorithm>
#include <vector>

#include "glue.hpp"
#include "phase_space/projective_noise_reduction.hpp"

using namespace chaosbox::rglue;
namespace ps = chaosbox::phase_space;

namespace {

ps::ProjectiveSettings settingsFrom(SEXP dimension, SEXP manifold, SEXP neighbours, SEXP radius,
                                    SEXP weighted) {
    ps::ProjectiveSettings s;
    s.dimension = intArg(dimension, "dimension");
    s.manifoldDimension = intArg(manifold, "manifold_dimension");
    s.minNeighbours = intArg(neighbours, "neighbours");
    s.minRadius = realArg(radius, "radius");
    s.weighted = intArg(weighted, "weighted") != 0;
    return s;
}

}  // namespace

// Bytes of scratch the reduction obtains for n samples on `threads` threads,
// whether the settings are accepted, and the largest dimension handled:
// c(bytes, valid, max_dimension).
extern "C" SEXP chaosbox_projective_plan(SEXP length, SEXP dimension, SEXP manifold,
                                         SEXP neighbours, SEXP radius, SEXP weighted,
                                         SEXP threads) {
    const double n = realArg(length, "length");
    require(n >= 0 && n <= 2147483647.0, "`length` out of range");
    const ps::ProjectiveSettings s = settingsFrom(dimension, manifold, neighbours, radius, weighted);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, 3));
    const bool valid = ps::validProjectiveSettings(static_cast<long long>(n), s);
    REAL(out)[0] = valid ? ps::projectiveScratchBytes(static_cast<long long>(n), s.dimension, t)
                         : NA_REAL;
    REAL(out)[1] = valid ? 1.0 : 0.0;
    REAL(out)[2] = ps::kMaxProjectiveDimension;
    UNPROTECT(1);
    return out;
}

// The reduction: list(cleaned series, mean squared correction of each
// iteration).
extern "C" SEXP chaosbox_projective_noise_reduction(SEXP series, SEXP dimension, SEXP manifold,
                                                    SEXP neighbours, SEXP radius, SEXP weighted,
                                                    SEXP iterations, SEXP threads,
                                                    SEXP progress) {
    require(TYPEOF(series) == REALSXP, "`series` is not a double vector");
    const R_xlen_t len = XLENGTH(series);
    const ps::ProjectiveSettings s = settingsFrom(dimension, manifold, neighbours, radius, weighted);
    require(ps::validProjectiveSettings(static_cast<long long>(len), s),
            "projective settings not accepted for this series");
    const int its = intArgIn(iterations, "iterations", 1, 100000);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    const double* x = REAL(series);
    for (R_xlen_t k = 0; k < len; ++k) require(R_FINITE(x[k]), "`series` has a value that is not finite");
    return callGlue(
        "the scratch of the projective noise reduction for `x` and `dimension`", progress,
        [&](Call& call) {
            ps::ProjectiveNoiseReduction engine(static_cast<long long>(len), s);
            const int n = engine.vectorCount();
            const int blockSize = 256;
            const int workers = effectiveThreads(t, (n + blockSize - 1) / blockSize);
            std::vector<ps::ProjectiveWorkspace> work;
            work.reserve(static_cast<std::size_t>(workers));
            for (int w = 0; w < workers; ++w) work.emplace_back(n, s.dimension);
            SEXP result = call.allocate(0, VECSXP, 2);
            SEXP out = call.allocate(1, REALSXP, len);
            SEXP squares = call.allocate(2, REALSXP, its);
            SET_VECTOR_ELT(result, 0, out);
            SET_VECTOR_ELT(result, 1, squares);
            double* y = REAL(out);
            std::copy(x, x + len, y);
            // Runs fn(from, to, workspace) over the pending references in
            // blocks; the blocks touch disjoint references.
            const auto overPending = [&](auto&& fn) {
                const int pending = engine.pending();
                const int blocks = (pending + blockSize - 1) / blockSize;
                runBlocks(call, blocks, effectiveThreads(workers, blocks), [&](int b, int w) {
                    const int from = b * blockSize, to = std::min(pending, from + blockSize);
                    fn(from, to, work[static_cast<std::size_t>(w)]);
                });
            };
            for (int it = 0; it < its; ++it) {
                engine.begin(y, work[0]);
                while (engine.buildLevel()) {
                    overPending([&](int from, int to, ps::ProjectiveWorkspace& ws) {
                        engine.correct(from, to, ws);
                    });
                    engine.endLevel();
                }
                while (engine.buildCurvatureLevel()) {
                    overPending([&](int from, int to, ps::ProjectiveWorkspace& ws) {
                        engine.removeCurvature(from, to, ws);
                    });
                }
                REAL(squares)[it] = engine.finish(y);
                if (call.wantsProgress()) call.progress(it + 1, its);
                call.checkInterrupt();
            }
            return result;
        });
}
