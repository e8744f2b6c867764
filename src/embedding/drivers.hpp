// The embedding statistics on threads: the mutual information and the
// autocorrelation over lags 0 .. max_lag, the lags split over one pool of
// workers, each lag counted whole by one of them; the false nearest
// neighbours and Cao's sums over a set of dimensions, the search structures
// built and the blocks of reference vectors counted on one pool of workers,
// the sums merged in the search's own order of the blocks. Every thread count
// gives the same values.
#pragma once

#include <vector>

#include "embedding/false_neighbours.hpp"
#include "embedding/mutual_information.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::embedding {

// The mutual information of every lag 0 .. maxLag into out.
void runMutualInformation(const MutualInformation& mi, int maxLag, int threads,
                          parallel::Monitor& monitor, double* out);

// The autocorrelation r(0 .. maxLag) into out (r(0) = 1).
void runAutocorrelation(const Autocorrelation& ac, int threads, parallel::Monitor& monitor,
                        double* out);

// How many search structures of `in` the false-neighbour driver holds at once
// for `threads` workers (as many as there are workers for them, at most every
// dimension), fewer when the memory limit `maxBytes` asks for it; 0 when not
// even one fits. `bytes` receives what the chosen number (or one) needs.
int falseNeighboursAtOnce(const FalseNeighboursInput& in, int threads, double maxBytes,
                          double* bytes);

// The false-neighbour and Cao sums of every dimension of `in`, in the order of
// its dimensions, with `atOnce` structures at once on `threads` workers. Each
// task counts `blocksPerTask` of the search's blocks (the cut: any cut, like
// any thread count, gives the same sums). Throws std::bad_alloc, or Stopped
// when the monitor says stop.
std::vector<FalseNeighboursSums> runFalseNeighbours(const FalseNeighboursInput& in, int atOnce,
                                                    int threads, parallel::Monitor& monitor,
                                                    int blocksPerTask = 1);

}  // namespace chaosbox::embedding
