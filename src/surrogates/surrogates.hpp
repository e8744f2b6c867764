// Surrogate series for tests of nonlinearity (Theiler et al. 1992): random
// shuffles, phase-randomised series, amplitude-adjusted Fourier transform
// (AAFT) surrogates and iteratively refined AAFT surrogates (Schreiber &
// Schmitz 1996). Each surrogate is a function of the series, the settings and
// its own 64-bit seed alone, so any split over threads gives the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "surrogates/fft.hpp"

namespace chaosbox::surrogates {

enum class SurrogateMethod { shuffle = 0, phase = 1, aaft = 2, iaaft = 3 };

// Why an iterated surrogate stopped (none for the other methods).
enum class SurrogateStop { none = 0, tolerance = 1, fixedPoint = 2, maxIterations = 3 };

struct SurrogateSettings {
    SurrogateMethod method = SurrogateMethod::iaaft;
    // Iterated surrogates stop when the spectral deviation is at most this (0:
    // only at the fixed point or after maxIterations).
    double tolerance = 0.0;
    int maxIterations = 1000;
    // End on the exact amplitude spectrum (the last inverse transform) instead
    // of the exact values of the series.
    bool exactSpectrum = false;
};

struct SurrogateResult {
    int iterations = 0;
    // sqrt(sum_k (|S_k| - |X_k|)^2 / sum_k |X_k|^2) over all n frequencies.
    double spectralDeviation = 0.0;
    // sqrt(sum_i (s_(i) - x_(i))^2 / sum_i x_i^2) over the sorted values: 0 when
    // the surrogate holds exactly the values of the series.
    double valueDeviation = 0.0;
    SurrogateStop stopped = SurrogateStop::none;
};

// A small counter-free generator of 64-bit numbers (xoshiro256**, Blackman &
// Vigna 2021), seeded through splitmix64: the same stream on every platform.
class SurrogateRandom {
public:
    explicit SurrogateRandom(std::uint64_t seed) noexcept;
    std::uint64_t next() noexcept;
    double uniform() noexcept;                        // [0, 1), 53 bits
    std::uint64_t below(std::uint64_t k) noexcept;   // [0, k), k >= 1, unbiased
    double normal() noexcept;                         // Marsaglia's polar method

private:
    std::uint64_t s_[4];
};

// How the rank order changed: not at all, in a few places, or in many (a full
// sort is the cheaper way next time).
enum class RankChange { none, few, many };

// Asked once an iteration of an iterated surrogate whether to give up (for
// instance on a user interrupt); none by default.
struct StopCheck {
    bool (*check)(void* context) noexcept = nullptr;
    void* context = nullptr;
    bool operator()() const noexcept { return check != nullptr && check(context); }
};

// A value and its index, ordered by value and then index.
struct RankKey {
    double value;
    int index;
};

// The series and everything every surrogate needs from it, computed once:
// sorted values, rank order, amplitude spectrum, the transform plan. make()
// only reads it.
class SurrogateMaker {
public:
    // n >= 1 finite values. Throws std::bad_alloc.
    SurrogateMaker(const double* x, int n, const SurrogateSettings& settings);

    // Where an iterated surrogate stands between the steps of one iteration.
    struct Iteration {
        RankChange change = RankChange::many;
        double deviation = 0.0;
        int iterations = 0;
        SurrogateStop stopped = SurrogateStop::none;
    };

    // Per-thread working memory.
    class Scratch {
        friend class SurrogateMaker;
        std::vector<Complex> spectrum, fft;
        std::vector<double> work;
        std::vector<RankKey> keys;  // 2n: the keys and a spare for the sort
        std::vector<double> values;  // v in the previous rank order
        std::vector<int> order;
    };
    Scratch scratch() const;

    // One surrogate for `seed` into out[0 .. n).
    SurrogateResult make(std::uint64_t seed, double* out, Scratch& w) const noexcept;

    // Two surrogates at once, their transforms side by side while both
    // iterate: bit for bit make(seed[0], out[0]) and make(seed[1], out[1]).
    class PairScratch {
        friend class SurrogateMaker;

    public:
        Scratch& single() noexcept { return lane[0]; }  // for make()

    private:
        Scratch lane[2];
        std::vector<Duo> spectrum, fft;
    };
    PairScratch pairScratch() const;
    void makePair(const std::uint64_t seed[2], double* const out[2], SurrogateResult result[2],
                  PairScratch& w) const noexcept;

    // Iterated surrogates in the two lanes of a PairScratch, a lane refilled
    // as soon as its surrogate is done (bit for bit make() of each): start()
    // puts a surrogate into a free lane; with both lanes busy, advance() runs
    // them side by side until at least one is done and returns which (bit l
    // set for lane l); finish() writes a done lane's surrogate, runAlone()
    // first takes a lane's surrogate to its end alone.
    struct Lane {
        bool busy = false;
        int id = -1;  // the caller's number for the surrogate
        double* out = nullptr;
        Iteration st;
    };
    // advance() returns -1 and runAlone() false when `stop` said so, the
    // lanes paused at the start of an iteration: calling them again goes on
    // exactly where they stopped.
    void start(Lane& lane, int id, std::uint64_t seed, double* out, Scratch& w) const noexcept;
    int advance(Lane lanes[2], PairScratch& w, const StopCheck& stop = {}) const noexcept;
    bool runAlone(Lane& lane, Scratch& w, const StopCheck& stop = {}) const noexcept {
        return iterate(lane.st, w, Step::check, stop);
    }
    SurrogateResult finish(Lane& lane, Scratch& w) const noexcept;
    static Scratch& laneScratch(PairScratch& w, int l) noexcept { return w.lane[l]; }

    // The same with up to four lanes: width() of them, four where the
    // processor has four-lane vectors (RealFft::quadLanes()) and the series
    // is at most 2^18 values long, else two.
    // advance() runs the busy lanes among them (any number) side by side,
    // four together or two together, until at least one is done, and returns
    // which (bit l for lane l; 0 when none is busy).
    class QuadScratch {
        friend class SurrogateMaker;

    public:
        int width() const noexcept { return width_; }

    private:
        int width_ = 2;
        Scratch lane[4];
        std::vector<Duo> spectrum2, fft2;
        std::vector<Quad> spectrum4, fft4;
    };
    // wide = false keeps two lanes wherever four could be had.
    QuadScratch quadScratch(bool wide = true) const;
    int advance(Lane lanes[4], QuadScratch& w, const StopCheck& stop = {}) const noexcept;
    static Scratch& laneScratch(QuadScratch& w, int l) noexcept { return w.lane[l]; }

    int size() const noexcept { return n_; }

private:
    enum class Step { check, invert, transform };
    void shuffleInto(SurrogateRandom& rng, double* out, Scratch& w) const noexcept;
    void rankAdjust(Scratch& w) const noexcept;
    bool check(Iteration& st) const noexcept;
    bool afterInverse(Iteration& st, Scratch& w) const noexcept;
    bool iterate(Iteration& st, Scratch& w, Step from, const StopCheck& stop = {}) const noexcept;
    SurrogateResult finishIaaft(const Iteration& st, double* out, Scratch& w) const noexcept;
    double transformToG(Scratch& w) const noexcept;
    void transformToGPair(PairScratch& w, Iteration* st[2]) const noexcept;
    template <class E>
    int advanceLanes(Lane* const lane[], Scratch* const own[], E* freq, E* fs,
                     const StopCheck& stop) const noexcept;
    double deviationOf(double sum) const noexcept {
        return power_ > 0.0 ? std::sqrt(sum / power_) : 0.0;
    }
    double deviation(const double* scaled, Scratch& w) const noexcept;
    void randomPhases(const Complex* from, Complex* to, SurrogateRandom& rng) const noexcept;
    double valueDeviation(const double* scaled, Scratch& w) const noexcept;

    int n_;
    SurrogateSettings s_;
    double scale_;                 // a power of two: the series scaled to about 1
    std::vector<double> original_;  // the series
    std::vector<double> x_;        // the scaled series
    std::vector<double> sorted_;   // the series' own values, ascending
    std::vector<double> sortedScaled_;
    std::vector<int> rank_;        // indices of x in ascending order (ties by index)
    std::vector<Complex> spectrum_;  // transform of the scaled series
    std::vector<double> amplitude_;  // its moduli
    double power_ = 0.0;           // sum of the squared moduli over all n frequencies
    double sumSquares_ = 0.0;      // sum of the squared scaled values
    RealFft fft_;
};

// The rank order of v[0 .. n) (ties by index) in order[], which holds the
// previous order (any permutation, or zeros, when there is none): by insertion
// steps from it when `warm` (a full sort once they pass a budget), else by a
// full sort. keys and spare are scratch of n entries each, and so is values
// when warm (it may be null otherwise).
RankChange rankOrder(const double* v, int n, int* order, bool warm, RankKey* keys,
                     RankKey* spare, double* values) noexcept;

}  // namespace chaosbox::surrogates
