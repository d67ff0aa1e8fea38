// The report's number formats and the elapsed-time text.
#include <string_view>

#include <gtest/gtest.h>

#include "report/elapsed_text.hpp"
#include "report/number_format.hpp"

namespace quendrix {
namespace {

// Rounding must start from the exact binary value, not from a scaled one: 0.35 * 10 gives exactly
// 3.5 in double arithmetic, which would round to 4 and print "0.4" instead of "0.3".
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
  // The sign, the 309 digits before the point, the point itself and the decimals. The largest
  // finite double, made negative, needs the most room of all finite values.
  EXPECT_EQ(text.view().size(), 1 + 309 + 1 + MAX_FIXED_DECIMALS);
  EXPECT_EQ(text.view().substr(0, 5), "-1797");
}

// INT64_MIN is the delicate case: its magnitude is one more than INT64_MAX, so it cannot be
// negated within the signed type.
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

// The unit is the largest one that leaves a whole part above zero, so 999 ns stays and 1000 ns
// becomes 1 µs. Digits are never rounded, trailing zeros are dropped, and zeros after the point
// are kept: 50000000 ns past 2 s gives "2.05s". The last row's total in nanoseconds would not fit
// in 64 bits.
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

}  // namespace
}  // namespace quendrix
