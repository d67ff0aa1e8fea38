// The profile's clock on POSIX systems other than Linux:
// clock_gettime(CLOCK_MONOTONIC), the clock of quendrix-bench, read fenced
// (fence.hpp). Whether such a system keeps its time with the time-stamp
// counter, and so whether the counter runs in step with that clock on every
// CPU, is not known here: the counter is not offered.
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/timer.hpp"

namespace quendrix {

ClockChoice choose_profile_clock() {
  ClockCandidates candidates;
  candidates.monotonic_source = "clock_gettime(CLOCK_MONOTONIC)";
  candidates.monotonic_resolution_ns = clock_resolution_ns();
  candidates.not_offered = "not used: whether the system keeps its time with it is not known here";
  return choose_clock(read_cpuid(), candidates, CALIBRATION_NS);
}

}  // namespace quendrix
