// Surrogate series on threads: one block per surrogate, each a function of
// its own seed, so the result is the same for every thread count; iterated
// surrogates in lanes, four in flight per worker, handed over between workers
// once none is left to start.
#pragma once

#include <cstdint>

#include "parallel/scheduler.hpp"
#include "surrogates/surrogates.hpp"

namespace chaosbox::surrogates {

// Where the surrogates go: column b of `series` (n values each) and the
// iterations, spectral and value deviations and stop code of surrogate b.
struct SurrogateOutputs {
    double* series;
    int* iterations;
    double* spectralDeviation;
    double* valueDeviation;
    int* stopped;
};

// `count` surrogates of maker's series (n values, made with settings s), surrogate b from
// seeds[b] (as a 64-bit value: negative seeds stay distinct).
void runSurrogates(const SurrogateMaker& maker, const SurrogateSettings& s, int n, const std::int32_t* seeds, int count,
                   int threads, parallel::Monitor& monitor, const SurrogateOutputs& outputs);

}  // namespace chaosbox::surrogates
