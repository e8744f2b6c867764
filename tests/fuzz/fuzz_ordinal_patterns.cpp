// Ordinal patterns (src/entropies/ordinal_patterns) against a brute-force
// Lehmer code with the tie rule (the earlier of two equal values ranks
// lower), and the counts of two ranges adding up to those of the whole.
#include "entropies/ordinal_patterns.hpp"
#include "fuzz_input.hpp"

using namespace chaosbox::entropies;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int m = in.range(1, kMaxOrdinalDimension), delay = in.range(1, 4), len = in.range(1, 120);
    const int vectors = len - (m - 1) * delay;
    if (vectors < 1) return 0;
    std::vector<double> x = in.values(static_cast<std::size_t>(len), true);
    const int factorial[] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880};
    FUZZ_CHECK(patternCount(m) == factorial[m]);
    std::vector<std::int64_t> want(factorial[m], 0);
    std::int64_t wantTies = 0;
    for (int i = 0; i < vectors; ++i) {
        int code = 0;
        bool tie = false;
        for (int a = 0; a < m; ++a) {
            int smaller = 0;
            for (int b = a + 1; b < m; ++b) {
                smaller += x[i + b * delay] < x[i + a * delay];
                tie = tie || x[i + b * delay] == x[i + a * delay];
            }
            code += smaller * factorial[m - 1 - a];
        }
        FUZZ_CHECK(ordinalCode(x.data(), i, m, delay) == code);
        ++want[code];
        wantTies += tie;
    }
    std::vector<std::int64_t> counts(factorial[m], 0);
    std::int64_t ties = 0;
    const int cut = in.range(0, vectors);
    countOrdinalPatterns(x.data(), 0, cut, m, delay, counts.data(), ties);
    countOrdinalPatterns(x.data(), cut, vectors, m, delay, counts.data(), ties);
    FUZZ_CHECK(counts == want && ties == wantTies);
    return 0;
}
