// ProfileClock: the clock of every reading the profile takes of its steps,
// its sine sets and its own cost, and how the platform chooses it.
//
// It reads on the scale of the monotonic clock (bench/clock.hpp): the
// platform's monotonic clock itself, or the time-stamp counter scaled onto
// it (tsc.hpp) where the processor's is invariant and the platform prefers
// it. So its readings mix with the monotonic clock's, as the periodic timer
// mixes them. The run's total and quendrix-bench's two readings stay on the
// monotonic clock.
//
// A reading goes through one function pointer: the platform's clock or the
// counter, each fenced on both sides (fence.hpp), or a test's scripted
// clock. Every loop of the profile reads it the same way (timed_step.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bench/clock.hpp"
#include "profile/measure/tsc.hpp"

namespace quendrix {

class ProfileClock {
 public:
  // Reads `clock`: its scale and its context are the function's to use.
  using ReadFunction = ClockReading (*)(const ProfileClock& clock);

  // The monotonic clock (clock_gettime on Linux, QueryPerformanceCounter on
  // Windows), fenced: read_fenced_monotonic_clock.
  ProfileClock() noexcept;

  // A clock of the caller's, such as a test's scripted one, which `read`
  // reads with `context` (context()): the monotonic clock itself, whose
  // readings the periodic timer sleeps until as they are, or with
  // `scaled_counter` a counter scaled onto it, which may drift from it.
  ProfileClock(ReadFunction read, void* context, bool scaled_counter = false) noexcept
      : read_(read), context_(context), scaled_counter_(scaled_counter) {}

  // The time-stamp counter (read_time_stamp_counter), on `scale`.
  static ProfileClock time_stamp_counter(const TickScale& scale) noexcept;

  // One reading. Raises RunFailure if the platform's clock reports an error.
  [[nodiscard]] ClockReading now() const { return read_(*this); }

  [[nodiscard]] void* context() const noexcept { return context_; }
  [[nodiscard]] const TickScale& scale() const noexcept { return scale_; }
  [[nodiscard]] ReadFunction read_function() const noexcept { return read_; }
  // Whether it reads a counter scaled onto the monotonic clock rather than
  // the clock itself: the two may then drift apart over a run.
  [[nodiscard]] bool scaled_counter() const noexcept { return scaled_counter_; }

 private:
  ReadFunction read_;
  void* context_ = nullptr;
  TickScale scale_;
  bool scaled_counter_ = false;
};

// The clock the profile reads, what it is, and why.
struct ClockChoice {
  ProfileClock clock;
  std::string source = "the monotonic clock";  // "clock_gettime(CLOCK_MONOTONIC)", ...
  std::uint64_t claimed_resolution_ns = 1;     // as the platform states it, at least 1
  // What the processor says of its time-stamp counter and whether it is
  // used: "invariant (CPUID); used, read with lfence; rdtsc; lfence", "not
  // invariant (CPUID): its rate may change with the power state; not used"
  std::string tsc = "not looked at";
  // The calibration of the counter, when one was made (even when it was
  // then not trusted).
  std::optional<TscCalibration> calibration;
  bool uses_tsc = false;
  // The counters it was calibrated with, to calibrate it again over the run.
  CalibrationCounters counters;
  // Why a counter the processor offers is not used after all, for the
  // notes; empty when nothing needs saying.
  std::string note;
};

// What a platform offers the choice: its monotonic clock, and how to
// calibrate the time-stamp counter against that clock's counter, if at all.
struct ClockCandidates {
  std::string monotonic_source;  // "QueryPerformanceCounter"
  std::uint64_t monotonic_resolution_ns = 1;
  std::optional<CalibrationCounters> tsc_counters;  // nothing: the TSC is not offered
  std::string not_offered;  // why the platform does not offer it ("not used on Linux: ...")
};

// The time-stamp counter where the processor's is usable (`cpuid`), the
// platform offers it and its calibration over `calibration_ns` is
// trusted; the monotonic clock otherwise, with a note when a usable counter
// could not be calibrated.
ClockChoice choose_clock(const std::optional<CpuidAnswers>& cpuid, const ClockCandidates& candidates,
                         std::uint64_t calibration_ns);

// The profile's clock on this platform: the time-stamp counter where it is
// invariant (on Linux, where the kernel keeps its time with it too),
// calibrated for CALIBRATION_NS against the monotonic clock (Windows: the
// performance counter; Linux: clock_gettime), and the monotonic clock
// otherwise. One file per platform implements it.
ClockChoice choose_profile_clock();

}  // namespace quendrix
