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

#include "surrogates/fft_elements.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chaosbox::surrogates {

namespace {

// Arithmetic on the values a transform holds, with one meaning for every kind:
// a Complex value (plain), a Pair (one complex value in a two-lane vector, for
// the butterflies) and a DuoV (one value of each of two transforms). Every lane
// computes exactly the operations of the plain Complex functions: a product
// with a twiddle w is re = a.re w.re - a.im w.im, im = a.re w.im + a.im w.re
// (the Pair form, a.re w.re + a.im (-w.im) and a.im w.re + a.re w.im, rounds
// to the same bits), so all three give the same results.

#if defined(__GNUC__)
typedef double Lanes __attribute__((vector_size(16)));
typedef long long LaneIndex __attribute__((vector_size(16)));
// The load goes through memcpy because a Complex or Duo need not lie on a 16-byte boundary, and
// because a cast of the pointer would break the aliasing rules.
inline Lanes lanes(const double* p) noexcept {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void unlanes(double* p, Lanes v) noexcept { std::memcpy(p, &v, sizeof v); }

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
// Minus i times a value swaps its parts and negates the new imaginary one: 3 + 4i becomes 4 - 3i.
inline Pair pminusI(Pair a) noexcept { return {swapLanes(a.v) * Lanes{1.0, -1.0}}; }
inline Pair pmul(Pair a, Complex w) noexcept {
    return {a.v * Lanes{w.re, w.re} + swapLanes(a.v) * Lanes{-w.im, w.im}};
}

// The real parts of both transforms share one vector and the imaginary parts the other, so a
// product with a twiddle needs no lane swap, unlike the Pair form. Lane l belongs to transform l
// throughout.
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
// The pointer is never read; its type alone picks the overload, so a template can ask for the zero
// of the element kind it works on.
inline DuoV zeroOf(const Duo*) noexcept { return {Lanes{0.0, 0.0}, Lanes{0.0, 0.0}}; }
#else
// Without the vector extension a Pair is a plain Complex, so the butterflies fall back on the
// Complex arithmetic and only the load and store are needed here.
typedef Complex Pair;
inline Pair ld(const Complex* z) noexcept { return *z; }
inline void st(Complex* z, Pair p) noexcept { *z = p; }

struct DuoV {
    Complex lane[2];
};
// A Duo stores both real parts, then both imaginary parts; this form regroups them into one
// Complex for each transform, and put reverses that.
inline DuoV get(const Duo* z) noexcept {
    return {{{z->re[0], z->im[0]}, {z->re[1], z->im[1]}}};
}
inline void put(Duo* z, DuoV v) noexcept {
    for (int l = 0; l < 2; ++l) {
        z->re[l] = v.lane[l].re;
        z->im[l] = v.lane[l].im;
    }
}
// Lifts a Complex function of one argument to both lanes. The call in the expansion takes a
// Complex, so it resolves to the plain function and not to the DuoV one being defined under the
// same name.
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
    // The quotient is formed first and stays below 1, so the angle stays below a full turn. For t
    // = 1 and period = 4 it is a quarter turn, which gives -i up to rounding.
    const double angle = twoPi * (static_cast<double>(t) / static_cast<double>(period));
    return {std::cos(angle), -std::sin(angle)};
}

// The radices of n: fours first, then a two, threes, fives and other primes
// in ascending order.
std::vector<int> factorize(int n) {
    // n must be at least 1, since 0 would divide by 4 forever; the constructor of Fft clamps its
    // length for this. 360 gives 4, 2, 3, 3, 5, and 1 gives an empty list.
    std::vector<int> f;
    while (n % 4 == 0) {
        f.push_back(4);
        n /= 4;
    }
    // Once the fours are gone at most one factor 2 is left, so a single test is enough.
    if (n % 2 == 0) {
        f.push_back(2);
        n /= 2;
    }
    // The square is taken in 64 bits, as p * p could overflow an int for n near its upper limit.
    for (int p = 3; static_cast<std::int64_t>(p) * p <= n; p += 2) {
        while (n % p == 0) {
            f.push_back(p);
            n /= p;
        }
    }
    // What is left has no divisor up to its square root, so it is a prime and the largest factor.
    if (n > 1) f.push_back(n);
    return f;
}

// The smallest 2^a 3^b 5^c >= m.
std::int64_t smoothAtLeast(std::int64_t m) {
    std::int64_t best = INT64_MAX;
    // Starting points of 2m or more can be skipped, because some power of two always lies from m
    // up to below 2m and beats them. For m = 13 the candidates are 16, 24, 18, 20, 15 and 25, and
    // 15 wins.
    for (std::int64_t p5 = 1; p5 < 2 * m; p5 *= 5)
        for (std::int64_t p3 = p5; p3 < 2 * m; p3 *= 3) {
            std::int64_t v = p3;
            while (v < m) v *= 2;
            best = std::min(best, v);
        }
    return best;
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
// Copies the bit pattern and does not convert the numbers, so that the masks can select whole
// doubles with integer operations.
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
// Scales each lane's bin to modulus a with its phase kept, and adds c times the squared difference
// of the moduli to that lane's sum. With f = 3 + 4i, a = 10 and c = 2, m is 5, the sum grows by 2
// * 25 = 50, r is 2 and the bin becomes 6 + 8i.
inline DuoV imposeBin(DuoV f, double a, double c, Lanes& sum) noexcept {
    const Lanes m = sqrtLanes(f.re * f.re + f.im * f.im);
    const Lanes aa = {a, a};
    const Lanes d = m - aa;
    sum = sum + Lanes{c, c} * (d * d);
    const Lanes r = aa / m;  // not used where m = 0
    // The comparison gives all ones in a lane where it holds and all zeros elsewhere. A lane with
    // m = 0 has no phase to keep and becomes (a, 0); the mask also drops the NaN that 0 * r
    // produces there.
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

}  // namespace chaosbox::surrogates

#include "surrogates/fft_kernels.hpp"

namespace chaosbox::surrogates {

// Sets up one of two plans. Lengths whose factors all stay within largestGenericRadix get a list
// of stages with their twiddles; others get the chirp, the kernel and an inner transform, and
// leave the stage tables empty. Hence inner_ being set is what tells the two apart, as in
// scratchSize.
Fft::Fft(int n) : n_(n < 1 ? 1 : n) {
    const std::vector<int> factors = factorize(n_);
    const int largest = factors.empty() ? 1 : *std::max_element(factors.begin(), factors.end());
    if (largest > largestGenericRadix) {
        // The convolution uses index differences from -(n - 1) to n - 1, which are 2n - 1 values.
        // A shorter circular length would fold some of them onto each other and corrupt the
        // result.
        const std::int64_t m = smoothAtLeast(2 * static_cast<std::int64_t>(n_) - 1);
        if (m > INT32_MAX) throw std::length_error("transform length");
        {
            const int M = static_cast<int>(m);
            inner_ = std::make_unique<Fft>(M);
            chirp_.resize(static_cast<std::size_t>(n_));
            // k^2 mod 2n keeps the angle small and exact in the integers.
            const std::int64_t period = 2 * static_cast<std::int64_t>(n_);
            for (std::int64_t k = 0; k < n_; ++k)
                chirp_[static_cast<std::size_t>(k)] = root((k * k) % period, period);
            kernel_.assign(static_cast<std::size_t>(M), Complex{0.0, 0.0});
            // The 1/M that a convolution through transforms of length M needs is put into the
            // kernel here, once for all later calls.
            const double scale = 1.0 / static_cast<double>(M);
            for (int k = 0; k < n_; ++k) {
                const Complex c{chirp_[k].re * scale, -chirp_[k].im * scale};
                kernel_[static_cast<std::size_t>(k)] = c;
                // The kernel depends on k squared, so it is even, and index -k wraps round to M -
                // k. Index 0 is its own mirror, and M - 0 would lie past the end. The entries
                // between n - 1 and M - n + 1 stay zero.
                if (k > 0) kernel_[static_cast<std::size_t>(M - k)] = c;
            }
            std::vector<Complex> scratch(inner_->scratchSize());
            // The kernel is kept as its spectrum, so later convolutions do not have to transform
            // it again.
            inner_->forward(kernel_.data(), scratch.data());
            return;
        }
    }
    // Stockham stages: at each, `length` is the length of the sub-transforms.
    std::size_t offset = 0, rootCount = 0;
    int length = n_;
    for (int r : factors) {
        // Each stage takes length - length / r twiddles, which add up to n - 1 over all stages.
        // For n = 12 the radices are 4 and 3: the first stage has length 12, offset 0 and 9
        // twiddles, the second length 3, offset 9 and 2 twiddles.
        stages_.push_back({r, length, offset});
        offset += static_cast<std::size_t>(length / r) * static_cast<std::size_t>(r - 1);
        // Every stage gets an entry, even one that stores no roots, so that rootOffset_ can be
        // indexed by the stage number.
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
        // Row p holds the r - 1 factors for k = 1 to r - 1; k = 0 is left out because its factor
        // is 1. The product p * k stays below the stage length, as root requires. With length 12
        // and radix 4, p = 2 and k = 3 land at index 8, the last of 9, holding root(6, 12) = -1 up
        // to rounding.
        for (int p = 0; p < m; ++p)
            for (int k = 1; k < r; ++k)
                tw[static_cast<std::size_t>(p) * (r - 1) + (k - 1)] =
                    root(static_cast<std::int64_t>(p) * k, st.length);
        if (r > 5)
            for (int t = 0; t < r; ++t) roots_[rootOffset_[s] + t] = root(t, r);
    }
}

Fft::~Fft() = default;

// Counted in elements of the kind being transformed, Complex or Duo, not in bytes.
std::size_t Fft::scratchSize() const noexcept {
    return inner_ ? 2 * static_cast<std::size_t>(inner_->size()) : static_cast<std::size_t>(n_);
}


// The result replaces the input in data; scratch is work space of scratchSize() elements and must
// not overlap it. The Duo versions run the same templates on two transforms at once.
void Fft::forward(Complex* data, Complex* scratch) const noexcept { transform(data, scratch); }
void Fft::backward(Complex* data, Complex* scratch) const noexcept { inverse(data, scratch); }
void Fft::forward(Duo* data, Duo* scratch) const noexcept { transform(data, scratch); }
void Fft::backward(Duo* data, Duo* scratch) const noexcept { inverse(data, scratch); }

// An even length packs two real samples into each complex one and needs a transform of only n / 2;
// an odd length cannot be paired up and uses the full n. The initializer of half_ reads n_, so n_
// has to be declared before it in the class.
RealFft::RealFft(int n) : n_(n < 1 ? 1 : n), half_(n_ % 2 == 0 ? n_ / 2 : n_) {
    if (n_ % 2 == 0) {
        // The table includes both ends, k = 0 and k = n / 2: six entries for n = 10.
        twiddles_.resize(static_cast<std::size_t>(n_ / 2) + 1);
        for (int k = 0; k <= n_ / 2; ++k) twiddles_[static_cast<std::size_t>(k)] = root(k, n_);
    }
}

// The first half_.size() elements hold the packed series and its transform, the rest is the work
// space of half_. The methods below all divide their scratch this way.
std::size_t RealFft::scratchSize() const noexcept {
    return static_cast<std::size_t>(half_.size()) + half_.scratchSize();
}


void RealFft::forward(const double* x, Complex* spectrum, Complex* scratch) const noexcept {
    Complex* z = scratch;
    Complex* rest = scratch + half_.size();
    if (n_ % 2 != 0) {
        for (int j = 0; j < n_; ++j) z[j] = {x[j], 0.0};
        half_.forward(z, rest);
        // The remaining bins are conjugates of these, since the series is real, and are not
        // stored.
        std::copy(z, z + bins(), spectrum);
        spectrum[0].im = 0.0;
        return;
    }
    const int h = n_ / 2;
    // Even-numbered samples become real parts and odd-numbered ones imaginary parts: for n = 6, z
    // is (x0, x1), (x2, x3), (x4, x5). After the transform, split separates the two interleaved
    // series and combines them into the n / 2 + 1 bins.
    for (int j = 0; j < h; ++j) z[j] = {x[2 * j], x[2 * j + 1]};
    half_.forward(z, rest);
    split(z, spectrum);
    // Bins 0 and n / 2 of a real series are real; setting their imaginary parts to zero removes
    // what rounding may have left. An odd length has no bin at n / 2, so its branch clears bin 0
    // only.
    spectrum[0].im = 0.0;
    spectrum[h].im = 0.0;
}

void RealFft::forward(const double* x0, const double* x1, Duo* spectrum,
                      Duo* scratch) const noexcept {
    Duo* z = scratch;
    Duo* rest = scratch + half_.size();
    // Lane l carries series l from here on, with the same packing and the same steps as the plain
    // version.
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
        // Fills the whole length from the stored bins by conjugate symmetry: for n = 5, k = 1 sets
        // z[1] and z[4], k = 2 sets z[2] and z[3].
        for (int k = 1; k <= n_ / 2; ++k) {
            z[k] = pconj(spectrum[k]);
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
        // The inverse is run as a forward transform of conjugated values, so its result comes out
        // conjugated and the odd-numbered samples, held in the imaginary parts, need the minus
        // sign.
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

// Stops before split and leaves the packed transform at the start of scratch. The caller passes
// the same scratch to imposeModuli and then to backwardHalf, and must not write to it in between.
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
        // The braces follow the layout of a Duo: both real parts first, then both imaginary parts,
        // with x0 in lane 0 and x1 in lane 1.
        for (int j = 0; j < n_; ++j) z[j] = {{x0[j], x1[j]}, {0.0, 0.0}};
    } else {
        for (int j = 0; j < n_ / 2; ++j)
            z[j] = {{x0[2 * j], x1[2 * j]}, {x0[2 * j + 1], x1[2 * j + 1]}};
    }
    half_.forward(z, rest);
}

double RealFft::imposeModuli(const double* modulus, Complex* spectrum,
                             Complex* scratch) const noexcept {
    // impose receives the sum by reference and adds to it, so it has to start at zero.
    double sum = 0.0;
    impose(modulus, spectrum, scratch, sum);
    return sum;
}

void RealFft::imposeModuli(const double* modulus, Duo* spectrum, Duo* scratch,
                           double sum[2]) const noexcept {
    LaneSums s = {0.0, 0.0};
    impose(modulus, spectrum, scratch, s);
    // Whether LaneSums is a vector or a Complex, it is two consecutive doubles with lane 0 first,
    // so one copy serves both builds.
    std::memcpy(sum, &s, 2 * sizeof(double));
}

void RealFft::backwardHalf(double* x, Complex* scratch) const noexcept {
    Complex* z = scratch;
    // There is no spectrum argument: the input is whatever scratch already holds, and this
    // transform overwrites it. A second call without a new forwardHalf and imposeModuli would not
    // give the same series.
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
        // Undoes the packing as the plain version does, lane 0 into x0 and lane 1 into x1; each
        // must have room for n values.
        x0[2 * j] = 2.0 * z[j].re[0];
        x1[2 * j] = 2.0 * z[j].re[1];
        x0[2 * j + 1] = -2.0 * z[j].im[0];
        x1[2 * j + 1] = -2.0 * z[j].im[1];
    }
}

}  // namespace chaosbox::surrogates
