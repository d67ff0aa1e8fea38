// MonotonicClock on Windows: the performance counter. (Not
// std::chrono::steady_clock: with some MinGW runtimes it reads the wall
// clock, which may jump.)
#include <cstdint>

#include <windows.h>

#include "bench/clock.hpp"
#include "report/number_format.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

std::uint64_t read_counter_frequency() {
  LARGE_INTEGER frequency{};
  if (::QueryPerformanceFrequency(&frequency) == 0) {
    throw RunFailure({"failed to read the performance counter's frequency: ", last_os_error_text().view()});
  }
  // ticks_to_nanoseconds needs frequency * 10^9 to fit in 64 bits.
  if (frequency.QuadPart <= 0 ||
      static_cast<std::uint64_t>(frequency.QuadPart) > UINT64_MAX / NANOS_PER_SECOND) {
    throw RunFailure({"the performance counter reports a frequency of ",
                      format_integer(frequency.QuadPart).view(), " Hz, which cannot time the run"});
  }
  return static_cast<std::uint64_t>(frequency.QuadPart);
}

// The frequency is fixed at boot. It is read once, by the first reading of
// the clock and before it, so the timed loop never waits for it.
std::uint64_t counter_frequency() {
  static const std::uint64_t frequency = read_counter_frequency();
  return frequency;
}

}  // namespace

// A member on every platform, although this clock keeps its one datum, the
// frequency, in a function's static.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
ClockReading MonotonicClock::now() const {
  const std::uint64_t frequency = counter_frequency();
  LARGE_INTEGER ticks{};
  if (::QueryPerformanceCounter(&ticks) == 0) {
    throw RunFailure({"failed to read the performance counter: ", last_os_error_text().view()});
  }
  // The counter starts near zero at boot and counts up: it is never negative.
  return ClockReading{ticks_to_nanoseconds(static_cast<std::uint64_t>(ticks.QuadPart), frequency)};
}

}  // namespace quendrix
