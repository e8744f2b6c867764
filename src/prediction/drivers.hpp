// Simplex projection and S-map forecasts on threads: blocks of rows forecast
// on one pool of workers, each row by one worker, so every thread count and
// every cut gives the same forecasts.
#pragma once

#include "parallel/scheduler.hpp"
#include "prediction/prediction.hpp"

namespace chaosbox::prediction {

constexpr int kRowsPerBlock = 64;

// Simplex forecasts with `neighbours` neighbours: rows x horizons into out.
void runSimplex(const PredictionInputs& in, int neighbours, int threads,
                parallel::Monitor& monitor, double* out, int rowsPerBlock = kRowsPerBlock);

// S-map forecasts for thetas[0 .. count-1]: rows x horizons x count into out.
void runSmap(const PredictionInputs& in, const double* thetas, int count, int threads,
             parallel::Monitor& monitor, double* out, int rowsPerBlock = kRowsPerBlock);

}  // namespace chaosbox::prediction
