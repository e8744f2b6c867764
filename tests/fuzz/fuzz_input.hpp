// What every fuzz target shares: the fuzzer's bytes read as small counts and
// as data values drawn so that ties, repeated vectors, negative values and
// extreme magnitudes are common, and an oracle check that aborts (a finding)
// with the failed condition.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace chaosbox::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

    bool empty() const { return at_ >= n_; }
    std::uint8_t byte() { return at_ < n_ ? p_[at_++] : 0; }
    bool flag() { return (byte() & 1) != 0; }
    // A whole number in lo .. hi (inclusive), from one or two bytes.
    int range(int lo, int hi) {
        if (hi <= lo) return lo;
        const unsigned span = static_cast<unsigned>(hi - lo) + 1u;
        unsigned v = byte();
        if (span > 256) v = v * 256u + byte();
        return lo + static_cast<int>(v % span);
    }
    // A data value: mostly a few levels (ties), else a finer grid, negative
    // values, and with `extreme` huge, tiny, subnormal, -0 values.
    double value(bool extreme = false) {
        const std::uint8_t kind = byte();
        const std::uint8_t v = byte();
        if (extreme && kind >= 240) {
            static const double odd[] = {1e300, -1e300, 4.9e-324, -4.9e-324, -0.0, 1e-300,
                                         2147483647.0, -2147483648.0, 1e15, -1e15,
                                         std::numeric_limits<double>::min(), 3e9, -3e9,
                                         std::ldexp(1.0, 60), 123456789.123, 0.5};
            return odd[v % 16];
        }
        if (kind < 96) return static_cast<double>(v % 8);          // ties
        if (kind < 192) return (static_cast<double>(v) - 128.0) / 16.0;  // a fine grid
        return (static_cast<double>(v) * 7.0 + kind) / 97.0 - 5.0;
    }
    // A non-finite value now and then (for the routines that take any data).
    double anyValue() {
        const std::uint8_t k = byte();
        if (k == 255) return std::numeric_limits<double>::quiet_NaN();
        if (k == 254) return std::numeric_limits<double>::infinity();
        if (k == 253) return -std::numeric_limits<double>::infinity();
        return value(true);
    }
    std::vector<double> values(std::size_t count, bool extreme = false) {
        std::vector<double> v(count);
        for (auto& x : v) x = value(extreme);
        return v;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

// Equal, or both NaN, or within a relative tolerance (sums in another order).
inline bool close(double a, double b, double tolerance = 1e-9) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= tolerance * (1.0 + std::fabs(a) + std::fabs(b));
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace chaosbox::fuzz

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "oracle failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
