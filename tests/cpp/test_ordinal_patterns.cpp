// Tests of the ordinal pattern codes: every permutation of distinct values gets
// its own code, ties follow the order of occurrence, counts add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

#include "entropies/ordinal_patterns.hpp"

namespace {

using chaosbox::entropies::ordinalCode;
using chaosbox::entropies::patternCount;

TEST(OrdinalPatterns, CodesArePermutationsWithTiesByOccurrence) {
    for (int m = 1; m <= 6; ++m) {
        std::vector<double> v(static_cast<std::size_t>(m));
        std::iota(v.begin(), v.end(), 0.0);
        std::set<int> codes;
        do {
            const int c = ordinalCode(v.data(), 0, m, 1);
            EXPECT_GE(c, 0);
            EXPECT_LT(c, patternCount(m));
            codes.insert(c);
        } while (std::next_permutation(v.begin(), v.end()));
        EXPECT_EQ(static_cast<int>(codes.size()), patternCount(m));
    }
    // Ascending is 0, strictly descending m! - 1; equal values rank by occurrence.
    const std::vector<double> up = {1, 2, 3}, down = {3, 2, 1}, flat = {2, 2, 2}, tie = {5, 1, 5};
    EXPECT_EQ(ordinalCode(up.data(), 0, 3, 1), 0);
    EXPECT_EQ(ordinalCode(down.data(), 0, 3, 1), 5);
    EXPECT_EQ(ordinalCode(flat.data(), 0, 3, 1), 0);
    const std::vector<double> same = {5, 1,
                                      6};  // the order of (5, 1, 5) with the tie broken forward
    EXPECT_EQ(ordinalCode(tie.data(), 0, 3, 1), ordinalCode(same.data(), 0, 3, 1));
    // With a delay: x[0], x[2], x[4].
    const std::vector<double> lagged = {3, 9, 2, 9, 1};
    EXPECT_EQ(ordinalCode(lagged.data(), 0, 3, 2), 5);
}

TEST(OrdinalPatterns, CountsAndTies) {
    const std::vector<double> x = {1, 2, 2, 3, 1, 0, 4};
    std::vector<std::int64_t> counts(2, 0);
    std::int64_t ties = 0;
    chaosbox::entropies::countOrdinalPatterns(x.data(), 0, 6, 2, 1, counts.data(), ties);
    EXPECT_EQ(counts[0], 4);  // 1<2, 2=2 (by occurrence), 2<3, 0<4
    EXPECT_EQ(counts[1], 2);  // 3>1, 1>0
    EXPECT_EQ(ties, 1);
}

}  // namespace
