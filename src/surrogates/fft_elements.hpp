// The arithmetic of one complex value, which every kind of element the
// transforms hold (fft_kernels.hpp) reduces to lane by lane: a product with a
// twiddle w is re = a.re w.re - a.im w.im, im = a.re w.im + a.im w.re.
// Included once by each source that instantiates the transforms.
#pragma once

#include <cmath>
#include <cstddef>

#include "surrogates/fft.hpp"

namespace chaosbox::surrogates {

namespace {

constexpr double twoPi = 6.283185307179586476925286766559;

// Lengths with a prime factor above this go through Bluestein's convolution:
// the r-point DFT by definition costs r operations per point, the convolution
// about three transforms of twice the length.
constexpr int largestGenericRadix = 61;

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

}  // namespace

}  // namespace chaosbox::surrogates
