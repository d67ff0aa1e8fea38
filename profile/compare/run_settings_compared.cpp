// The settings compared (run_settings_compared.hpp).
#include "profile/compare/run_settings_compared.hpp"

#include <cstddef>
#include <optional>

#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// An absent value takes the setting's own wording for absence, so a missing number never reads as
// 0.
std::string value_text(const RunSetting& setting, const std::optional<std::uint64_t>& value) {
  if (!value) {
    return std::string(setting.absent);
  }
  switch (setting.unit) {
    case SettingUnit::nanoseconds:
      return duration_text(*value);
    case SettingUnit::microseconds:
      return decimal(*value) + "us";
    case SettingUnit::flag:
      return *value != 0 ? "yes" : "no";
    // These have no suffix: they leave the switch for the plain number below.
    case SettingUnit::count:
    case SettingUnit::cpu_list:
    case SettingUnit::choice:
      break;
  }
  return decimal(*value);
}

}  // namespace

bool same_work(const SettingNumbers& base, const SettingNumbers& other) {
  for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
    const RunSetting& setting = RUN_SETTINGS.at(i);
    if (!setting.changes_work) {
      continue;
    }
    // Two empty optionals compare equal, so a setting that must be given is also checked for
    // presence. Any other setting that changes the work must be absent from both: even the same
    // value on each side, say 5 and 5, makes the work count as different.
    const bool same =
        always_given(setting) ? base.at(i) && base.at(i) == other.at(i) : !base.at(i) && !other.at(i);
    if (!same) {
      return false;
    }
  }
  return true;
}

std::vector<SettingDifference> setting_differences(const SettingNumbers& base, const SettingNumbers& other,
                                                   SettingCommands commands) {
  std::vector<SettingDifference> differences;
  for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
    const RunSetting& setting = RUN_SETTINGS.at(i);
    // Only profile_and_ab narrows the table; any other `commands` lets every setting through.
    if (commands == SettingCommands::profile_and_ab && setting.commands != SettingCommands::profile_and_ab) {
      continue;
    }
    // Absent against a given 0 counts as a difference; absent on both sides does not.
    if (base.at(i) != other.at(i)) {
      differences.push_back(
          {setting.label, value_text(setting, base.at(i)), value_text(setting, other.at(i))});
    }
  }
  return differences;
}

}  // namespace quendrix
