// Nonlinear prediction by simplex projection (Sugihara & May 1990) and by
// S-maps, locally weighted linear maps (Sugihara 1994): leave-one-out
// forecasts of every vector of a phase space from the others, with a Theiler
// exclusion, in the Euclidean norm.
#pragma once

#include <vector>

namespace chaosbox::prediction {

// What a forecast reads: the phase space (rows x columns, column by column)
// and for every row its futures at each horizon (futures[h * rows + i], all
// finite). Row j serves as a neighbour of row i only when j != i and
// |i - j| >= theilerWindow.
struct PredictionInputs {
    const double* phaseSpace = nullptr;
    int rows = 0;
    int columns = 1;
    const double* futures = nullptr;
    int horizons = 1;
    int theilerWindow = 0;
};

bool validPredictionInputs(const PredictionInputs& in) noexcept;

// The smallest simplex weight: exp(-d / d1) never falls below it, so that the
// weights of k neighbours never sum to zero.
constexpr double kMinimumWeight = 1e-6;

// Per-thread scratch, sized at construction (std::bad_alloc).
class PredictionScratch {
public:
    PredictionScratch(const PredictionInputs& in, int neighbours);

private:
    friend void simplexForecast(const PredictionInputs&, int, int, int, PredictionScratch&,
                                double*) noexcept;
    friend void smapForecast(const PredictionInputs&, const double*, int, int, int,
                             PredictionScratch&, double*) noexcept;
    std::vector<double> distance_;  // k best squared distances, or all distances (S-map)
    std::vector<int> index_;
    std::vector<double> normal_;  // (m + 1)^2 normal matrix
    std::vector<double> rhs_;     // (m + 1) x horizons right-hand sides
};

// Simplex projection of rows first .. last - 1: the k nearest eligible rows
// (squared Euclidean distance summed over the columns in order; ties to the
// smaller index), weights max(exp(-d / d1), kMinimumWeight) with d1 the
// nearest distance (d1 = 0: weight 1 at distance 0), and the weighted mean of
// their futures, summed nearest first. out[h * rows + i]; NaN when fewer than
// k rows are eligible. The scratch must be made with neighbours >= k.
void simplexForecast(const PredictionInputs& in, int k, int first, int last,
                     PredictionScratch& scratch, double* out) noexcept;

// S-map forecasts of rows first .. last - 1 for each theta: every eligible
// row j enters a linear fit y = b0 + b . x with its equation multiplied by
// w_j = exp(-theta d_j / dbar) (d_j its Euclidean distance, dbar their mean;
// all weights 1 when dbar = 0), solved through the normal equations by a
// Cholesky factorisation; the forecast is the fit at row i.
// out[(t * horizons + h) * rows + i]; NaN when the fit is singular or fewer
// than columns + 1 rows are eligible.
void smapForecast(const PredictionInputs& in, const double* thetas, int thetaCount, int first,
                  int last, PredictionScratch& scratch, double* out) noexcept;

}  // namespace chaosbox::prediction
