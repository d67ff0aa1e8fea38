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

// CPUs written for people: as a list, with ranges, and in words; each
// range read back as the same CPUs.
TEST(CpuListText, WritesTheCpusAsTheKernelAndASentenceDo) {
  const struct {
    std::vector<unsigned> cpus;
    std::string_view list;
    std::string_view ranges;
    std::string_view words;
  } cases[] = {
      {{7}, "7", "7", "CPU 7"},
      {{7, 8}, "7,8", "7,8", "CPUs 7 and 8"},
      {{0, 1, 2, 3, 8}, "0,1,2,3,8", "0-3,8", "CPUs 0, 1, 2, 3 and 8"},
      {{1, 3, 4, 5, 9, 10}, "1,3,4,5,9,10", "1,3-5,9,10", "CPUs 1, 3, 4, 5, 9 and 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(cpu_list_text(c.cpus), c.list);
    EXPECT_EQ(cpu_ranges_text(c.cpus), c.ranges);
    EXPECT_EQ(cpus_in_words(c.cpus), c.words);
    EXPECT_EQ(parse_cpu_list(c.ranges), c.cpus);
  }
  EXPECT_EQ(cpu_list_text({}), "none");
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
