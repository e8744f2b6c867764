// The coupling measures on threads. Cross mapping: the lists of every row's
// nearest rows in blocks of rows, then one block per library, each library's
// skill written to its own slot. Transfer entropy: the joint neighbour search
// in its blocks, then blocks of rows whose digamma sums go to their own slots
// and are added in block order. Neither result depends on which worker ran
// what, so every thread count gives the one-thread result bit for bit.
#pragma once

#include "coupling/cross_map.hpp"
#include "coupling/transfer_entropy.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::coupling {

// Where the skills go: one value of each per library (CrossMap::blocks()),
// libraries of the s-th size at s * samples .. (s + 1) * samples - 1.
struct CrossMapOutputs {
    double* rho;
    double* mae;
    double* rmse;
    int* estimated;
};

// The skill of every library of a cross map (validCrossMapInputs(in)). The
// plan and every worker's scratch are obtained before anything is written;
// the monitor is asked once the plan is made and between blocks. Progress in
// libraries.
void runCrossMap(const CrossMapInputs& in, int threads, parallel::Monitor& monitor,
                 const CrossMapOutputs& out);

// A transfer entropy and the rows left out of it (their k-th neighbour at
// distance 0).
struct TransferResult {
    double estimate;  // nats; NaN when every row is tied
    int tied;
};

// The nearest-neighbour transfer entropy (validTransferInputs(in)): the plan,
// the search's scratch and the block sums obtained first; the monitor asked
// once the plan is made and between blocks. Progress in blocks of the search
// and of the counts.
TransferResult runTransferEntropy(const TransferInputs& in, int threads,
                                  parallel::Monitor& monitor);

}  // namespace chaosbox::coupling
