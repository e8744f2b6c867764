// Simplex projection (Sugihara & May 1990) and S-map forecasts (Sugihara
// 1994), leave-one-out over the rows of a phase space with a Theiler
// exclusion. Each forecast is formed by one thread in a fixed order, so the
// results do not depend on how the rows are shared out.
#include "fp_contract.hpp"
#include "prediction/prediction.hpp"
#include "prediction/cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>


namespace chaosbox::prediction {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The test j != i matters for a window of 0, where the distance in time alone would let a row
// predict itself. A window of 3 excludes i - 2 to i + 2.
bool eligible(int i, int j, int window) noexcept { return j != i && std::abs(i - j) >= window; }

double squaredDistance(const double* x, std::ptrdiff_t rows, int columns, int i, int j) noexcept {
    double s = 0.0;
    for (int c = 0; c < columns; ++c) {
        const double d = x[c * rows + i] - x[c * rows + j];
        s += d * d;
    }
    return s;
}

}  // namespace

bool validPredictionInputs(const PredictionInputs& in) noexcept {
    return in.phaseSpace != nullptr && in.futures != nullptr && in.rows >= 1 && in.columns >= 1 &&
           in.horizons >= 1 && in.theilerWindow >= 0;
}

// distance_ serves both methods: the k best squared distances for simplex, one distance per row
// for the S-map, hence the larger of the two sizes. normal_ and rhs_ hold a fit with columns + 1
// coefficients, one right-hand side per horizon.
PredictionScratch::PredictionScratch(const PredictionInputs& in, int neighbours)
    : distance_(static_cast<std::size_t>(std::max(in.rows, neighbours))),
      index_(static_cast<std::size_t>(std::max(neighbours, 1))),
      normal_(static_cast<std::size_t>(in.columns + 1) * static_cast<std::size_t>(in.columns + 1)),
      rhs_(static_cast<std::size_t>(in.columns + 1) * static_cast<std::size_t>(in.horizons)) {}

// Scans all rows for each reference, keeping the k nearest in a sorted list, then averages their
// futures with weights that fall off exponentially with distance. Requires k >= 1 and a scratch
// built for at least k neighbours.
void simplexForecast(const PredictionInputs& in, int k, int first, int last,
                     PredictionScratch& scratch, double* out) noexcept {
    const std::ptrdiff_t n = in.rows;
    const double* x = in.phaseSpace;
    double* best = scratch.distance_.data();
    int* who = scratch.index_.data();
    for (int i = first; i < last; ++i) {
        int found = 0;
        for (int j = 0; j < in.rows; ++j) {
            if (!eligible(i, j, in.theilerWindow)) continue;
            // Squared distances rank the rows as the distances do, so roots are left to the k rows
            // that are kept.
            const double d = squaredDistance(x, n, in.columns, i, j);
            // Insert only when strictly nearer than the k-th so far: of equal
            // distances the earlier (smaller) index stays.
            if (found == k && !(d < best[k - 1])) continue;
            // The list grows until it holds k entries; after that the new row replaces the last.
            // With k = 3 and best = {1, 4, 9}, d = 2 starts at slot 2, moves the 4 there and lands
            // in slot 1: {1, 2, 4}.
            int p = found < k ? found++ : k - 1;
            while (p > 0 && d < best[p - 1]) {
                best[p] = best[p - 1];
                who[p] = who[p - 1];
                --p;
            }
            best[p] = d;
            who[p] = j;
        }
        if (found < k) {
            for (int h = 0; h < in.horizons; ++h) out[h * n + i] = kNaN;
            continue;
        }
        const double nearest = std::sqrt(best[0]);
        for (int h = 0; h < in.horizons; ++h) {
            double sum = 0.0, weights = 0.0;
            for (int t = 0; t < k; ++t) {
                const double d = std::sqrt(best[t]);
                // Distances 1 and 2 give exp(-1) = 0.368 and exp(-2) = 0.135. When the nearest
                // distance is 0 the quotient is undefined, so exact matches weigh 1 and the others
                // drop to the minimum weight.
                double w = nearest > 0.0 ? std::exp(-d / nearest) : (d == 0.0 ? 1.0 : 0.0);
                w = std::max(w, kMinimumWeight);
                sum += w * in.futures[h * n + who[t]];
                weights += w;
            }
            out[h * n + i] = sum / weights;
        }
    }
}

void smapForecast(const PredictionInputs& in, const double* thetas, int thetaCount, int first,
                  int last, PredictionScratch& scratch, double* out) noexcept {
    const std::ptrdiff_t n = in.rows;
    const int m = in.columns, p = m + 1, H = in.horizons;
    const double* x = in.phaseSpace;
    double* dist = scratch.distance_.data();
    double* a = scratch.normal_.data();
    double* b = scratch.rhs_.data();
    for (int i = first; i < last; ++i) {
        double total = 0.0;
        int count = 0;
        for (int j = 0; j < in.rows; ++j) {
            if (!eligible(i, j, in.theilerWindow)) {
                // A root is never negative, so -1 cannot be mistaken for a distance when the fits
                // below skip excluded rows.
                dist[j] = -1.0;  // marks an excluded row
                continue;
            }
            dist[j] = std::sqrt(squaredDistance(x, n, m, i, j));
            total += dist[j];
            ++count;
        }
        const double mean = count > 0 ? total / count : 0.0;
        for (int t = 0; t < thetaCount; ++t) {
            // Theta varies slowest, then horizon, then row: with H = 2 and n = 100, theta 1,
            // horizon 0, row 5 is at 205.
            double* o = out + static_cast<std::ptrdiff_t>(t) * H * n;
            // Fewer rows than the p coefficients cannot determine the fit.
            if (count < p) {
                for (int h = 0; h < H; ++h) o[h * n + i] = kNaN;
                continue;
            }
            // Cleared for each theta because the solve overwrites both arrays with its factor and
            // solutions; the distances and their mean are reused.
            std::fill(a, a + p * p, 0.0);
            std::fill(b, b + p * H, 0.0);
            for (int j = 0; j < in.rows; ++j) {
                if (dist[j] < 0.0) continue;
                // Theta 0 weighs all rows equally, one global linear fit; a larger theta favours
                // near rows. A mean of 0 would divide 0 by 0, so equal weights are used.
                const double w = mean > 0.0 ? std::exp(-thetas[t] * dist[j] / mean) : 1.0;
                // The equation of row j multiplied by w: least-squares weight w^2.
                const double w2 = w * w;
                // z = (1, x_j): the lower triangle of sum w^2 z z'.
                for (int r = 0; r < p; ++r) {
                    const double zr = r == 0 ? 1.0 : x[(r - 1) * n + j];
                    for (int c = 0; c <= r; ++c) {
                        const double zc = c == 0 ? 1.0 : x[(c - 1) * n + j];
                        a[r * p + c] += w2 * zr * zc;
                    }
                    for (int h = 0; h < H; ++h) b[h * p + r] += w2 * zr * in.futures[h * n + j];
                }
            }
            if (!choleskySolve(a, p, b, H)) {
                for (int h = 0; h < H; ++h) o[h * n + i] = kNaN;
                continue;
            }
            for (int h = 0; h < H; ++h) {
                // The solve left the coefficients in b: the constant term first, then one slope
                // per column, applied here to row i itself.
                double f = b[h * p];
                for (int c = 0; c < m; ++c) f += b[h * p + c + 1] * x[c * n + i];
                o[h * n + i] = f;
            }
        }
    }
}

}  // namespace chaosbox::prediction
