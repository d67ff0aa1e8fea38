// The table of run settings (run_settings.hpp).
#include "profile/measure/run_settings.hpp"

#include <limits>
#include <string>

namespace quendrix {
namespace {

// Overloads of a visitor, one per field's type.
template <typename... Visitors>
struct Overloads : Visitors... {
  using Visitors::operator()...;
};
// (Clang before 17 deduces no aggregate's arguments by itself.)
template <typename... Visitors>
Overloads(Visitors...) -> Overloads<Visitors...>;

}  // namespace

// The returned view points into the static table of strings, so it stays valid after the call. The
// table is built once, on the first call, by a single thread while others wait.
std::string_view labelled_with_unit(const RunSetting& setting) {
  static const std::array<std::string, RUN_SETTING_COUNT> labels = [] {
    std::array<std::string, RUN_SETTING_COUNT> texts;
    for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
      const RunSetting& row = RUN_SETTINGS.at(i);
      texts.at(i) = std::string(row.label);
      // Only the two time units add a suffix: "idle wake-up limit" becomes "idle wake-up limit
      // (us)", while a flag, a list or a choice keeps its bare label.
      if (row.unit == SettingUnit::nanoseconds) {
        texts.at(i) += " (ns)";
      } else if (row.unit == SettingUnit::microseconds) {
        texts.at(i) += " (us)";
      }
    }
    return texts;
  }();
  // A key that is in no row gives RUN_SETTING_COUNT, one past the end, and at() then throws
  // std::out_of_range.
  return labels.at(setting_index(setting.key));
}

// The type of the member pointer in the row picks the overload. Each must return the same optional
// type, as std::visit requires, and a new alternative in SettingField does not compile until it
// has an overload here and in set_setting_number.
std::optional<std::uint64_t> setting_number(const RunSetting& setting, const RunOptions& options) {
  return std::visit(
      Overloads{
          [&](std::uint64_t RunOptions::*field) -> std::optional<std::uint64_t> { return options.*field; },
          [&](std::optional<std::uint64_t> RunOptions::*field) { return options.*field; },
          [&](std::optional<unsigned> RunOptions::*field) -> std::optional<std::uint64_t> {
            // The value is widened only when present, so a given 0 stays distinct from a setting
            // not given.
            return options.*field ? std::optional<std::uint64_t>(*(options.*field)) : std::nullopt;
          },
          [&](bool RunOptions::*field) -> std::optional<std::uint64_t> { return options.*field ? 1 : 0; },
          [](std::vector<unsigned> RunOptions::*) -> std::optional<std::uint64_t> { return std::nullopt; },
          [](BreakOn RunOptions::*) -> std::optional<std::uint64_t> { return std::nullopt; },
          [&](std::optional<std::uint64_t> (*derived)(const RunOptions&) noexcept) {
            return derived(options);
          }},
      setting.field);
}

SettingNumbers setting_numbers(const RunOptions& options) {
  SettingNumbers numbers;
  for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
    // Entry i belongs to row i of RUN_SETTINGS, so reordering the rows reorders these numbers too.
    numbers.at(i) = setting_number(RUN_SETTINGS.at(i), options);
  }
  return numbers;
}

bool set_setting_number(const RunSetting& setting, RunOptions& options, std::optional<std::uint64_t> number) {
  return std::visit(
      Overloads{[&](std::uint64_t RunOptions::*field) {
                  // A plain count has no state for "not given", so an absent number is refused.
                  if (!number) {
                    return false;
                  }
                  options.*field = *number;
                  return true;
                },
                [&](std::optional<std::uint64_t> RunOptions::*field) {
                  options.*field = number;
                  return true;
                },
                [&](std::optional<unsigned> RunOptions::*field) {
                  // Tested before the cast, which would wrap: with a 32-bit unsigned, 4294967296
                  // would be stored as 0.
                  if (number && *number > std::numeric_limits<unsigned>::max()) {
                    return false;
                  }
                  options.*field =
                      number ? std::optional<unsigned>(static_cast<unsigned>(*number)) : std::nullopt;
                  return true;
                },
                [&](bool RunOptions::*field) {
                  // A flag takes just 0 or 1; a 2 or an absent number leaves the field as it was.
                  if (!number || *number > 1) {
                    return false;
                  }
                  options.*field = *number == 1;
                  return true;
                },
                [](std::vector<unsigned> RunOptions::*) { return false; },
                [](BreakOn RunOptions::*) { return false; },
                [](std::optional<std::uint64_t> (*)(const RunOptions&) noexcept) { return false; }},
      setting.field);
}

}  // namespace quendrix
