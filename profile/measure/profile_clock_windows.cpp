// The profile's clock on Windows: the time-stamp counter where the
// processor's is invariant, calibrated against the performance counter
// that MonotonicClock reads, and the performance counter itself where it
// is not, each read fenced (fence.hpp). The performance counter ticks at
// 10 MHz on current systems, so its readings move in steps of 100 ns, and
// under Wine one costs about 100 ns; the counter's cost a fifth of that and
// move in the processor's own steps.
#include <windows.h>

#include "profile/measure/fence.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/timer.hpp"

namespace quendrix {
namespace {

// Neither call fails on Windows XP and later; MonotonicClock, which the
// profile reads first, reports a failure if one ever does.
std::uint64_t performance_counter(void* /*context*/) {
  LARGE_INTEGER ticks{};
  ::QueryPerformanceCounter(&ticks);
  return static_cast<std::uint64_t>(ticks.QuadPart);
}

std::uint64_t tsc(void* /*context*/) { return fenced_time_stamp_counter(); }

}  // namespace

ClockChoice choose_profile_clock() {
  ClockCandidates candidates;
  candidates.monotonic_source = "QueryPerformanceCounter";
  candidates.monotonic_resolution_ns = clock_resolution_ns();
  LARGE_INTEGER frequency{};
  if (::QueryPerformanceFrequency(&frequency) != 0 && frequency.QuadPart > 0) {
    candidates.tsc_counters = CalibrationCounters{performance_counter, tsc, nullptr,
                                                  static_cast<std::uint64_t>(frequency.QuadPart)};
  } else {
    candidates.not_offered = "not used: the performance counter has no frequency to calibrate it against";
  }
  return choose_clock(read_cpuid(), candidates, CALIBRATION_NS);
}

}  // namespace quendrix
