// The report's number formats and the elapsed-time text.
#include <string_view>

#include <gtest/gtest.h>

#include "report/elapsed_text.hpp"
#include "report/number_format.hpp"
#include "report/terminal_text.hpp"

namespace quendrix {
namespace {

TEST(FormatFixed, RoundsTheExactValueWithTiesToEven) {
  const struct {
    double value;
    int decimals;
    std::string_view text;
  } cases[] = {
      {0.25, 1, "0.2"},  // exact tie: even digit
      {0.75, 1, "0.8"},  // exact tie: even digit
      {0.35, 1, "0.3"},  // the double nearest 0.35 lies below it
      {0.0, 1, "0.0"},
      {0.0, 3, "0.000"},
      {0.0, 4, "0.0000"},
      {0.5, 0, "0"},  // tie at the point
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-0.25, 1, "-0.2"},
      {-1.0, 4, "-1.0000"},
      {0.0005, 3, "0.001"},  // stored value above 0.0005
      {779.55, 1, "779.5"},  // stored value below 779.55
      {3177711982.46484375, 4, "3177711982.4648"},
      {1e22, 1, "10000000000000000000000.0"},  // no exponent
      {123456789.0, 3, "123456789.000"},       // no grouping
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_fixed(c.value, c.decimals).view(), c.text);
  }
}

TEST(FormatFixed, FitsTheLongestDouble) {
  const auto text = format_fixed(-1.7976931348623157e308, MAX_FIXED_DECIMALS);
  EXPECT_EQ(text.view().size(), 1 + 309 + 1 + MAX_FIXED_DECIMALS);
  EXPECT_EQ(text.view().substr(0, 5), "-1797");
}

TEST(FormatInteger, PrintsPlainDecimal) {
  const struct {
    std::int64_t value;
    std::string_view text;
  } cases[] = {
      {0, "0"},
      {100000, "100000"},
      {-42, "-42"},
      {INT64_MIN, "-9223372036854775808"},
      {INT64_MAX, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_integer(c.value).view(), c.text);
  }
}

TEST(FormatElapsed, ChoosesTheUnitAndPrintsExactDigits) {
  const struct {
    std::uint64_t seconds;
    std::uint32_t nanoseconds;
    std::string_view text;
  } cases[] = {
      {0, 0, "0ns"},
      {0, 999, "999ns"},
      {0, 1000, "1\xC2\xB5s"},
      {0, 1500, "1.5\xC2\xB5s"},
      {0, 1250, "1.25\xC2\xB5s"},
      {0, 999999, "999.999\xC2\xB5s"},
      {0, 1000000, "1ms"},
      {0, 12500000, "12.5ms"},
      {0, 77955828, "77.955828ms"},
      {0, 999999999, "999.999999ms"},
      {2, 0, "2s"},
      {2, 50000000, "2.05s"},
      {1, 1, "1.000000001s"},
      {1, 999999999, "1.999999999s"},
      {3, 1000000, "3.001s"},  // whole seconds win over the millisecond threshold
      {18446744073709551615ULL, 999999999, "18446744073709551615.999999999s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_elapsed(ElapsedTime{c.seconds, c.nanoseconds}).view(), c.text);
  }
}

// A latency in a sentence: the largest unit it reaches, whole or with one
// decimal.
TEST(TimeText, TakesTheLargestUnitTheValueReaches) {
  const struct {
    double ns;
    std::string_view text;
  } cases[] = {
      {0.0, "0 ns"},
      {999.0, "999 ns"},
      {999.4, "999.4 ns"},
      {1000.0, "1 \xC2\xB5s"},
      {1500.0, "1.5 \xC2\xB5s"},
      {1000000.0, "1 ms"},
      {20.9e6, "20.9 ms"},
      {1.07e6, "1.1 ms"},  // near a whole number, but not one
      {1e9, "1 s"},
      {2.34e9, "2.3 s"},
      {1e12, "1000 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(time_text(c.ns), c.text);
  }
}

TEST(Counted, TakesTheSingularForOneAlone) {
  const struct {
    std::uint64_t count;
    std::string_view text;
  } cases[] = {
      {0, "0 runs"}, {1, "1 run"}, {2, "2 runs"}, {11, "11 runs"}, {UINT64_MAX, "18446744073709551615 runs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(counted(c.count, "run", "runs"), c.text);
  }
}

TEST(Wrapped, BreaksAtSpacesWithAHangingIndent) {
  const struct {
    std::string_view text;
    std::size_t width;
    std::string_view wrapped;
  } cases[] = {
      {"one two three", 13, "one two three\n"},
      {"one two three", 12, "one two\n  three\n"},
      // The spaces where a line breaks go; those inside a line stay.
      {"one  two   three", 8, "one  two\n  three\n"},
      {"  one two ", 20, "one two\n"},
      {"", 10, "\n"},
      // A word longer than a line stays whole.
      {"a /a/very/long/path b", 6, "a\n  /a/very/long/path\n  b\n"},
      // The micro sign counts as one character.
      {"5 \xC2\xB5s 7 \xC2\xB5s", 9, "5 \xC2\xB5s 7 \xC2\xB5s\n"},
      // A value is never cut from its name.
      {"a ratio of 0.92, p = 0.429)", 22, "a ratio of 0.92,\n  p = 0.429)\n"},
      {"U = 213 of 400", 9, "U = 213\n  of 400\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped(c.text, c.width, "", "  "), c.wrapped);
  }
  EXPECT_EQ(wrapped("aa bb cc", 7, "> ", "  "), "> aa bb\n  cc\n");
}

}  // namespace
}  // namespace quendrix
