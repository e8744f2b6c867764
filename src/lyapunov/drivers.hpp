// The Lyapunov scans on threads: the divergence curve (DivergenceScan) and
// the spectrum (SpectrumScan) share one rounds helper. Each round's blocks run
// on the workers of one pool, each worker with its own scratch; the round is
// added on the calling thread in ascending order, so the result is the serial
// scan's bit for bit whatever the thread count.
#pragma once

#include <cstddef>
#include <vector>

#include "lyapunov/divergence.hpp"
#include "lyapunov/spectrum.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::lyapunov {

// Every round of `scan` on `pool`, scratch[w] the scratch of worker w (one
// per worker of the pool). Progress in vectors (references) examined; the run
// ends at 100% even when the scan stops early (max_references reached).
template <class Scan, class Scratch>
void runRounds(Scan& scan, std::vector<Scratch>& scratch, parallel::Pool& pool) {
    const double block = Scan::kBlockSize;
    while (const int blocks = scan.nextRound()) {
        pool.run(
            blocks,
            [&](int b, int w) { scan.countBlock(b, scratch[static_cast<std::size_t>(w)]); },
            {scan.examined() / block, scan.total() / block});
        scan.endRound();
    }
    pool.monitor().progress(1.0, 1.0);
}

// The divergence curve (timeSteps + 1 values) into out, as maxLyapunov.
void runDivergence(const DivergenceTerms& curve, int threads, parallel::Monitor& monitor,
                   double* out);

// The spectrum's scan run to its end.
void runSpectrum(const SpectrumFits& fits, SpectrumScan& scan, int threads,
                 parallel::Monitor& monitor);

}  // namespace chaosbox::lyapunov
