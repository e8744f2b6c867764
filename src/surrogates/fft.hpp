// Discrete Fourier transforms of any length: a mixed-radix Stockham transform
// (radices 4, 2, 3, 5 and any other prime, Cooley & Tukey 1965) and, for lengths
// with a large prime factor, Bluestein's (1970) chirp-z convolution on a
// 5-smooth length of at least 2n - 1, so every length costs O(n log n).
// Real series go through a complex transform of half the length (even n).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace chaosbox::surrogates {

struct Complex {
    double re;
    double im;
};

// One complex value of each of two independent transforms, computed side by
// side: each lane gets bit for bit what the transform of Complex values gives.
struct Duo {
    double re[2];
    double im[2];
};

// The same for four transforms, in vectors of four lanes where the processor
// has them (RealFft::quadLanes()).
struct Quad {
    double re[4];
    double im[4];
};

// The complex transform of one length, planned once (factors and twiddle
// factors); the transforms only read the plan, so one plan serves any number
// of threads, each with its own scratch.
class Fft {
public:
    // Any n >= 1. Throws std::bad_alloc.
    explicit Fft(int n);
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    int size() const noexcept { return n_; }
    // Complex values of scratch that forward() and backward() need.
    std::size_t scratchSize() const noexcept;
    // In place: data[k] = sum_j data[j] exp(-2 pi i j k / n).
    void forward(Complex* data, Complex* scratch) const noexcept;
    // In place, unnormalised: data[k] = sum_j data[j] exp(+2 pi i j k / n).
    void backward(Complex* data, Complex* scratch) const noexcept;
    // Both at once on two transforms (scratchSize() Duo values of scratch).
    void forward(Duo* data, Duo* scratch) const noexcept;
    void backward(Duo* data, Duo* scratch) const noexcept;
    // Four at once (scratchSize() Quad values of scratch), only where
    // RealFft::quadLanes() is true.
    void forward(Quad* data, Quad* scratch) const noexcept;
    void backward(Quad* data, Quad* scratch) const noexcept;
    // Whether the plan goes through Bluestein's convolution.
    bool usesChirp() const noexcept { return inner_ != nullptr; }

private:
    struct Stage {
        int radix;
        int length;      // sub-transform length at this stage
        std::size_t twiddle;  // offset of its (length / radix) x (radix - 1) twiddles
    };
    template <class E>
    void transform(E* data, E* scratch) const noexcept;
    template <class E>
    void inverse(E* data, E* scratch) const noexcept;
    template <class E>
    void mixedRadix(E* data, E* scratch) const noexcept;
    template <class E>
    void chirp(E* data, E* scratch) const noexcept;

    int n_;
    std::vector<Stage> stages_;
    std::vector<Complex> twiddles_;
    std::vector<Complex> roots_;  // exp(-2 pi i t / r) for the generic radices, by stage
    std::vector<std::size_t> rootOffset_;
    // Bluestein: chirp exp(-i pi k^2 / n), the transform of the conjugate
    // chirp on the padded length, and the plan of that length.
    std::unique_ptr<Fft> inner_;
    std::vector<Complex> chirp_;
    std::vector<Complex> kernel_;
};

// The transform of a real series of length n >= 1: bins 0 .. n/2 (the others
// are their conjugates).
class RealFft {
public:
    explicit RealFft(int n);
    int size() const noexcept { return n_; }
    int bins() const noexcept { return n_ / 2 + 1; }
    std::size_t scratchSize() const noexcept;
    // spectrum[k] = sum_j x[j] exp(-2 pi i j k / n), k = 0 .. n/2; bins 0 and
    // (even n) n/2 have imaginary part exactly 0.
    void forward(const double* x, Complex* spectrum, Complex* scratch) const noexcept;
    // Unnormalised inverse of a Hermitian spectrum given by its bins 0 .. n/2
    // (the imaginary parts of bin 0 and, for even n, bin n/2 are taken as 0):
    // x[j] = sum_{k=0}^{n-1} X[k] exp(+2 pi i j k / n), n times the series.
    void backward(const Complex* spectrum, double* x, Complex* scratch) const noexcept;
    // Two series at once (scratchSize() Duo values of scratch): lane l is bit
    // for bit forward() of x_l, and backward() of lane l of the spectrum.
    void forward(const double* x0, const double* x1, Duo* spectrum, Duo* scratch) const noexcept;
    void backward(const Duo* spectrum, double* x0, double* x1, Duo* scratch) const noexcept;

    // The same in three steps, for iterations that replace the moduli of the
    // spectrum and transform back: forwardHalf() leaves in scratch what
    // forward() makes the spectrum from; imposeModuli() writes the spectrum
    // forward() would give, each modulus replaced by modulus[k] (the phase
    // kept; a bin of modulus 0 becomes modulus[k] + 0i), into spectrum, and
    // leaves in scratch what backward() transforms for that spectrum;
    // backwardHalf() then gives bit for bit backward() of the spectrum. The
    // return (per lane) is sum_k c_k (|X_k| - modulus[k])^2 over the bins,
    // c_k 1 for bin 0 and (even n) bin n/2, else 2, in an order of the bins
    // that is the same for one series and two.
    void forwardHalf(const double* x, Complex* scratch) const noexcept;
    double imposeModuli(const double* modulus, Complex* spectrum, Complex* scratch) const noexcept;
    void backwardHalf(double* x, Complex* scratch) const noexcept;
    void forwardHalf(const double* x0, const double* x1, Duo* scratch) const noexcept;
    void imposeModuli(const double* modulus, Duo* spectrum, Duo* scratch,
                      double sum[2]) const noexcept;
    void backwardHalf(double* x0, double* x1, Duo* scratch) const noexcept;

    // Whether this processor runs the four-lane forms below (built for AVX):
    // they must not be called where it is false. Lane l is bit for bit the
    // one-series form of x[l], as for two lanes.
    static bool quadLanes() noexcept;
    void forward(const double* const x[4], Quad* spectrum, Quad* scratch) const noexcept;
    void backward(const Quad* spectrum, double* const x[4], Quad* scratch) const noexcept;
    void forwardHalf(const double* const x[4], Quad* scratch) const noexcept;
    void imposeModuli(const double* modulus, Quad* spectrum, Quad* scratch,
                      double sum[4]) const noexcept;
    void backwardHalf(double* const x[4], Quad* scratch) const noexcept;

private:
    template <class E>
    void split(const E* z, E* spectrum) const noexcept;
    template <class E>
    void merge(const E* spectrum, E* z) const noexcept;
    template <class E, class S>
    void impose(const double* modulus, E* spectrum, E* z, S& sum) const noexcept;

    int n_;
    Fft half_;  // length n/2 for even n, n for odd n
    std::vector<Complex> twiddles_;  // exp(-2 pi i k / n), k = 0 .. n/2 (even n)
};

}  // namespace chaosbox::surrogates
