// The transforms of four series side by side, in vectors of four lanes: on x86
// this file's functions are built for AVX and called only where the processor
// has it (RealFft::quadLanes()); each lane does the operations of the
// one-series transform in the same order, so the results are the same bits.
#include "fp_contract.hpp"
#include "fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define CHAOSBOX_QUAD_AVX 1
#include <immintrin.h>
#endif

// Everything defined below, the transforms instantiated from the headers
// included here included, is built for AVX; the standard library's templates
// came in above and keep the default target, and the names defined here are
// internal or used by nothing else, so no other source links to AVX code.
#if defined(CHAOSBOX_QUAD_AVX)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
#endif

#include "surrogates/fft_elements.hpp"

namespace chaosbox::surrogates {

namespace {

#if defined(__GNUC__)
typedef double Lanes4 __attribute__((vector_size(32)));
// Quad promises only the alignment of double, so the lanes are copied with memcpy; dereferencing a
// Lanes4 pointer would assume 32-byte alignment.
inline Lanes4 lanes4(const double* p) noexcept {
    Lanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void unlanes4(double* p, Lanes4 v) noexcept { std::memcpy(p, &v, sizeof v); }
inline Lanes4 all4(double c) noexcept { return Lanes4{c, c, c, c}; }

struct QuadV {
    Lanes4 re, im;
};
inline QuadV get(const Quad* z) noexcept { return {lanes4(z->re), lanes4(z->im)}; }
inline void put(Quad* z, QuadV v) noexcept {
    unlanes4(z->re, v.re);
    unlanes4(z->im, v.im);
}
inline QuadV padd(QuadV a, QuadV b) noexcept { return {a.re + b.re, a.im + b.im}; }
inline QuadV psub(QuadV a, QuadV b) noexcept { return {a.re - b.re, a.im - b.im}; }
inline QuadV pscale(QuadV a, double c) noexcept { return {a.re * all4(c), a.im * all4(c)}; }
inline QuadV pminusI(QuadV a) noexcept { return {a.im, -a.re}; }
inline QuadV pplusI(QuadV a) noexcept { return {-a.im, a.re}; }
inline QuadV pconj(QuadV a) noexcept { return {a.re, -a.im}; }
// Keep the two products and one sum of the Complex form, in this order: fusing or regrouping them
// would round differently and the lanes would no longer match the one-series bits.
inline QuadV pmul(QuadV a, Complex w) noexcept {
    const Lanes4 wr = all4(w.re), wi = all4(w.im);
    return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
}
inline QuadV zeroOf(const Quad*) noexcept { return {all4(0.0), all4(0.0)}; }
typedef Lanes4 QuadSums;

#if defined(CHAOSBOX_QUAD_AVX)
// Per lane the operations of the Complex form, the choice for a bin of
// modulus 0 made by a mask.
inline QuadV imposeBin(QuadV f, double a, double c, Lanes4& sum) noexcept {
    // The square root is correctly rounded, like std::sqrt on doubles, so m has the same bits as
    // in the Complex form. For f = 3 + 4i, a = 10, c = 2: m = 5, d = -5, sum grows by 50, r = 2
    // and the result is 6 + 8i.
    const Lanes4 m = reinterpret_cast<Lanes4>(
        _mm256_sqrt_pd(reinterpret_cast<__m256d>(f.re * f.re + f.im * f.im)));
    const Lanes4 aa = all4(a);
    const Lanes4 d = m - aa;
    sum = sum + all4(c) * (d * d);
    const Lanes4 r = aa / m;  // not used where m = 0
    // An ordered comparison is false for NaN, just as m > 0.0 is in the Complex form, so such a
    // lane also becomes a + 0i.
    const __m256d keep = _mm256_cmp_pd(reinterpret_cast<__m256d>(m), _mm256_setzero_pd(), _CMP_GT_OQ);
    // Where keep is clear, the blend takes a for the real part and the AND clears the imaginary
    // part to +0.0, which discards the infinity or NaN left by dividing by m = 0.
    return {reinterpret_cast<Lanes4>(_mm256_blendv_pd(reinterpret_cast<__m256d>(aa),
                                                      reinterpret_cast<__m256d>(f.re * r), keep)),
            reinterpret_cast<Lanes4>(_mm256_and_pd(reinterpret_cast<__m256d>(f.im * r), keep))};
}
#else
inline QuadV imposeBin(QuadV f, double a, double c, Lanes4& sum) noexcept {
    for (int l = 0; l < 4; ++l) {
        // The running sum goes through a local because an element of a vector cannot bind to the
        // double& that the Complex form takes.
        double s = sum[l];
        const Complex g = imposeBin(Complex{f.re[l], f.im[l]}, a, c, s);
        sum[l] = s;
        f.re[l] = g.re;
        f.im[l] = g.im;
    }
    return f;
}
#endif
#else
// Lane by lane, the Complex operations.
struct QuadV {
    Complex lane[4];
};
inline QuadV get(const Quad* z) noexcept {
    QuadV v;
    for (int l = 0; l < 4; ++l) v.lane[l] = {z->re[l], z->im[l]};
    return v;
}
inline void put(Quad* z, QuadV v) noexcept {
    for (int l = 0; l < 4; ++l) {
        z->re[l] = v.lane[l].re;
        z->im[l] = v.lane[l].im;
    }
}
// The inner call takes a Complex, so overload resolution picks the one-value function of the same
// name and not the one being defined.
#define CHAOSBOX_LANEWISE1(name)                                  \
    inline QuadV name(QuadV a) noexcept {                         \
        for (int l = 0; l < 4; ++l) a.lane[l] = name(a.lane[l]); \
        return a;                                                 \
    }
CHAOSBOX_LANEWISE1(pminusI)
CHAOSBOX_LANEWISE1(pplusI)
CHAOSBOX_LANEWISE1(pconj)
#undef CHAOSBOX_LANEWISE1
inline QuadV padd(QuadV a, QuadV b) noexcept {
    for (int l = 0; l < 4; ++l) a.lane[l] = padd(a.lane[l], b.lane[l]);
    return a;
}
inline QuadV psub(QuadV a, QuadV b) noexcept {
    for (int l = 0; l < 4; ++l) a.lane[l] = psub(a.lane[l], b.lane[l]);
    return a;
}
inline QuadV pscale(QuadV a, double c) noexcept {
    for (int l = 0; l < 4; ++l) a.lane[l] = pscale(a.lane[l], c);
    return a;
}
inline QuadV pmul(QuadV a, Complex w) noexcept {
    for (int l = 0; l < 4; ++l) a.lane[l] = pmul(a.lane[l], w);
    return a;
}
inline QuadV zeroOf(const Quad*) noexcept { return QuadV{}; }
struct QuadSums {
    double lane[4];
};
inline QuadV imposeBin(QuadV f, double a, double c, QuadSums& sum) noexcept {
    for (int l = 0; l < 4; ++l) f.lane[l] = imposeBin(f.lane[l], a, c, sum.lane[l]);
    return f;
}
#endif
// The butterflies read a Quad array through the same names.
inline QuadV ld(const Quad* z) noexcept { return get(z); }
// The butterflies for radices 2 to 5 use ld and st, while radixAny, chirp, split and merge use get
// and put, so both pairs must agree on the layout.
inline void st(Quad* z, QuadV v) noexcept { put(z, v); }

}  // namespace

}  // namespace chaosbox::surrogates

#include "surrogates/fft_kernels.hpp"

namespace chaosbox::surrogates {

void Fft::forward(Quad* data, Quad* scratch) const noexcept { transform(data, scratch); }
void Fft::backward(Quad* data, Quad* scratch) const noexcept { inverse(data, scratch); }

// The first half_.size() entries of scratch hold the series and then its transform, which
// imposeModuli() expects there; the rest is work space for the half plan. For even n, samples are
// packed in pairs: with n = 8, x[l][5] becomes the imaginary part of z[2].
void RealFft::forwardHalf(const double* const x[4], Quad* scratch) const noexcept {
    Quad* z = scratch;
    Quad* rest = scratch + half_.size();
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j)
            for (int l = 0; l < 4; ++l) {
                z[j].re[l] = x[l][j];
                z[j].im[l] = 0.0;
            }
    } else {
        for (int j = 0; j < n_ / 2; ++j)
            for (int l = 0; l < 4; ++l) {
                z[j].re[l] = x[l][2 * j];
                z[j].im[l] = x[l][2 * j + 1];
            }
    }
    half_.forward(z, rest);
}

void RealFft::forward(const double* const x[4], Quad* spectrum, Quad* scratch) const noexcept {
    forwardHalf(x, scratch);
    const Quad* z = scratch;
    if (n_ % 2 != 0) {
        for (int k = 0; k < bins(); ++k) spectrum[k] = z[k];
    } else {
        split(z, spectrum);
    }
    for (int l = 0; l < 4; ++l) {
        // Rounding, or a zero of negative sign, could otherwise remain in bins that are real by
        // symmetry.
        spectrum[0].im[l] = 0.0;
        if (n_ % 2 == 0) spectrum[n_ / 2].im[l] = 0.0;
    }
}

void RealFft::imposeModuli(const double* modulus, Quad* spectrum, Quad* scratch,
                           double sum[4]) const noexcept {
    // impose() adds to the sums it is given, so they have to start at zero.
    QuadSums s{};
    impose(modulus, spectrum, scratch, s);
    // Both forms of QuadSums are just four doubles in lane order, so one copy serves either.
    std::memcpy(sum, &s, 4 * sizeof(double));
}

void RealFft::backwardHalf(double* const x[4], Quad* scratch) const noexcept {
    Quad* z = scratch;
    // A forward transform serves as the inverse because merge() and impose() leave conjugated
    // input in z.
    half_.forward(z, scratch + half_.size());
    if (n_ % 2 != 0) {
        // The result is real for odd n, so undoing the conjugation changes nothing and the real
        // part is enough.
        for (int j = 0; j < n_; ++j)
            for (int l = 0; l < 4; ++l) x[l][j] = z[j].re[l];
        return;
    }
    for (int j = 0; j < n_ / 2; ++j)
        for (int l = 0; l < 4; ++l) {
            // The factor 2 makes up for the half-length sum, and the minus sign undoes the
            // conjugation. For n = 2 and the series 3, 1 the bins are 4 and 2, merge() gives z[0]
            // = 3 - 1i, and the output is 6, 2, which is n times the series.
            x[l][2 * j] = 2.0 * z[j].re[l];
            x[l][2 * j + 1] = -2.0 * z[j].im[l];
        }
}

void RealFft::backward(const Quad* spectrum, double* const x[4], Quad* scratch) const noexcept {
    Quad* z = scratch;
    if (n_ % 2 != 0) {
        for (int l = 0; l < 4; ++l) {
            z[0].re[l] = spectrum[0].re[l];
            z[0].im[l] = 0.0;
        }
        // Bin n - k is the conjugate of bin k, so after conjugating the whole spectrum it is
        // spectrum[k] itself. For n = 5, k = 1 fills entries 1 and 4, and k = 2 fills 2 and 3.
        for (int k = 1; k <= n_ / 2; ++k) {
            put(z + k, pconj(get(spectrum + k)));
            z[n_ - k] = spectrum[k];
        }
    } else {
        merge(spectrum, z);
    }
    backwardHalf(x, scratch);
}

}  // namespace chaosbox::surrogates

#if defined(CHAOSBOX_QUAD_AVX)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace chaosbox::surrogates {

// Defined after the target is restored, since it has to run on processors without AVX too.
bool RealFft::quadLanes() noexcept {
#if defined(CHAOSBOX_QUAD_AVX)
    // Needed in case the call comes from a static initialiser, before the runtime has set up its
    // processor data; repeating it is harmless.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    // Here the four-lane forms are built for the ordinary target, so they need no check.
    return true;
#endif
}

}  // namespace chaosbox::surrogates
