// ElapsedTime: a non-negative span of time as whole seconds plus nanoseconds.
#pragma once

#include <cstdint>

namespace quendrix {

inline constexpr std::uint32_t NANOS_PER_SECOND = 1000000000U;

// A non-negative span of time. `nanoseconds` is always below one second; the
// factory keeps that invariant, so build values through it.
struct ElapsedTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  // Splits a count of nanoseconds into whole seconds and the remainder.
  static constexpr ElapsedTime from_nanoseconds(std::uint64_t total) noexcept {
    return ElapsedTime{total / NANOS_PER_SECOND, static_cast<std::uint32_t>(total % NANOS_PER_SECOND)};
  }

  friend constexpr bool operator==(ElapsedTime, ElapsedTime) noexcept = default;
};

}  // namespace quendrix
