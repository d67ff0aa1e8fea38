// The periodic run's timer on Linux: clock_nanosleep on CLOCK_MONOTONIC, the
// clock that MonotonicClock reads, with an absolute deadline, so a late
// wake-up does not shift the releases after it. A release that has passed
// returns at once: the call would cost tens of microseconds to return at
// once too. The thread's timer slack (by which the kernel may defer a
// wake-up to group it with others, 50 us by default) goes to 1 ns while the
// timer lives.
//
// Where the profile's clock is the time-stamp counter scaled onto the
// monotonic clock, the two drift apart over a run: the kernel slews its
// monotonic clock towards the time a time server gives (by up to 500 ppm),
// the counter runs on. So each sleep finds the release on the monotonic
// clock as it lies at that moment (a reading of it between two of the
// counter), and after waking spins on the counter until the release, in
// case the monotonic clock ran ahead within the sleep.
#include <cerrno>
#include <ctime>
#include <string>

#include <sys/prctl.h>

#include "profile/measure/stop_request.hpp"
#include "profile/measure/timer.hpp"
#include "profile/text/number_text.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

constexpr unsigned long MINIMUM_TIMER_SLACK_NS = 1;

// The thread's timer slack: read (PR_GET_TIMERSLACK, which returns it) or
// set (PR_SET_TIMERSLACK); -1 with errno on failure.
int timer_slack(int option, unsigned long value) noexcept {
  // prctl is the system's own variadic call.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return ::prctl(option, value, 0UL, 0UL, 0UL);
}

}  // namespace

std::uint64_t clock_resolution_ns() noexcept {
  timespec resolution{};
  if (::clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
    return 1;
  }
  const std::uint64_t nanoseconds = static_cast<std::uint64_t>(resolution.tv_sec) * NANOS_PER_SECOND +
                                    static_cast<std::uint64_t>(resolution.tv_nsec);
  return nanoseconds == 0 ? 1 : nanoseconds;
}

SystemTimer::SystemTimer(const ProfileClock& clock)
    : clock_(clock), mechanism_("clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME)") {
  const int previous = timer_slack(PR_GET_TIMERSLACK, 0);
  if (previous < 0 || timer_slack(PR_SET_TIMERSLACK, MINIMUM_TIMER_SLACK_NS) != 0) {
    throw RunFailure(
        {"cannot set the timer slack to 1 ns (prctl PR_SET_TIMERSLACK): ", last_os_error_text().view()});
  }
  previous_slack_ns_ = static_cast<std::uint64_t>(previous);
  const int slack = timer_slack(PR_GET_TIMERSLACK, 0);
  mechanism_ += ", timer slack " +
                (slack < 0 ? std::string("unknown") : decimal(static_cast<std::uint64_t>(slack)) + " ns");
}

SystemTimer::~SystemTimer() {
  static_cast<void>(timer_slack(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_slack_ns_)));
}

bool SystemTimer::sleep_until(ClockReading release) {
  const ClockReading now = clock_.now();
  if (now.nanoseconds >= release.nanoseconds) {
    return true;
  }
  std::uint64_t deadline_ns = release.nanoseconds;
  if (clock_.scaled_counter()) {
    const ClockReading monotonic = MonotonicClock{}.now();
    const ClockReading after = clock_.now();
    const std::uint64_t middle = now.nanoseconds + nanoseconds_between(now, after) / 2;
    deadline_ns = monotonic.nanoseconds + nanoseconds_between(ClockReading{middle}, release);
  }
  timespec deadline{};
  deadline.tv_sec = static_cast<std::time_t>(deadline_ns / NANOS_PER_SECOND);
  deadline.tv_nsec = static_cast<long>(deadline_ns % NANOS_PER_SECOND);
  for (;;) {
    // clock_nanosleep returns the error rather than setting errno. With an
    // absolute deadline an interrupted sleep simply sleeps again, unless the
    // signal asked the runs to stop.
    const int error = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    if (error == 0) {
      break;
    }
    if (error != EINTR) {
      throw RunFailure({"the periodic sleep failed (clock_nanosleep): ", os_error_text(error).view()});
    }
    if (stop_requested()) {
      return false;
    }
  }
  if (clock_.scaled_counter()) {
    while (clock_.now().nanoseconds < release.nanoseconds) {
    }
  }
  return true;
}

}  // namespace quendrix
