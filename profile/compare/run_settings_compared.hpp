// What both comparisons, of result files and of ab's rounds, say of two
// runs' settings (measure/run_settings.hpp): whether their checksums count
// the same work, and which settings differ, each by its one label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/measure/run_settings.hpp"

namespace quendrix {

// A run setting that differs between the base and another: settings
// differ, the arithmetic need not.
struct SettingDifference {
  std::string_view name;
  std::string base;
  std::string other;
};

// Whether two runs' checksums count the same steps from the same state:
// every setting that changes the work given and the same, and none that
// cuts the steps short (a time, a break) given on either.
bool same_work(const SettingNumbers& base, const SettingNumbers& other);

// The settings of `commands` whose values differ, in the table's order, each
// value as people read it ("1ms", "none (back to back)").
std::vector<SettingDifference> setting_differences(const SettingNumbers& base, const SettingNumbers& other,
                                                   SettingCommands commands);

}  // namespace quendrix
