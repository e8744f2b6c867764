// Correlation sums, generalized correlation sums and fixed-mass information
// dimension on several threads, bit for bit the results of corrDim,
// corrDimFromTakens, generalizedCorrDim, generalizedCorrDimFromTakens and
// informationDimension: the reference vectors are cut into blocks counted on
// the workers through the estimators' block and pass interfaces, integer
// counts merged exactly and order-dependent sums formed in the serial order.
#include "fp_contract.hpp"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "dimensions/correlation_sums.hpp"
#include "dimensions/generalized_sums.hpp"
#include "dimensions/information_dimension.hpp"
#include "glue.hpp"

namespace chaosbox::rglue {

namespace {

// References per block: small enough that a worker reaches the next check for
// an interrupt quickly even when every reference has many partners.
constexpr int kReferencesPerBlock = 64;

int blocksOf(int first, int last, int size) {
    return last > first ? static_cast<int>((static_cast<std::int64_t>(last) - first + size - 1) / size)
                        : 0;
}

// What sizes the per-thread and per-block counts of the sums.
const char* radiiScratch(bool generalized, bool sweep) {
    if (generalized)
        return sweep ? "the counts of the generalized correlation sums for `radii` and `dimensions`"
                     : "the counts of the generalized correlation sums for `radii`";
    return sweep ? "the counts of the correlation sums for `radii` and `dimensions`"
                 : "the counts of the correlation sums for `radii`";
}

// The sums into out and, when pairs is given, the pair count of each cell.
void correlationSums(Call& call, const dimensions::CorrelationPlan& plan, int threads,
                     double* out, double* pairs) {
    if (!plan.counts) return;  // the routine leaves its (zero) output as it is
    const dimensions::CorrelationCount count(plan);
    const int end = plan.referenceEnd;
    const int blocks = blocksOf(0, end, kReferencesPerBlock);
    const int workers = effectiveThreads(threads, blocks);
    std::vector<dimensions::CorrelationCount::Workspace> workspaces;
    std::vector<dimensions::CorrelationCount::Block> parts;
    sizedBy(radiiScratch(false, plan.inputs.dimensions > 1), [&] {
        workspaces.reserve(static_cast<std::size_t>(workers));
        parts.reserve(static_cast<std::size_t>(workers));
        for (int w = 0; w < workers; ++w) {
            workspaces.emplace_back(count);
            parts.emplace_back(count);
        }
    });
    // Integer counts: each worker adds all its blocks into one Block.
    runBlocks(
        call, blocks, workers,
        [&](int b, int w) {
            const int first = b * kReferencesPerBlock;
            const int last = std::min(end, first + kReferencesPerBlock);
            count.countBlock(first, last, workspaces[static_cast<std::size_t>(w)],
                             parts[static_cast<std::size_t>(w)]);
        },
        0.0, call.wantsProgress() ? blocks : 0.0);
    count.finish(parts.data(), parts.size(), out);
    if (pairs != nullptr) count.pairCounts(parts.data(), parts.size(), pairs);
}

void generalizedSums(Call& call, const dimensions::GeneralizedPlan& plan, int threads,
                     double* out) {
    if (!plan.runs) return;
    const dimensions::GeneralizedCount count(plan);
    const int begin = count.referenceBegin(), end = count.referenceEnd();
    const int blocks = blocksOf(begin, end, kReferencesPerBlock);
    const int workers = effectiveThreads(threads, blocks);
    std::vector<dimensions::GeneralizedCount::Workspace> workspaces;
    // Blocks are counted a round at a time, then merged in ascending order of
    // their references: the powers are summed in the serial order.
    const int perRound = std::min(blocks, 4 * workers);
    std::vector<dimensions::GeneralizedCount::Block> round;
    std::optional<dimensions::GeneralizedCount::Totals> totals;
    // Each block holds a count per reference and cell: its size grows with
    // the number of radii (and of dimensions), not with the data.
    sizedBy(radiiScratch(true, plan.inputs.dimensions > 1), [&] {
        workspaces.reserve(static_cast<std::size_t>(workers));
        for (int w = 0; w < workers; ++w) workspaces.emplace_back(count);
        round.reserve(static_cast<std::size_t>(perRound));
        for (int s = 0; s < perRound; ++s) round.emplace_back(count, kReferencesPerBlock);
        totals.emplace(count);
    });
    for (int done = 0; done < blocks; done += perRound) {
        const int inRound = std::min(perRound, blocks - done);
        runBlocks(
            call, inRound, effectiveThreads(workers, inRound),
            [&](int s, int w) {
                const int first = begin + (done + s) * kReferencesPerBlock;
                const int last = std::min(end, first + kReferencesPerBlock);
                count.countBlock(first, last, workspaces[static_cast<std::size_t>(w)],
                                 round[static_cast<std::size_t>(s)]);
            },
            done, call.wantsProgress() ? blocks : 0.0);
        for (int s = 0; s < inRound; ++s) count.merge(round[static_cast<std::size_t>(s)], *totals);
    }
    count.finish(*totals, out);
}

struct MassArgs {
    const double* x;
    int n, m;
    double initialRadius, radiusFactor;
    int boxes, references, window, maxNeighbours;
};

// informationDimension's result for every mass: the passes of each mass over
// one grid, built on the main thread, the searches of each pass in blocks on
// the workers. Passes end with an interrupt check (one every 50 ms at most),
// so that a pass, not a mass, is the longest wait for Ctrl-C.
void informationDimension(Call& call, const MassArgs& a, const double* masses, int massCount,
                          int threads, double* out) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    if (massCount <= 0) return;
    const dimensions::FixedMassPlan plan =
        dimensions::fixedMassPlan(a.x, a.n, a.m, masses, massCount, a.initialRadius,
                                  a.radiusFactor, a.references, a.window, a.maxNeighbours);
    if (!plan.runs) {
        std::fill(out, out + massCount, plan.common);
        return;
    }
    const double range = plan.range;
    using Passes = dimensions::FixedMassPasses;
    constexpr int perBlock = Passes::kSearchBlock;
    Passes passes(a.x, a.n, a.m, a.boxes, nullptr, a.references);
    const int workers = effectiveThreads(threads, blocksOf(0, a.references, perBlock));
    std::vector<Passes::Lists> lists;
    lists.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) lists.emplace_back(passes);
    using Clock = std::chrono::steady_clock;
    constexpr auto kPoll = std::chrono::milliseconds(50);
    auto checked = Clock::now();
    const double progressTotal =
        call.wantsProgress() ? static_cast<double>(massCount) * a.references : 0.0;
    for (int t = 0; t < massCount; ++t) {
        const dimensions::FixedMassOrder order =
            dimensions::fixedMassOrder(masses[t], a.n, a.window, a.maxNeighbours);
        if (!order.valid) {
            out[t] = notANumber;
            continue;
        }
        const double progressBase = static_cast<double>(t) * a.references;
        passes.start(order, a.initialRadius, a.radiusFactor, a.window, range);
        bool more = true;
        while (more) {
            passes.buildGrid();
            const int pending = passes.pending();
            const int blocks = blocksOf(0, pending, perBlock);
            runBlocks(call, blocks, effectiveThreads(workers, blocks), [&](int b, int w) {
                const int first = b * perBlock;
                passes.search(first, std::min(pending, first + perBlock),
                              lists[static_cast<std::size_t>(w)]);
            });
            more = passes.finishPass();
            const auto now = Clock::now();
            if (now - checked >= kPoll) {
                checked = now;
                call.checkInterrupt();
                call.progress(progressBase + (a.references - passes.pending()), progressTotal);
            }
        }
        out[t] = passes.mean();
        call.progress(progressBase + a.references, progressTotal);
    }
}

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
    int radiusCount = 0, length = 0, dimensionCount = 1;
    const double* x = nullptr;
    const double* radii = nullptr;
    const double* series = nullptr;  // null: the phase-space form
};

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
    if (series != R_NilValue) {
        require(TYPEOF(series) == REALSXP && XLENGTH(series) <= INT32_MAX,
                "`series` is not a double vector of at most 2^31 - 1 values");
        require(a.lo == a.columns && a.hi >= a.lo && a.lag >= 0,
                "dimensions not from ncol(ps) upwards, or `delay` < 0");
        a.series = REAL(series);
        a.length = static_cast<int>(XLENGTH(series));
        a.dimensionCount = a.hi - a.lo + 1;
    }
    a.x = REAL(phaseSpace);
    a.radii = REAL(radii);
    return a;
}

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
    const SumArgs a = sumArgs(series, phaseSpace, rowCount, timeLag, minDim, maxDim, radii,
                              boxes, theilerWindow, threads);
    return callGlue(
        "the scratch of the correlation sums for `x` and `boxes`", progress, [&](Call& call) {
            SEXP out = zeroedSums(call, a);
            const chaosbox::dimensions::CorrelationPlan plan =
                a.series ? chaosbox::dimensions::corrDimPlan(a.series, a.length, a.x, a.lag, a.rows,
                                                             a.lo, a.hi, a.radii, a.radiusCount,
                                                             a.nb, a.w)
                         : chaosbox::dimensions::corrDimFromTakensPlan(
                               a.x, a.rows, a.columns, a.radii, a.radiusCount, a.nb, a.w);
            // The exact pair counts behind the sums ride along as an attribute.
            SEXP pairs = zeroedSums(call, a, 1);
            correlationSums(call, plan, a.threads, REAL(out), REAL(pairs));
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
    const int q = intArg(order, "order");
    return callGlue("the scratch of the generalized correlation sums for `x` and `boxes`", progress,
                    [&](Call& call) {
                        SEXP out = zeroedSums(call, a);
                        const chaosbox::dimensions::GeneralizedPlan plan =
                            a.series
                                ? chaosbox::dimensions::generalizedCorrDimPlan(
                                      a.series, a.length, a.x, a.lag, a.rows, a.lo, a.hi, q,
                                      a.radii, a.radiusCount, a.nb, a.w)
                                : chaosbox::dimensions::generalizedCorrDimFromTakensPlan(
                                      a.x, a.rows, a.columns, q, a.radii, a.radiusCount, a.nb, a.w);
                        generalizedSums(call, plan, a.threads, REAL(out));
                        return out;
                    });
}

// Mean log10 k-th-neighbour distance for every mass (informationDimension).
extern "C" SEXP chaosbox_information_dimension(SEXP phaseSpace, SEXP rowCount, SEXP masses,
                                               SEXP initialRadius, SEXP radiusFactor,
                                               SEXP boxes, SEXP referenceCount,
                                               SEXP theilerWindow, SEXP maxNeighbours,
                                               SEXP threads, SEXP progress) {
    MassArgs a{};
    a.n = intArg(rowCount, "rows");
    a.m = matrixColumns(phaseSpace, a.n);
    a.x = REAL(phaseSpace);
    a.initialRadius = realArg(initialRadius, "initial_radius");
    a.radiusFactor = realArg(radiusFactor, "radius_factor");
    a.boxes = intArg(boxes, "boxes");
    a.references = intArg(referenceCount, "references");
    a.window = intArg(theilerWindow, "theiler_window");
    a.maxNeighbours = intArg(maxNeighbours, "max_neighbours");
    const int t = intArg(threads, "threads");
    require(TYPEOF(masses) == REALSXP && XLENGTH(masses) <= INT32_MAX,
            "`masses` is not a double vector");
    require(a.boxes >= 3 && a.boxes <= chaosbox::neighbours::kMaxBoxesPerSide,
            "`boxes` outside [3, kMaxBoxesPerSide]");
    const int count = static_cast<int>(XLENGTH(masses));
    const double* mass = REAL(masses);
    return callGlue("the scratch of the information dimension for `x` and `boxes`", progress,
                    [&](Call& call) {
                        SEXP out = call.allocate(0, REALSXP, count);
                        informationDimension(call, a, mass, count, t, REAL(out));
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
    SEXP k = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP candidates = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP capped = PROTECT(Rf_allocVector(LGLSXP, count));
    // 2w + 1 and N' = N - (2w + 1), formed in 64 bits as the routine forms them.
    const std::int64_t window = 2 * static_cast<std::int64_t>(w) + 1;
    const std::int64_t all = static_cast<std::int64_t>(n) - window;
    for (R_xlen_t t = 0; t < count; ++t) {
        const chaosbox::dimensions::FixedMassOrder order =
            chaosbox::dimensions::fixedMassOrder(REAL(masses)[t], n, w, cap);
        REAL(k)[t] = order.valid ? order.k : NA_REAL;
        // The candidates: N' uncapped, the E - (2w + 1) left below the limit capped.
        const std::int64_t used = order.capped ? order.indexLimit - window : all;
        REAL(candidates)[t] = order.valid ? static_cast<double>(used) : NA_REAL;
        LOGICAL(capped)[t] = order.valid ? order.capped : NA_LOGICAL;
    }
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(result, 0, k);
    SET_VECTOR_ELT(result, 1, candidates);
    SET_VECTOR_ELT(result, 2, capped);
    UNPROTECT(4);
    return result;
}
