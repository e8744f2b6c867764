// One pass of nonlinear noise reduction on threads: blocks of vectors
// corrected on one pool of workers, each correction a function of the
// uncorrected phase space only, so every thread count gives the routine's
// series bit for bit (nonlinearNoiseReduction is this driver on one thread).
#pragma once

#include "parallel/scheduler.hpp"
#include "phase_space/noise_reduction.hpp"

namespace chaosbox::phase_space {

constexpr int kCorrectionsPerBlock = 256;

// The pass over all n vectors, written into `corrected` (the series); scratch
// is obtained before anything is written. Progress in blocks.
void runNoiseReduction(const NoiseReduction& pass, int n, int threads, parallel::Monitor& monitor,
                       double* corrected, int perBlock = kCorrectionsPerBlock);

}  // namespace chaosbox::phase_space
