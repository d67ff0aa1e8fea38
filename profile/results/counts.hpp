// Counts read from a file. A figure that counts (steps, runs, the
// nanoseconds of a setting) is read as a number, which may be anything a
// double holds: 1e300 too, which no 64-bit integer holds, and converting it
// would be undefined. Every reader that makes a count of a figure does it
// here, and refuses what is not one.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace quendrix {

// 2^64: the first whole number a 64-bit count cannot hold (exactly a double).
inline constexpr double COUNT_LIMIT = 18446744073709551616.0;

// `value` as a count: a whole number from 0 to below 2^64, or nothing (a
// negative or fractional number, one of 2^64 or more, an infinity, a NaN).
inline std::optional<std::uint64_t> count_of(double value) noexcept {
  if (!(value >= 0.0 && value < COUNT_LIMIT) || std::floor(value) != value) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

}  // namespace quendrix
