// The profile's clock on POSIX systems: clock_gettime(CLOCK_MONOTONIC), the
// clock of quendrix-bench. On Linux its vDSO reads the time-stamp counter
// itself, behind a fence, in user space; a fenced reading of the counter
// by the profile cost as much here (docs/measurements.md, "The clock"), so the
// counter is not offered.
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/timer.hpp"

namespace quendrix {

ClockChoice choose_profile_clock() {
  ClockCandidates candidates;
  candidates.monotonic_source = "clock_gettime(CLOCK_MONOTONIC)";
  candidates.monotonic_resolution_ns = clock_resolution_ns();
  candidates.not_offered = "not used: clock_gettime reads it as cheaply";
  return choose_clock(read_cpuid(), candidates, CALIBRATION_NS);
}

}  // namespace quendrix
