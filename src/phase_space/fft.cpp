// Mixed-radix Stockham FFT (Cooley & Tukey 1965) with Bluestein's (1970)
// chirp-z convolution for lengths with a large prime factor, and the real
// transform through a complex one of half the length.
#include "fp_contract.hpp"
#include "fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chaosbox::phase_space {

namespace {

constexpr double twoPi = 6.283185307179586476925286766559;

// Lengths with a prime factor above this go through Bluestein's convolution:
// the r-point DFT by definition costs r operations per point, the convolution
// about three transforms of twice the length.
constexpr int largestGenericRadix = 61;

// Arithmetic on the values a transform holds, with one meaning for every kind:
// a Complex value (plain), a Pair (one complex value in a two-lane vector, for
// the butterflies) and a DuoV (one value of each of two transforms). Every lane
// computes exactly the operations of the plain Complex functions: a product
// with a twiddle w is re = a.re w.re - a.im w.im, im = a.re w.im + a.im w.re
// (the Pair form, a.re w.re + a.im (-w.im) and a.im w.re + a.re w.im, rounds
// to the same bits), so all three give the same results.
inline Complex get(const Complex* z) noexcept { return *z; }
inline void put(Complex* z, Complex v) noexcept { *z = v; }
inline Complex padd(Complex a, Complex b) noexcept { return {a.re + b.re, a.im + b.im}; }
inline Complex psub(Complex a, Complex b) noexcept { return {a.re - b.re, a.im - b.im}; }
inline Complex pscale(Complex a, double c) noexcept { return {a.re * c, a.im * c}; }
inline Complex pminusI(Complex a) noexcept { return {a.im, -a.re}; }  // -i a
inline Complex pplusI(Complex a) noexcept { return {-a.im, a.re}; }   // +i a
inline Complex pconj(Complex a) noexcept { return {a.re, -a.im}; }
inline Complex pmul(Complex a, Complex w) noexcept {
    return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
inline Complex zeroOf(const Complex*) noexcept { return {0.0, 0.0}; }

#if defined(__GNUC__)
typedef double Lanes __attribute__((vector_size(16)));
typedef long long LaneIndex __attribute__((vector_size(16)));
inline Lanes lanes(const double* p) noexcept {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void unlanes(double* p, Lanes v) noexcept { std::memcpy(p, &v, sizeof v); }

// Lane 0 is the real part and lane 1 the imaginary part. ld and st move 16 bytes starting at re,
// so im must directly follow re in Complex.
struct Pair {
    Lanes v;
};
inline Lanes swapLanes(Lanes a) noexcept {
#if defined(__clang__)
    return __builtin_shufflevector(a, a, 1, 0);
#else
    return __builtin_shuffle(a, LaneIndex{1, 0});
#endif
}
inline Pair ld(const Complex* z) noexcept { return {lanes(&z->re)}; }
inline void st(Complex* z, Pair p) noexcept { unlanes(&z->re, p.v); }
inline Pair padd(Pair a, Pair b) noexcept { return {a.v + b.v}; }
inline Pair psub(Pair a, Pair b) noexcept { return {a.v - b.v}; }
inline Pair pscale(Pair a, double c) noexcept { return {a.v * c}; }
// Multiplies by -i: (re, im) becomes (im, -re), so 3 + 4i gives 4 - 3i. Swapping comes first, then
// the sign of the new imaginary lane is turned.
inline Pair pminusI(Pair a) noexcept { return {swapLanes(a.v) * Lanes{1.0, -1.0}}; }
inline Pair pmul(Pair a, Complex w) noexcept {
    return {a.v * Lanes{w.re, w.re} + swapLanes(a.v) * Lanes{-w.im, w.im}};
}

// Here re holds the real parts of both transforms and im their imaginary parts, so multiplying by
// i or -i only exchanges the two members and needs no shuffle.
struct DuoV {
    Lanes re, im;
};
inline DuoV get(const Duo* z) noexcept { return {lanes(z->re), lanes(z->im)}; }
inline void put(Duo* z, DuoV v) noexcept {
    unlanes(z->re, v.re);
    unlanes(z->im, v.im);
}
inline DuoV padd(DuoV a, DuoV b) noexcept { return {a.re + b.re, a.im + b.im}; }
inline DuoV psub(DuoV a, DuoV b) noexcept { return {a.re - b.re, a.im - b.im}; }
inline DuoV pscale(DuoV a, double c) noexcept { return {a.re * c, a.im * c}; }
inline DuoV pminusI(DuoV a) noexcept { return {a.im, -a.re}; }
inline DuoV pplusI(DuoV a) noexcept { return {-a.im, a.re}; }
inline DuoV pconj(DuoV a) noexcept { return {a.re, -a.im}; }
inline DuoV pmul(DuoV a, Complex w) noexcept {
    return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
// The pointer is not read; its type alone selects the overload.
inline DuoV zeroOf(const Duo*) noexcept { return {Lanes{0.0, 0.0}, Lanes{0.0, 0.0}}; }
#else
typedef Complex Pair;
inline Pair ld(const Complex* z) noexcept { return *z; }
inline void st(Complex* z, Pair p) noexcept { *z = p; }

struct DuoV {
    Complex lane[2];
};
// Regroups from two real parts followed by two imaginary parts into one Complex per transform; put
// undoes it.
inline DuoV get(const Duo* z) noexcept {
    return {{{z->re[0], z->im[0]}, {z->re[1], z->im[1]}}};
}
inline void put(Duo* z, DuoV v) noexcept {
    for (int l = 0; l < 2; ++l) {
        z->re[l] = v.lane[l].re;
        z->im[l] = v.lane[l].im;
    }
}
// Defines the DuoV overload of a one-argument function from the Complex one of the same name; the
// argument type decides which is meant, so the calls inside do not recurse.
#define CHAOSBOX_LANEWISE(name, expr)                                       \
    inline DuoV name(DuoV a) noexcept { return {{expr(a.lane[0]), expr(a.lane[1])}}; }
CHAOSBOX_LANEWISE(pminusI, pminusI)
CHAOSBOX_LANEWISE(pplusI, pplusI)
CHAOSBOX_LANEWISE(pconj, pconj)
#undef CHAOSBOX_LANEWISE
inline DuoV padd(DuoV a, DuoV b) noexcept {
    return {{padd(a.lane[0], b.lane[0]), padd(a.lane[1], b.lane[1])}};
}
inline DuoV psub(DuoV a, DuoV b) noexcept {
    return {{psub(a.lane[0], b.lane[0]), psub(a.lane[1], b.lane[1])}};
}
inline DuoV pscale(DuoV a, double c) noexcept {
    return {{pscale(a.lane[0], c), pscale(a.lane[1], c)}};
}
inline DuoV pmul(DuoV a, Complex w) noexcept {
    return {{pmul(a.lane[0], w), pmul(a.lane[1], w)}};
}
inline DuoV zeroOf(const Duo*) noexcept { return {{{0.0, 0.0}, {0.0, 0.0}}}; }
#endif
// The butterflies read a Duo array through the same names.
inline DuoV ld(const Duo* z) noexcept { return get(z); }
inline void st(Duo* z, DuoV v) noexcept { put(z, v); }

// exp(-2 pi i t / period), 0 <= t < period.
inline Complex root(std::int64_t t, std::int64_t period) noexcept {
    // The integers are divided before the scaling, so equal fractions of a turn give bit-identical
    // roots: 1/4 and 2/8 are both 0.25, a quarter turn, or -i up to rounding.
    const double angle = twoPi * (static_cast<double>(t) / static_cast<double>(period));
    return {std::cos(angle), -std::sin(angle)};
}

// The radices of n: fours first, then a two, threes, fives and other primes
// in ascending order.
std::vector<int> factorize(int n) {
    // For example 360 gives 4, 2, 3, 3, 5, and 1 gives an empty list. n must be at least 1,
    // because 0 would stay divisible by 4 for ever.
    std::vector<int> f;
    while (n % 4 == 0) {
        f.push_back(4);
        n /= 4;
    }
    if (n % 2 == 0) {
        f.push_back(2);
        n /= 2;
    }
    // The square is formed in 64 bits, since p * p could overflow an int when n is close to the
    // largest int.
    for (int p = 3; static_cast<std::int64_t>(p) * p <= n; p += 2) {
        while (n % p == 0) {
            f.push_back(p);
            n /= p;
        }
    }
    // What is left has no divisor up to its square root, so it is itself a prime.
    if (n > 1) f.push_back(n);
    return f;
}

// The smallest 2^a 3^b 5^c >= m.
std::int64_t smoothAtLeast(std::int64_t m) {
    std::int64_t best = INT64_MAX;
    for (std::int64_t p5 = 1; p5 < 2 * m; p5 *= 5)
        for (std::int64_t p3 = p5; p3 < 2 * m; p3 *= 3) {
            std::int64_t v = p3;
            while (v < m) v *= 2;
            best = std::min(best, v);
        }
    return best;
}

}  // namespace

// Sets up one of two plans: Bluestein's convolution, marked by a non-null inner_, or a list of
// Stockham stages. Lengths below 1 are treated as 1, which has no factors and therefore no stages.
Fft::Fft(int n) : n_(n < 1 ? 1 : n) {
    const std::vector<int> factors = factorize(n_);
    const int largest = factors.empty() ? 1 : *std::max_element(factors.begin(), factors.end());
    if (largest > largestGenericRadix) {
        // A circular convolution reproduces the linear one without wrap-around only from 2n - 1
        // points on. A length of 1009 would need at least 2017 and get 2025 = 3^4 * 5^2.
        const std::int64_t m = smoothAtLeast(2 * static_cast<std::int64_t>(n_) - 1);
        if (m > INT32_MAX) throw std::length_error("transform length");
        {
            const int M = static_cast<int>(m);
            // The inner length has no prime factor above 5, so its largest radix is 5.
            inner_ = std::make_unique<Fft>(M);
            // chirp_[k] is exp(-pi i k^2 / n). Because 2jk = j^2 + k^2 - (k - j)^2, the transform
            // turns into a product with the chirp, a convolution with its conjugate and a second
            // product.
            chirp_.resize(static_cast<std::size_t>(n_));
            // k^2 mod 2n keeps the angle small and exact in the integers.
            const std::int64_t period = 2 * static_cast<std::int64_t>(n_);
            // With n = 7 and k = 5 the square 25 is reduced modulo 14 to 11. The 64-bit k keeps
            // the square from overflowing.
            for (std::int64_t k = 0; k < n_; ++k)
                chirp_[static_cast<std::size_t>(k)] = root((k * k) % period, period);
            // Entries n_ to M - n_ stay zero; they are the padding between the non-negative and
            // the wrapped negative indices.
            kernel_.assign(static_cast<std::size_t>(M), Complex{0.0, 0.0});
            // The factor 1 / M that a convolution through unscaled transforms needs is put into
            // the kernel once.
            const double scale = 1.0 / static_cast<double>(M);
            for (int k = 0; k < n_; ++k) {
                const Complex c{chirp_[k].re * scale, -chirp_[k].im * scale};
                kernel_[static_cast<std::size_t>(k)] = c;
                // Index -k wraps to M - k and has the same value, as the square ignores the sign.
                // k = 0 is left out because it would write one past the end.
                if (k > 0) kernel_[static_cast<std::size_t>(M - k)] = c;
            }
            std::vector<Complex> scratch(inner_->scratchSize());
            // The kernel is stored already transformed, so this cost is paid once per plan.
            inner_->forward(kernel_.data(), scratch.data());
            return;
        }
    }
    // Stockham stages: at each, `length` is the length of the sub-transforms.
    std::size_t offset = 0, rootCount = 0;
    int length = n_;
    for (int r : factors) {
        // Each stage stores r - 1 twiddles for each of its length / r positions, which is length -
        // length / r. For n = 12 the stages are radix 4 at offset 0 with 9 twiddles and radix 3 at
        // offset 9 with 2, together n - 1 = 11.
        stages_.push_back({r, length, offset});
        offset += static_cast<std::size_t>(length / r) * static_cast<std::size_t>(r - 1);
        // Pushed for every stage, also those without roots, so that rootOffset_ and stages_ share
        // one index.
        rootOffset_.push_back(rootCount);
        if (r > 5) rootCount += static_cast<std::size_t>(r);
        length /= r;
    }
    twiddles_.resize(offset);
    roots_.resize(rootCount);
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        const Stage& st = stages_[s];
        const int r = st.radix, m = st.length / r;
        Complex* tw = twiddles_.data() + st.twiddle;
        // The factor for k = 0 is 1 and is not stored, hence the k - 1. The product p * k stays
        // below st.length, as root requires.
        for (int p = 0; p < m; ++p)
            for (int k = 1; k < r; ++k)
                tw[static_cast<std::size_t>(p) * (r - 1) + (k - 1)] =
                    root(static_cast<std::int64_t>(p) * k, st.length);
        if (r > 5)
            for (int t = 0; t < r; ++t) roots_[rootOffset_[s] + t] = root(t, r);
    }
}

Fft::~Fft() = default;

// Counted in elements, not bytes. The Bluestein plan asks for two arrays of the inner length, the
// staged plan for one of length n_.
std::size_t Fft::scratchSize() const noexcept {
    return inner_ ? 2 * static_cast<std::size_t>(inner_->size()) : static_cast<std::size_t>(n_);
}

template <class E>
void Fft::transform(E* data, E* scratch) const noexcept {
    if (inner_)
        chirp(data, scratch);
    else
        mixedRadix(data, scratch);
}

// conj(F(conj(x))): the same plan with the opposite sign.
template <class E>
void Fft::inverse(E* data, E* scratch) const noexcept {
    for (int k = 0; k < n_; ++k) put(data + k, pconj(get(data + k)));
    transform(data, scratch);
    for (int k = 0; k < n_; ++k) put(data + k, pconj(get(data + k)));
}

void Fft::forward(Complex* data, Complex* scratch) const noexcept { transform(data, scratch); }
void Fft::backward(Complex* data, Complex* scratch) const noexcept { inverse(data, scratch); }
void Fft::forward(Duo* data, Duo* scratch) const noexcept { transform(data, scratch); }
void Fft::backward(Duo* data, Duo* scratch) const noexcept { inverse(data, scratch); }

namespace {

// The butterflies of one stage for one p: the r-point DFTs over j of the s
// interleaved sequences, in[q + s m j] -> out[q + s k], each output k >= 1
// times its twiddle w[k - 1]; for p = 0, where every twiddle is 1, without the
// products (Twiddle false).
template <bool Twiddle, class E>
inline void radix2(const E* in, E* out, std::size_t s, std::size_t m, const Complex* w) noexcept {
    for (std::size_t q = 0; q < s; ++q) {
        const auto a = ld(in + q), b = ld(in + q + s * m);
        st(out + q, padd(a, b));
        st(out + q + s, Twiddle ? pmul(psub(a, b), w[0]) : psub(a, b));
    }
}

template <bool Twiddle, class E>
inline void radix4(const E* in, E* out, std::size_t s, std::size_t m, const Complex* w) noexcept {
    for (std::size_t q = 0; q < s; ++q) {
        const auto a0 = ld(in + q), a1 = ld(in + q + s * m), a2 = ld(in + q + 2 * s * m),
                   a3 = ld(in + q + 3 * s * m);
        const auto t0 = padd(a0, a2), t1 = psub(a0, a2), t2 = padd(a1, a3),
                   t3 = pminusI(psub(a1, a3));
        st(out + q, padd(t0, t2));
        st(out + q + s, Twiddle ? pmul(padd(t1, t3), w[0]) : padd(t1, t3));
        st(out + q + 2 * s, Twiddle ? pmul(psub(t0, t2), w[1]) : psub(t0, t2));
        st(out + q + 3 * s, Twiddle ? pmul(psub(t1, t3), w[2]) : psub(t1, t3));
    }
}

template <bool Twiddle, class E>
inline void radix3(const E* in, E* out, std::size_t s, std::size_t m, const Complex* w) noexcept {
    const double c = -0.5, sn = 0.86602540378443864676372317075294;  // sin(2 pi / 3)
    for (std::size_t q = 0; q < s; ++q) {
        const auto a0 = ld(in + q), a1 = ld(in + q + s * m), a2 = ld(in + q + 2 * s * m);
        const auto t1 = padd(a1, a2);
        const auto t2 = padd(a0, pscale(t1, c));
        const auto t3 = pminusI(pscale(psub(a1, a2), sn));  // -i sin(2 pi / 3) (a1 - a2)
        st(out + q, padd(a0, t1));
        st(out + q + s, Twiddle ? pmul(padd(t2, t3), w[0]) : padd(t2, t3));
        st(out + q + 2 * s, Twiddle ? pmul(psub(t2, t3), w[1]) : psub(t2, t3));
    }
}

template <bool Twiddle, class E>
inline void radix5(const E* in, E* out, std::size_t s, std::size_t m, const Complex* w) noexcept {
    const double c1 = 0.30901699437494742410229341718282,  // cos(2 pi / 5)
        c2 = -0.80901699437494742410229341718282,          // cos(4 pi / 5)
        s1 = 0.95105651629515357211643933337938,           // sin(2 pi / 5)
        s2 = 0.58778525229247312916870595463907;           // sin(4 pi / 5)
    for (std::size_t q = 0; q < s; ++q) {
        const auto a0 = ld(in + q), a1 = ld(in + q + s * m), a2 = ld(in + q + 2 * s * m),
                   a3 = ld(in + q + 3 * s * m), a4 = ld(in + q + 4 * s * m);
        const auto b14 = padd(a1, a4), d14 = psub(a1, a4), b23 = padd(a2, a3),
                   d23 = psub(a2, a3);
        const auto e1 = padd(padd(a0, pscale(b14, c1)), pscale(b23, c2));
        const auto e2 = padd(padd(a0, pscale(b14, c2)), pscale(b23, c1));
        // -i (s1 d14 + s2 d23) and -i (s2 d14 - s1 d23).
        const auto f1 = pminusI(padd(pscale(d14, s1), pscale(d23, s2)));
        const auto f2 = pminusI(psub(pscale(d14, s2), pscale(d23, s1)));
        st(out + q, padd(a0, padd(b14, b23)));
        st(out + q + s, Twiddle ? pmul(padd(e1, f1), w[0]) : padd(e1, f1));
        st(out + q + 2 * s, Twiddle ? pmul(padd(e2, f2), w[1]) : padd(e2, f2));
        st(out + q + 3 * s, Twiddle ? pmul(psub(e2, f2), w[2]) : psub(e2, f2));
        st(out + q + 4 * s, Twiddle ? pmul(psub(e1, f1), w[3]) : psub(e1, f1));
    }
}

// Any other prime r <= largestGenericRadix: the DFT by its definition, O(r^2),
// with the roots om[t] = exp(-2 pi i t / r).
template <bool Twiddle, class E>
inline void radixAny(const E* in, E* out, std::size_t s, std::size_t m, const Complex* w, int r,
                     const Complex* om) noexcept {
    decltype(get(in)) a[largestGenericRadix];
    for (std::size_t q = 0; q < s; ++q) {
        for (int j = 0; j < r; ++j) a[j] = get(in + q + s * m * static_cast<std::size_t>(j));
        for (int k = 0; k < r; ++k) {
            auto b = a[0];
            int t = 0;
            for (int j = 1; j < r; ++j) {
                t += k;
                if (t >= r) t -= r;
                b = padd(b, pmul(a[j], om[t]));
            }
            put(out + q + s * static_cast<std::size_t>(k), Twiddle && k > 0 ? pmul(b, w[k - 1]) : b);
        }
    }
}

}  // namespace

// Decimation in frequency, out of place between data and scratch: with stride
// s (s interleaved sequences of the current length L = r m), element
// q + s (p + j m) of the input goes, after the r-point DFT over j and the
// twiddle exp(-2 pi i p k / L), to q + s (r p + k); the last stage leaves the
// result in natural order.
template <class E>
void Fft::mixedRadix(E* data, E* scratch) const noexcept {
    E* x = data;
    E* y = scratch;
    std::size_t s = 1;
    for (std::size_t st = 0; st < stages_.size(); ++st) {
        const int r = stages_[st].radix;
        const std::size_t R = static_cast<std::size_t>(r);
        const std::size_t m = static_cast<std::size_t>(stages_[st].length / r);
        const Complex* tw = twiddles_.data() + stages_[st].twiddle;
        const Complex* om = roots_.data() + rootOffset_[st];
        const auto stage = [&](auto plain, auto twiddled) {
            plain(x, y, nullptr);
            for (std::size_t p = 1; p < m; ++p) twiddled(x + s * p, y + s * R * p, tw + (R - 1) * p);
        };
        switch (r) {
        case 2:
            stage([&](const E* i, E* o, const Complex* w) { radix2<false>(i, o, s, m, w); },
                  [&](const E* i, E* o, const Complex* w) { radix2<true>(i, o, s, m, w); });
            break;
        case 3:
            stage([&](const E* i, E* o, const Complex* w) { radix3<false>(i, o, s, m, w); },
                  [&](const E* i, E* o, const Complex* w) { radix3<true>(i, o, s, m, w); });
            break;
        case 4:
            stage([&](const E* i, E* o, const Complex* w) { radix4<false>(i, o, s, m, w); },
                  [&](const E* i, E* o, const Complex* w) { radix4<true>(i, o, s, m, w); });
            break;
        case 5:
            stage([&](const E* i, E* o, const Complex* w) { radix5<false>(i, o, s, m, w); },
                  [&](const E* i, E* o, const Complex* w) { radix5<true>(i, o, s, m, w); });
            break;
        default:
            stage([&](const E* i, E* o, const Complex* w) { radixAny<false>(i, o, s, m, w, r, om); },
                  [&](const E* i, E* o, const Complex* w) { radixAny<true>(i, o, s, m, w, r, om); });
            break;
        }
        std::swap(x, y);
        s *= R;
    }
    if (x != data) std::copy(x, x + n_, data);
}

// X_j = c_j sum_k (x_k c_k) conj(c_{j-k}) with the chirp c_k = exp(-i pi k^2 / n),
// the convolution done by transforms of the padded length (the 1/M of the
// inverse folded into the kernel).
template <class E>
void Fft::chirp(E* data, E* scratch) const noexcept {
    const int M = inner_->size();
    E* work = scratch;
    E* rest = scratch + M;
    for (int k = 0; k < n_; ++k) put(work + k, pmul(get(data + k), chirp_[static_cast<std::size_t>(k)]));
    for (int k = n_; k < M; ++k) put(work + k, zeroOf(work));
    inner_->transform(work, rest);
    for (int k = 0; k < M; ++k) put(work + k, pmul(get(work + k), kernel_[static_cast<std::size_t>(k)]));
    inner_->inverse(work, rest);
    for (int k = 0; k < n_; ++k) put(data + k, pmul(get(work + k), chirp_[static_cast<std::size_t>(k)]));
}

// An even length is handled by a complex transform of n / 2 points, an odd one by a transform of
// all n. half_ is initialised from n_, so n_ must be declared before it.
RealFft::RealFft(int n) : n_(n < 1 ? 1 : n), half_(n_ % 2 == 0 ? n_ / 2 : n_) {
    if (n_ % 2 == 0) {
        // The range includes k = n / 2, so n = 8 has 5 twiddles; odd lengths use none.
        twiddles_.resize(static_cast<std::size_t>(n_ / 2) + 1);
        for (int k = 0; k <= n_ / 2; ++k) twiddles_[static_cast<std::size_t>(k)] = root(k, n_);
    }
}

// The front half_.size() elements hold the packed sequence z, and the rest serves as scratch for
// half_.
std::size_t RealFft::scratchSize() const noexcept {
    return static_cast<std::size_t>(half_.size()) + half_.scratchSize();
}

namespace {

// Bin k of a real series of even length n = 2h from z, the transform of its
// even and odd samples as one complex series of half the length; w =
// exp(-2 pi i k / n).
template <class E>
inline auto splitBin(const E* z, int k, int h, Complex w) noexcept {
    const auto zk = get(z + (k == h ? 0 : k));
    const auto zc = pconj(get(z + (k == 0 ? 0 : h - k)));
    const auto e = pscale(padd(zk, zc), 0.5);
    const auto o = pscale(pminusI(psub(zk, zc)), 0.5);  // -i (zk - zc) / 2
    return padd(e, pmul(o, w));
}

// Entry k < h of the half-length series for the inverse, from bins k and
// h - k (bins 0 and h taken as real at k = 0).
template <class V>
inline V mergeBin(V xk, V xh, int k, Complex w) noexcept {
    if (k == 0) {
        xk = pscale(padd(xk, pconj(xk)), 0.5);  // the real part, exactly
        xh = pscale(padd(xh, pconj(xh)), 0.5);
    }
    const auto xc = pconj(xh);
    const auto e = pscale(padd(xk, xc), 0.5);
    const auto o = pmul(pscale(psub(xk, xc), 0.5), pconj(w));
    return pconj(padd(e, pplusI(o)));
}

// The modulus of f replaced by a (f = a + 0i where f = 0), sum += c (|f| - a)^2.
inline Complex imposeBin(Complex f, double a, double c, double& sum) noexcept {
    const double m = std::sqrt(f.re * f.re + f.im * f.im);
    const double d = m - a;
    sum += c * (d * d);
    if (m > 0.0) {
        const double r = a / m;
        return {f.re * r, f.im * r};
    }
    return {a, 0.0};
}

#if defined(__GNUC__)
// Both lanes at once, per lane the operations of the Complex form, the
// choice for a bin of modulus 0 made by masks.
inline Lanes sqrtLanes(Lanes p) noexcept {
#if defined(__SSE2__)
    return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(p)));
#else
    return Lanes{std::sqrt(p[0]), std::sqrt(p[1])};
#endif
}
inline LaneIndex bitsOf(Lanes v) noexcept {
    LaneIndex b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
inline Lanes lanesOf(LaneIndex b) noexcept {
    Lanes v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}
inline DuoV imposeBin(DuoV f, double a, double c, Lanes& sum) noexcept {
    const Lanes m = sqrtLanes(f.re * f.re + f.im * f.im);
    const Lanes aa = {a, a};
    const Lanes d = m - aa;
    sum = sum + Lanes{c, c} * (d * d);
    const Lanes r = aa / m;  // not used where m = 0
    const LaneIndex keep = m > Lanes{0.0, 0.0};
    return {lanesOf((bitsOf(f.re * r) & keep) | (bitsOf(aa) & ~keep)),
            lanesOf(bitsOf(f.im * r) & keep)};
}
typedef Lanes LaneSums;
#else
typedef Complex LaneSums;  // re: lane 0, im: lane 1
inline DuoV imposeBin(DuoV f, double a, double c, LaneSums& sum) noexcept {
    return {{imposeBin(f.lane[0], a, c, sum.re), imposeBin(f.lane[1], a, c, sum.im)}};
}
#endif

}  // namespace

// Bins 0 .. n/2 of a real series of even length from z.
template <class E>
void RealFft::split(const E* z, E* spectrum) const noexcept {
    const int h = n_ / 2;
    for (int k = 0; k <= h; ++k)
        put(spectrum + k, splitBin(z, k, h, twiddles_[static_cast<std::size_t>(k)]));
}

// The reverse for the inverse: from bins 0 .. n/2 (bins 0 and n/2 taken as
// real), the conjugate of the half-length series whose forward transform is
// the conjugate of the inverse.
template <class E>
void RealFft::merge(const E* spectrum, E* z) const noexcept {
    const int h = n_ / 2;
    for (int k = 0; k < h; ++k)
        put(z + k, mergeBin(get(spectrum + k), get(spectrum + (h - k)), k,
                            twiddles_[static_cast<std::size_t>(k)]));
}

void RealFft::forward(const double* x, Complex* spectrum, Complex* scratch) const noexcept {
    Complex* z = scratch;
    Complex* rest = scratch + half_.size();
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j) z[j] = {x[j], 0.0};
        half_.forward(z, rest);
        // Only the first bins() values are kept, since for real input bin n - k is the conjugate
        // of bin k.
        std::copy(z, z + bins(), spectrum);
        // The sum of a real series is real; rounding residue is replaced by an exact zero.
        spectrum[0].im = 0.0;
        return;
    }
    const int h = n_ / 2;
    // Even samples become real parts and odd samples imaginary parts. For 1, 2, 3, 4 this gives 1
    // + 2i and 3 + 4i, whose sum 4 + 6i already holds bin 0 as 4 + 6 = 10 and bin 2 as 4 - 6 = -2;
    // split separates the bins.
    for (int j = 0; j < h; ++j) z[j] = {x[2 * j], x[2 * j + 1]};
    half_.forward(z, rest);
    split(z, spectrum);
    spectrum[0].im = 0.0;
    // The bin at half the sampling rate is real too, so spectrum needs room for h + 1 values.
    spectrum[h].im = 0.0;
}

void RealFft::forward(const double* x0, const double* x1, Duo* spectrum,
                      Duo* scratch) const noexcept {
    Duo* z = scratch;
    Duo* rest = scratch + half_.size();
    // Lane l carries series l throughout; the array lets the loops pick the series by lane.
    const double* x[2] = {x0, x1};
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j)
            for (int l = 0; l < 2; ++l) {
                z[j].re[l] = x[l][j];
                z[j].im[l] = 0.0;
            }
        half_.forward(z, rest);
        std::copy(z, z + bins(), spectrum);
        for (int l = 0; l < 2; ++l) spectrum[0].im[l] = 0.0;
        return;
    }
    const int h = n_ / 2;
    for (int j = 0; j < h; ++j)
        for (int l = 0; l < 2; ++l) {
            z[j].re[l] = x[l][2 * j];
            z[j].im[l] = x[l][2 * j + 1];
        }
    half_.forward(z, rest);
    split(z, spectrum);
    for (int l = 0; l < 2; ++l) {
        spectrum[0].im[l] = 0.0;
        spectrum[h].im[l] = 0.0;
    }
}

void RealFft::backward(const Complex* spectrum, double* x, Complex* scratch) const noexcept {
    Complex* z = scratch;
    Complex* rest = scratch + half_.size();
    if (n_ % 2 != 0) {
        // The inverse as the forward transform of the conjugate (the real part
        // is all that is kept).
        z[0] = {spectrum[0].re, 0.0};
        for (int k = 1; k <= n_ / 2; ++k) {
            z[k] = pconj(spectrum[k]);
            // Bin n - k of a real series is the conjugate of bin k, so its conjugate is
            // spectrum[k] unchanged.
            z[n_ - k] = spectrum[k];
        }
        half_.forward(z, rest);
        for (int j = 0; j < n_; ++j) x[j] = z[j].re;
        return;
    }
    const int h = n_ / 2;
    merge(spectrum, z);
    half_.forward(z, rest);
    for (int j = 0; j < h; ++j) {
        // Transforming the conjugate forward gives the conjugate of the inverse, hence the minus
        // on the odd samples. The 2 brings the half-length sum to the scale of a full-length one.
        x[2 * j] = 2.0 * z[j].re;
        x[2 * j + 1] = -2.0 * z[j].im;
    }
}

void RealFft::backward(const Duo* spectrum, double* x0, double* x1,
                       Duo* scratch) const noexcept {
    Duo* z = scratch;
    Duo* rest = scratch + half_.size();
    double* x[2] = {x0, x1};
    if (n_ % 2 != 0) {
        for (int l = 0; l < 2; ++l) {
            // The imaginary part of bin 0 is ignored, as in the Complex form.
            z[0].re[l] = spectrum[0].re[l];
            z[0].im[l] = 0.0;
        }
        for (int k = 1; k <= n_ / 2; ++k) {
            put(z + k, pconj(get(spectrum + k)));
            z[n_ - k] = spectrum[k];
        }
        half_.forward(z, rest);
        for (int j = 0; j < n_; ++j)
            for (int l = 0; l < 2; ++l) x[l][j] = z[j].re[l];
        return;
    }
    const int h = n_ / 2;
    merge(spectrum, z);
    half_.forward(z, rest);
    for (int j = 0; j < h; ++j)
        for (int l = 0; l < 2; ++l) {
            x[l][2 * j] = 2.0 * z[j].re[l];
            x[l][2 * j + 1] = -2.0 * z[j].im[l];
        }
}

// The moduli imposed on the spectrum that z gives, and z made from the
// result for the inverse, in one pass: for even n the bins k and h - k come
// from z[k] and z[h - k] and go back to the same two entries, so each pair is
// read and written once.
template <class E, class S>
void RealFft::impose(const double* modulus, E* spectrum, E* z, S& total) const noexcept {
    S sum = total;  // in registers, whatever the stores may alias
    const auto real = [](auto v) { return pscale(padd(v, pconj(v)), 0.5); };
    if (n_ % 2 != 0) {
        // z is the whole transform; bins 0 .. n/2 are the spectrum.
        const int bins = this->bins();
        for (int k = 0; k < bins; ++k) {
            auto f = get(z + k);
            if (k == 0) f = real(f);
            put(spectrum + k, imposeBin(f, modulus[k], k == 0 ? 1.0 : 2.0, sum));
        }
        // The inverse as the forward transform of the conjugate, as backward().
        put(z, real(get(spectrum)));
        for (int k = 1; k < bins; ++k) {
            put(z + k, pconj(get(spectrum + k)));
            put(z + (n_ - k), get(spectrum + k));
        }
        total = sum;
        return;
    }
    const int h = n_ / 2;
    const Complex* tw = twiddles_.data();
    {
        // Bins 0 and h, both from z[0], both real.
        auto x0 = splitBin(z, 0, h, tw[0]);
        auto xh = splitBin(z, h, h, tw[h]);
        x0 = imposeBin(real(x0), modulus[0], 1.0, sum);
        xh = imposeBin(real(xh), modulus[h], 1.0, sum);
        put(spectrum, x0);
        put(spectrum + h, xh);
        put(z, mergeBin(x0, xh, 0, tw[0]));
    }
    // In blocks of pairs: first the spectrum of the block (the bins
    // independent of one another, so that the square roots and divisions of
    // several overlap), then its entries of z from the spectrum, still in cache.
    constexpr int block = 32;
    const int last = h / 2;  // pairs k = 1 .. h/2 with h - k; k = h - k at h/2 for even h
    for (int k0 = 1; k0 <= last; k0 += block) {
        const int k1 = std::min(last + 1, k0 + block);
        for (int k = k0; k < k1; ++k) {
            const int j = h - k;
            const auto xk = splitBin(z, k, h, tw[k]);
            put(spectrum + k, imposeBin(xk, modulus[k], 2.0, sum));
            if (j == k) continue;
            const auto xj = splitBin(z, j, h, tw[j]);
            put(spectrum + j, imposeBin(xj, modulus[j], 2.0, sum));
        }
        for (int k = k0; k < k1; ++k) {
            const int j = h - k;
            const auto xk = get(spectrum + k), xj = get(spectrum + j);
            put(z + k, mergeBin(xk, xj, k, tw[k]));
            if (j != k) put(z + j, mergeBin(xj, xk, j, tw[j]));
        }
    }
    total = sum;
}

// Packs and transforms like forward but leaves the half-length result at the front of scratch
// without splitting it into bins. backwardHalf takes its input from the same place, so scratch
// must be kept between the steps.
void RealFft::forwardHalf(const double* x, Complex* scratch) const noexcept {
    Complex* z = scratch;
    Complex* rest = scratch + half_.size();
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j) z[j] = {x[j], 0.0};
    } else {
        for (int j = 0; j < n_ / 2; ++j) z[j] = {x[2 * j], x[2 * j + 1]};
    }
    half_.forward(z, rest);
}

void RealFft::forwardHalf(const double* x0, const double* x1, Duo* scratch) const noexcept {
    Duo* z = scratch;
    Duo* rest = scratch + half_.size();
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j) z[j] = {{x0[j], x1[j]}, {0.0, 0.0}};
    } else {
        for (int j = 0; j < n_ / 2; ++j)
            z[j] = {{x0[2 * j], x1[2 * j]}, {x0[2 * j + 1], x1[2 * j + 1]}};
    }
    half_.forward(z, rest);
}

double RealFft::imposeModuli(const double* modulus, Complex* spectrum,
                             Complex* scratch) const noexcept {
    double sum = 0.0;
    impose(modulus, spectrum, scratch, sum);
    return sum;
}

void RealFft::imposeModuli(const double* modulus, Duo* spectrum, Duo* scratch,
                           double sum[2]) const noexcept {
    // Starts both sums at zero, so they cover this call only.
    LaneSums s = {0.0, 0.0};
    impose(modulus, spectrum, scratch, s);
    std::memcpy(sum, &s, 2 * sizeof(double));
}

// Expects z in the form backward gives it before its transform, and unpacks it in the same way.
// The transform overwrites z, so the contents of scratch serve for one call.
void RealFft::backwardHalf(double* x, Complex* scratch) const noexcept {
    Complex* z = scratch;
    half_.forward(z, scratch + half_.size());
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j) x[j] = z[j].re;
        return;
    }
    for (int j = 0; j < n_ / 2; ++j) {
        x[2 * j] = 2.0 * z[j].re;
        x[2 * j + 1] = -2.0 * z[j].im;
    }
}

void RealFft::backwardHalf(double* x0, double* x1, Duo* scratch) const noexcept {
    Duo* z = scratch;
    half_.forward(z, scratch + half_.size());
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j) {
            x0[j] = z[j].re[0];
            x1[j] = z[j].re[1];
        }
        return;
    }
    for (int j = 0; j < n_ / 2; ++j) {
        x0[2 * j] = 2.0 * z[j].re[0];
        x1[2 * j] = 2.0 * z[j].re[1];
        x0[2 * j + 1] = -2.0 * z[j].im[0];
        x1[2 * j + 1] = -2.0 * z[j].im[1];
    }
}

}  // namespace chaosbox::phase_space
