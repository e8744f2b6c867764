// Fourier transforms against the DFT by definition over a table of lengths
// (powers of two, mixed radices, primes on both sides of the chirp threshold),
// the rank order against a full sort, and surrogates checked through their
// defining properties: same values, same spectrum, the fixed point, one seed
// one result on any thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "common.hpp"
#include "surrogates/fft.hpp"
#include "surrogates/surrogates.hpp"

using chaosbox::surrogates::Complex;
using chaosbox::surrogates::Fft;
using chaosbox::surrogates::RankChange;
using chaosbox::surrogates::RankKey;
using chaosbox::surrogates::RealFft;
using chaosbox::surrogates::SurrogateMaker;
using chaosbox::surrogates::SurrogateMethod;
using chaosbox::surrogates::SurrogateResult;
using chaosbox::surrogates::SurrogateSettings;
using chaosbox::surrogates::SurrogateStop;

namespace {

// The table holds the smallest lengths, 1 and 2, where a real spectrum has hardly any bins, prime
// powers such as 25 and 49, and primes with a factor 2 beside them: 122 = 2 * 61 and 134 = 2 * 67
// fall on either side of the chirp switch. The reference transform takes n * n steps, so the
// largest entry, 4096, already costs about 17 million steps per call.
const int kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 25, 30, 49, 59, 61, 67, 97,
                        100, 122, 127, 128, 134, 360, 1000, 1009, 2018, 4096};

// The DFT by definition in long double, exp(sign 2 pi i j k / n).
std::vector<Complex> naiveDft(const std::vector<Complex>& x, int sign) {
    // The n roots of unity are tabulated first, each from its own cos and sin call instead of by
    // repeated multiplication, so no error builds up along the table.
    const std::size_t n = x.size();
    std::vector<Complex> out(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> c(n), si(n);
    for (std::size_t t = 0; t < n; ++t) {
        const long double a = sign * 2 * pi * static_cast<long double>(t) / n;
        c[t] = std::cos(a);
        si[t] = std::sin(a);
    }
    for (std::size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        // t is j * k modulo n, kept up by adding k at each step, so it always indexes the table.
        // For n = 5 and k = 3 it runs 0, 3, 1, 4, 2.
        for (std::size_t j = 0, t = 0; j < n; ++j, t = (t + k) % n) {
            re += x[j].re * c[t] - x[j].im * si[t];
            im += x[j].re * si[t] + x[j].im * c[t];
        }
        // The sums are rounded to double once, at the very end. No factor 1/n is applied for
        // either sign, so a forward and a backward pass together multiply the data by n.
        out[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
    return out;
}

// Euclidean length of the vector. The tests multiply their error bounds by it, so the bounds hold
// for data of any size.
double norm(const std::vector<Complex>& x) {
    double s = 0;
    for (const auto& c : x) s += c.re * c.re + c.im * c.im;
    return std::sqrt(s);
}

// Largest distance in the complex plane between matching bins. The loop runs over a, so b needs at
// least as many entries.
double maxError(const std::vector<Complex>& a, const std::vector<Complex>& b) {
    double e = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        e = std::max(e, std::hypot(a[k].re - b[k].re, a[k].im - b[k].im));
    return e;
}

// The seed fixes the data, so a failure at one length can be reproduced. Within the braces the
// real part is drawn before the imaginary part, since a braced list is evaluated from left to
// right.
std::vector<Complex> randomComplex(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (auto& c : x) c = {u(rng), u(rng)};
    return x;
}

TEST(Fft, AgreesWithTheDefinitionForEveryKindOfLength) {
    for (int n : kLengths) {
        const auto x = randomComplex(n, static_cast<std::uint32_t>(n));
        Fft plan(n);
        // The plan states how much work space it needs, and the caller provides it. The same
        // buffer serves both directions, so a transform must not rely on what an earlier one left
        // there.
        std::vector<Complex> scratch(plan.scratchSize());
        // Rounding grows like log n; the bound is relative to the norm.
        const double tol = 1e-15 * (10 + 4 * std::log2(static_cast<double>(n) + 1)) * norm(x);
        for (int sign : {-1, 1}) {
            // The transforms work in place, so each direction gets a fresh copy and x stays intact
            // for the reference.
            auto y = x;
            if (sign < 0)
                plan.forward(y.data(), scratch.data());
            else
                plan.backward(y.data(), scratch.data());
            EXPECT_LT(maxError(y, naiveDft(x, sign)), tol) << "n = " << n << ", sign " << sign;
        }
    }
}

// A small factor beside a large prime does not avoid the chirp: 2 * 1009 uses it just as 67 does.
// Size alone does not bring it in either, since 20000 = 2^5 * 5^4 has small prime factors and goes
// without.
TEST(Fft, LargePrimeFactorsGoThroughTheChirp) {
    EXPECT_FALSE(Fft(61 * 4).usesChirp());
    EXPECT_TRUE(Fft(67).usesChirp());
    EXPECT_TRUE(Fft(2 * 1009).usesChirp());
    EXPECT_FALSE(Fft(20000).usesChirp());
}

// The real transform is held against the complex definition with all imaginary parts set to 0. The
// bins that RealFft stores are compared; for real input the remaining ones are complex conjugates
// of these and carry no further information.
TEST(RealFft, AgreesWithTheComplexTransformAndInvertsIt) {
    for (int n : kLengths) {
        std::mt19937 rng(static_cast<std::uint32_t>(n) + 7);
        std::uniform_real_distribution<double> u(-3.0, 5.0);
        std::vector<double> x(static_cast<std::size_t>(n));
        for (auto& v : x) v = u(rng);
        std::vector<Complex> cx(x.size());
        for (std::size_t j = 0; j < x.size(); ++j) cx[j] = {x[j], 0.0};
        const auto want = naiveDft(cx, -1);
        RealFft plan(n);
        std::vector<Complex> spectrum(static_cast<std::size_t>(plan.bins())),
            scratch(plan.scratchSize());
        plan.forward(x.data(), spectrum.data(), scratch.data());
        const double tol = 1e-15 * (10 + 4 * std::log2(n + 1.0)) * norm(cx);
        for (int k = 0; k < plan.bins(); ++k) {
            EXPECT_LT(std::hypot(spectrum[k].re - want[k].re, spectrum[k].im - want[k].im), tol)
                << "n = " << n << ", bin " << k;
        }
        // Bin 0 is the plain sum of the samples and, for even n, bin n/2 is the sum with
        // alternating signs. Both are real by definition, so an exact zero is asked for here
        // instead of a small value.
        EXPECT_EQ(spectrum[0].im, 0.0);
        if (n % 2 == 0) {
            EXPECT_EQ(spectrum[n / 2].im, 0.0);
        }
        std::vector<double> back(x.size());
        // The inverse is not scaled: it returns n times the series, hence the division by n in the
        // check. The factor 5 in that bound is the largest magnitude the samples can have, as they
        // are drawn from -3 to 5.
        plan.backward(spectrum.data(), back.data(), scratch.data());
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(back[j] / n, x[j], 1e-14 * (10 + std::log2(n + 1.0)) * 5) << "n = " << n;
    }
}

// Both series go through the plan one at a time and then together, and the results must agree in
// every bit. The comparison by memcmp is stricter than ==, as it also tells -0.0 from 0.0, so the
// paired code has to do the same arithmetic in the same order as the single one.
TEST(RealFft, TwoSeriesSideBySideGiveTheBitsOfEachAlone) {
    for (int n : kLengths) {
        std::mt19937 rng(static_cast<std::uint32_t>(n) + 99);
        std::uniform_real_distribution<double> u(-2.0, 3.0);
        std::vector<double> a(static_cast<std::size_t>(n)), b(a.size());
        for (auto& v : a) v = u(rng);
        for (auto& v : b) v = u(rng);
        RealFft plan(n);
        const std::size_t bins = static_cast<std::size_t>(plan.bins());
        std::vector<Complex> sa(bins), sb(bins), scratch(plan.scratchSize());
        plan.forward(a.data(), sa.data(), scratch.data());
        plan.forward(b.data(), sb.data(), scratch.data());
        // The paired form takes as many scratch elements as the single form, but of type Duo,
        // which holds two real and two imaginary parts. Index 0 of each belongs to the first
        // series and index 1 to the second.
        std::vector<chaosbox::surrogates::Duo> both(bins), dscratch(plan.scratchSize());
        plan.forward(a.data(), b.data(), both.data(), dscratch.data());
        for (std::size_t k = 0; k < bins; ++k) {
            ASSERT_EQ(std::memcmp(&both[k].re[0], &sa[k].re, 8), 0) << "n = " << n << ", bin " << k;
            ASSERT_EQ(std::memcmp(&both[k].im[0], &sa[k].im, 8), 0) << "n = " << n;
            ASSERT_EQ(std::memcmp(&both[k].re[1], &sb[k].re, 8), 0) << "n = " << n;
            ASSERT_EQ(std::memcmp(&both[k].im[1], &sb[k].im, 8), 0) << "n = " << n;
        }
        std::vector<double> ia(a.size()), ib(a.size()), ja(a.size()), jb(a.size());
        plan.backward(sa.data(), ia.data(), scratch.data());
        plan.backward(sb.data(), ib.data(), scratch.data());
        // The paired inverse reads the paired spectrum, whose bits were just shown to match sa and
        // sb, so a difference found below comes from the inverse itself.
        plan.backward(both.data(), ja.data(), jb.data(), dscratch.data());
        EXPECT_EQ(std::memcmp(ia.data(), ja.data(), a.size() * 8), 0) << "n = " << n;
        EXPECT_EQ(std::memcmp(ib.data(), jb.data(), a.size() * 8), 0) << "n = " << n;
    }
}

// The three steps around imposed moduli: the spectrum is forward()'s with the
// moduli replaced (a bin of modulus 0 taking the modulus as its real part),
// the returned sum is the weighted squared change of the moduli, and the
// inverse is bit for bit backward() of that spectrum, alone and side by side.
TEST(RealFft, ImposedModuliGiveTheSpectrumAndTheInverseOfTheSeparateSteps) {
    for (int n : kLengths) {
        std::mt19937 rng(static_cast<std::uint32_t>(n) + 5);
        std::uniform_real_distribution<double> u(-2.0, 3.0);
        std::vector<double> a(static_cast<std::size_t>(n)), b(a.size());
        for (auto& v : a) v = u(rng);
        // b = 0: every bin of modulus 0, each taking its modulus as its real part.
        RealFft plan(n);
        const int bins = plan.bins();
        std::vector<double> modulus(static_cast<std::size_t>(bins));
        // Every imposed modulus is at least 0.5, so no target is zero and the zero series b must
        // come out with a nonzero spectrum.
        for (auto& m : modulus) m = 0.5 + std::fabs(u(rng));
        std::vector<Complex> want[2], got[2];
        std::vector<double> back[2];
        double wantSum[2] = {0.0, 0.0}, gotSum[2];
        std::vector<Complex> scratch(plan.scratchSize());
        const double* series[2] = {a.data(), b.data()};
        for (int l = 0; l < 2; ++l) {
            want[l].resize(static_cast<std::size_t>(bins));
            got[l].resize(want[l].size());
            back[l].resize(a.size());
            // The expected result is built from a plain forward transform, with the moduli then
            // replaced bin by bin in the loop below. This keeps it independent of imposeModuli.
            plan.forward(series[l], want[l].data(), scratch.data());
            for (int k = 0; k < bins; ++k) {
                Complex& f = want[l][k];
                const double m = std::sqrt(f.re * f.re + f.im * f.im), c = modulus[k];
                // A stored bin stands for itself and its conjugate, so it counts twice, except bin
                // 0 and, for even n, bin n/2, which have no partner. For n = 6 the weights are 1,
                // 2, 2, 1, and for n = 5 they are 1, 2, 2.
                wantSum[l] += (k == 0 || 2 * k == n ? 1.0 : 2.0) * (m - c) * (m - c);
                // Scaling both parts by c / m changes the modulus and keeps the phase. A bin with
                // m = 0 has no phase and would divide by zero, so it becomes the real number c.
                f = m > 0.0 ? Complex{f.re * (c / m), f.im * (c / m)} : Complex{c, 0.0};
            }
            // The three steps must run in this order on the same scratch: forwardHalf leaves its
            // intermediate result there, imposeModuli changes it, and backwardHalf reads it.
            // Another transform using this scratch in between would destroy that state, which is
            // why the separate inverse is run after all three.
            plan.forwardHalf(series[l], scratch.data());
            gotSum[l] = plan.imposeModuli(modulus.data(), got[l].data(), scratch.data());
            plan.backwardHalf(back[l].data(), scratch.data());
            // Sum and spectrum are compared with the hand-made values within a tolerance, since
            // the arithmetic may be ordered differently. The inverse is compared bit for bit,
            // because backward starts from the very spectrum that imposeModuli returned.
            EXPECT_NEAR(gotSum[l], wantSum[l], 1e-12 * (1.0 + wantSum[l])) << "n = " << n;
            for (int k = 0; k < bins; ++k) {
                EXPECT_NEAR(got[l][k].re, want[l][k].re, 1e-12 * (1.0 + modulus[k])) << "n = " << n;
                EXPECT_NEAR(got[l][k].im, want[l][k].im, 1e-12 * (1.0 + modulus[k])) << "n = " << n;
            }
            std::vector<double> separate(a.size());
            plan.backward(got[l].data(), separate.data(), scratch.data());
            EXPECT_EQ(std::memcmp(separate.data(), back[l].data(), a.size() * 8), 0) << "n = " << n;
        }
        std::vector<chaosbox::surrogates::Duo> both(static_cast<std::size_t>(bins)),
            dscratch(plan.scratchSize());
        std::vector<double> ja(a.size()), jb(a.size());
        double sum[2];
        plan.forwardHalf(a.data(), b.data(), dscratch.data());
        // One array of moduli serves both lanes, while the sums come back one per lane. Lane 1 is
        // the zero series, so the m = 0 case must be decided for each lane separately and not for
        // the pair as a whole.
        plan.imposeModuli(modulus.data(), both.data(), dscratch.data(), sum);
        plan.backwardHalf(ja.data(), jb.data(), dscratch.data());
        for (int l = 0; l < 2; ++l) {
            EXPECT_EQ(std::memcmp(&sum[l], &gotSum[l], 8), 0) << "n = " << n;
            for (int k = 0; k < bins; ++k) {
                ASSERT_EQ(std::memcmp(&both[k].re[l], &got[l][k].re, 8), 0)
                    << "n = " << n << ", bin " << k;
                ASSERT_EQ(std::memcmp(&both[k].im[l], &got[l][k].im, 8), 0)
                    << "n = " << n << ", bin " << k;
            }
        }
        EXPECT_EQ(std::memcmp(ja.data(), back[0].data(), a.size() * 8), 0) << "n = " << n;
        EXPECT_EQ(std::memcmp(jb.data(), back[1].data(), a.size() * 8), 0) << "n = " << n;
    }
}

// Four lanes, every form: lane l is bit for bit the one-series transform, the
// moduli step and its sum included (a zero series in one lane: every bin of
// modulus 0).
TEST(RealFft, FourSeriesSideBySideGiveTheBitsOfEachAlone) {
    if (!RealFft::quadLanes()) GTEST_SKIP() << "no four-lane vectors on this processor";
    for (int n : kLengths) {
        std::mt19937 rng(static_cast<std::uint32_t>(n) + 41);
        std::uniform_real_distribution<double> u(-2.0, 3.0);
        std::vector<double> x[4];
        for (int l = 0; l < 4; ++l) {
            // The resize fills the series with zeros and lane 2 is then skipped, so one lane has
            // all moduli at 0 while its neighbours have ordinary data.
            x[l].resize(static_cast<std::size_t>(n));
            if (l != 2)
                for (auto& v : x[l]) v = u(rng);
        }
        RealFft plan(n);
        const int bins = plan.bins();
        std::vector<double> modulus(static_cast<std::size_t>(bins));
        for (auto& m : modulus) m = 0.5 + std::fabs(u(rng));
        std::vector<Complex> scratch(plan.scratchSize());
        std::vector<Complex> spectrum[4], imposed[4];
        std::vector<double> inverse[4], after[4];
        double sum[4];
        for (int l = 0; l < 4; ++l) {
            spectrum[l].resize(static_cast<std::size_t>(bins));
            imposed[l].resize(spectrum[l].size());
            inverse[l].resize(x[l].size());
            after[l].resize(x[l].size());
            // The single-series results for all four lanes are computed first, with one scratch
            // reused throughout. They are the reference for every check below.
            plan.forward(x[l].data(), spectrum[l].data(), scratch.data());
            plan.backward(spectrum[l].data(), inverse[l].data(), scratch.data());
            plan.forwardHalf(x[l].data(), scratch.data());
            sum[l] = plan.imposeModuli(modulus.data(), imposed[l].data(), scratch.data());
            plan.backwardHalf(after[l].data(), scratch.data());
        }
        std::vector<chaosbox::surrogates::Quad> quad(static_cast<std::size_t>(bins)),
            qscratch(plan.scratchSize());
        std::vector<double> out[4];
        // The four-lane calls take arrays of pointers, one per lane, for input and output. The
        // vectors in out have their final size before their addresses are taken and are not
        // resized later, so the pointers remain valid.
        const double* in[4];
        double* to[4];
        for (int l = 0; l < 4; ++l) {
            out[l].resize(x[l].size());
            in[l] = x[l].data();
            to[l] = out[l].data();
        }
        // Checks whatever quad holds at the time of the call, so it must run before the next step
        // overwrites quad. A failed ASSERT leaves just this lambda, and the test goes on with the
        // later steps.
        const auto sameBins = [&](const std::vector<Complex>* want, const char* what) {
            for (int l = 0; l < 4; ++l)
                for (int k = 0; k < bins; ++k) {
                    ASSERT_EQ(std::memcmp(&quad[k].re[l], &want[l][k].re, 8), 0)
                        << what << ", n = " << n << ", lane " << l << ", bin " << k;
                    ASSERT_EQ(std::memcmp(&quad[k].im[l], &want[l][k].im, 8), 0)
                        << what << ", n = " << n << ", lane " << l << ", bin " << k;
                }
        };
        // Likewise reads the current contents of out, which both inverses write through the same
        // pointers. Each inverse therefore has to be checked before the next one runs.
        const auto sameSeries = [&](const std::vector<double>* want, const char* what) {
            for (int l = 0; l < 4; ++l)
                EXPECT_EQ(std::memcmp(out[l].data(), want[l].data(), x[l].size() * 8), 0)
                    << what << ", n = " << n << ", lane " << l;
        };
        plan.forward(in, quad.data(), qscratch.data());
        sameBins(spectrum, "forward");
        // This inverse needs the unmodified spectrum, so it comes before imposeModuli writes the
        // new one into quad.
        plan.backward(quad.data(), to, qscratch.data());
        sameSeries(inverse, "backward");
        double qsum[4];
        plan.forwardHalf(in, qscratch.data());
        plan.imposeModuli(modulus.data(), quad.data(), qscratch.data(), qsum);
        sameBins(imposed, "imposed moduli");
        for (int l = 0; l < 4; ++l) EXPECT_EQ(std::memcmp(&qsum[l], &sum[l], 8), 0) << "n = " << n;
        plan.backwardHalf(to, qscratch.data());
        sameSeries(after, "inverse after the moduli");
    }
}

// A cold start sorts from scratch, while a warm start begins from the order already in the array.
// Both must give the same unique order, by value and then by index, and report whether the array's
// contents changed.
TEST(RankOrder, WarmStartsGiveTheFullSortAndSayWhetherAnythingMoved) {
    std::mt19937 rng(3);
    // There are 41 possible values, so a series of 3000 must contain many ties, and the rule that
    // orders them by index is really exercised.
    std::uniform_int_distribution<int> coarse(-20, 20);  // many ties
    for (int n : {1, 2, 5, 100, 3000}) {
        std::vector<double> v(static_cast<std::size_t>(n));
        for (auto& a : v) a = coarse(rng) * 0.5;
        for (std::size_t i = 0; i < v.size(); i += 2)
            if (v[i] == 0.0) v[i] = -0.0;  // equal to +0: a tie, by index
        std::vector<int> cold(v.size()), warm(v.size());
        // The two key buffers of n entries each are halves of one vector, passed as keys.data()
        // and keys.data() + n.
        std::vector<RankKey> keys(2 * v.size());
        std::vector<double> values(v.size());
        chaosbox::surrogates::rankOrder(v.data(), n, cold.data(), false, keys.data(),
                                         keys.data() + n, values.data());
        std::vector<int> want(v.size());
        std::iota(want.begin(), want.end(), 0);
        // The stable sort starts from 0, 1, 2, ... and therefore leaves equal values in index
        // order, which is the tie rule that rankOrder has to follow.
        std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return v[a] < v[b]; });
        EXPECT_EQ(cold, want);
        // Unchanged values: nothing moves.
        warm = cold;
        EXPECT_EQ(chaosbox::surrogates::rankOrder(v.data(), n, warm.data(), true, keys.data(),
                                                   keys.data() + n, values.data()),
                  RankChange::none);
        EXPECT_EQ(warm, want);
        // A few changes (insertion steps) and many (past the budget).
        for (int changes : {1, 10, n}) {
            auto w = v;
            // The positions are drawn with replacement and a new value may equal the old one, so n
            // draws do not change all entries and a single draw may change nothing. That is why
            // the reference order is computed and no movement is assumed.
            for (int c = 0; c < changes; ++c) w[rng() % w.size()] = coarse(rng) * 0.5;
            std::vector<int> ref(v.size());
            chaosbox::surrogates::rankOrder(w.data(), n, ref.data(), false, keys.data(),
                                             keys.data() + n, values.data());
            for (bool warmStart : {true, false}) {
                // The array starts with the order of the old values v, while the values passed in
                // are w. For the warm start this is the starting point. For the cold start it
                // still matters, because the return value is checked against it.
                auto o = cold;
                const RankChange moved = chaosbox::surrogates::rankOrder(
                    w.data(), n, o.data(), warmStart, keys.data(), keys.data() + n, values.data());
                EXPECT_EQ(o, ref) << "n = " << n << ", changes " << changes;
                // The report must be right in both directions: a move that goes unreported fails,
                // and so does a reported move when the order is the same. With n = 1 the order is
                // always {0}, so the answer has to be none however often the value changes.
                EXPECT_EQ(moved != RankChange::none, ref != cold);
            }
        }
    }
}

// Full spectrum of all n bins from the definition, so the checks on surrogates do not depend on
// the fast transforms they use.
std::vector<Complex> spectrumOf(const std::vector<double>& x) {
    std::vector<Complex> cx(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) cx[j] = {x[j], 0.0};
    return naiveDft(cx, -1);
}

// Relative root mean square change of the moduli, with phases ignored. The result is scaled by the
// spectrum of x, so the arguments cannot be swapped, and x must have a nonzero value. For s = 2x
// each modulus differs by its own size and the result is 1.
double spectralDeviation(const std::vector<double>& s, const std::vector<double>& x) {
    const auto a = spectrumOf(x), b = spectrumOf(s);
    double num = 0, den = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double d = std::hypot(b[k].re, b[k].im) - std::hypot(a[k].re, a[k].im);
        num += d * d;
        den += a[k].re * a[k].re + a[k].im * a[k].im;
    }
    return std::sqrt(num / den);
}

// Two series with equal sorted copies hold the same values with the same multiplicities, so this
// tests for a permutation, ties included.
std::vector<double> sortedCopy(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Builds a maker for one surrogate. The output is sized before the call because make writes
// through a plain pointer, and anything out held before is discarded.
SurrogateResult makeOne(const std::vector<double>& x, SurrogateSettings s, std::uint64_t seed,
                        std::vector<double>& out) {
    SurrogateMaker maker(x.data(), static_cast<int>(x.size()), s);
    auto w = maker.scratch();
    out.assign(x.size(), 0.0);
    return maker.make(seed, out.data(), w);
}

// Series of several lengths (odd, even, a large prime) and units, with ties.
std::vector<std::vector<double>> fixtures() {
    std::vector<std::vector<double>> f;
    auto lz = testing_util::lorenz(600);
    std::vector<double> lx;
    for (std::size_t i = 0; i < lz.size(); i += 3) lx.push_back(lz[i] * 1e6);  // x in big units
    f.push_back(lx);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> counts(0, 6);
    // 257 samples share seven possible values, so ties are certain. The length is a prime above
    // 67, which sends the transforms through the chirp.
    std::vector<double> ties(257);  // a prime length, Poisson-like counts
    for (auto& v : ties) v = counts(rng);
    f.push_back(ties);
    std::vector<double> ar(300);
    double y = 0;
    std::normal_distribution<double> g(0.0, 1e-3);
    // Each value is 0.9 times the previous one plus noise, with y carrying the state from step to
    // step. The noise of 1e-3 gives values of a few thousandths, against the factor 1e6 of the
    // first series, so a tolerance that forgot the units would fail on one of them.
    for (auto& v : ar) v = y = 0.9 * y + g(rng);
    f.push_back(ar);
    return f;
}

TEST(Surrogates, KeepTheValuesOrTheSpectrumAsTheirMethodPromises) {
    for (const auto& x : fixtures()) {
        const auto sorted = sortedCopy(x);
        std::vector<double> s;
        for (auto m : {SurrogateMethod::shuffle, SurrogateMethod::aaft, SurrogateMethod::iaaft}) {
            SurrogateSettings set;
            set.method = m;
            const auto r = makeOne(x, set, 42, s);
            EXPECT_EQ(sortedCopy(s), sorted) << "method " << static_cast<int>(m);
            // The deviation must be exactly 0, not just small: these three methods end by placing
            // the original values, so nothing is computed that could round.
            EXPECT_EQ(r.valueDeviation, 0.0);
            // The maker's own figure is compared with one worked out from the definition, so a
            // wrong weight on the half spectrum would show up here.
            EXPECT_NEAR(r.spectralDeviation, spectralDeviation(s, x), 1e-10);
            EXPECT_NE(s, x);
        }
        SurrogateSettings phase;
        phase.method = SurrogateMethod::phase;
        const auto r = makeOne(x, phase, 42, s);
        // Changing phases alone leaves every modulus in place up to rounding, but moves the
        // values, hence the positive value deviation at the end.
        EXPECT_LT(r.spectralDeviation, 1e-12);
        EXPECT_LT(spectralDeviation(s, x), 1e-12);
        // Bin 0 holds the sum of the series, so the mean has to survive as well. The bound is
        // scaled by the two extreme values because the series have very different units.
        EXPECT_NEAR(std::accumulate(s.begin(), s.end(), 0.0) / s.size(),
                    std::accumulate(x.begin(), x.end(), 0.0) / x.size(),
                    1e-12 * (std::fabs(sorted.front()) + std::fabs(sorted.back())));
        EXPECT_GT(r.valueDeviation, 0.0);
    }
}

TEST(Surrogates, IteratedSurrogatesStopAtTheFixedPoint) {
    for (const auto& x : fixtures()) {
        SurrogateSettings set;  // the defaults: tolerance 0
        std::vector<double> s;
        const auto r = makeOne(x, set, 7, s);
        // The hand-made iteration below reproduces the surrogate if the run ended at a fixed
        // point, so any other stop reason ends the test here.
        ASSERT_EQ(r.stopped, SurrogateStop::fixedPoint);
        EXPECT_GT(r.iterations, 0);
        // One more iteration by hand: the amplitudes of the series with the
        // surrogate's phases, then the series' values in that rank order,
        // gives the surrogate back.
        const auto f = spectrumOf(s), a = spectrumOf(x);
        std::vector<Complex> g(f.size());
        for (std::size_t k = 0; k < f.size(); ++k) {
            const double m = std::hypot(f[k].re, f[k].im), am = std::hypot(a[k].re, a[k].im);
            g[k] = m > 0 ? Complex{f[k].re * am / m, f[k].im * am / m} : Complex{am, 0.0};
        }
        // The inverse is left without its factor 1/n, since what follows uses just the order of
        // the values, and a positive factor does not change that.
        const auto back = naiveDft(g, 1);
        std::vector<int> idx(x.size());
        std::iota(idx.begin(), idx.end(), 0);
        std::stable_sort(idx.begin(), idx.end(), [&](int i, int j) { return back[i].re < back[j].re; });
        const auto sorted = sortedCopy(x);
        std::vector<double> again(x.size());
        // idx[i] is the position of the i-th smallest value, and it receives the i-th smallest
        // value of x. If back is 5, 1, 3 then idx is 1, 2, 0, and the sorted values a, b, c are
        // placed as c, a, b.
        for (std::size_t i = 0; i < x.size(); ++i) again[idx[i]] = sorted[i];
        // Exact equality is possible because both sides are copies of values of x, and rounding in
        // the transforms matters only if it changes a rank.
        EXPECT_EQ(again, s);
        // Ending on the spectrum: the same iterations, the last inverse kept.
        set.exactSpectrum = true;
        std::vector<double> e;
        const auto re = makeOne(x, set, 7, e);
        // The setting affects what is returned and not the path to it, so the iteration count must
        // be the same. Now the spectrum is exact and the values deviate, the reverse of the result
        // above.
        EXPECT_EQ(re.iterations, r.iterations);
        EXPECT_LT(re.spectralDeviation, 1e-12);
        EXPECT_LT(spectralDeviation(e, x), 1e-12);
        EXPECT_GT(re.valueDeviation, 0.0);
    }
}

TEST(Surrogates, ToleranceAndIterationLimitStopEarlier) {
    const auto x = fixtures()[0];
    std::vector<double> s;
    SurrogateSettings set;
    // A shuffle has the same sum of squared moduli as the series, so its relative deviation cannot
    // exceed the square root of 2. A tolerance of 10 is therefore met before any iteration,
    // whatever the seed.
    set.tolerance = 10.0;  // met by the shuffle already
    auto r = makeOne(x, set, 1, s);
    EXPECT_EQ(r.stopped, SurrogateStop::tolerance);
    EXPECT_EQ(r.iterations, 0);
    // The tolerance has to go back to 0, or the run would again stop at iteration 0 and the limit
    // would not be reached.
    set.tolerance = 0.0;
    set.maxIterations = 2;
    r = makeOne(x, set, 1, s);
    EXPECT_EQ(r.stopped, SurrogateStop::maxIterations);
    EXPECT_EQ(r.iterations, 2);
    // Even when cut off after two iterations, the surrogate is an exact rearrangement of the
    // series, because an iteration ends with the values being placed by rank.
    EXPECT_EQ(sortedCopy(s), sortedCopy(x));
}

TEST(Surrogates, OneSeedOneSurrogateOnEveryThread) {
    const auto x = fixtures()[0];
    for (auto m : {SurrogateMethod::shuffle, SurrogateMethod::phase, SurrogateMethod::aaft,
                   SurrogateMethod::iaaft}) {
        SurrogateSettings set;
        set.method = m;
        // One maker is shared by all threads while each call brings its own scratch. This works as
        // long as make changes nothing in the maker and keeps its working state in the scratch.
        SurrogateMaker maker(x.data(), static_cast<int>(x.size()), set);
        const int count = 8;
        std::vector<std::vector<double>> serial(count, std::vector<double>(x.size())),
            threaded = serial;
        auto w = maker.scratch();
        for (int i = 0; i < count; ++i) maker.make(100 + i, serial[i].data(), w);
        std::vector<std::thread> pool;
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The rest is captured by reference and outlives the threads, which are joined below.
        // Each thread writes to its own series, so no lock is needed.
        for (int i = 0; i < count; ++i)
            pool.emplace_back([&, i] {
                auto own = maker.scratch();
                maker.make(100 + i, threaded[i].data(), own);
            });
        for (auto& t : pool) t.join();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(serial[i].data(), threaded[i].data(), x.size() * sizeof(double)), 0);
        // Guards against a maker that ignores the seed: it would pass the comparison above, but
        // seeds 100 and 101 would then give the same series.
        EXPECT_NE(serial[0], serial[1]);
    }
}

// Every way a lane can stop: the fixed point (different iteration counts),
// the tolerance, the iteration limit (all lanes at once), ending on the
// spectrum.
SurrogateSettings laneVariant(int variant) {
    // Variant 0 keeps the defaults and runs to the fixed point. The others change one setting
    // each, so a failure message that names the variant also names the kind of stop.
    SurrogateSettings set;
    if (variant == 1) set.tolerance = 2e-3;
    if (variant == 2) set.maxIterations = 3;
    if (variant == 3) set.exactSpectrum = true;
    return set;
}

// `count` surrogates from seeds first, first + 1, ...: made one by one, or
// through lanes, to be compared bit for bit.
struct Made {
    // All series get their full length in the constructor and are not resized afterwards, since
    // lanes hold pointers into them while they run. results[i] belongs to series[i].
    std::vector<std::vector<double>> series;
    std::vector<SurrogateResult> results;
    Made(int count, std::size_t n) : series(count, std::vector<double>(n)), results(count) {}
};

// One scratch serves all the surrogates in turn, so leftovers from one must not influence the
// next.
Made madeAlone(const SurrogateMaker& maker, int count, std::uint64_t first, std::size_t n) {
    Made m(count, n);
    auto w = maker.scratch();
    for (int i = 0; i < count; ++i) m.results[i] = maker.make(first + i, m.series[i].data(), w);
    return m;
}

// Iteration counts and stop reasons are compared as well as the bits of the series, so a lane that
// reached the same values by a different number of steps is still caught.
void expectSameAsAlone(const Made& alone, const Made& lanes, int variant) {
    for (std::size_t i = 0; i < alone.series.size(); ++i) {
        const std::size_t bytes = alone.series[i].size() * sizeof(double);
        EXPECT_EQ(std::memcmp(alone.series[i].data(), lanes.series[i].data(), bytes), 0)
            << "variant " << variant << ", surrogate " << i;
        const SurrogateResult &a = alone.results[i], &l = lanes.results[i];
        EXPECT_EQ(a.iterations, l.iterations);
        EXPECT_EQ(a.stopped, l.stopped);
        EXPECT_EQ(std::memcmp(&a.spectralDeviation, &l.spectralDeviation, 8), 0);
        EXPECT_EQ(std::memcmp(&a.valueDeviation, &l.valueDeviation, 8), 0);
    }
}

// A check that pauses every `every`-th call.
struct EveryNth {
    int calls = 0, every;
    chaosbox::surrogates::StopCheck check;
    explicit EveryNth(int n) : every(n) {
        // The callback finds its counter through this pointer to the object itself. A copied or
        // moved EveryNth would still point to the first object, so it has to stay where it was
        // created.
        check.context = this;
        check.check = [](void* c) noexcept {
            auto* e = static_cast<EveryNth*>(c);
            // The count runs on across pauses: with every = 7 the calls 7, 14 and 21 answer true
            // and the rest false, so work resumes after each pause and a caller that keeps
            // retrying makes progress.
            return ++e->calls % e->every == 0;
        };
    }
};

TEST(Surrogates, TwoAtOnceGiveTheBitsOfEachAlone) {
    // Even, odd and chirp lengths; every way a lane can stop first.
    for (const auto& x : fixtures()) {
        for (int variant = 0; variant < 4; ++variant) {
            SurrogateMaker maker(x.data(), static_cast<int>(x.size()), laneVariant(variant));
            auto pw = maker.pairScratch();
            for (std::uint64_t first : {1u, 12u, 23u}) {
                const Made alone = madeAlone(maker, 2, first, x.size());
                Made pair(2, x.size());
                const std::uint64_t seeds[2] = {first, first + 1};
                double* const outs[2] = {pair.series[0].data(), pair.series[1].data()};
                // makePair runs both seeds to their end in a single call, with results in the
                // order of the seeds. The scratch is kept for the next pair, which must not see
                // anything of this one.
                maker.makePair(seeds, outs, pair.results.data(), pw);
                expectSameAsAlone(alone, pair, variant);
            }
        }
    }
}

TEST(Surrogates, LanesRefilledAsTheyFinishGiveTheBitsOfEachAlone) {
    for (const auto& x : fixtures()) {
        for (int variant = 0; variant < 4; ++variant) {
            SurrogateMaker maker(x.data(), static_cast<int>(x.size()), laneVariant(variant));
            const int count = 7;
            const Made alone = madeAlone(maker, count, 50, x.size());
            Made lanes(count, x.size());
            auto pw = maker.pairScratch();
            SurrogateMaker::Lane lane[2];
            // Paused every few iterations and resumed: the same results.
            EveryNth pause(7);
            for (int i = 0; i < count; ++i) {
                // At this point at least one lane is free: either the other lane was idle in the
                // last round, or the wait below finished one. If lane 0 is busy, lane 1 must
                // therefore be the free one.
                const int l = lane[0].busy ? 1 : 0;
                maker.start(lane[l], i, 50 + i, lanes.series[i].data(), SurrogateMaker::laneScratch(pw, l));
                if (!lane[1 - l].busy) continue;
                int done;
                // A negative return means the check asked for a pause with no lane done, and
                // calling again resumes the work. Otherwise the result is a bit mask of finished
                // lanes, so 1 is lane 0, 2 is lane 1 and 3 is both.
                while ((done = maker.advance(lane, pw, pause.check)) < 0) {
                }
                ASSERT_NE(done, 0);
                for (int d = 0; d < 2; ++d)
                    if (done & (1 << d))
                        lanes.results[lane[d].id] = maker.finish(lane[d], SurrogateMaker::laneScratch(pw, d));
            }
            // When no seeds are left, at most one lane is still busy. It has no partner, so it
            // runs alone, with false from runAlone meaning paused, and must still give the same
            // bits although it began in a pair.
            for (int d = 0; d < 2; ++d)
                if (lane[d].busy) {
                    while (!maker.runAlone(lane[d], SurrogateMaker::laneScratch(pw, d), pause.check)) {
                    }
                    lanes.results[lane[d].id] = maker.finish(lane[d], SurrogateMaker::laneScratch(pw, d));
                }
            expectSameAsAlone(alone, lanes, variant);
        }
    }
}

// Up to four lanes, refilled as they finish, paused and resumed: four, three,
// two and one busy at the tail.
TEST(Surrogates, FourLanesRefilledAsTheyFinishGiveTheBitsOfEachAlone) {
    for (const auto& x : fixtures()) {
        for (int variant = 0; variant < 4; ++variant) {
            SurrogateMaker maker(x.data(), static_cast<int>(x.size()), laneVariant(variant));
            const int count = 11;
            const Made alone = madeAlone(maker, count, 70, x.size());
            Made lanes(count, x.size());
            auto qw = maker.quadScratch();
            // The width tells how many lanes may be started. Where it is 2, lanes 2 and 3 of the
            // array stay idle for the whole test.
            EXPECT_EQ(qw.width(), RealFft::quadLanes() ? 4 : 2);
            SurrogateMaker::Lane lane[4];
            EveryNth pause(5);
            int next = 0, finished = 0;
            while (finished < count) {
                // Free lanes are refilled as long as seeds remain, so lanes at different iteration
                // counts run side by side. After the eleventh start nothing is refilled and the
                // number of busy lanes falls to one.
                for (int d = 0; d < qw.width() && next < count; ++d)
                    if (!lane[d].busy) {
                        maker.start(lane[d], next, 70 + next, lanes.series[next].data(),
                                    SurrogateMaker::laneScratch(qw, d));
                        ++next;
                    }
                int done;
                while ((done = maker.advance(lane, qw, pause.check)) < 0) {
                }
                // A result of 0 would mean that advance returned without a pause and without a
                // finished lane. The outer loop could then spin forever, so the test stops here.
                ASSERT_NE(done, 0);
                for (int d = 0; d < 4; ++d)
                    if (done & (1 << d)) {
                        // From C++17 on, the right side of an assignment is evaluated first, so
                        // finish runs before id is read. It must leave id intact while it marks
                        // the lane as free for the next start.
                        lanes.results[lane[d].id] = maker.finish(lane[d], SurrogateMaker::laneScratch(qw, d));
                        ++finished;
                    }
            }
            expectSameAsAlone(alone, lanes, variant);
        }
    }
}

// A paused lane handed, with its scratch, from one set of lanes to another
// (one thread's to another's) goes on exactly where it paused: the first set
// gives away its last busy lane at every pause while the second has room.
TEST(Surrogates, LanesHandedToOtherScratchGiveTheBitsOfEachAlone) {
    for (const auto& x : fixtures()) {
        for (int variant = 0; variant < 4; ++variant) {
            SurrogateMaker maker(x.data(), static_cast<int>(x.size()), laneVariant(variant));
            const int count = 9;
            const Made alone = madeAlone(maker, count, 90, x.size());
            Made lanes(count, x.size());
            SurrogateMaker::QuadScratch scratch[2] = {maker.quadScratch(), maker.quadScratch(false)};
            SurrogateMaker::Lane lane[2][4];
            // Both sets share this counter, so a pause in one shifts the moment of the next pause
            // in the other, and lanes change hands at varied points of their iterations.
            EveryNth pause(3);
            int next = 0, finished = 0, handed = 0;
            while (finished < count) {
                // New work enters through the first set alone. The second set gets lanes solely by
                // handover, so whatever it finishes was paused and moved at least once.
                for (int d = 0; d < scratch[0].width() && next < count; ++d)
                    if (!lane[0][d].busy) {
                        maker.start(lane[0][d], next, 90 + next, lanes.series[next].data(),
                                    SurrogateMaker::laneScratch(scratch[0], d));
                        ++next;
                    }
                for (int s = 0; s < 2; ++s) {
                    // Each set is advanced once per round and not until something finishes, so a
                    // pause gives control back and the handover can happen. A return of 0 is
                    // accepted here, since the second set may have no busy lane.
                    const int done = maker.advance(lane[s], scratch[s], pause.check);
                    if (done < 0 && s == 0) {
                        // Searches for the last busy lane of the first set and the first free one
                        // of the second. If there is none to give or no room to take it, nothing
                        // moves and the paused lane goes on in the next round.
                        int from = scratch[0].width() - 1, to = 0;
                        while (from >= 0 && !lane[0][from].busy) --from;
                        while (to < scratch[1].width() && lane[1][to].busy) ++to;
                        if (from < 0 || to == scratch[1].width()) continue;
                        // A lane's state is split between the Lane and its scratch, so both have
                        // to move together. As this is a swap, the first set gets an idle lane and
                        // its scratch in return and can start a new seed in that slot.
                        std::swap(lane[0][from], lane[1][to]);
                        std::swap(SurrogateMaker::laneScratch(scratch[0], from),
                                  SurrogateMaker::laneScratch(scratch[1], to));
                        ++handed;
                    }
                    for (int d = 0; d < 4 && done > 0; ++d)
                        if (done & (1 << d)) {
                            lanes.results[lane[s][d].id] =
                                maker.finish(lane[s][d], SurrogateMaker::laneScratch(scratch[s], d));
                            ++finished;
                        }
                }
            }
            // Without this check the test could pass with no lane ever moved, and the comparison
            // below would say nothing about handovers.
            EXPECT_GT(handed, 0) << "variant " << variant;
            expectSameAsAlone(alone, lanes, variant);
        }
    }
}

TEST(SurrogateRandom, UniformAndBoundedDrawsAreInRangeAndUnbiased) {
    chaosbox::surrogates::SurrogateRandom rng(5);
    std::vector<int> hits(7, 0);
    double sum = 0;
    for (int i = 0; i < 70000; ++i) {
        // below(7) is used directly as an index, so it has to return 0 to 6. The three kinds of
        // draw alternate on one generator, which also checks that they do not disturb each other.
        ++hits[rng.below(7)];
        const double u = rng.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += rng.normal();
    }
    // Each of the 7 values is expected 70000 / 7 = 10000 times with a standard deviation of about
    // 93, so 400 is a little over four deviations. For normal draws of unit variance the mean has
    // a deviation of about 0.004, far below 0.02. The seed is fixed, so the outcome does not vary
    // between runs.
    for (int h : hits) EXPECT_NEAR(h, 10000, 400);
    EXPECT_NEAR(sum / 70000, 0.0, 0.02);
}

}  // namespace
