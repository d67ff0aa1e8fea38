// The progress line of a long profile, on standard error.
#pragma once

#include <cstdint>

#include "bench/clock.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {

// A progress line on standard error for long runs, redrawn in place with a
// carriage return, at most four times a second and only once a second has
// passed, so a short run prints nothing. It is only ever enabled for a
// terminal; a disabled one writes nothing.
class ProgressLine {
 public:
  ProgressLine(bool enabled, TextWriter write) noexcept : enabled_(enabled), write_(write) {}

  // `done` of `total` steps are done, in run `run` (from 1) of `runs`; `now`
  // is a reading of the profile's clock.
  void update(std::uint64_t done, std::uint64_t total, std::uint64_t run, std::uint64_t runs,
              ClockReading now);
  // The same for runs of a known time (a period or a duration): `elapsed_ns`
  // of the profile's time have passed and about `remaining_ns` are left.
  void update_time(std::uint64_t elapsed_ns, std::uint64_t remaining_ns, std::uint64_t run,
                   std::uint64_t runs, ClockReading now);
  [[nodiscard]] bool enabled() const noexcept { return enabled_; }
  // Clears the line, if one was drawn.
  void finish() noexcept;

 private:
  // Whether a line is due at `now`; marks it drawn if so.
  bool due(ClockReading now) noexcept;

  bool enabled_;
  TextWriter write_;
  bool started_ = false;
  bool drawn_ = false;
  ClockReading start_;
  ClockReading last_;
};

}  // namespace quendrix
