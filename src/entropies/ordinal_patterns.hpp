// Ordinal patterns of a series (Bandt & Pompe 2002): the order of the m values
// (x[i], x[i + tau], ..., x[i + (m - 1) tau]) as a code 0 .. m! - 1, the
// counts behind permutation entropy. Equal values are ordered by occurrence:
// of two equal values the earlier one ranks lower.
#pragma once

#include <cstdint>

namespace chaosbox::entropies {

// The largest pattern length: 9! = 362880 counts.
constexpr int kMaxOrdinalDimension = 9;

// m! for 1 <= m <= kMaxOrdinalDimension.
int patternCount(int m) noexcept;

// The code of the pattern of vector i: the Lehmer code, sum over positions a
// of (number of later positions b with x_b < x_a) * (m - 1 - a)!, so that 0
// is the ascending order and m! - 1 the strictly descending one.
int ordinalCode(const double* series, int i, int m, int delay) noexcept;

// Adds the pattern of every vector i = first .. last - 1 into counts
// (patternCount(m) entries) and the number of those vectors holding two
// equal values into ties. Requires 1 <= m <= kMaxOrdinalDimension, delay >= 1
// and i + (m - 1) delay inside the series for every i counted.
void countOrdinalPatterns(const double* series, int first, int last, int m, int delay,
                          std::int64_t* counts, std::int64_t& ties) noexcept;

}  // namespace chaosbox::entropies
