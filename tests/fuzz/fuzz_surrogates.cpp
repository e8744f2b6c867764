// Surrogates (src/surrogates): every method's surrogate a function of its
// seed alone — make(), makePair() and the two- and four-lane iterations
// (lanes refilled as they finish, as the threaded driver runs them) bit for
// bit the same — with the series' own values where the method keeps them, and
// rankOrder warm or cold the stable order of the values.
#include <algorithm>
#include <numeric>

#include "fuzz_input.hpp"
#include "surrogates/surrogates.hpp"

using namespace chaosbox::surrogates;

// Makes a handful of surrogates one at a time and keeps them as the reference, then repeats the
// same seeds through the pair and lane routes and demands identical bits. Values are also checked
// against the sorted input for methods that only reorder it. The last part is separate and tests
// the ranking helper, first from scratch and then from an earlier order. Results are matched by
// position in seeds, so equal seeds do no harm.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 300);
    SurrogateSettings s;
    s.method = static_cast<SurrogateMethod>(in.range(0, 3));
    // A tolerance of exactly 0 is drawn on purpose; otherwise it lies between 0.001 and 0.1.
    s.tolerance = in.flag() ? 0.0 : in.range(1, 100) / 1000.0;
    s.maxIterations = in.range(1, 30);
    s.exactSpectrum = in.flag();
    std::vector<double> x = in.values(static_cast<std::size_t>(n), true);
    for (auto& v : x) v = std::fmod(v, 1e12);
    SurrogateMaker maker(x.data(), n, s);
    const int count = in.range(1, 7);
    std::vector<std::uint64_t> seeds(count);
    for (auto& seed : seeds) seed = in.byte() * 977u + in.byte();
    std::vector<std::vector<double>> want(count, std::vector<double>(n));
    std::vector<SurrogateResult> results(count);
    SurrogateMaker::Scratch w = maker.scratch();
    std::vector<double> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    for (int c = 0; c < count; ++c) {
        // One scratch serves all calls in turn, so a surrogate that depended on what the previous
        // one left behind would differ from the other routes.
        results[c] = maker.make(seeds[c], want[c].data(), w);
        // The remaining method, and iaaft when it ends on the exact spectrum, may produce values
        // that are not in the series, so the sorted comparison is skipped for them.
        const bool keepsValues = s.method == SurrogateMethod::shuffle ||
                                 s.method == SurrogateMethod::aaft ||
                                 (s.method == SurrogateMethod::iaaft && !s.exactSpectrum);
        if (keepsValues) {
            std::vector<double> got = want[c];
            std::sort(got.begin(), got.end());
            // -0 and 0 sort as equals, so compare values, not bits.
            for (int i = 0; i < n; ++i) FUZZ_CHECK(got[i] == sorted[i]);
        }
        if (s.method == SurrogateMethod::iaaft)
            FUZZ_CHECK(results[c].iterations >= 0 && results[c].iterations <= s.maxIterations);
    }
    // Compares bits, unlike the sorted check above: the same seed has to lead through the same
    // arithmetic on each route.
    auto same = [&](const std::vector<double>& a, int c) {
        for (int i = 0; i < n; ++i)
            if (!chaosbox::fuzz::same_bits(a[i], want[c][i])) return false;
        return true;
    };
    if (count >= 2) {
        std::vector<double> a(n), b(n);
        double* outs[2] = {a.data(), b.data()};
        SurrogateResult r[2];
        SurrogateMaker::PairScratch pw = maker.pairScratch();
        const std::uint64_t two[2] = {seeds[0], seeds[1]};
        maker.makePair(two, outs, r, pw);
        FUZZ_CHECK(same(a, 0) && same(b, 1));
        FUZZ_CHECK(r[0].iterations == results[0].iterations && r[1].iterations == results[1].iterations);
    }
    if (s.method == SurrogateMethod::iaaft) {
        // Lanes refilled as they finish, two or four wide.
        const bool wide = in.flag();
        SurrogateMaker::QuadScratch qw = maker.quadScratch(wide);
        std::vector<std::vector<double>> got(count, std::vector<double>(n));
        SurrogateMaker::Lane lanes[4];
        int next = 0, done = 0;
        const int width = qw.width();
        // Each pass fills idle lanes with waiting surrogates, advances the lanes together and
        // collects those that finished. Near the end some lanes stay idle because next has reached
        // count.
        while (done < count) {
            for (int l = 0; l < width && next < count; ++l)
                if (!lanes[l].busy) {
                    // The lane carries its position in seeds as id and writes straight into
                    // got[next], so surrogates may finish in any order.
                    maker.start(lanes[l], next, seeds[next], got[next].data(), SurrogateMaker::laneScratch(qw, l));
                    ++next;
                }
            const int finished = maker.advance(lanes, qw);
            // Without a finished lane done would not grow and the loop could go on forever.
            FUZZ_CHECK(finished > 0);
            // Bit l stands for lane l, so 5 means lanes 0 and 2 finished in the same call.
            for (int l = 0; l < width; ++l)
                if (finished & (1 << l)) {
                    const int id = lanes[l].id;
                    const SurrogateResult r = maker.finish(lanes[l], SurrogateMaker::laneScratch(qw, l));
                    FUZZ_CHECK(r.iterations == results[id].iterations);
                    ++done;
                }
        }
        for (int c = 0; c < count; ++c) FUZZ_CHECK(same(got[c], c));
    }
    // Rank order: stable by value, warm from a previous order or cold.
    std::vector<int> order(n), wantOrder(n);
    // Starting from ascending indices, the stable sort leaves equal values in index order, which
    // is the tie rule the ranking must follow.
    std::iota(wantOrder.begin(), wantOrder.end(), 0);
    std::stable_sort(wantOrder.begin(), wantOrder.end(), [&](int a, int b) { return x[a] < x[b]; });
    std::vector<RankKey> keys(n), spare(n);
    std::vector<double> values(n);
    rankOrder(x.data(), n, order.data(), false, keys.data(), spare.data(), nullptr);
    FUZZ_CHECK(order == wantOrder);
    std::vector<double> moved = x;
    // Bytes below 16 replace a value, about one in sixteen for evenly spread input, so the old
    // order stays a close starting point.
    for (int i = 0; i < n; ++i)
        if (in.byte() < 16) moved[i] = in.value();
    std::vector<int> wantMoved(n);
    std::iota(wantMoved.begin(), wantMoved.end(), 0);
    std::stable_sort(wantMoved.begin(), wantMoved.end(), [&](int a, int b) { return moved[a] < moved[b]; });
    // The warm call gets the old values in their old rank order: x = {3, 1, 2} has order {1, 2, 0}
    // and values {1, 2, 3}. This must be filled first, because order is overwritten by the call.
    for (int i = 0; i < n; ++i) values[i] = x[order[i]];
    rankOrder(moved.data(), n, order.data(), true, keys.data(), spare.data(), values.data());
    FUZZ_CHECK(order == wantMoved);
    return 0;
}
