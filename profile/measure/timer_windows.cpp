// The periodic run's timer on Windows: a waitable timer set to the time left
// until the release on the profile's clock, then a short spin on that clock,
// since the timer runs on another clock and may fire a little before the
// profile's reaches the release. A high-resolution timer (Windows 10 1803
// and later) where the system has one; otherwise an ordinary waitable timer
// with the system's timer resolution raised to 1 ms (timeBeginPeriod) while
// the timer lives.
#include <string>

#include <windows.h>
// timeapi.h needs windows.h first.
#include <timeapi.h>

#include "profile/measure/timer.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// A waitable timer counts in units of 100 ns.
constexpr std::uint64_t NANOS_PER_TIMER_UNIT = 100;
constexpr UINT FINEST_SYSTEM_TIMER_MS = 1;

}  // namespace

std::uint64_t clock_resolution_ns() noexcept {
  LARGE_INTEGER frequency{};
  if (::QueryPerformanceFrequency(&frequency) == 0 || frequency.QuadPart <= 0) {
    return 1;
  }
  const auto ticks_per_second = static_cast<std::uint64_t>(frequency.QuadPart);
  return (NANOS_PER_SECOND + ticks_per_second - 1) / ticks_per_second;
}

SystemTimer::SystemTimer(const ProfileClock& clock) : clock_(clock) {
  HANDLE timer =
      ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (timer != nullptr) {
    mechanism_ = "high-resolution waitable timer (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION)";
  } else {
    timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
      throw RunFailure({"cannot create a waitable timer: ", last_os_error_text().view()});
    }
    raised_resolution_ = ::timeBeginPeriod(FINEST_SYSTEM_TIMER_MS) == TIMERR_NOERROR;
    mechanism_ = raised_resolution_
                     ? "waitable timer with a 1 ms system timer (timeBeginPeriod; no high-resolution timer)"
                     : "waitable timer at the system timer's resolution (no high-resolution timer)";
  }
  handle_ = timer;
}

SystemTimer::~SystemTimer() {
  if (raised_resolution_) {
    ::timeEndPeriod(FINEST_SYSTEM_TIMER_MS);
  }
  ::CloseHandle(handle_);
}

// A console event that asks the runs to stop comes on a thread of its own
// and does not end the wait: the step at the release still runs, and the
// run stops after it.
bool SystemTimer::sleep_until(ClockReading release) {
  const ClockReading now = clock_.now();
  if (now.nanoseconds >= release.nanoseconds) {
    return true;
  }
  // Negative: relative to now. Rounded down, so that the spin below ends it.
  LARGE_INTEGER due{};
  due.QuadPart = -static_cast<LONGLONG>((release.nanoseconds - now.nanoseconds) / NANOS_PER_TIMER_UNIT);
  if (due.QuadPart < 0) {
    if (::SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) == 0) {
      throw RunFailure({"the periodic sleep failed (SetWaitableTimer): ", last_os_error_text().view()});
    }
    if (::WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) {
      throw RunFailure({"the periodic sleep failed (WaitForSingleObject): ", last_os_error_text().view()});
    }
  }
  while (clock_.now().nanoseconds < release.nanoseconds) {
    YieldProcessor();
  }
  return true;
}

}  // namespace quendrix
