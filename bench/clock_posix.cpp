// MonotonicClock on POSIX systems: clock_gettime(CLOCK_MONOTONIC).
#include <cerrno>
#include <ctime>

#include "bench/clock.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"

namespace quendrix {

// A member on every platform, although the POSIX clock keeps no state.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
ClockReading MonotonicClock::now() const {
  timespec time{};
  if (::clock_gettime(CLOCK_MONOTONIC, &time) != 0) {
    throw RunFailure({"failed to read the monotonic clock: ", last_os_error_text().view()});
  }
  // CLOCK_MONOTONIC counts from boot: it has no negative fields, and 64 bits
  // of nanoseconds last 584 years.
  return ClockReading{static_cast<std::uint64_t>(time.tv_sec) * NANOS_PER_SECOND +
                      static_cast<std::uint64_t>(time.tv_nsec)};
}

}  // namespace quendrix
