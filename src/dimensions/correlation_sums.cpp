// Correlation sums (Grassberger & Procaccia 1983) with a Theiler (1986) window:
// one box-assisted search per reference vector, prefix walks for the smaller
// radii and the larger embedding dimensions.
#include "fp_contract.hpp"
#include "correlation_sums.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "chaosbox.h"
#include "dimensions/prefix_walks.hpp"
#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

namespace {

bool sameBits(double a, double b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

// `for (c times) s += delta;`, leaving early at a fixed point: a step that
// returns s unchanged (bit for bit) returns it unchanged every time after.
double plainAdd(double s, double delta, std::uint64_t c) noexcept {
    for (; c > 0; --c) {
        const double next = s + delta;
        if (sameBits(next, s)) break;
        s = next;
    }
    return s;
}

// Below this many steps the plain loop is as quick as the jumps.
constexpr std::uint64_t kPlainSteps = 8;

// Counting core of both routines: pairs (i, j) with 0 <= i < j < referenceEnd,
// j - i >= minSeparation, within radii[0] (the search), walked over the radii
// and dimensions; each cell then receives delta once per pair it counts.
void addPairIncrements(WalkInputs in, int boxesPerSide, int referenceEnd,
                       std::int64_t minSeparation, double delta, double* sums) {
    const int R = in.radiusCount, D = in.dimensions;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(R) + 1;

    // All scratch here, before the output is touched: the grid, one neighbour
    // list with its distances, the prefix-length counts and, for ordered radii,
    // their counter. The counts are 64 bits: the pairs within a large radius
    // exceed 2^31 already for n near 65,000.
    PairSweep sweep(in, boxesPerSide, referenceEnd);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(D) * static_cast<std::size_t>(stride),
                                     0);

    PrefixHistogram<std::int64_t> sink{counts.data(), stride};
    // j - i in 64 bits: minSeparation may be as large as 2^31.
    const auto accept = [referenceEnd, minSeparation](int i, int j) noexcept {
        return (j < referenceEnd) & (static_cast<std::int64_t>(j) - i >= minSeparation);
    };
    // Partners below i + max(1, minSeparation) or from referenceEnd on never
    // count: the search skips them before forming their distance.
    const std::int64_t gap = std::max<std::int64_t>(1, minSeparation);
    const auto range = [referenceEnd, gap](int i) noexcept {
        const std::int64_t lowest = std::min<std::int64_t>(i + gap, INT_MAX);
        return std::pair<int, int>(static_cast<int>(lowest), referenceEnd);
    };
    sweep.run(in, 0, referenceEnd, range, accept, sink, [](int) noexcept {});

    // Cell (k, r) counts the pairs whose prefix at row k is longer than r. Every
    // increment is the same delta, so the cell is its value on entry with delta
    // added that many times, in any order: addRepeatedly gives exactly that.
    for (int k = 0; k < D; ++k) {
        const std::int64_t* row = counts.data() + k * stride;
        std::uint64_t pairs = 0;
        for (int r = R - 1; r >= 0; --r) {
            pairs += static_cast<std::uint64_t>(row[r + 1]);
            if (pairs == 0) continue;
            double& cell = sums[k + static_cast<std::ptrdiff_t>(r) * D];
            cell = addRepeatedly(cell, delta, pairs);
        }
    }
}

// 1 / (0.5*(n-w)*(n-w+1)). n - w and n - w + 1 are formed in 64 bits, which
// gives the 32-bit values wherever those exist and no overflow elsewhere.
double pairIncrement(int n, int w) noexcept {
    const std::int64_t a = static_cast<std::int64_t>(n) - w;
    const double norm = static_cast<double>(a) * static_cast<double>(a + 1) * 0.5;
    return 1.0 / norm;
}

}  // namespace

// Within one binade [2^E, 2^(E+1)) of the running sum s (for s below 2^-1021 the
// whole range [0, 2^-1021), where all doubles are multiples of 2^-1074), doubles
// are the multiples of u = 2^(E-52), up to and including 2^(E+1). While the exact
// s + delta stays below 2^(E+1), fl(s + delta) is s plus delta rounded to a
// multiple of u, so the step d = fl(s + delta) - s does not depend on s, except
// for a tie (delta an odd multiple of u/2): round-to-nearest-even then takes the
// neighbour with an even significand, which depends on the parity of s. After one
// step s is even, and from an even s the even neighbour is always s plus the same
// one of the two multiples, which is even again. So, after one plain step, t
// further steps add the constant d each, and s + t*d is exact (a multiple of u
// not above 2^(E+1)). Step j (from s + j*d) stays in the binade while
// S + j*D + F <= 2^53 - 1 in units of u, where S = s/u, D = d/u and
// F = floor(delta/u): the exact sum, S + j*D + delta/u, is then below 2^53 units.
// Steps that leave the binade are taken one at a time.
double addRepeatedly(double s, double delta, std::uint64_t c) noexcept {
    if (!(delta > 0.0) || !std::isfinite(delta) || !std::isfinite(s)) return plainAdd(s, delta, c);
    // A negative start climbs toward zero one step at a time.
    while (c > 0 && s < 0.0) {
        const double next = s + delta;
        --c;
        if (next == s) return s;
        s = next;
    }
    while (c > 0) {
        if (c < kPlainSteps) return plainAdd(s, delta, c);
        int exponent = 0;
        std::frexp(s, &exponent);
        const int E = s == 0.0 ? -1022 : std::max(exponent - 1, -1022);
        if (E >= 1023) return plainAdd(s, delta, c);  // the top binade has no finite end
        const double top = std::ldexp(1.0, E + 1);
        // top - s is exact (a multiple of u not above 2^(E+1)), so this compares
        // the exact sum s + delta with 2^(E+1).
        if (!(delta < top - s)) {
            s += delta;
            --c;
            continue;
        }
        s += delta;  // settles the parity of a tie
        --c;
        if (c == 0 || !(delta < top - s)) continue;
        const double d = (s + delta) - s;  // exact: both multiples of u below 2^(E+1)
        if (d == 0.0) return s;            // delta is absorbed from here on
        const double u = std::ldexp(1.0, E - 52);
        const auto units = static_cast<std::int64_t>(s / u);
        const auto step = static_cast<std::int64_t>(d / u);
        const auto whole = static_cast<std::int64_t>(std::floor(delta / u));
        const std::int64_t room = (std::int64_t{1} << 53) - 1 - units - whole;  // >= 0
        const std::uint64_t steps =
            std::min<std::uint64_t>(c, static_cast<std::uint64_t>(room / step) + 1);
        // steps * step <= 2^53 units: the product and the sum are exact.
        s += static_cast<double>(steps) * d;
        c -= steps;
    }
    return s;
}

void corrDim(const double* series, int seriesLength, const double* phaseSpace, int timeLag,
             int vectorCount, int minEmbeddingDim, int maxEmbeddingDim, const double* radii,
             int radiusCount, int boxesPerSide, int theilerWindow, double* correlationSums) {
    if (radiusCount < 1 || minEmbeddingDim < 1 || maxEmbeddingDim < minEmbeddingDim ||
        timeLag < 0 || !neighbours::validBoxesPerSide(boxesPerSide))
        return;
    // (maxEmbeddingDim - 1)*timeLag may exceed 32 bits.
    const std::int64_t n64 = static_cast<std::int64_t>(seriesLength) -
                             static_cast<std::int64_t>(maxEmbeddingDim - 1) * timeLag;
    // More reference vectors than matrix rows would search rows that do not exist.
    if (n64 <= 0 || n64 > vectorCount) return;
    const int n = static_cast<int>(n64);
    const int w = theilerWindow;
    // Partners need j - i >= w and j > i.
    const std::int64_t minSeparation = std::max<std::int64_t>(w, 1);
    if (minSeparation >= n) return;  // no pair qualifies

    const DimensionSweep sweep(series, phaseSpace, vectorCount, timeLag, minEmbeddingDim,
                               maxEmbeddingDim, radii, radiusCount);
    addPairIncrements(sweep.in, boxesPerSide, n, minSeparation, pairIncrement(n, w),
                      correlationSums);
}

void corrDimFromTakens(const double* phaseSpace, int vectorCount, int embeddingDim,
                       const double* radii, int radiusCount, int boxesPerSide,
                       int theilerWindow, double* correlationSums) {
    if (radiusCount < 1 || embeddingDim < 1 || vectorCount <= 0 ||
        !neighbours::validBoxesPerSide(boxesPerSide))
        return;
    const int N = vectorCount, w = theilerWindow;
    // Partners need j - i > w (strict) and j > i; the normaliser is the same
    // expression as with the non-strict window.
    const std::int64_t minSeparation = std::max<std::int64_t>(static_cast<std::int64_t>(w) + 1, 1);
    if (minSeparation >= N) return;

    addPairIncrements(matrixWalk(phaseSpace, N, embeddingDim, radii, radiusCount), boxesPerSide,
                      N, minSeparation, pairIncrement(N, w), correlationSums);
}

}  // namespace chaosbox::dimensions

extern "C" {

void corrDim(const double* series, const int* seriesLength, const double* phaseSpace,
             const int* timeLag, const int* vectorCount, const int* minEmbeddingDim,
             const int* maxEmbeddingDim, const double* radii, const int* radiusCount,
             const int* boxesPerSide, const int* theilerWindow, double* correlationSums) {
    try {
        chaosbox::dimensions::corrDim(series, *seriesLength, phaseSpace, *timeLag, *vectorCount,
                                      *minEmbeddingDim, *maxEmbeddingDim, radii, *radiusCount,
                                      *boxesPerSide, *theilerWindow, correlationSums);
    } catch (...) {
        // Scratch could not be obtained: the output has not been written yet.
    }
}

void corrDimFromTakens(const double* phaseSpace, const int* vectorCount, const int* embeddingDim,
                       const double* radii, const int* radiusCount, const int* boxesPerSide,
                       const int* theilerWindow, double* correlationSums) {
    try {
        chaosbox::dimensions::corrDimFromTakens(phaseSpace, *vectorCount, *embeddingDim, radii,
                                                *radiusCount, *boxesPerSide, *theilerWindow,
                                                correlationSums);
    } catch (...) {
        // Scratch could not be obtained: the output has not been written yet.
    }
}

}  // extern "C"
