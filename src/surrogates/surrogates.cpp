// Shuffled, phase-randomised, AAFT and iterated AAFT surrogates (Theiler et al.
// 1992; Schreiber & Schmitz 1996), one surrogate per seed.
#include "fp_contract.hpp"
#include "surrogates.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>


namespace chaosbox::surrogates {

namespace {

constexpr double twoPi = 6.283185307179586476925286766559;

inline std::uint64_t rotl(std::uint64_t v, int k) noexcept { return (v << k) | (v >> (64 - k)); }

inline std::uint64_t splitmix64(std::uint64_t& z) noexcept {
    z += 0x9e3779b97f4a7c15ULL;
    std::uint64_t r = z;
    r = (r ^ (r >> 30)) * 0xbf58476d1ce4e5b9ULL;
    r = (r ^ (r >> 27)) * 0x94d049bb133111ebULL;
    return r ^ (r >> 31);
}

// Bins 0 and, for even n, n/2 stand for one frequency; the others for two.
inline double binWeight(int k, int n) noexcept { return k == 0 || 2 * k == n ? 1.0 : 2.0; }

}  // namespace

SurrogateRandom::SurrogateRandom(std::uint64_t seed) noexcept {
    std::uint64_t z = seed;
    for (auto& v : s_) v = splitmix64(z);
}

std::uint64_t SurrogateRandom::next() noexcept {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double SurrogateRandom::uniform() noexcept {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

std::uint64_t SurrogateRandom::below(std::uint64_t k) noexcept {
    // Rejection above the largest multiple of k: every residue equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % k;
    std::uint64_t r;
    do r = next();
    while (r >= limit);
    return r % k;
}

double SurrogateRandom::normal() noexcept {
    double u, v, q;
    do {
        u = 2.0 * uniform() - 1.0;
        v = 2.0 * uniform() - 1.0;
        q = u * u + v * v;
    } while (q >= 1.0 || q == 0.0);
    return u * std::sqrt(-2.0 * std::log(q) / q);
}

namespace {

// The bits of a double as an unsigned key in the order of the values; -0 is
// taken as +0 (they compare equal, and ties go by index).
inline std::uint64_t orderedBits(double v) noexcept {
    v = v + 0.0;
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}

inline double fromOrderedBits(std::uint64_t u) noexcept {
    u = (u >> 63) != 0 ? u & ~(std::uint64_t{1} << 63) : ~u;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline std::uint64_t keyBits(const RankKey& k) noexcept {
    std::uint64_t u;
    std::memcpy(&u, &k.value, sizeof u);
    return u;
}

// Least-significant-digit radix sort of keys[0 .. n) by value, 11 bits a pass,
// passes whose digit is the same for every key skipped; the values are held
// as their ordered bits meanwhile (-0 comes back as +0). Stable: keys entered
// in index order come out with ties by index.
void radixSort(RankKey* keys, RankKey* spare, int n) noexcept {
    constexpr int bits = 11, passes = 6, buckets = 1 << bits;
    std::uint32_t count[passes][buckets] = {};
    for (int i = 0; i < n; ++i) {
        const std::uint64_t u = orderedBits(keys[i].value);
        std::memcpy(&keys[i].value, &u, sizeof u);
        for (int p = 0; p < passes; ++p) ++count[p][(u >> (p * bits)) & (buckets - 1)];
    }
    RankKey* from = keys;
    RankKey* to = spare;
    for (int p = 0; p < passes; ++p) {
        std::uint32_t* c = count[p];
        const std::uint64_t first = (keyBits(from[0]) >> (p * bits)) & (buckets - 1);
        if (c[first] == static_cast<std::uint32_t>(n)) continue;
        std::uint32_t sum = 0;
        for (int b = 0; b < buckets; ++b) {
            const std::uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (int i = 0; i < n; ++i) {
            const std::uint64_t d = (keyBits(from[i]) >> (p * bits)) & (buckets - 1);
            to[c[d]++] = from[i];
        }
        std::swap(from, to);
    }
    for (int i = 0; i < n; ++i) keys[i] = {fromOrderedBits(keyBits(from[i])), from[i].index};
}

// Moves of insertion steps worth less than a full sort: a move costs about
// a nanosecond, the radix sort of 2^14 or more keys about 15 ns a key.
inline std::int64_t insertionBudget(int n) noexcept { return 4 * static_cast<std::int64_t>(n); }

}  // namespace

RankChange rankOrder(const double* v, int n, int* order, bool warm, RankKey* keys,
                     RankKey* spare, double* values) noexcept {
    if (n <= 0) return RankChange::none;
    if (!warm) {
        // A full sort; the change is counted against the order given.
        for (int i = 0; i < n; ++i) keys[i] = {v[i], i};
        radixSort(keys, spare, n);
        // How far the values moved: the sum of the displacements bounds the
        // moves of insertion steps (the inversions) from above, so when it is
        // within their budget they will be the cheaper way next time.
        for (int i = 0; i < n; ++i) spare[order[i]].index = i;  // previous positions
        std::int64_t displacement = 0;
        for (int i = 0; i < n; ++i) {
            const int was = spare[keys[i].index].index;
            displacement += was > i ? was - i : i - was;
            order[i] = keys[i].index;
        }
        return displacement == 0 ? RankChange::none
               : displacement <= insertionBudget(n) ? RankChange::few
                                   : RankChange::many;
    }
    // The previous order, then insertion steps: near the fixed point of the
    // iteration only a few values change places, and counting the moves tells
    // whether any did. Past a budget of moves a full sort is cheaper. The
    // values are gathered in the previous order first, so that the
    // comparisons read consecutive memory; the steps move each value and its
    // index together, values[] beside order[].
    for (int i = 0; i < n; ++i) values[i] = v[order[i]];
    const std::int64_t budget = insertionBudget(n);
    std::int64_t moves = 0;
    for (int i = 1; i < n; ++i) {
        const double value = values[i];
        const int k = order[i];
        if (!(value < values[i - 1] || (value == values[i - 1] && k < order[i - 1])))
            continue;
        int j = i;
        do {
            values[j] = values[j - 1];
            order[j] = order[j - 1];
            --j;
        } while (j > 0 && (value < values[j - 1] ||
                           (value == values[j - 1] && k < order[j - 1])));
        values[j] = value;
        order[j] = k;
        moves += i - j;
        if (moves > budget) {
            for (int t = 0; t < n; ++t) keys[t] = {v[t], t};
            radixSort(keys, spare, n);
            for (int t = 0; t < n; ++t) order[t] = keys[t].index;
            return RankChange::many;
        }
    }
    return moves == 0 ? RankChange::none : RankChange::few;
}

SurrogateMaker::SurrogateMaker(const double* x, int n, const SurrogateSettings& settings)
    : n_(n), s_(settings), scale_(1.0), fft_(n) {
    const std::size_t N = static_cast<std::size_t>(n);
    double largest = 0.0;
    for (std::size_t i = 0; i < N; ++i) largest = std::max(largest, std::fabs(x[i]));
    // A power of two, so that scaling is exact: moduli and squares stay far
    // from overflow whatever the units of the series.
    if (largest > 0.0) scale_ = std::ldexp(1.0, -std::ilogb(largest));
    original_.assign(x, x + N);
    x_.resize(N);
    for (std::size_t i = 0; i < N; ++i) x_[i] = x[i] * scale_;
    rank_.resize(N);
    std::vector<RankKey> keys(2 * N);
    rankOrder(x_.data(), n, rank_.data(), false, keys.data(), keys.data() + N, nullptr);
    sorted_.resize(N);
    sortedScaled_.resize(N);
    for (std::size_t i = 0; i < N; ++i) {
        sorted_[i] = original_[static_cast<std::size_t>(rank_[i])];
        sortedScaled_[i] = x_[static_cast<std::size_t>(rank_[i])];
    }
    const int bins = fft_.bins();
    spectrum_.resize(static_cast<std::size_t>(bins));
    amplitude_.resize(static_cast<std::size_t>(bins));
    std::vector<Complex> scratch(fft_.scratchSize());
    fft_.forward(x_.data(), spectrum_.data(), scratch.data());
    for (int k = 0; k < bins; ++k) {
        const Complex f = spectrum_[static_cast<std::size_t>(k)];
        const double a = std::sqrt(f.re * f.re + f.im * f.im);
        amplitude_[static_cast<std::size_t>(k)] = a;
        power_ += binWeight(k, n) * (a * a);
    }
    for (double v : x_) sumSquares_ += v * v;
}

SurrogateMaker::Scratch SurrogateMaker::scratch() const {
    Scratch w;
    const std::size_t N = static_cast<std::size_t>(n_);
    w.spectrum.resize(static_cast<std::size_t>(fft_.bins()));
    w.fft.resize(fft_.scratchSize());
    w.work.resize(N);
    w.keys.resize(2 * N);
    w.values.resize(N);
    w.order.resize(N);
    return w;
}

// The forward transform of w.work into w.spectrum with the series' moduli
// (the modulus alone where a bin has no phase), w.fft left ready for
// fft_.backwardHalf(); the spectral deviation it had.
double SurrogateMaker::transformToG(Scratch& w) const noexcept {
    fft_.forwardHalf(w.work.data(), w.fft.data());
    return deviationOf(fft_.imposeModuli(amplitude_.data(), w.spectrum.data(), w.fft.data()));
}

// Both lanes of a pair at once, bit for bit transformToG() of each.
void SurrogateMaker::transformToGPair(PairScratch& w, Iteration* st[2]) const noexcept {
    fft_.forwardHalf(w.lane[0].work.data(), w.lane[1].work.data(), w.fft.data());
    double sum[2];
    fft_.imposeModuli(amplitude_.data(), w.spectrum.data(), w.fft.data(), sum);
    st[0]->deviation = deviationOf(sum[0]);
    st[1]->deviation = deviationOf(sum[1]);
}

double SurrogateMaker::deviation(const double* scaled, Scratch& w) const noexcept {
    fft_.forward(scaled, w.spectrum.data(), w.fft.data());
    const int bins = fft_.bins();
    double sum = 0.0;
    for (int k = 0; k < bins; ++k) {
        const Complex f = w.spectrum[static_cast<std::size_t>(k)];
        const double d = std::sqrt(f.re * f.re + f.im * f.im) - amplitude_[static_cast<std::size_t>(k)];
        sum += binWeight(k, n_) * (d * d);
    }
    return power_ > 0.0 ? std::sqrt(sum / power_) : 0.0;
}

double SurrogateMaker::valueDeviation(const double* scaled, Scratch& w) const noexcept {
    rankOrder(scaled, n_, w.order.data(), false, w.keys.data(), w.keys.data() + n_, nullptr);
    double sum = 0.0;
    for (int i = 0; i < n_; ++i) {
        const double d = w.keys[static_cast<std::size_t>(i)].value - sortedScaled_[static_cast<std::size_t>(i)];
        sum += d * d;
    }
    return sumSquares_ > 0.0 ? std::sqrt(sum / sumSquares_) : 0.0;
}

// Uniform random phases on bins 1 .. (n - 1) / 2, the moduli kept; bin 0 and,
// for even n, the Nyquist bin keep their values, so the inverse is real.
void SurrogateMaker::randomPhases(const Complex* from, Complex* to,
                                  SurrogateRandom& rng) const noexcept {
    const int bins = fft_.bins();
    to[0] = from[0];
    for (int k = 1; k < bins; ++k) {
        if (2 * k == n_) {
            to[k] = from[k];
            continue;
        }
        const double a = std::sqrt(from[k].re * from[k].re + from[k].im * from[k].im);
        const double phi = twoPi * rng.uniform();
        to[k] = {a * std::cos(phi), a * std::sin(phi)};
    }
}

// A uniformly random permutation (Fisher-Yates) in w.order; the series in
// that order into out and, scaled, into w.work.
void SurrogateMaker::shuffleInto(SurrogateRandom& rng, double* out, Scratch& w) const noexcept {
    const int n = n_;
    int* order = w.order.data();
    double* v = w.work.data();
    for (int i = 0; i < n; ++i) order[i] = i;
    for (int i = n - 1; i > 0; --i)
        std::swap(order[i], order[rng.below(static_cast<std::uint64_t>(i) + 1)]);
    for (int i = 0; i < n; ++i) {
        out[i] = original_[static_cast<std::size_t>(order[i])];
        v[i] = x_[static_cast<std::size_t>(order[i])];
    }
}

// The scaled series' values in the rank order w.order, into w.work.
void SurrogateMaker::rankAdjust(Scratch& w) const noexcept {
    const int* order = w.order.data();
    double* v = w.work.data();
    for (int i = 0; i < n_; ++i) v[order[i]] = sortedScaled_[static_cast<std::size_t>(i)];
}

// Before an iteration: true (and the reason) when the surrogate stops here.
bool SurrogateMaker::check(Iteration& st) const noexcept {
    if (st.deviation <= s_.tolerance) {
        st.stopped = SurrogateStop::tolerance;
        return true;
    }
    if (st.iterations >= s_.maxIterations) {
        st.stopped = SurrogateStop::maxIterations;
        return true;
    }
    return false;
}

// After the inverse transform into w.work: the values in its rank order; true
// at the fixed point (the order did not change: the series is the same).
bool SurrogateMaker::afterInverse(Iteration& st, Scratch& w) const noexcept {
    st.change = rankOrder(w.work.data(), n_, w.order.data(), st.change != RankChange::many,
                          w.keys.data(), w.keys.data() + n_, w.values.data());
    rankAdjust(w);
    if (st.change == RankChange::none) {
        st.stopped = SurrogateStop::fixedPoint;
        return true;
    }
    ++st.iterations;
    return false;
}

// The iteration of one surrogate from step `from` until it stops. Each
// iteration gives the series the original amplitude spectrum with its own
// phases, then the original values in the rank order of that; the rank order
// not changing is the fixed point: every later iteration would repeat it.
bool SurrogateMaker::iterate(Iteration& st, Scratch& w, Step from,
                             const StopCheck& stop) const noexcept {
    double* v = w.work.data();
    Complex* freq = w.spectrum.data();
    Complex* fs = w.fft.data();
    Step step = from;
    // Whether fs holds what the inverse transforms for freq (not on entry).
    bool ready = false;
    for (;;) {
        if (step == Step::check) {
            if (check(st)) return true;
            if (stop()) return false;
            step = Step::invert;
        }
        if (step == Step::invert) {
            if (ready)
                fft_.backwardHalf(v, fs);
            else
                fft_.backward(freq, v, fs);
            if (afterInverse(st, w)) return true;
        }
        st.deviation = transformToG(w);
        ready = true;
        step = Step::check;
    }
}

SurrogateResult SurrogateMaker::finishIaaft(const Iteration& st, double* out,
                                            Scratch& w) const noexcept {
    SurrogateResult r;
    r.iterations = st.iterations;
    r.stopped = st.stopped;
    r.spectralDeviation = st.deviation;
    const int n = n_;
    double* v = w.work.data();
    const int* order = w.order.data();
    if (!s_.exactSpectrum) {
        // The series' values in the last rank order.
        for (int i = 0; i < n; ++i) out[order[i]] = sorted_[static_cast<std::size_t>(i)];
        return r;
    }
    // w.spectrum holds the series' amplitudes with the last phases.
    fft_.backward(w.spectrum.data(), v, w.fft.data());
    const double unscale = 1.0 / scale_, dn = static_cast<double>(n);
    for (int i = 0; i < n; ++i) {
        v[i] = v[i] / dn;
        out[i] = v[i] * unscale;
    }
    r.spectralDeviation = deviation(v, w);
    r.valueDeviation = valueDeviation(v, w);
    return r;
}

SurrogateResult SurrogateMaker::make(std::uint64_t seed, double* out,
                                     Scratch& w) const noexcept {
    SurrogateResult r;
    SurrogateRandom rng(seed);
    const int n = n_;
    const double unscale = 1.0 / scale_;  // exact: a power of two
    const double dn = static_cast<double>(n);
    double* v = w.work.data();
    Complex* freq = w.spectrum.data();
    Complex* fs = w.fft.data();
    int* order = w.order.data();
    RankKey* keys = w.keys.data();
    RankKey* spare = keys + n;
    // v, an unnormalised inverse transform, as a series: out in the original units.
    const auto asSeries = [&] {
        for (int i = 0; i < n; ++i) {
            v[i] = v[i] / dn;
            out[i] = v[i] * unscale;
        }
    };
    switch (s_.method) {
    case SurrogateMethod::shuffle:
        shuffleInto(rng, out, w);
        r.spectralDeviation = deviation(v, w);
        break;
    case SurrogateMethod::phase:
        randomPhases(spectrum_.data(), freq, rng);
        fft_.backward(freq, v, fs);
        asSeries();
        r.spectralDeviation = deviation(v, w);
        r.valueDeviation = valueDeviation(v, w);
        break;
    case SurrogateMethod::aaft: {
        // Gaussian values in the rank order of the series, phase-randomised,
        // and the series' values in the rank order of the result.
        for (int i = 0; i < n; ++i) v[i] = rng.normal();
        std::sort(v, v + n);
        for (int i = 0; i < n; ++i) out[rank_[static_cast<std::size_t>(i)]] = v[i];
        fft_.forward(out, freq, fs);
        randomPhases(freq, freq, rng);
        fft_.backward(freq, v, fs);
        rankOrder(v, n, order, false, keys, spare, nullptr);
        rankAdjust(w);
        for (int i = 0; i < n; ++i) out[order[i]] = sorted_[static_cast<std::size_t>(i)];
        r.spectralDeviation = deviation(v, w);
        break;
    }
    case SurrogateMethod::iaaft: {
        // From a random shuffle.
        Iteration st;
        shuffleInto(rng, out, w);
        st.change = rankOrder(v, n, order, false, keys, spare, nullptr);
        st.deviation = transformToG(w);
        iterate(st, w, Step::check);
        r = finishIaaft(st, out, w);
        break;
    }
    }
    return r;
}

SurrogateMaker::PairScratch SurrogateMaker::pairScratch() const {
    PairScratch w;
    w.lane[0] = scratch();
    w.lane[1] = scratch();
    w.spectrum.resize(static_cast<std::size_t>(fft_.bins()));
    w.fft.resize(fft_.scratchSize());
    return w;
}

void SurrogateMaker::makePair(const std::uint64_t seed[2], double* const out[2],
                              SurrogateResult result[2], PairScratch& w) const noexcept {
    if (s_.method != SurrogateMethod::iaaft) {
        for (int l = 0; l < 2; ++l) result[l] = make(seed[l], out[l], w.lane[l]);
        return;
    }
    // The steps of make() for each lane, the transforms of both lanes done
    // together while both iterate; a lane that stops leaves the other to go
    // on alone from the step it is at.
    const int n = n_, bins = fft_.bins();
    Iteration st[2];
    Duo* freq = w.spectrum.data();
    Duo* fs = w.fft.data();
    // Each lane's own spectrum, for the steps it takes alone.
    const auto fromLanes = [&] {
        for (int l = 0; l < 2; ++l) {
            Complex* c = w.lane[l].spectrum.data();
            for (int k = 0; k < bins; ++k) c[k] = {freq[k].re[l], freq[k].im[l]};
        }
    };
    Iteration* both[2] = {&st[0], &st[1]};
    for (int l = 0; l < 2; ++l) {
        SurrogateRandom rng(seed[l]);
        shuffleInto(rng, out[l], w.lane[l]);
        st[l].change = rankOrder(w.lane[l].work.data(), n, w.lane[l].order.data(), false,
                                 w.lane[l].keys.data(), w.lane[l].keys.data() + n, nullptr);
    }
    transformToGPair(w, both);
    Step next[2] = {Step::check, Step::check};
    for (;;) {
        const bool stop0 = check(st[0]), stop1 = check(st[1]);
        if (stop0 || stop1) {
            next[0] = next[1] = Step::invert;
            break;
        }
        fft_.backwardHalf(w.lane[0].work.data(), w.lane[1].work.data(), fs);
        const bool fixed0 = afterInverse(st[0], w.lane[0]);
        const bool fixed1 = afterInverse(st[1], w.lane[1]);
        if (fixed0 || fixed1) {
            next[0] = next[1] = Step::transform;
            break;
        }
        transformToGPair(w, both);
    }
    fromLanes();
    for (int l = 0; l < 2; ++l) {
        if (st[l].stopped == SurrogateStop::none) iterate(st[l], w.lane[l], next[l]);
        result[l] = finishIaaft(st[l], out[l], w.lane[l]);
    }
}

void SurrogateMaker::start(Lane& lane, int id, std::uint64_t seed, double* out,
                           Scratch& w) const noexcept {
    SurrogateRandom rng(seed);
    lane = Lane{};
    lane.busy = true;
    lane.id = id;
    lane.out = out;
    shuffleInto(rng, out, w);
    lane.st.change = rankOrder(w.work.data(), n_, w.order.data(), false, w.keys.data(),
                               w.keys.data() + n_, nullptr);
    lane.st.deviation = transformToG(w);
}

SurrogateResult SurrogateMaker::finish(Lane& lane, Scratch& w) const noexcept {
    lane.busy = false;
    return finishIaaft(lane.st, lane.out, w);
}

namespace {

// The transforms of the lanes side by side, by the kind of element.
inline void backwardHalfLanes(const RealFft& f, double* const x[], Duo* fs) noexcept {
    f.backwardHalf(x[0], x[1], fs);
}
inline void backwardHalfLanes(const RealFft& f, double* const x[], Quad* fs) noexcept {
    f.backwardHalf(x, fs);
}
inline void backwardLanes(const RealFft& f, const Duo* freq, double* const x[], Duo* fs) noexcept {
    f.backward(freq, x[0], x[1], fs);
}
inline void backwardLanes(const RealFft& f, const Quad* freq, double* const x[], Quad* fs) noexcept {
    f.backward(freq, x, fs);
}
inline void imposeLanes(const RealFft& f, double* const x[], const double* modulus, Duo* freq,
                        Duo* fs, double* sum) noexcept {
    f.forwardHalf(x[0], x[1], fs);
    f.imposeModuli(modulus, freq, fs, sum);
}
inline void imposeLanes(const RealFft& f, double* const x[], const double* modulus, Quad* freq,
                        Quad* fs, double* sum) noexcept {
    f.forwardHalf(x, fs);
    f.imposeModuli(modulus, freq, fs, sum);
}

}  // namespace

// The lanes start at a check (their spectra the amplitudes with their own
// phases, as start() and iterate() leave them) and are left at one; bit l of
// the return for lane[l] done.
template <class E>
int SurrogateMaker::advanceLanes(Lane* const lane[], Scratch* const own[], E* freq, E* fs,
                                 const StopCheck& stop) const noexcept {
    constexpr int L = static_cast<int>(sizeof(E{}.re) / sizeof(double));
    const int bins = fft_.bins();
    double* work[L];
    for (int l = 0; l < L; ++l) {
        work[l] = own[l]->work.data();
        const Complex* c = own[l]->spectrum.data();
        for (int k = 0; k < bins; ++k) {
            freq[k].re[l] = c[k].re;
            freq[k].im[l] = c[k].im;
        }
    }
    // Each lane's own spectrum as it stands.
    const auto fromLanes = [&] {
        for (int l = 0; l < L; ++l) {
            Complex* c = own[l]->spectrum.data();
            for (int k = 0; k < bins; ++k) c[k] = {freq[k].re[l], freq[k].im[l]};
        }
    };
    Step next = Step::check;
    bool ready = false;  // whether fs holds what the inverse transforms for freq
    for (;;) {
        bool stops = false;
        for (int l = 0; l < L; ++l) stops = check(lane[l]->st) || stops;  // every lane checked
        if (stops) {
            next = Step::invert;
            break;
        }
        if (stop()) {
            fromLanes();  // paused at a check
            return -1;
        }
        if (ready)
            backwardHalfLanes(fft_, work, fs);
        else
            backwardLanes(fft_, freq, work, fs);
        bool fixed = false;
        for (int l = 0; l < L; ++l) fixed = afterInverse(lane[l]->st, *own[l]) || fixed;
        if (fixed) {
            next = Step::transform;
            break;
        }
        double sum[L];
        imposeLanes(fft_, work, amplitude_.data(), freq, fs, sum);
        for (int l = 0; l < L; ++l) lane[l]->st.deviation = deviationOf(sum[l]);
        ready = true;
    }
    fromLanes();
    int done = 0;
    for (int l = 0; l < L; ++l) {
        Scratch& w = *own[l];
        Iteration& st = lane[l]->st;
        if (st.stopped == SurrogateStop::none) {
            // The rest of this iteration alone, to the next check.
            if (next == Step::invert) {
                fft_.backward(w.spectrum.data(), w.work.data(), w.fft.data());
                if (afterInverse(st, w)) {
                    done |= 1 << l;
                    continue;
                }
            }
            st.deviation = transformToG(w);
        } else {
            done |= 1 << l;
        }
    }
    return done;
}

int SurrogateMaker::advance(Lane lanes[2], PairScratch& w, const StopCheck& stop) const noexcept {
    Lane* lane[2] = {&lanes[0], &lanes[1]};
    Scratch* own[2] = {&w.lane[0], &w.lane[1]};
    return advanceLanes(lane, own, w.spectrum.data(), w.fft.data(), stop);
}

SurrogateMaker::QuadScratch SurrogateMaker::quadScratch(bool wide) const {
    QuadScratch w;
    // Four lanes hold twice the scratch of two: for long series (each lane
    // some 60 bytes a value) two lanes keep a thread's memory at what a pair
    // takes.
    constexpr int kFourLanesUpTo = 1 << 18;
    w.width_ = wide && RealFft::quadLanes() && n_ <= kFourLanesUpTo ? 4 : 2;
    for (int l = 0; l < w.width_; ++l) w.lane[l] = scratch();
    w.spectrum2.resize(static_cast<std::size_t>(fft_.bins()));
    w.fft2.resize(fft_.scratchSize());
    if (w.width_ == 4) {
        w.spectrum4.resize(static_cast<std::size_t>(fft_.bins()));
        w.fft4.resize(fft_.scratchSize());
    }
    return w;
}

int SurrogateMaker::advance(Lane lanes[4], QuadScratch& w, const StopCheck& stop) const noexcept {
    int busy[4], count = 0;
    for (int l = 0; l < w.width_; ++l)
        if (lanes[l].busy) busy[count++] = l;
    if (count == 0) return 0;
    if (count == 1) {
        if (!iterate(lanes[busy[0]].st, w.lane[busy[0]], Step::check, stop)) return -1;
        return 1 << busy[0];
    }
    // Four together, else the first two (a third waits for the next call).
    Lane* lane[4];
    Scratch* own[4];
    const int width = count == 4 ? 4 : 2;
    for (int i = 0; i < width; ++i) {
        lane[i] = &lanes[busy[i]];
        own[i] = &w.lane[busy[i]];
    }
    const int done = width == 4
                         ? advanceLanes(lane, own, w.spectrum4.data(), w.fft4.data(), stop)
                         : advanceLanes(lane, own, w.spectrum2.data(), w.fft2.data(), stop);
    if (done < 0) return done;
    int mask = 0;
    for (int i = 0; i < width; ++i)
        if (done & (1 << i)) mask |= 1 << busy[i];
    return mask;
}

}  // namespace chaosbox::surrogates
