// Bit-exact repeated addition: the value that adding one increment c times,
// one addition after the other, leaves in a sum, in O(log c) steps.
#include "fp_contract.hpp"
#include "dimensions/add_repeatedly.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chaosbox::dimensions {

namespace {

bool sameBits(double a, double b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

// `for (c times) s += delta;`, leaving early at a fixed point: a step that
// returns s unchanged (bit for bit) returns it unchanged every time after.
double plainAdd(double s, double delta, std::uint64_t c) noexcept {
    for (; c > 0; --c) {
        const double next = s + delta;
        if (sameBits(next, s)) break;
        s = next;
    }
    return s;
}

// Below this many steps the plain loop is as quick as the jumps.
constexpr std::uint64_t kPlainSteps = 8;

}  // namespace

// Within one binade [2^E, 2^(E+1)) of the running sum s (for s below 2^-1021 the
// whole range [0, 2^-1021), where all doubles are multiples of 2^-1074), doubles
// are the multiples of u = 2^(E-52), up to and including 2^(E+1). While the exact
// s + delta stays below 2^(E+1), fl(s + delta) is s plus delta rounded to a
// multiple of u, so the step d = fl(s + delta) - s does not depend on s, except
// for a tie (delta an odd multiple of u/2): round-to-nearest-even then takes the
// neighbour with an even significand, which depends on the parity of s. After one
// step s is even, and from an even s the even neighbour is always s plus the same
// one of the two multiples, which is even again. So, after one plain step, t
// further steps add the constant d each, and s + t*d is exact (a multiple of u
// not above 2^(E+1)). Step j (from s + j*d) stays in the binade while
// S + j*D + F <= 2^53 - 1 in units of u, where S = s/u, D = d/u and
// F = floor(delta/u): the exact sum, S + j*D + delta/u, is then below 2^53 units.
// Steps that leave the binade are taken one at a time.
double addRepeatedly(double s, double delta, std::uint64_t c) noexcept {
    if (!(delta > 0.0) || !std::isfinite(delta) || !std::isfinite(s)) return plainAdd(s, delta, c);
    // A negative start climbs toward zero one step at a time.
    while (c > 0 && s < 0.0) {
        const double next = s + delta;
        --c;
        if (next == s) return s;
        s = next;
    }
    while (c > 0) {
        if (c < kPlainSteps) return plainAdd(s, delta, c);
        int exponent = 0;
        std::frexp(s, &exponent);
        const int E = s == 0.0 ? -1022 : std::max(exponent - 1, -1022);
        if (E >= 1023) return plainAdd(s, delta, c);  // the top binade has no finite end
        const double top = std::ldexp(1.0, E + 1);
        // top - s is exact (a multiple of u not above 2^(E+1)), so this compares
        // the exact sum s + delta with 2^(E+1).
        if (!(delta < top - s)) {
            s += delta;
            --c;
            continue;
        }
        s += delta;  // settles the parity of a tie
        --c;
        if (c == 0 || !(delta < top - s)) continue;
        const double d = (s + delta) - s;  // exact: both multiples of u below 2^(E+1)
        if (d == 0.0) return s;            // delta is absorbed from here on
        const double u = std::ldexp(1.0, E - 52);
        const auto units = static_cast<std::int64_t>(s / u);
        const auto step = static_cast<std::int64_t>(d / u);
        const auto whole = static_cast<std::int64_t>(std::floor(delta / u));
        const std::int64_t room = (std::int64_t{1} << 53) - 1 - units - whole;  // >= 0
        const std::uint64_t steps =
            std::min<std::uint64_t>(c, static_cast<std::uint64_t>(room / step) + 1);
        // steps * step <= 2^53 units: the product and the sum are exact.
        s += static_cast<double>(steps) * d;
        c -= steps;
    }
    return s;
}

}  // namespace chaosbox::dimensions
