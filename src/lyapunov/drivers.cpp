// The Lyapunov drivers: the scans' rounds on one pool of workers per run.
#include "fp_contract.hpp"
#include "lyapunov/drivers.hpp"

#include <algorithm>
#include <cstdint>

namespace chaosbox::lyapunov {

void runDivergence(const DivergenceTerms& curve, int threads, parallel::Monitor& monitor,
                   double* out) {
    // No more workers than blocks of vectors (a round has at most that many).
    const int workers = parallel::threadsFor(
        threads, (static_cast<std::int64_t>(curve.last()) + DivergenceScan::kBlockSize) /
                     DivergenceScan::kBlockSize);
    DivergenceScan scan(curve, workers);
    // All scratch of the run, obtained before the scan.
    std::vector<DivergenceTerms::Scratch> scratch;
    if (curve.last() >= 0)
        for (int w = 0; w < workers; ++w) scratch.push_back(curve.scratch());
    parallel::Pool pool(curve.last() >= 0 ? workers : 1, monitor);
    runRounds(scan, scratch, pool);
    scan.finish(out);
}

void runSpectrum(const SpectrumFits& fits, SpectrumScan& scan, int threads,
                 parallel::Monitor& monitor) {
    // No more workers than a round has blocks.
    const std::int64_t blocks =
        (static_cast<std::int64_t>(fits.references()) + SpectrumScan::kBlockSize - 1) /
        SpectrumScan::kBlockSize;
    const int workers =
        parallel::threadsFor(threads, std::min<std::int64_t>(blocks, SpectrumScan::kRoundBlocks));
    std::vector<SpectrumFits::Scratch> scratch;
    for (int w = 0; w < workers; ++w) scratch.push_back(fits.scratch());
    parallel::Pool pool(workers, monitor);
    runRounds(scan, scratch, pool);
}

}  // namespace chaosbox::lyapunov
