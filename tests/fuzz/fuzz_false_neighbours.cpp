// False nearest neighbours and Cao's sums (src/embedding/false_neighbours)
// against a brute-force nearest-neighbour search of every delay vector (the
// counts exactly, Cao's sums within 1e-9), and the same sums bit for bit for
// any number of structures at once and the count tasks run in reverse order.
#include <algorithm>
#include <limits>

#include "embedding/false_neighbours.hpp"
#include "fuzz_input.hpp"

using namespace chaosbox::embedding;

namespace {
// Checks the engine by running one input twice, with separately drawn numbers of structures at
// once and opposite orders of the count tasks, then comparing both results with each other and
// with a quadratic search. Each stage is driven the same way: its builds in ascending order, then
// its count tasks, each of which must report ready, then the release that ends the stage. The
// search rebuilds every figure from the raw series, one embedding dimension at a time.
std::vector<FalseNeighboursSums> runEngine(const FalseNeighboursInput& in, int atOnce, bool reverse) {
    FalseNeighbours engine(in, atOnce);
    FalseNeighbours::Workspace w(engine);
    for (int s = 0; s < engine.stages(); ++s) {
        const int tasks = engine.stageTasks(s), builds = engine.stageDimensions(s);
        for (int k = 0; k < builds; ++k) engine.run(s, k, w);
        for (int q = 0; q < tasks - builds; ++q) {
            // With 5 tasks and 2 builds the forward run takes 2, 3, 4 and the reverse run 4, 3, 2;
            // builds are never reordered.
            const int k = reverse ? tasks - 1 - q : builds + q;
            FUZZ_CHECK(engine.ready(s, k));
            engine.run(s, k, w);
        }
        engine.release(s);
    }
    return engine.finish();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    FalseNeighboursInput f;
    f.n = in.range(2, 300);
    f.delay = in.range(1, 3);
    f.theilerWindow = in.range(0, 5);
    f.rtol = in.range(1, 20) / 2.0;
    f.atol = in.range(1, 8) / 2.0;
    f.scale = in.range(1, 8) / 4.0;
    f.cao = in.flag();
    std::vector<double> x = in.values(static_cast<std::size_t>(f.n), true);
    // Brings 1e300 and the like below 1e6 so the squared deviations stay finite. Subnormals pass
    // unchanged, so a Cao ratio can still overflow to infinity, which close accepts only when both
    // sides agree.
    for (auto& v : x) v = std::fmod(v, 1e6);
    std::vector<int> dims;
    // Dimensions rise strictly, and each leaves at least one row that still has its added
    // coordinate: n = 10 with delay 3 allows m up to 3.
    for (int m = 1 + in.range(0, 2); m <= 8 && f.n - m * f.delay >= 1; m += 1 + in.range(0, 1)) dims.push_back(m);
    if (dims.empty()) return 0;
    // The input holds plain pointers, so x and dims must outlive both runs and dims must not grow
    // from here on.
    f.x = x.data();
    f.dimensions = dims.data();
    f.dimensionCount = static_cast<int>(dims.size());
    const std::vector<FalseNeighboursSums> got = runEngine(f, 1 + in.range(0, 3), false);
    const std::vector<FalseNeighboursSums> other = runEngine(f, 1 + in.range(0, 3), true);
    FUZZ_CHECK(got.size() == dims.size() && other.size() == dims.size());
    // A window of 0 acts as 1, otherwise each vector would be its own nearest neighbour.
    const int w = std::max(f.theilerWindow, 1);
    for (std::size_t q = 0; q < dims.size(); ++q) {
        const int m = dims[q], R = f.n - m * f.delay;
        const FalseNeighboursSums& g = got[q];
        const FalseNeighboursSums& o = other[q];
        FUZZ_CHECK(g.rows == R && o.rows == R && g.vectors == o.vectors &&
                   g.falseByDistance == o.falseByDistance && g.falseBySize == o.falseBySize &&
                   g.falseByEither == o.falseByEither && g.positiveVectors == o.positiveVectors);
        FUZZ_CHECK(chaosbox::fuzz::same_bits(g.ratioSum, o.ratioSum) &&
                   chaosbox::fuzz::same_bits(g.addedMean, o.addedMean) &&
                   chaosbox::fuzz::same_bits(g.addedSquares, o.addedSquares));
        std::int64_t vectors = 0, byDistance = 0, bySize = 0, byEither = 0, positive = 0;
        double ratio = 0.0;
        std::vector<double> added;
        for (int i = 0; i < R; ++i) {
            // Two neighbours are sought: any takes the nearest even at distance 0, pos the nearest
            // at a positive distance, because Cao's ratio divides by it.
            int any = -1, pos = -1;
            double dAny = std::numeric_limits<double>::infinity(), dPos = dAny;
            for (int j = 0; j < R; ++j) {
                if (std::abs(i - j) < w) continue;
                double d = 0.0;
                for (int c = 0; c < m; ++c) d = std::max(d, std::fabs(x[i + c * f.delay] - x[j + c * f.delay]));
                // The strict comparison keeps the lowest j among ties. Tied neighbours can differ
                // in the added coordinate, so the exact counts depend on this choice.
                if (d < dAny) dAny = d, any = j;
                if (d > 0.0 && d < dPos) dPos = d, pos = j;
            }
            if (any >= 0) {
                const double a = std::fabs(x[i + m * f.delay] - x[any + m * f.delay]);
                // Multiplying instead of dividing handles dAny = 0, where any a > 0 counts as
                // false. With rtol 2, dAny 0.5, a 1.5 and atol * scale 2, byD holds (1.5 > 1) and
                // byS does not (1.5 < 2).
                const bool byD = a > f.rtol * dAny, byS = std::max(dAny, a) > f.atol * f.scale;
                ++vectors;
                byDistance += byD;
                bySize += byS;
                byEither += byD || byS;
            }
            if (f.cao && pos >= 0) {
                const double a = std::fabs(x[i + m * f.delay] - x[pos + m * f.delay]);
                ++positive;
                // In the max norm the distance with the added coordinate is max(dPos, a), so each
                // term is at least 1: dPos 0.5 and a 1.5 add 3.
                ratio += std::max(dPos, a) / dPos;
                added.push_back(a);
            }
        }
        FUZZ_CHECK(g.vectors == vectors && g.falseByDistance == byDistance &&
                   g.falseBySize == bySize && g.falseByEither == byEither);
        if (!f.cao) continue;
        FUZZ_CHECK(g.positiveVectors == positive);
        FUZZ_CHECK(chaosbox::fuzz::close(g.ratioSum, ratio));
        if (positive > 0) {
            double mean = 0.0;
            for (double a : added) mean += a;
            mean /= positive;
            double squares = 0.0;
            for (double a : added) squares += (a - mean) * (a - mean);
            FUZZ_CHECK(chaosbox::fuzz::close(g.addedMean, mean));
            // The slack grows with mean * mean * positive because nearly equal large values
            // cancel: a mean of 1000 over 10 vectors allows about 0.01 even when squares is close
            // to 0.
            FUZZ_CHECK(std::fabs(g.addedSquares - squares) <= 1e-9 * (1.0 + squares + mean * mean * positive));
        }
    }
    return 0;
}
