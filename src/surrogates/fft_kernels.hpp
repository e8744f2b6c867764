// The transforms for any kind of element E (one complex value, or one of each
// of several transforms side by side): the including source first declares
// get, put, ld, st, padd, psub, pscale, pminusI, pplusI, pconj, pmul, zeroOf
// and imposeBin for its elements, each lane computing exactly the operations
// of the Complex forms in fft_elements.hpp.
#pragma once

#include <algorithm>
#include <cstddef>

#include "surrogates/fft.hpp"
#include "surrogates/fft_elements.hpp"

namespace chaosbox::surrogates {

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

}  // namespace chaosbox::surrogates
