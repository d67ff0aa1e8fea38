// The readers of what a profile says of its settings: compare's reader of
// result files and ab's reader of what its programs print take the same
// document, and refuse alike a setting that is no count.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/results/summary.hpp"
#include "profile/rounds/program_result.hpp"
#include "tests/profile_fixture.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// A profile's JSON document of the fixture, with `key` of its configuration
// set to `value` as it is written (a number's own text).
std::string with_setting(std::string_view key, std::string_view value) {
  Json document = Json::parse(json_report(
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture()))));
  const std::string marker = "\"@VALUE@\"";
  document["config"][std::string(key)] = "@VALUE@";
  std::string text = document.dump();
  text.replace(text.find(marker), marker.size(), value);
  return text;
}

// The message each reader gives for the document, or "" when it reads it.
std::string result_refusal(const std::string& text) {
  try {
    parse_result(text, "file.json");
  } catch (const ResultError& error) {
    return error.what();
  }
  return "";
}

std::string program_refusal(const std::string& text) {
  try {
    read_program_output(text);
  } catch (const ResultError& error) {
    return error.what();
  }
  return "";
}

// ab names the program before its reader's words.
const std::string PROGRAM_START = "printed a result that does not read: ";

TEST(SettingsRead, ASettingThatIsNoCountIsRefusedByBothReaders) {
  constexpr auto KEYS = std::to_array<std::string_view>(
      {"iterations", "warmup", "repetitions", "period_ns", "duration_ns", "break_above_ns", "cpu"});
  struct Hostile {
    std::string_view text;   // as the file has it
    std::string_view shown;  // as the message gives it
  };
  constexpr auto VALUES = std::to_array<Hostile>({
      {"1e300", "1e+300"},
      {"18446744073709551616", "18446744073709551616"},  // 2^64
      {"1e19999", ""},                                   // beyond a double: its own refusal
      {"-1", "-1"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"2.5", "2.5"},
      {"4e-300", "4e-300"},
  });
  for (const std::string_view key : KEYS) {
    for (const Hostile& value : VALUES) {
      SCOPED_TRACE(std::string(key) + " = " + std::string(value.text));
      const std::string text = with_setting(key, value.text);
      const std::string expected = value.shown.empty() ? std::string("a number beyond the range of a double")
                                                       : "config." + std::string(key) + " is " +
                                                             std::string(value.shown) + ", not a count";
      EXPECT_EQ(result_refusal(text).substr(0, expected.size()), expected);
      EXPECT_EQ(program_refusal(text).substr(0, PROGRAM_START.size() + expected.size()),
                PROGRAM_START + expected);
    }
  }
}

TEST(SettingsRead, TheLargestCountsADoubleHoldsAreRead) {
  struct Edge {
    std::string_view text;
    std::uint64_t count;
  };
  constexpr auto EDGES = std::to_array<Edge>({
      {"0", 0},
      {"-0.0", 0},
      {"1e19", 10000000000000000000U},
      {"18446744073709549568", 18446744073709549568U},  // the largest double below 2^64
      {"3000.0", 3000},
  });
  for (const Edge& edge : EDGES) {
    SCOPED_TRACE(edge.text);
    const std::string text = with_setting("iterations", edge.text);
    EXPECT_EQ(result_refusal(text), "");
    const ProgramRun run = read_program_output(text);
    EXPECT_EQ(run.settings.iterations, edge.count);
  }
  // As the profile wrote it, a setting absent is null, and reads as none.
  EXPECT_FALSE(read_program_output(with_setting("period_ns", "null")).settings.period_ns);
}

// ab's mean step without stalls, read from a profile's document: the time
// of the steps that did not stall over their number.
TEST(ProfileRead, TheMeanStepWithoutStallsCountsOnlyTheStepsThatDidNotStall) {
  Json document = Json::parse(json_report(
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture()))));
  const auto total = document["steps"]["total_ns"].get<double>();
  const auto count = document["steps"]["count"].get<std::uint64_t>();
  const std::uint64_t stalls = count / 100;
  ASSERT_GT(stalls, 0U);
  document["noise"]["stall_count"] = stalls;
  document["noise"]["stall_total_ns"] = std::floor(total / 4.0);
  const ProgramRun run = read_program_output(document.dump());
  ASSERT_TRUE(run.steady_ns.has_value());
  EXPECT_DOUBLE_EQ(*run.steady_ns, (total - std::floor(total / 4.0)) / static_cast<double>(count - stalls));
}

}  // namespace
}  // namespace quendrix
