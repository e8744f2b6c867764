// The delay's statistics on threads: the mutual information and the
// autocorrelation over lags 0 .. max_lag, the lags split over one pool of
// workers, each lag counted whole by one of them, so every thread count gives
// the same values.
#pragma once

#include "embedding/mutual_information.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::embedding {

// The mutual information of every lag 0 .. maxLag into out.
void runMutualInformation(const MutualInformation& mi, int maxLag, int threads,
                          parallel::Monitor& monitor, double* out);

// The autocorrelation r(0 .. maxLag) into out (r(0) = 1).
void runAutocorrelation(const Autocorrelation& ac, int threads, parallel::Monitor& monitor,
                        double* out);

}  // namespace chaosbox::embedding
