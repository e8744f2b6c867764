// Bit-exact repeated addition of one increment, for sums that count with a
// constant increment (the correlation sums).
#pragma once

#include <cstdint>

namespace chaosbox::dimensions {

// The value that `for (c times) s += delta;` leaves in s, bit for bit, in
// O(log c) steps when s >= 0 and delta > 0 are finite (a plain loop otherwise,
// left early at a fixed point).
double addRepeatedly(double s, double delta, std::uint64_t c) noexcept;

}  // namespace chaosbox::dimensions
