// The locally constant predictor (Farmer & Sidorowich 1987; Kantz & Schreiber
// 2004, sec. 4.2): the forecast of a vector is the mean of the futures of its
// neighbours in the maximum norm, either all vectors closer than a radius or
// the k nearest ones, leave-one-out with a Theiler exclusion.
//
// Each reference vector is forecast whole by one worker, for every horizon at
// once, straight from its neighbours: no neighbour list outlives its
// reference, so the working memory grows with the number of vectors (one list
// of at most N entries per worker; N x k neighbours for the k form), never
// with vectors times horizons. The forecasts do not depend on the thread
// count or on how the rows are cut into blocks.
#pragma once

#include "parallel/scheduler.hpp"
#include "prediction/prediction.hpp"

namespace chaosbox::prediction {

constexpr int kLocalRowsPerBlock = 256;

// Radius form. Neighbours of row i: the rows j with max-norm distance below
// `radius` and |i - j| >= max(theilerWindow, 1), found on a box grid of
// `boxesPerSide` boxes a side (validBoxesPerSide; it changes the speed, not
// the forecasts). The forecast of horizon h is the sum of futures[h][j] over
// the neighbours in ascending j, in double, divided by their count; NaN for a
// row without neighbours. out[h * rows + i]; counts[i] (when not null)
// receives the number of neighbours of row i. Throws std::bad_alloc,
// std::length_error (boxesPerSide), parallel::Stopped.
void runRadiusForecast(const PredictionInputs& in, double radius, int boxesPerSide, int threads,
                       parallel::Monitor& monitor, double* out, int* counts = nullptr,
                       int rowsPerBlock = kLocalRowsPerBlock);

// k form. Neighbours of row i: its k nearest eligible rows (the exact search
// of neighbours/nearest.hpp: |i - j| >= max(theilerWindow, 1), ties in
// distance to the smaller index). The forecast of horizon h is the sum of
// their futures, nearest first, in long double, divided by k in long double
// and rounded to double; NaN for a row with fewer than k eligible rows.
void runNeighbourForecast(const PredictionInputs& in, int k, int threads,
                          parallel::Monitor& monitor, double* out,
                          int rowsPerBlock = kLocalRowsPerBlock);

}  // namespace chaosbox::prediction
