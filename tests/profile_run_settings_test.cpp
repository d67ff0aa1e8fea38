// The table of run settings and what follows from it: every output's
// configuration, each number's way in and out of RunOptions, the rule of the
// same work and the differences both comparisons list, each by one label.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "profile/compare/run_settings_compared.hpp"
#include "profile/measure/run_settings.hpp"
#include "profile/results/summary.hpp"
#include "tests/profile_fixture.hpp"

namespace quendrix {
namespace {

TEST(RunSettings, EachKeyAndLabelIsOnceAndTheConfigurationIsTheTable) {
  std::set<std::string_view> keys;
  std::set<std::string_view> labels;
  for (const RunSetting& setting : RUN_SETTINGS) {
    EXPECT_TRUE(keys.insert(setting.key).second) << setting.key;
    EXPECT_TRUE(labels.insert(setting.label).second) << setting.label;
    EXPECT_EQ(setting_index(setting.key), static_cast<std::size_t>(&setting - RUN_SETTINGS.data()));
  }
  const ProfileSummary summary =
      summarize_profile(testing::periodic_fixture(testing::setup_fixture(), false));
  const std::vector<Section> sections = summary_sections(summary);
  ASSERT_EQ(sections.front().key, "config");
  const std::vector<Field>& config = sections.front().fields;
  ASSERT_EQ(config.size(), RUN_SETTING_COUNT);
  for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
    EXPECT_EQ(config[i].key, RUN_SETTINGS.at(i).key);
    EXPECT_EQ(config[i].label, labelled_with_unit(RUN_SETTINGS.at(i)));
  }
  EXPECT_EQ(labelled_with_unit(RUN_SETTINGS.at(setting_index("period_ns"))), "period (ns)");
  EXPECT_EQ(labelled_with_unit(RUN_SETTINGS.at(setting_index("iterations"))), "timed steps per run");
  // The deadline follows from the period when --deadline is not given.
  EXPECT_EQ(std::get<std::uint64_t>(config[setting_index("deadline_ns")].value),
            testing::FIXTURE_DEADLINE_NS);
  EXPECT_EQ(std::get<std::uint64_t>(config[setting_index("period_ns")].value), testing::FIXTURE_PERIOD_NS);
}

// Every number of the table goes into RunOptions and comes back the same;
// what is no number of its own is refused, and so is a number too big for
// its field.
TEST(RunSettings, EveryNumberGoesInAndComesBack) {
  RunOptions options;
  std::uint64_t number = 1;
  for (const RunSetting& setting : RUN_SETTINGS) {
    SCOPED_TRACE(setting.key);
    const bool numeric = setting.unit != SettingUnit::cpu_list && setting.unit != SettingUnit::choice &&
                         setting.key != "deadline_ns";
    const std::uint64_t value = setting.unit == SettingUnit::flag ? 1 : ++number;
    EXPECT_EQ(set_setting_number(setting, options, value), numeric);
    if (numeric) {
      EXPECT_EQ(setting_number(setting, options), value);
    }
  }
  EXPECT_FALSE(set_setting_number(RUN_SETTINGS.at(setting_index("priority")), options, 1ULL << 40));
  EXPECT_FALSE(set_setting_number(RUN_SETTINGS.at(setting_index("mlock")), options, 2));
  // A count is never absent.
  EXPECT_FALSE(set_setting_number(RUN_SETTINGS.at(setting_index("iterations")), options, std::nullopt));
  EXPECT_TRUE(set_setting_number(RUN_SETTINGS.at(setting_index("period_ns")), options, std::nullopt));
  EXPECT_FALSE(options.period_ns.has_value());
}

TEST(RunSettings, TheSameWorkIsTheSameStepsNoneCutShort) {
  const struct {
    const char* name;
    void (*change)(RunOptions&);
    bool same;
  } cases[] = {
      {"the same", [](RunOptions&) {}, true},
      {"other timed steps", [](RunOptions& o) { o.iterations += 1; }, false},
      {"another warm-up", [](RunOptions& o) { o.warmup += 1; }, false},
      {"more runs", [](RunOptions& o) { o.repetitions += 1; }, true},
      {"a period", [](RunOptions& o) { o.period_ns = 1000000; }, true},
      {"a priority", [](RunOptions& o) { o.priority = 50; }, true},
      {"a time", [](RunOptions& o) { o.duration_ns = 1000000000; }, false},
      {"a break", [](RunOptions& o) { o.break_above_ns = 50000; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOptions base = testing::options_fixture();
    RunOptions other = base;
    c.change(other);
    EXPECT_EQ(same_work(setting_numbers(base), setting_numbers(other)), c.same);
  }
  // A break on both sides, the same, still cuts the steps short.
  RunOptions broken = testing::options_fixture();
  broken.break_above_ns = 50000;
  EXPECT_FALSE(same_work(setting_numbers(broken), setting_numbers(broken)));
}

// One label for a setting in both comparisons; ab lists only what it has.
TEST(RunSettings, BothComparisonsListADifferenceByItsOneLabel) {
  const RunOptions base = testing::options_fixture();
  RunOptions other = base;
  other.iterations = 2000;
  other.period_ns = 200000;
  other.priority = 50;
  other.cpu_dma_latency_us = 0;
  other.mlock = true;
  const std::vector<SettingDifference> files =
      setting_differences(setting_numbers(base), setting_numbers(other), SettingCommands::profile);
  const std::vector<SettingDifference> rounds =
      setting_differences(setting_numbers(base), setting_numbers(other), SettingCommands::profile_and_ab);
  ASSERT_EQ(files.size(), 6U);
  const struct {
    std::string_view name;
    std::string_view base;
    std::string_view other;
  } expected[] = {{"timed steps per run", "1001", "2000"}, {"period", "none (back to back)", "200us"},
                  {"deadline", "none", "200us"},           {"real-time priority", "none", "50"},
                  {"memory locked", "no", "yes"},          {"idle wake-up limit", "none", "0us"}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, expected[i].name);
    EXPECT_EQ(files[i].base, expected[i].base);
    EXPECT_EQ(files[i].other, expected[i].other);
  }
  ASSERT_EQ(rounds.size(), 2U);
  EXPECT_EQ(rounds[0].name, files[0].name);
  EXPECT_EQ(rounds[1].name, files[1].name);
  EXPECT_EQ(rounds[1].base, files[1].base);
}

}  // namespace
}  // namespace quendrix
