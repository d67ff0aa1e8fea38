// Durations on the command line: what a duration is, the range an option
// takes, and how a duration is written back.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "profile/cli/duration.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// Tables of literal texts are run through parse_duration, which yields either a nanosecond count
// with an empty error or a one-line error. The refusals compare whole messages, so a change of
// wording in the parser has to be matched here. The last test feeds duration_text's output back
// into the parser, tying the two formats together. The lower bound of 1 here is what makes a zero
// duration out of range.
constexpr DurationRange WIDE{1, UINT64_MAX};
// The tail of every refusal under WIDE; its upper end is UINT64_MAX nanoseconds written in
// seconds.
constexpr std::string_view WIDE_TEXT =
    "; expected a duration from 1ns to 18446744073.709551615s (a number and ns, us, ms, s, m, h or d, such "
    "as "
    "1ms, 250us or 12h)";

// Fractions must scale without rounding: 0.00000000001d is 86400000000000 / 10^11 = 864ns.
TEST(ParseDuration, ReadsANumberAndAUnitExactly) {
  const struct {
    std::string_view text;
    std::uint64_t nanoseconds;
  } cases[] = {
      {"1ns", 1},
      {"250us", 250000},
      {"1ms", 1000000},
      {"1.5ms", 1500000},
      {"2s", 2000000000},
      {"0.000001s", 1000},
      {"00.50ms", 500000},
      {"1.000000000000s", 1000000000},  // trailing zeros beyond the nanosecond are exact
      {"0.000000001s", 1},
      {"18446744073709551615ns", UINT64_MAX},
      // Minutes, hours and days, and their fractions to the nanosecond.
      {"90m", 5400000000000},
      {"12h", 43200000000000},
      {"3d", 259200000000000},
      {"1.5h", 5400000000000},
      {"0.25d", 21600000000000},
      {"0.00000000001d", 864},
      // The most days that fit 64 bits of nanoseconds.
      {"213503d", 213503 * 86400000000000ULL},
  };
  // The trace names the row's text on a failure, and EXPECT lets the remaining rows run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DurationResult result = parse_duration("--period", c.text, WIDE);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.nanoseconds, c.nanoseconds);
  }
}

// A bare 0 is refused for its range, while a bare 1000 is refused for its missing unit. One day
// past 213503d no longer fits 64 bits, and 1.000000000000001d would leave 0.0864ns over.
TEST(ParseDuration, RefusesAnythingElseWithOneLineNamingTheOptionAndItsRange) {
  const struct {
    std::string_view text;
    // Only the middle of the message; range problems show the text bare, the others quote it.
    std::string_view problem;
  } cases[] = {
      {"0", "0 is out of range"},
      {"0ms", "0ms is out of range"},
      {"-1ms", "-1ms is out of range"},
      {"-0", "-0 is out of range"},
      {"18446744073709551616ns", "18446744073709551616ns is out of range"},
      {"18446744073.709551616s", "18446744073.709551616s is out of range"},
      {"99999999999999999999s", "99999999999999999999s is out of range"},
      {"213504d", "213504d is out of range"},
      {"99999999999999999999d", "99999999999999999999d is out of range"},
      {"1H", "'1H' is not a duration"},
      {"1hd", "'1hd' is not a duration"},
      {"1.000000000000001d", "'1.000000000000001d' is not a whole number of nanoseconds"},
      {"0.0000000000001h", "'0.0000000000001h' is not a whole number of nanoseconds"},
      {"1xs", "'1xs' is not a duration"},
      {"1e999s", "'1e999s' is not a duration"},
      {"1e3us", "'1e3us' is not a duration"},
      {"1MS", "'1MS' is not a duration"},
      {"1 ms", "'1 ms' is not a duration"},
      {"+1ms", "'+1ms' is not a duration"},
      {"1.ms", "'1.ms' is not a duration"},
      {".5ms", "'.5ms' is not a duration"},
      {"1.2.3ms", "'1.2.3ms' is not a duration"},
      {"ms", "'ms' is not a duration"},
      {"1µs", "'1µs' is not a duration"},
      {"1000", "'1000' has no unit"},
      {"1.5ns", "'1.5ns' is not a whole number of nanoseconds"},
      {"0.0000000015s", "'0.0000000015s' is not a whole number of nanoseconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DurationResult result = parse_duration("--period", c.text, WIDE);
    EXPECT_EQ(result.error, "--period: " + std::string(c.problem) + std::string(WIDE_TEXT));
  }
}

TEST(ParseDuration, HoldsBothEndsOfTheRange) {
  // The third member, true, adds the granularity remark to the lower end in the message; WIDE
  // leaves it out.
  const DurationRange range{100, 60000000000, true};
  const std::string expected =
      "; expected a duration from 100ns (the clock's granularity) to 60s (a number and ns, us, ms, s, m, h "
      "or "
      "d, such as 1ms, 250us or 12h)";
  EXPECT_EQ(parse_duration("--period", "100ns", range).nanoseconds, 100U);
  EXPECT_EQ(parse_duration("--period", "60s", range).nanoseconds, 60000000000U);
  // One nanosecond below the lower end; the next check is one above the upper.
  EXPECT_EQ(parse_duration("--period", "99ns", range).error, "--period: 99ns is out of range" + expected);
  EXPECT_EQ(parse_duration("--period", "60.000000001s", range).error,
            "--period: 60.000000001s is out of range" + expected);
}

// Hours and days appear only for whole counts: 3600s becomes 1h, but 5400s stays in seconds rather
// than 1.5h or 90m.
TEST(DurationText, WritesWhatTheCommandLineReadsBack) {
  const struct {
    std::uint64_t nanoseconds;
    std::string_view text;
  } cases[] = {
      {0, "0ns"},
      {1, "1ns"},
      {999, "999ns"},
      {250000, "250us"},
      {1000000, "1ms"},
      {1500000, "1.5ms"},
      {1000001, "1.000001ms"},
      {60000000000, "60s"},
      {3599000000000, "3599s"},
      {3600000000000, "1h"},
      {5400000000000, "5400s"},
      {43200000000000, "12h"},
      {259200000000000, "3d"},
      {86400000000000000, "1000d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(duration_text(c.nanoseconds), c.text);
    // The lower bound is 0 here because WIDE would refuse the 0ns row.
    EXPECT_EQ(parse_duration("--period", c.text, {0, UINT64_MAX}).nanoseconds, c.nanoseconds);
  }
}

}  // namespace
}  // namespace quendrix
