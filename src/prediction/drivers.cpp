// The prediction drivers on the library's scheduler.
#include "fp_contract.hpp"
#include "prediction/drivers.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace chaosbox::prediction {

namespace {

// forecast(first, last, scratch) for every block of rows, on the workers.
template <class Forecast>
void forecastRows(const PredictionInputs& in, int neighbours, int threads,
                  parallel::Monitor& monitor, int rowsPerBlock, const Forecast& forecast) {
    const int size = rowsPerBlock < 1 ? kRowsPerBlock : rowsPerBlock;
    // Rounds up so that a partial last block still counts: 130 rows in blocks of 64 give 193 / 64
    // = 3 blocks, the last holding 2 rows.
    const int blocks = (in.rows + size - 1) / size;
    const int workers = parallel::threadsFor(threads, blocks);
    std::vector<std::unique_ptr<PredictionScratch>> scratch;
    // One scratch per worker, allocated before the pool starts: the forecasts overwrite it for
    // every row, so two workers must not share one.
    for (int w = 0; w < workers; ++w)
        scratch.emplace_back(new PredictionScratch(in, neighbours));
    parallel::Pool pool(workers, monitor);
    pool.run(
        blocks,
        [&](int b, int w) {
            const int first = b * size;
            const int last = std::min(in.rows, first + size);
            forecast(first, last, *scratch[static_cast<std::size_t>(w)]);
        },
        {0.0, static_cast<double>(blocks)});
}

}  // namespace

void runSimplex(const PredictionInputs& in, int neighbours, int threads,
                parallel::Monitor& monitor, double* out, int rowsPerBlock) {
    forecastRows(in, neighbours, threads, monitor, rowsPerBlock,
                 [&](int first, int last, PredictionScratch& scratch) {
                     // Needs no lock on out: the blocks do not overlap, and a block writes only
                     // the cells of its own rows.
                     simplexForecast(in, neighbours, first, last, scratch, out);
                 });
}

void runSmap(const PredictionInputs& in, const double* thetas, int count, int threads,
             parallel::Monitor& monitor, double* out, int rowsPerBlock) {
    // The S-map fits on all eligible rows and keeps no nearest list, so 1 is enough here: the
    // distance array still gets one entry per row.
    forecastRows(in, 1, threads, monitor, rowsPerBlock,
                 [&](int first, int last, PredictionScratch& scratch) {
                     smapForecast(in, thetas, count, first, last, scratch, out);
                 });
}

}  // namespace chaosbox::prediction
