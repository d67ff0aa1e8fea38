// The profile's own text: lines broken to fit with a hanging indent, a
// latency in a sentence, and a count with its noun.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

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
      {"1.07 to 1.09, p < 0.001)", 20, "1.07 to 1.09,\n  p < 0.001)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped(c.text, c.width, "", "  "), c.wrapped);
  }
  EXPECT_EQ(wrapped("aa bb cc", 7, "> ", "  "), "> aa bb\n  cc\n");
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

}  // namespace
}  // namespace quendrix
