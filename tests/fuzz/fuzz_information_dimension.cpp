// d1 and informationDimension against a brute-force fixed-mass estimate: the
// mean log10 of each reference's k-th smallest eligible distance (summed in
// another order, so within a relative 1e-9); informationDimension gives d1's
// value for each of its masses; any arguments stay in bounds.
#include <algorithm>

#include "chaosbox.h"
#include "fuzz_input.hpp"

// Calls d1 once per mass and, where the neighbour cap cannot interfere, recomputes the value by
// collecting every eligible distance of each reference and averaging the logarithms of the k-th
// smallest. The stored d1 results then become the expected output of a single informationDimension
// call over all masses, capped or not.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 50), m = in.range(1, 3), w = in.range(0, 4), nb = in.range(1, 9);
    const int refs = in.range(0, n), masses = in.range(1, 3);
    const bool capped = in.flag();
    const int maxNeighbours = capped ? in.range(1, 6) : n;
    const double initial = in.range(1, 16) / 32.0, factor = 1.0 + in.range(1, 16) / 8.0;
    std::vector<double> x = in.values(static_cast<std::size_t>(n) * m);
    std::vector<double> mass(static_cast<std::size_t>(masses));
    // Masses stay below 1, so the k derived from them never exceeds the candidate count.
    for (auto& v : mass) v = in.range(0, 99) / 100.0;
    std::vector<int> boxStart(static_cast<std::size_t>(nb) * nb + 1);

    std::vector<double> each(static_cast<std::size_t>(masses));
    for (int q = 0; q < masses; ++q) {
        double out = -123.0;
        d1(x.data(), &n, &m, &mass[q], &initial, &factor, &nb, boxStart.data(), &refs, &w,
           &maxNeighbours, &out);
        each[q] = out;
        // Candidates left when the whole window of 2w + 1 fits: n = 50 and w = 2 give 45, and a
        // mass of 0.1 then gives k = 4 + 1 = 5.
        const std::int64_t cands = n - (2 * w + 1);
        // No expected value is built when the cap may change k, when there is no reference to
        // average, or when no candidate remains.
        if (capped || refs == 0 || n < 2 * w + 2) continue;
        const int k = static_cast<int>(mass[q] * static_cast<double>(cands)) + 1;
        double sum = 0.0;
        bool all = true;
        for (int i = 0; i < refs && all; ++i) {
            std::vector<double> d;
            for (int j = 0; j < n; ++j) {
                // Offsets up to and including w are excluded; references near either end lose
                // fewer vectors.
                if (j == i || std::abs(i - j) <= w) continue;
                double e = 0.0;
                for (int c = 0; c < m; ++c) e = std::max(e, std::fabs(x[i + c * n] - x[j + c * n]));
                d.push_back(e);
            }
            if (static_cast<int>(d.size()) < k) {
                all = false;
                break;
            }
            std::nth_element(d.begin(), d.begin() + (k - 1), d.end());
            // Repeated vectors can make this distance 0; the sum is then minus infinity, which
            // close accepts only if d1 returns the same.
            sum += std::log10(d[static_cast<std::size_t>(k - 1)]);
        }
        if (all) FUZZ_CHECK(chaosbox::fuzz::close(out, sum / refs));
        else FUZZ_CHECK(std::isnan(out));
    }
    std::vector<double> together(static_cast<std::size_t>(masses), -123.0);
    informationDimension(x.data(), &n, &m, mass.data(), &masses, &initial, &factor, &nb,
                         boxStart.data(), &refs, &w, &maxNeighbours, together.data());
    for (int q = 0; q < masses; ++q) FUZZ_CHECK(chaosbox::fuzz::close(together[q], each[q]));
    return 0;
}
