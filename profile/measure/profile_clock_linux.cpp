// The profile's clock on Linux: the time-stamp counter where the processor's
// is invariant and the kernel keeps its own time with it (its clocksource is
// "tsc": the kernel found it stable and in step on every CPU), calibrated
// against clock_gettime(CLOCK_MONOTONIC), the clock of quendrix-bench and of
// the periodic timer; that clock itself otherwise. Both are read fenced
// (fence.hpp): the vDSO's own reading of the counter waits for the
// instructions before it, but lets those after it start early, and costs
// more than the counter read alone.
#include <string>

#include "profile/measure/fence.hpp"
#include "profile/measure/kernel_files.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/timer.hpp"

namespace quendrix {
namespace {

// clock_gettime's nanoseconds: a reference of 10^9 ticks a second.
std::uint64_t monotonic_nanoseconds(void* /*context*/) { return MonotonicClock{}.now().nanoseconds; }

std::uint64_t tsc(void* /*context*/) { return fenced_time_stamp_counter(); }

}  // namespace

ClockChoice choose_profile_clock() {
  ClockCandidates candidates;
  candidates.monotonic_source = "clock_gettime(CLOCK_MONOTONIC)";
  candidates.monotonic_resolution_ns = clock_resolution_ns();
  const std::optional<std::string> clocksource =
      read_kernel_file("/sys/devices/system/clocksource/clocksource0/current_clocksource");
  if (clocksource && *clocksource == "tsc") {
    candidates.tsc_counters = CalibrationCounters{monotonic_nanoseconds, tsc, nullptr, NANOS_PER_SECOND};
  } else {
    candidates.not_offered =
        "not used: the kernel keeps its time with " +
        (clocksource ? "the clocksource " + *clocksource : std::string("another clock")) +
        ", not with the counter";
  }
  return choose_clock(read_cpuid(), candidates, CALIBRATION_NS);
}

}  // namespace quendrix
