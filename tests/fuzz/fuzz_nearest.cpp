// The exact nearest-neighbour search (src/neighbours/nearest) against a
// brute-force search: the k nearest rows with |i - j| >= max(w, 1) under the
// maximum norm, ties by ascending index, blocks searched in reverse order
// with one workspace each (as threads would).
#include <algorithm>

#include "fuzz_input.hpp"
#include "neighbours/nearest.hpp"

using namespace chaosbox::neighbours;

// Builds a matrix of rows, lets the search fill index and distance block by block, then ranks the
// candidates of up to 60 sampled rows by full sorting and compares. Preparation comes before the
// blocks, and each block writes into the same two output arrays, stored column by column with one
// column per neighbour rank.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 400), m = in.range(1, 4), k = in.range(1, 6), w = in.range(0, 6);
    const bool repeats = in.flag();
    std::vector<double> x(static_cast<std::size_t>(n) * m);
    // With repeats on, a coordinate is copied from the row above when its byte is below 64, which
    // yields ties and zero distances.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < m; ++c)
            x[i + c * n] = repeats && i > 0 && in.byte() < 64 ? x[i - 1 + c * n] : in.value(true);
    NearestNeighbours search(x.data(), n, m, k, w);
    search.prepare();
    std::vector<int> index(static_cast<std::size_t>(n) * k, -1);
    std::vector<double> distance(static_cast<std::size_t>(n) * k, -1.0);
    for (int b = search.blocks() - 1; b >= 0; --b) {
        NearestNeighbours::Workspace ws(search);
        search.searchBlock(b, ws, index.data(), distance.data(), 1);
    }
    const int checked = std::min(n, 60);
    for (int q = 0; q < checked; ++q) {
        // Spreads the samples over the series: with n = 400, q = 1 gives row 6 and q = 59 gives
        // row 393.
        const int i = static_cast<int>(static_cast<std::int64_t>(q) * n / checked);
        std::vector<NearestCandidate> all;
        for (int j = 0; j < n; ++j) {
            // The lower bound of 1 excludes the row itself even when w is 0.
            if (std::abs(i - j) < std::max(w, 1)) continue;
            double d = 0.0;
            for (int c = 0; c < m; ++c) d = std::max(d, std::fabs(x[i + c * n] - x[j + c * n]));
            all.push_back({d, j});
        }
        std::sort(all.begin(), all.end(), [](const NearestCandidate& a, const NearestCandidate& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
        });
        const int found = std::min<int>(k, static_cast<int>(all.size()));
        for (int c = 0; c < found; ++c) {
            // Stored indices are one-based, so row 0 appears as 1.
            FUZZ_CHECK(index[i + static_cast<std::size_t>(c) * n] == all[c].index + 1);
            FUZZ_CHECK(distance[i + static_cast<std::size_t>(c) * n] == all[c].distance);
        }
        // Ranks without an eligible row must read -1.
        for (int c = found; c < k; ++c) FUZZ_CHECK(index[i + static_cast<std::size_t>(c) * n] == -1);
    }
    return 0;
}
