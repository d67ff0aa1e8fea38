// MonotonicClock: the clock that times the measured phase.
#pragma once

#include <cstdint>

#include "model/elapsed_time.hpp"

namespace quendrix {

// A reading of the monotonic clock, in nanoseconds since an arbitrary origin.
struct ClockReading {
  std::uint64_t nanoseconds = 0;
};

// The time from `start` to `stop`; zero if `stop` lies before `start`, so an
// elapsed time is never negative and never wraps around.
constexpr ElapsedTime elapsed_between(ClockReading start, ClockReading stop) noexcept {
  if (stop.nanoseconds <= start.nanoseconds) {
    return ElapsedTime{};
  }
  return ElapsedTime::from_nanoseconds(stop.nanoseconds - start.nanoseconds);
}

// The same in nanoseconds, saturating alike: zero if `stop` lies before
// `start`.
constexpr std::uint64_t nanoseconds_between(ClockReading start, ClockReading stop) noexcept {
  return stop.nanoseconds > start.nanoseconds ? stop.nanoseconds - start.nanoseconds : 0;
}

// A performance-counter reading of `ticks` at `frequency` ticks per second,
// in nanoseconds: (t / f) * 10^9 + ((t mod f) * 10^9) / f. Splitting off the
// whole seconds first keeps the product from overflowing while
// frequency * 10^9 fits in 64 bits (any frequency below 18 GHz).
constexpr std::uint64_t ticks_to_nanoseconds(std::uint64_t ticks, std::uint64_t frequency) noexcept {
  return (ticks / frequency) * NANOS_PER_SECOND + ((ticks % frequency) * NANOS_PER_SECOND) / frequency;
}

// The platform's monotonic clock, with nanosecond units. Each operation reads
// the clock once; an error of the platform's clock raises RunFailure.
class MonotonicClock {
 public:
  [[nodiscard]] ClockReading now() const;

  [[nodiscard]] ElapsedTime elapsed_since(ClockReading start) const { return elapsed_between(start, now()); }
};

}  // namespace quendrix
