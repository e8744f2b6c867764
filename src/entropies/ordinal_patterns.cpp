// Ordinal pattern counts for permutation entropy (Bandt & Pompe 2002).
#include "fp_contract.hpp"
#include "entropies/ordinal_patterns.hpp"


namespace chaosbox::entropies {

int patternCount(int m) noexcept {
    int f = 1;
    for (int k = 2; k <= m; ++k) f *= k;
    return f;
}

int ordinalCode(const double* series, int i, int m, int delay) noexcept {
    double v[kMaxOrdinalDimension];
    for (int a = 0; a < m; ++a) v[a] = series[i + a * delay];
    int code = 0;
    for (int a = 0; a < m; ++a) {
        int smaller = 0;
        // A later equal value is not smaller: the earlier of two equal values
        // ranks lower.
        for (int b = a + 1; b < m; ++b) smaller += v[b] < v[a];
        code = code * (m - a) + smaller;
    }
    return code;
}

void countOrdinalPatterns(const double* series, int first, int last, int m, int delay,
                          std::int64_t* counts, std::int64_t& ties) noexcept {
    for (int i = first; i < last; ++i) {
        ++counts[ordinalCode(series, i, m, delay)];
        bool tied = false;
        for (int a = 0; a < m && !tied; ++a)
            for (int b = a + 1; b < m; ++b)
                if (series[i + a * delay] == series[i + b * delay]) {
                    tied = true;
                    break;
                }
        ties += tied;
    }
}

}  // namespace chaosbox::entropies
