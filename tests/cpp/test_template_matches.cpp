// Tests of the template-match counts behind sample and approximate entropy:
// the box-assisted counts against an all-pairs count over a table of series
// (ties at the radius, negative and integer values, heavy wrap-around),
// independence of the cut into blocks, and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "common.hpp"
#include "entropies/template_matches.hpp"

namespace {

using chaosbox::entropies::TemplateInputs;
using chaosbox::entropies::TemplateMatches;
using chaosbox::entropies::TemplatePairs;

// Template i and j match at length len when every |x[i + c tau] - x[j + c tau]| <= r.
bool matches(const std::vector<double>& x, int i, int j, int len, int tau, double r) {
    // The test is a negated <=, so a NaN difference fails the match, where a plain > would let it
    // through. The highest index read is i + (len - 1) * tau, and the caller's row counts must
    // keep that inside x.
    for (int c = 0; c < len; ++c)
        if (!(std::fabs(x[i + c * tau] - x[j + c * tau]) <= r)) return false;
    return true;
}

// Reference for countPairs: each unordered pair is tested once with i < j. The longer count also
// needs both templates below longerRows, because length dimension + 1 reads one delay further into
// the series.
TemplatePairs brutePairs(const std::vector<double>& x, const TemplateInputs& in) {
    TemplatePairs out;
    for (int i = 0; i < in.rows; ++i)
        for (int j = i + 1; j < in.rows; ++j) {
            // Here j - i is at least 1, so windows 0 and 1 give the same pairs; window 4 first
            // admits pairs 4 apart.
            if (j - i < in.theilerWindow) continue;
            if (matches(x, i, j, in.dimension, in.delay, in.radius)) ++out.shorter;
            if (i < in.longerRows && j < in.longerRows &&
                matches(x, i, j, in.dimension + 1, in.delay, in.radius))
                ++out.longer;
        }
    return out;
}

// Reference for countPerTemplate. It visits ordered pairs, so a match between i and j is counted
// at both, and entries of longer from longerRows up to rows stay 0.
void brutePerTemplate(const std::vector<double>& x, const TemplateInputs& in,
                      std::vector<int>& shorter, std::vector<int>& longer) {
    shorter.assign(static_cast<std::size_t>(in.rows), 0);
    longer.assign(static_cast<std::size_t>(in.rows), 0);
    for (int i = 0; i < in.rows; ++i)
        for (int j = 0; j < in.rows; ++j) {
            // With window 0 the test is false even for i == j, so a template matches itself and is
            // counted; from window 1 on the self match is left out.
            if (std::abs(i - j) < in.theilerWindow) continue;
            if (matches(x, i, j, in.dimension, in.delay, in.radius)) ++shorter[i];
            if (i < in.longerRows && j < in.longerRows &&
                matches(x, i, j, in.dimension + 1, in.delay, in.radius))
                ++longer[i];
        }
}

struct Series {
    const char* name;
    std::vector<double> x;
    double radius;  // on the data's grid where it has one: ties at the radius
};

std::vector<Series> fixtures() {
    std::vector<Series> out;
    out.push_back({"coarse grid, negative values", testing_util::coarseMatrix(400, 1, 7), 0.5});
    out.push_back({"on and off a grid", testing_util::onAndOffGrid(500, 3), 0.25});
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> counts(0, 6);
    std::vector<double> integers(600);
    for (auto& v : integers) v = counts(rng);
    // Integers exactly 1 apart lie on the radius and have to count as matches.
    out.push_back({"integer counts", integers, 1.0});
    out.push_back({"uniform", testing_util::uniform(500, 5, -3.0, 3.0), 0.7});
    // Far from zero: the grid side grows with the magnitude of the values.
    std::vector<double> offset = testing_util::coarseMatrix(300, 1, 9);
    // Near 1e12 doubles are 2^-13 apart, so a grid of quarters or halves shifts without rounding
    // and differences of exactly 0.5 remain ties.
    for (auto& v : offset) v += 1e12;
    out.push_back({"offset by 1e12", offset, 0.5});
    out.push_back({"Henon x", testing_util::henon(700), 0.1});
    return out;
}

TEST(TemplateMatches, PairsAndPerTemplateCountsEqualAllPairs) {
    for (const Series& s : fixtures()) {
        const int n = static_cast<int>(s.x.size());
        for (int m : {1, 2, 3, 7})
            for (int tau : {1, 3})
                for (int w : {0, 1, 4})
                    for (int nb : {0, 5, 7})
                        for (bool wide : {true, false}) {
                            SCOPED_TRACE(testing::Message() << s.name << " m=" << m << " tau="
                                                            << tau << " w=" << w << " nb=" << nb);
                            TemplateInputs in;
                            in.series = s.x.data();
                            in.length = n;
                            in.dimension = m;
                            in.delay = tau;
                            in.radius = s.radius;
                            in.theilerWindow = w;
                            in.boxes = nb;
                            in.wideLoop = wide;
                            // Sample entropy's template ranges.
                            in.rows = in.longerRows = n - m * tau;
                            const TemplateMatches count(in);
                            const TemplatePairs got = count.countPairs(0, count.positions());
                            const TemplatePairs want = brutePairs(s.x, in);
                            EXPECT_EQ(got.shorter, want.shorter);
                            EXPECT_EQ(got.longer, want.longer);
                            // Approximate entropy's: one more template at length m.
                            in.rows = n - (m - 1) * tau;
                            const TemplateMatches each(in);
                            // Filled with -1, which no count can equal, so an entry the engine
                            // leaves unwritten shows up. That includes the tail of longer, where
                            // the reference holds 0.
                            std::vector<int> shorter(static_cast<std::size_t>(in.rows), -1),
                                longer(static_cast<std::size_t>(in.rows), -1), bs, bl;
                            each.countPerTemplate(0, each.positions(), shorter.data(),
                                                  longer.data());
                            brutePerTemplate(s.x, in, bs, bl);
                            EXPECT_EQ(shorter, bs);
                            EXPECT_EQ(longer, bl);
                        }
    }
}

TEST(TemplateMatches, CountsDoNotDependOnTheCutIntoBlocks) {
    const std::vector<double> x = testing_util::lorenz(3000);
    TemplateInputs in;
    in.series = x.data();
    in.length = 3000;
    in.dimension = 2;
    in.radius = 1.5;
    // 2998 is 3000 - 2 * 1, the range where both lengths fit at a delay of 1.
    in.rows = in.longerRows = 2998;
    const TemplateMatches count(in);
    const TemplatePairs whole = count.countPairs(0, count.positions());
    TemplatePairs parts;
    // The last block may end past positions(): with 2998 positions it would be 2910 to 3007. The
    // sums agree only if countPairs stops at the end by itself.
    for (int first = 0; first < count.positions(); first += 97) {
        const TemplatePairs part = count.countPairs(first, first + 97);
        parts.shorter += part.shorter;
        parts.longer += part.longer;
    }
    EXPECT_EQ(parts.shorter, whole.shorter);
    EXPECT_EQ(parts.longer, whole.longer);
    // Without a positive count, the equalities above could hold as 0 == 0 and show nothing.
    EXPECT_GT(whole.longer, 0);
    EXPECT_EQ(whole.shorter, brutePairs(x, in).shorter);
}

TEST(TemplateMatches, EdgeCases) {
    // Two templates only, exactly r apart: a tie at the radius matches.
    const std::vector<double> x = {0.0, 1.0, 1.0, 2.0};
    TemplateInputs in;
    in.series = x.data();
    in.length = 4;
    in.dimension = 1;
    in.radius = 1.0;
    // Templates start at 0, 1 and 2 with values 0, 1, 1, so all three pairs are within 1. The
    // value 2.0 is read only at length 2.
    in.rows = in.longerRows = 3;
    TemplatePairs p = TemplateMatches(in).countPairs(0, 3);
    EXPECT_EQ(p.shorter, 3);  // (0,1), (0,2), (1,2)
    EXPECT_EQ(p.longer, 3);   // (0,1), (1,1), (1,2): every difference at most 1
    EXPECT_EQ(p.longer, brutePairs(x, in).longer);
    // A constant series: every pair matches at both lengths.
    const std::vector<double> flat(50, 3.25);
    in.series = flat.data();
    in.length = 50;
    in.dimension = 2;
    // The radius of 1.0 carries over from the case above; only the series and its sizes change. 50
    // - 2 leaves 48 templates, hence 48 * 47 / 2 = 1128 pairs.
    in.rows = in.longerRows = 48;
    p = TemplateMatches(in).countPairs(0, 48);
    EXPECT_EQ(p.shorter, 48 * 47 / 2);
    EXPECT_EQ(p.longer, 48 * 47 / 2);
    // A window beyond the templates leaves no pair.
    in.theilerWindow = 48;
    p = TemplateMatches(in).countPairs(0, 48);
    EXPECT_EQ(p.shorter, 0);
    // Refused inputs.
    for (auto change : std::vector<void (*)(TemplateInputs&)>{
             [](TemplateInputs& t) { t.radius = 0.0; }, [](TemplateInputs& t) { t.radius = -1.0; },
             [](TemplateInputs& t) { t.rows = 50; }, [](TemplateInputs& t) { t.longerRows = 49; },
             [](TemplateInputs& t) { t.boxes = 4; },
             [](TemplateInputs& t) { t.theilerWindow = -1; }}) {
        // Each change is applied to a fresh copy of inputs the constructor has just accepted, so
        // the exception can only come from that one field. For instance, rows = 50 would let the
        // last template of length 2 read index 50 of a 50-value series.
        TemplateInputs bad = in;
        change(bad);
        // The braces matter: TemplateMatches(bad) as a statement would declare a variable named
        // bad instead of building from the inputs.
        EXPECT_THROW(TemplateMatches{bad}, std::invalid_argument);
    }
}

}  // namespace
