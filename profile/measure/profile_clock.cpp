// The profile's clock and the choice between the monotonic clock and the
// time-stamp counter, the same on every platform.
#include "profile/measure/profile_clock.hpp"

#include <algorithm>
#include <cmath>

#include "profile/measure/fence.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// "20 ms", "1 us": the calibration's length as people read it.
std::string span_text(std::uint64_t ns) {
  constexpr std::uint64_t NS_PER_MS = 1000000;
  constexpr std::uint64_t NS_PER_US = 1000;
  // A length of exactly 1000000 ns already takes this branch; anything shorter is given in
  // microseconds.
  if (ns >= NS_PER_MS) {
    return fixed(static_cast<double>(ns) / static_cast<double>(NS_PER_MS), 1) + " ms";
  }
  // Whole microseconds, the rest cut off: 1500 ns reads "1 us", and less than 1000 ns reads "0
  // us".
  return decimal(ns / NS_PER_US) + " us";
}

}  // namespace

// Context, scale and the scaled-counter flag keep their member defaults, so this clock reports
// itself as the monotonic clock and not as a counter that may drift from it.
ProfileClock::ProfileClock() noexcept : read_(read_fenced_monotonic_clock) {}

ProfileClock ProfileClock::time_stamp_counter(const TickScale& scale) noexcept {
  // The constructor takes no scale, so it is set afterwards; the read function is handed the clock
  // itself and can fetch the scale from there.
  ProfileClock clock(read_time_stamp_counter, nullptr, true);
  clock.scale_ = scale;
  return clock;
}

ClockChoice choose_clock(const std::optional<CpuidAnswers>& cpuid, const ClockCandidates& candidates,
                         std::uint64_t calibration_ns) {
  // Starts out holding the monotonic clock with uses_tsc false, so every early return below falls
  // back to it by leaving both alone.
  ClockChoice choice;
  choice.source = candidates.monotonic_source + ", " + std::string(monotonic_fence_text());
  // A platform that states 0 is raised to 1, the least the field allows.
  choice.claimed_resolution_ns = std::max<std::uint64_t>(candidates.monotonic_resolution_ns, 1);
  const TscSupport support = tsc_support(cpuid);
  // This case and the next explain themselves in `tsc` alone; `note` is kept for a counter that
  // was offered but failed its calibration.
  if (!support.usable) {
    choice.tsc = support.text + "; not used";
    return choice;
  }
  if (!candidates.tsc_counters) {
    choice.tsc = support.text + "; " + candidates.not_offered;
    return choice;
  }
  const std::string reference = candidates.monotonic_source;
  // Stored before it is judged, so that a calibration then rejected still reaches the caller.
  choice.calibration = calibrate_tsc(*candidates.tsc_counters, calibration_ns);
  if (!choice.calibration) {
    choice.tsc = support.text + "; not used: " + reference + " did not advance";
    choice.note = "The time-stamp counter was not used: " + reference +
                  " did not advance while the profile calibrated the counter against it, so the steps were "
                  "read with " +
                  reference + ".";
    return choice;
  }
  const TscCalibration& calibration = *choice.calibration;
  if (!calibration.trusted) {
    // An infinite or NaN uncertainty has no figure worth printing, so words replace it.
    const std::string uncertainty = std::isfinite(calibration.uncertainty_ppm)
                                        ? "uncertain by " + fixed(calibration.uncertainty_ppm, 1) + " ppm"
                                        : "not measurable";
    choice.tsc = support.text + "; not used: its calibration was " + uncertainty;
    choice.note = "The time-stamp counter was not used: calibrated against " + reference + " over " +
                  span_text(calibration.duration_ns) + ", its rate was " + uncertainty + " (more than " +
                  fixed(MAX_CALIBRATION_PPM, 0) + " ppm are not trusted), so the steps were read with " +
                  reference + ".";
    return choice;
  }
  // Only here, with every check passed, do the clock, its source and its resolution change from
  // the monotonic ones set above.
  choice.clock = ProfileClock::time_stamp_counter(calibration.scale);
  choice.uses_tsc = true;
  choice.counters = *candidates.tsc_counters;
  choice.source = "TSC (" + std::string(counter_reading_text()) + "), calibrated against " + reference;
  // One tick of the counter, rounded up: a nanosecond at any rate above 1 GHz.
  choice.claimed_resolution_ns =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(1e9 / calibration.frequency_hz)));
  choice.tsc = support.text + "; used, read with " + std::string(counter_reading_text());
  return choice;
}

}  // namespace quendrix
