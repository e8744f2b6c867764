// The Lyapunov drivers: the scans' rounds on one pool of workers per run.
#include "fp_contract.hpp"
#include "lyapunov/drivers.hpp"

namespace chaosbox::lyapunov {

void runDivergence(const DivergenceTerms& curve, int threads, parallel::Monitor& monitor,
                   double* out) {
    const int workers = threads < 1 ? 1 : threads;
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
    const int workers = threads < 1 ? 1 : threads;
    std::vector<SpectrumFits::Scratch> scratch;
    for (int w = 0; w < workers; ++w) scratch.push_back(fits.scratch());
    parallel::Pool pool(workers, monitor);
    runRounds(scan, scratch, pool);
}

}  // namespace chaosbox::lyapunov
