// Durations on the command line: a number and a unit, as in 1ms or 250us.
// profile/text/time_text.hpp writes them back (duration_text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendrix {

// The durations an option accepts, in nanoseconds, both ends included.
// `min_is_resolution` says that the lower end is the clock's granularity, so
// that the error line can say why.
struct DurationRange {
  std::uint64_t min_ns = 1;
  std::uint64_t max_ns = 0;
  bool min_is_resolution = false;
};

// A parsed duration, or the error line (after "quendrix-profile: ").
struct DurationResult {
  std::uint64_t nanoseconds = 0;
  std::string error;
};

// Parses the value `text` of the option `option`: decimal digits, an
// optional point and fraction digits, and one of the units ns, us, ms, s, m
// (minutes), h and d (days of 24 hours) (1ms, 250us, 1.5ms, 2s, 90m, 12h,
// 3d); a bare 0 is zero. The value must be a whole
// number of nanoseconds within `range`. Refuses a sign, an exponent, white
// space and anything else with one line naming the option and what it
// accepts.
DurationResult parse_duration(std::string_view option, std::string_view text, DurationRange range);

// What an option of `range` accepts, for its error lines and --help:
// "a duration from 1ns to 60s (a number and ns, us, ms, s, m, h or d, such as
// 1ms, 250us or 12h)".
std::string duration_range_text(DurationRange range);

}  // namespace quendrix
