// The entropies on threads: template matches (sample and approximate
// entropy) and ordinal pattern counts (permutation entropy), blocks of
// templates or vectors counted on one pool of workers, integer counts merged
// exactly, so every thread count and every cut gives the same result.
#pragma once

#include <cstdint>

#include "entropies/ordinal_patterns.hpp"
#include "entropies/template_matches.hpp"
#include "parallel/scheduler.hpp"

namespace chaosbox::entropies {

// Templates per block: a few milliseconds of work on dense data, so that an
// interrupt is seen quickly and the threads stay balanced.
constexpr int kTemplatesPerBlock = 1024;
constexpr int kVectorsPerBlock = 1 << 16;

// The matching pairs of every template (TemplateMatches::countPairs over all
// positions). Progress in blocks.
TemplatePairs runTemplatePairs(const TemplateMatches& count, int threads,
                               parallel::Monitor& monitor, int perBlock = kTemplatesPerBlock);

// The matches of each template into shorter and longer (count.positions()
// entries each, as countPerTemplate writes them).
void runTemplatesEach(const TemplateMatches& count, int threads, parallel::Monitor& monitor,
                      int* shorter, int* longer, int perBlock = kTemplatesPerBlock);

// The ordinal pattern counts of vectors 0 .. vectors - 1 into counts
// (patternCount(m) entries, set, not added); returns the number of vectors
// holding a tie.
std::int64_t runOrdinalPatterns(const double* series, int vectors, int m, int delay, int threads,
                                parallel::Monitor& monitor, std::int64_t* counts,
                                int perBlock = kVectorsPerBlock);

}  // namespace chaosbox::entropies
