// Projective noise reduction (src/phase_space/projective_noise_reduction):
// the staged engine with every level's references corrected in two ranges on
// two workspaces, the later range first (as workers would), gives the one-call
// result bit for bit; the corrected series stays finite for finite data and
// settings the engine refuses leave the series untouched.
#include <algorithm>

#include "fuzz_input.hpp"
#include "phase_space/projective_noise_reduction.hpp"

using namespace chaosbox::phase_space;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 160);
    ProjectiveSettings s;
    s.dimension = in.range(1, 7);
    s.manifoldDimension = in.range(0, 6);
    s.minNeighbours = in.range(0, 12);
    s.minRadius = in.range(0, 64) / 64.0;
    s.weighted = in.flag();
    const int iterations = in.range(1, 3);
    std::vector<double> x = in.values(static_cast<std::size_t>(n), true);
    for (auto& v : x) v = std::fmod(v, 1e6);
    std::vector<double> whole = x;
    if (!projectiveNoiseReduction(whole.data(), n, s, iterations)) {
        FUZZ_CHECK(!validProjectiveSettings(n, s));
        for (int i = 0; i < n; ++i) FUZZ_CHECK(chaosbox::fuzz::same_bits(whole[i], x[i]));
        return 0;
    }
    for (double v : whole) FUZZ_CHECK(std::isfinite(v));
    std::vector<double> staged = x;
    ProjectiveNoiseReduction engine(n, s);
    ProjectiveWorkspace a(engine.vectorCount(), s.dimension), b(engine.vectorCount(), s.dimension);
    const int share = in.range(0, 255);
    for (int k = 0; k < iterations; ++k) {
        engine.begin(staged.data(), a);
        while (engine.buildLevel()) {
            const int p = engine.pending(), cut = static_cast<int>(static_cast<long long>(p) * share / 255);
            engine.correct(cut, p, b);
            engine.correct(0, cut, a);
            engine.endLevel();
        }
        while (engine.buildCurvatureLevel()) {
            const int p = engine.pending(), cut = static_cast<int>(static_cast<long long>(p) * share / 255);
            engine.removeCurvature(cut, p, a);
            engine.removeCurvature(0, cut, b);
        }
        engine.finish(staged.data());
    }
    for (int i = 0; i < n; ++i) FUZZ_CHECK(chaosbox::fuzz::same_bits(staged[i], whole[i]));
    return 0;
}
