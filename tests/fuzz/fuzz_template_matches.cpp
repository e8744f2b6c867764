// Template matches (src/entropies/template_matches) against a brute-force
// comparison of every pair of templates, ties at the radius included, with
// the wide and the plain loop, any box count, and the positions counted in
// two ranges (as threads split them) giving the same totals.
#include <algorithm>

#include "entropies/template_matches.hpp"
#include "fuzz_input.hpp"

using namespace chaosbox::entropies;

// Turns the fuzz bytes into one set of template parameters and a series, then counts matching
// templates twice: with nested loops here and with a TemplateMatches engine. The engine reads the
// series through a raw pointer into x, so x must outlive it. Pair totals and per-template counts
// must both agree, or a FUZZ_CHECK fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    TemplateInputs t;
    t.length = in.range(1, 80);
    t.dimension = in.range(1, 5);
    t.delay = in.range(1, 4);
    // Multiples of 1/8 from 0.125 to 3 are exact in binary, so a difference can equal the radius
    // exactly.
    t.radius = in.range(1, 24) / 8.0;
    t.theilerWindow = in.range(0, 5);
    const std::int64_t span = static_cast<std::int64_t>(t.dimension) * t.delay;
    // At least one template of dimension + 1 points must fit.
    if (t.length - span < 1) return 0;
    const bool approximate = in.flag();
    // With length 10, dimension 3 and delay 2, span is 6: rows is 6 when approximate, since start
    // 5 reads up to index 9, and otherwise 4, the same as longerRows.
    t.rows = static_cast<int>(approximate ? t.length - (t.dimension - 1) * t.delay : t.length - span);
    t.longerRows = static_cast<int>(t.length - span);
    t.boxes = in.flag() ? 0 : in.range(kMinBoxes, 40);
    t.wideLoop = in.flag();
    std::vector<double> x = in.values(static_cast<std::size_t>(t.length), true);
    for (auto& v : x) v = std::fmod(v, 1e6);
    t.series = x.data();
    FUZZ_CHECK(validTemplateInputs(t));
    TemplateMatches engine(t);
    auto match = [&](int i, int j, int m) {
        for (int c = 0; c < m; ++c)
            if (!(std::fabs(x[i + c * t.delay] - x[j + c * t.delay]) <= t.radius)) return false;
        return true;
    };
    TemplatePairs want;
    std::vector<int> shorter(t.rows, 0), longer(t.rows, 0);
    for (int i = 0; i < t.rows; ++i)
        for (int j = 0; j < t.rows; ++j) {
            // A window of 0 lets a template match itself; 1 excludes just that self-match.
            const bool window = std::abs(i - j) >= t.theilerWindow;
            if (window && match(i, j, t.dimension)) {
                ++shorter[i];
                // Per-template counts see a pair from both ends, while the totals take it once,
                // with i < j.
                if (i < j) ++want.shorter;
            }
            if (window && i < t.longerRows && j < t.longerRows && match(i, j, t.dimension + 1)) {
                ++longer[i];
                if (i < j) ++want.longer;
            }
        }
    // The cut may be 0 or p, which leaves one range empty.
    const int p = engine.positions(), cut = in.range(0, p);
    const TemplatePairs a = engine.countPairs(0, cut), b = engine.countPairs(cut, p);
    FUZZ_CHECK(a.shorter + b.shorter == want.shorter && a.longer + b.longer == want.longer);
    // No count is negative, so an entry left unwritten stays at -1 and fails the comparison.
    std::vector<int> gotShorter(t.rows, -1), gotLonger(t.rows, -1);
    engine.countPerTemplate(0, cut, gotShorter.data(), gotLonger.data());
    engine.countPerTemplate(cut, p, gotShorter.data(), gotLonger.data());
    FUZZ_CHECK(gotShorter == shorter && gotLonger == longer);
    return 0;
}
