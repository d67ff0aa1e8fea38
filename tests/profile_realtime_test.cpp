// The kernel's CPU lists, as the notes on isolated, tickless and sibling
// CPUs read them.
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "profile/measure/realtime.hpp"

namespace quendrix {
namespace {

// The list comes back ascending with repeats merged, so "5,1,5,0-1" gives 0, 1, 5.
TEST(ParseCpuList, ReadsSinglesAndRangesInAnyOrder) {
  const struct {
    std::string_view text;
    std::vector<unsigned> cpus;
  } cases[] = {
      {"", {}},
      {"\n", {}},
      {"3", {3}},
      {"0-3", {0, 1, 2, 3}},
      {"2-3,8,10-11\n", {2, 3, 8, 10, 11}},
      {"5,1,5,0-1", {0, 1, 5}},
      {"7-7", {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::vector<unsigned>> cpus = parse_cpu_list(c.text);
    // Stops the test before the next line dereferences an empty optional; text without CPUs must
    // still give a list, an empty one.
    ASSERT_TRUE(cpus);
    EXPECT_EQ(*cpus, c.cpus);
  }
}

TEST(ParseCpuList, RefusesWhatIsNoCpuList) {
  // "0-99999999" is well formed and ascending, so only its size can rule it out; "3-1" runs
  // backwards.
  for (const std::string_view text : {"x", "1,", ",1", "3-1", "1-", "-1", "1 2", "0-99999999", "1:2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_cpu_list(text));
  }
}

}  // namespace
}  // namespace quendrix
