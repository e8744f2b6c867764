// The dimension estimators on threads: correlation sums, generalized
// correlation sums and fixed-mass information dimension, their reference
// vectors cut into blocks counted on one pool of workers per run. Integer
// counts are merged exactly and order-dependent sums formed in the serial
// order, so every thread count and every cut gives the routines' results bit
// for bit (the exported routines are these drivers on one thread).
#pragma once

#include "dimensions/correlation_sums.hpp"
#include "dimensions/generalized_sums.hpp"
#include "dimensions/information_dimension.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::dimensions {

// References per block of the threaded runs: small enough that a worker
// reaches the next check for an interrupt quickly even when every reference
// has many partners.
constexpr int kReferencesPerBlock = 64;

// The correlation sums of the plan added into out (D x R) and, when pairs is
// given, the exact pair count of each cell into pairs. Scratch is obtained
// before anything is written; nothing is written when the plan counts nothing.
void runCorrelation(const CorrelationPlan& plan, int threads, parallel::Monitor& monitor,
                    double* out, double* pairs = nullptr,
                    int referencesPerBlock = kReferencesPerBlock);

// The generalized correlation sums of the plan added into out (D x R): blocks
// counted a round at a time, then merged in ascending order of their
// references, so the powers are summed in the serial order.
void runGeneralized(const GeneralizedPlan& plan, int threads, parallel::Monitor& monitor,
                    double* out, int referencesPerBlock = kReferencesPerBlock);

// The fixed-mass information dimension's arguments (informationDimension).
struct FixedMassInputs {
    const double* phaseSpace;
    int vectorCount, embeddingDim;
    double initialRadius, radiusFactor;
    int boxesPerSide;
    int* boxStart;  // the grid's scratch, or null
    int referenceCount, theilerWindow, maxNeighbours;
};

// The mean log10 k-th-neighbour distance for every mass (NaN where no order
// follows): the masses in groups (FixedMassSweep) whose passes share one
// grid, built on the calling thread, and one search per pending vector, the
// searches of each pass in blocks on the workers. The monitor is asked
// between passes, so that a pass is the longest wait. Progress in (mass,
// reference vector) terms found over all masses.
void runInformationDimension(const FixedMassInputs& inputs, const double* masses, int massCount,
                             int threads, parallel::Monitor& monitor, double* out,
                             int searchesPerBlock = FixedMassPasses::kSearchBlock);

}  // namespace chaosbox::dimensions
