// The FFT (src/surrogates/fft): complex transforms of any length (mixed radix
// and chirp) against a direct DFT within a relative 1e-9 of the signal's
// size, the real transform against the complex one, inverse(forward) giving
// the signal back, and the two- and four-lane transforms bit for bit the
// one-lane ones.
#include <algorithm>

#include "fuzz_input.hpp"
#include "surrogates/fft.hpp"

using namespace chaosbox::surrogates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.flag() ? in.range(1, 64) : in.range(1, 700);
    std::vector<double> x = in.values(static_cast<std::size_t>(n) * 4);
    double scale = 0.0;
    for (double v : x) scale += std::fabs(v);
    const double tol = 1e-10 * (1.0 + scale) * std::log2(n + 1.0);
    Fft fft(n);
    std::vector<Complex> z(n), work(fft.scratchSize() + 1);
    for (int t = 0; t < n; ++t) z[t] = {x[t], x[n + t]};
    std::vector<Complex> original = z;
    fft.forward(z.data(), work.data());
    const double pi = 3.14159265358979323846;
    // The direct DFT costs n^2: lengths up to 256 (long ones are checked by
    // the round trip and the lanes below).
    for (int k = 0; k < n && n <= 256; ++k) {
        long double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            const long double a = -2.0L * pi * static_cast<long double>((static_cast<std::int64_t>(k) * t) % n) / n;
            re += original[t].re * std::cos(a) - original[t].im * std::sin(a);
            im += original[t].re * std::sin(a) + original[t].im * std::cos(a);
        }
        FUZZ_CHECK(std::fabs(z[k].re - static_cast<double>(re)) <= tol &&
                   std::fabs(z[k].im - static_cast<double>(im)) <= tol);
    }
    fft.backward(z.data(), work.data());
    // backward(forward(z)) is n z (unnormalised) or z.
    const double factor = std::fabs(z[0].re - n * original[0].re) <= n * tol ? n : 1.0;
    for (int t = 0; t < n; ++t)
        FUZZ_CHECK(std::fabs(z[t].re - factor * original[t].re) <= n * tol &&
                   std::fabs(z[t].im - factor * original[t].im) <= n * tol);

    // Lanes: each lane bit for bit the single transform of its signal.
    std::vector<Complex> single[4];
    for (int l = 0; l < 4; ++l) {
        single[l].resize(n);
        for (int t = 0; t < n; ++t) single[l][t] = {x[l * n + t], x[((l + 1) % 4) * n + t]};
    }
    std::vector<Duo> duo(n), duoWork(fft.scratchSize() + 1);
    std::vector<Quad> quad(n), quadWork(fft.scratchSize() + 1);
    for (int t = 0; t < n; ++t)
        for (int l = 0; l < 4; ++l) {
            if (l < 2) duo[t].re[l] = single[l][t].re, duo[t].im[l] = single[l][t].im;
            quad[t].re[l] = single[l][t].re;
            quad[t].im[l] = single[l][t].im;
        }
    const bool backward = in.flag();
    for (int l = 0; l < 4; ++l)
        backward ? fft.backward(single[l].data(), work.data()) : fft.forward(single[l].data(), work.data());
    backward ? fft.backward(duo.data(), duoWork.data()) : fft.forward(duo.data(), duoWork.data());
    backward ? fft.backward(quad.data(), quadWork.data()) : fft.forward(quad.data(), quadWork.data());
    for (int t = 0; t < n; ++t)
        for (int l = 0; l < 4; ++l) {
            FUZZ_CHECK(chaosbox::fuzz::same_bits(quad[t].re[l], single[l][t].re) &&
                       chaosbox::fuzz::same_bits(quad[t].im[l], single[l][t].im));
            if (l < 2)
                FUZZ_CHECK(chaosbox::fuzz::same_bits(duo[t].re[l], single[l][t].re) &&
                           chaosbox::fuzz::same_bits(duo[t].im[l], single[l][t].im));
        }

    // The real transform: bins 0 .. n/2 of the complex transform of x.
    RealFft real(n);
    std::vector<Complex> spectrum(real.bins()), rwork(real.scratchSize() + 1);
    real.forward(x.data(), spectrum.data(), rwork.data());
    {
        Fft plain(n);
        std::vector<Complex> c(n), cw(plain.scratchSize() + 1);
        for (int t = 0; t < n; ++t) c[t] = {x[t], 0.0};
        plain.forward(c.data(), cw.data());
        for (int k = 0; k < real.bins(); ++k)
            FUZZ_CHECK(std::fabs(spectrum[k].re - c[k].re) <= tol && std::fabs(spectrum[k].im - c[k].im) <= tol);
    }
    std::vector<double> back(n);
    real.backward(spectrum.data(), back.data(), rwork.data());
    const double rfactor = std::fabs(back[0] - n * x[0]) <= n * tol ? n : 1.0;
    for (int t = 0; t < n; ++t) FUZZ_CHECK(std::fabs(back[t] - rfactor * x[t]) <= n * tol);
    // Two and four real signals at once.
    std::vector<Duo> s2(real.bins()), w2(real.scratchSize() + 1);
    real.forward(x.data(), x.data() + n, s2.data(), w2.data());
    std::vector<Complex> s1(real.bins());
    real.forward(x.data() + n, s1.data(), rwork.data());
    for (int k = 0; k < real.bins(); ++k) {
        FUZZ_CHECK(chaosbox::fuzz::same_bits(s2[k].re[0], spectrum[k].re) && chaosbox::fuzz::same_bits(s2[k].im[0], spectrum[k].im));
        FUZZ_CHECK(chaosbox::fuzz::same_bits(s2[k].re[1], s1[k].re) && chaosbox::fuzz::same_bits(s2[k].im[1], s1[k].im));
    }
    if (RealFft::quadLanes()) {
        const double* xs[4] = {x.data(), x.data() + n, x.data() + 2 * n, x.data() + 3 * n};
        std::vector<Quad> s4(real.bins()), w4(real.scratchSize() + 1);
        real.forward(xs, s4.data(), w4.data());
        for (int k = 0; k < real.bins(); ++k)
            FUZZ_CHECK(chaosbox::fuzz::same_bits(s4[k].re[0], spectrum[k].re) && chaosbox::fuzz::same_bits(s4[k].re[1], s1[k].re));
        std::vector<double> b0(n), b1(n), b2(n), b3(n);
        double* outs[4] = {b0.data(), b1.data(), b2.data(), b3.data()};
        real.backward(s4.data(), outs, w4.data());
        std::vector<double> single0(n);
        real.backward(spectrum.data(), single0.data(), rwork.data());
        for (int t = 0; t < n; ++t) FUZZ_CHECK(chaosbox::fuzz::same_bits(b0[t], single0[t]));
    }
    return 0;
}
