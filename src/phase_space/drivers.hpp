// The phase-space drivers on threads. One pass of nonlinear noise reduction:
// blocks of vectors corrected on one pool of workers, each correction a
// function of the uncorrected phase space only, so every thread count gives
// the routine's series bit for bit (nonlinearNoiseReduction is this driver on
// one thread). Local projective noise reduction: within each iteration the
// pending references of every grid are split into blocks, each block's
// corrections depend only on the previous iterate, and the corrections are
// added in one fixed order, so every thread count and every cut gives the
// one-thread result (projectiveNoiseReduction) bit for bit.
#pragma once

#include "parallel/scheduler.hpp"
#include "phase_space/noise_reduction.hpp"
#include "phase_space/projective_noise_reduction.hpp"

namespace chaosbox::phase_space {

constexpr int kCorrectionsPerBlock = 256;

// The pass over all n vectors, written into `corrected` (the series); scratch
// is obtained before anything is written. Progress in blocks.
void runNoiseReduction(const NoiseReduction& pass, int n, int threads, parallel::Monitor& monitor,
                       double* corrected, int perBlock = kCorrectionsPerBlock);

// References per block of the projective corrections.
constexpr int kProjectiveReferencesPerBlock = 256;

// `iterations` iterations of local projective noise reduction in place on the
// n finite samples of `series` (validProjectiveSettings(n, s) holds), the
// mean squared correction of iteration k into squares[k]. All scratch (the
// engine, one workspace per worker) is obtained before the series is
// written; a stopped or failed run leaves the series part way. The monitor is
// asked between the blocks of every grid and after each iteration; progress
// in iterations.
void runProjectiveNoiseReduction(double* series, long long n, const ProjectiveSettings& s,
                                 int iterations, int threads, parallel::Monitor& monitor,
                                 double* squares, int perBlock = kProjectiveReferencesPerBlock);

}  // namespace chaosbox::phase_space
