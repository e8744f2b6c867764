// Convergent cross mapping and the nearest-neighbour transfer entropy for R:
// the plans made between interrupt checks, the libraries (cross mapping) and
// the blocks of rows (transfer entropy) run on the workers, each result
// written to its own slot and merged in block order, so every thread count
// gives the same bits.
#include "fp_contract.hpp"
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "coupling/cross_map.hpp"
#include "coupling/transfer_entropy.hpp"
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
    in.dimension = matrixColumns(manifold, in.rows);
    requireReal(target, in.rows, "target");
    in.theilerWindow = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const int method = intArgIn(weights, "weights", 0, 1);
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
    if (!in.random) in.samples = 1;
    const R_xlen_t blocks = static_cast<R_xlen_t>(in.sizeCount) * in.samples;
    require(blocks <= INT32_MAX, "too many libraries");
    if (in.random) {
        require(TYPEOF(seeds) == INTSXP && XLENGTH(seeds) == blocks, "`seeds` is not one integer a library");
        in.seeds = INTEGER(seeds);
    }
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    in.manifold = REAL(manifold);
    in.target = REAL(target);
    require(chaosbox::coupling::validCrossMapInputs(in),
            "the cross-map settings are out of range (a library size outside 1 .. rows, or theta)");
    return callGlue("the scratch of the cross map for `x`, `y` and `library_sizes`", progress,
                    [&](Call& call) {
        using chaosbox::coupling::CrossMap;
        CrossMap plan(in);
        call.checkInterrupt();
        const int count = plan.blocks();
        const int lists = plan.listBlocks();
        const int workers = effectiveThreads(t, std::max(count, lists));
        std::vector<std::unique_ptr<CrossMap::Scratch>> scratch;
        for (int w = 0; w < workers; ++w) scratch.emplace_back(new CrossMap::Scratch(plan));
        // Every row's nearest rows first (each block its own rows), then the
        // libraries.
        if (lists > 0)
            runBlocks(call, lists, workers, [&](int b, int w) {
                plan.listBlock(b, *scratch[static_cast<std::size_t>(w)]);
            });
        SEXP result = call.allocate(0, VECSXP, 4);
        SEXP rho = call.allocate(1, REALSXP, count);
        SEXP mae = call.allocate(2, REALSXP, count);
        SEXP rmse = call.allocate(3, REALSXP, count);
        SEXP estimated = call.allocate(4, INTSXP, count);
        double* r = REAL(rho);
        double* a = REAL(mae);
        double* q = REAL(rmse);
        int* e = INTEGER(estimated);
        runBlocks(
            call, count, effectiveThreads(t, count),
            [&](int b, int w) {
                const chaosbox::coupling::LibrarySkill skill =
                    plan.count(b, *scratch[static_cast<std::size_t>(w)]);
                r[b] = skill.rho;
                a[b] = skill.mae;
                q[b] = skill.rmse;
                e[b] = skill.estimated;
            },
            0.0, call.wantsProgress() ? count : 0.0);
        SET_VECTOR_ELT(result, 0, rho);
        SET_VECTOR_ELT(result, 1, mae);
        SET_VECTOR_ELT(result, 2, rmse);
        SET_VECTOR_ELT(result, 3, estimated);
        return result;
    });
}

// The bytes a cross map takes on `threads` threads (rows, dimension and the
// settings of chaosbox_cross_map; no data).
extern "C" SEXP chaosbox_cross_map_bytes(SEXP rowCount, SEXP dimension, SEXP weights, SEXP neighbours,
                                         SEXP librarySizes, SEXP random, SEXP threads) {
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
    return Rf_ScalarReal(chaosbox::coupling::CrossMap::bytes(in, t));
}

// The nearest-neighbour transfer entropy: list(estimate in nats, rows whose
// k-th neighbour is at distance 0).
extern "C" SEXP chaosbox_transfer_entropy(SEXP points, SEXP rowCount, SEXP future, SEXP condition,
                                          SEXP source, SEXP neighbours, SEXP theilerWindow,
                                          SEXP threads, SEXP progress) {
    chaosbox::coupling::TransferInputs in;
    in.rows = intArgIn(rowCount, "rows", 2, INT32_MAX);
    const int columns = matrixColumns(points, in.rows);
    in.future = intArgIn(future, "future", 1, columns);
    in.condition = intArgIn(condition, "condition", 1, columns);
    in.source = intArgIn(source, "source", 1, columns);
    require(in.future + in.condition + in.source == columns, "the column groups do not add up");
    in.neighbours = intArgIn(neighbours, "neighbours", 1, in.rows - 1);
    in.theilerWindow = intArgIn(theilerWindow, "theiler_window", 0, INT32_MAX);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    in.points = REAL(points);
    require(chaosbox::coupling::validTransferInputs(in), "the transfer entropy settings are out of range");
    return callGlue("the scratch of the transfer entropy for `x`, `y` and `neighbours`", progress,
                    [&](Call& call) {
        using chaosbox::coupling::TransferEntropyKsg;
        using Search = chaosbox::neighbours::NearestNeighbours;
        const TransferEntropyKsg plan(in);
        call.checkInterrupt();
        const std::size_t n = static_cast<std::size_t>(in.rows);
        const std::size_t k = static_cast<std::size_t>(in.neighbours);
        std::vector<int> index(n * k);
        std::vector<double> distance(n * k);
        const int searchBlocks = plan.searchBlocks();
        const int countBlocks = plan.countBlocks();
        const double total = static_cast<double>(searchBlocks) + countBlocks;
        {
            const int workers = effectiveThreads(t, searchBlocks);
            std::vector<Search::Workspace> scratch;
            scratch.reserve(static_cast<std::size_t>(workers));
            for (int w = 0; w < workers; ++w) scratch.emplace_back(plan.search());
            runBlocks(
                call, searchBlocks, workers,
                [&](int b, int w) {
                    plan.searchBlock(b, scratch[static_cast<std::size_t>(w)], index.data(),
                                     distance.data());
                },
                0.0, call.wantsProgress() ? total : 0.0);
        }
        const double* kth = distance.data() + (k - 1) * n;
        std::vector<double> sums(static_cast<std::size_t>(countBlocks));
        std::vector<int> tied(static_cast<std::size_t>(countBlocks));
        runBlocks(
            call, countBlocks, effectiveThreads(t, countBlocks),
            [&](int b, int) { plan.countBlock(b, kth, sums.data(), tied.data()); },
            searchBlocks, call.wantsProgress() ? total : 0.0);
        SEXP result = call.allocate(0, VECSXP, 2);
        SEXP value = call.allocate(1, REALSXP, 1);
        SEXP zero = call.allocate(2, INTSXP, 1);
        REAL(value)[0] = plan.finish(sums.data(), tied.data());
        int z = 0;
        for (int v : tied) z += v;
        INTEGER(zero)[0] = z;
        SET_VECTOR_ELT(result, 0, value);
        SET_VECTOR_ELT(result, 1, zero);
        return result;
    });
}
