// The timer of the periodic run: the profile's clock (profile_clock.hpp)
// and an absolute-deadline sleep on it. One file per platform implements it
// (timer_linux.cpp, timer_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "bench/clock.hpp"
#include "profile/measure/profile_clock.hpp"

namespace quendrix {

// The resolution of the monotonic clock in nanoseconds (at least 1): on
// Linux clock_getres, on Windows one tick of the performance
// counter, rounded up.
std::uint64_t clock_resolution_ns() noexcept;

class SystemTimer {
 public:
  // Sets the timer up: on Linux the calling thread's timer slack goes to its
  // minimum, 1 ns, for as long as the timer lives; on Windows a
  // high-resolution waitable timer is created where the system has one, and
  // otherwise a waitable timer with the system's timer resolution raised to
  // its finest. Raises RunFailure if the system refuses.
  // `clock` reads on the monotonic clock's scale (it is the profile's
  // clock, or a test's).
  explicit SystemTimer(const ProfileClock& clock);
  ~SystemTimer();
  SystemTimer(const SystemTimer&) = delete;
  SystemTimer& operator=(const SystemTimer&) = delete;
  SystemTimer(SystemTimer&&) = delete;
  SystemTimer& operator=(SystemTimer&&) = delete;

  [[nodiscard]] ClockReading now() const { return clock_.now(); }

  // Returns true once the clock reads at least `release`; at once, without
  // a call to the system, if it already does. Returns false, before the
  // release, when a request to stop the runs (stop_request.hpp) cut the
  // sleep short: on Linux the interrupt's signal ends the sleep; on Windows
  // the sleep goes on to the release (at most a period). Raises RunFailure
  // if the system's sleep fails.
  bool sleep_until(ClockReading release);

  // How the timer sleeps, as the output names it: "clock_nanosleep
  // (CLOCK_MONOTONIC, TIMER_ABSTIME), timer slack 1 ns", "high-resolution
  // waitable timer", ...
  [[nodiscard]] const std::string& mechanism() const noexcept { return mechanism_; }

 private:
  const ProfileClock& clock_;
  std::string mechanism_;
  // Each platform keeps its own: Windows the timer's handle and whether it
  // raised the system's timer resolution; Linux the timer slack to restore.
  [[maybe_unused]] void* handle_ = nullptr;
  [[maybe_unused]] bool raised_resolution_ = false;
  [[maybe_unused]] std::uint64_t previous_slack_ns_ = 0;
};

}  // namespace quendrix
