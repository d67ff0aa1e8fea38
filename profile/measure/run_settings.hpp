// The table of run settings: a row per setting of RunOptions that a result
// records, with its key in the files, its one label for people, its unit,
// its field, whether it changes the work (what the steps compute, so that
// two runs' checksums can be compared only where it is the same) and the
// commands that have it. Every output's configuration, the rounds file's
// settings and both comparisons' rule of the same work and their lists of
// differences are read from it: a new setting is one row here and its use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "profile/measure/runs.hpp"

namespace quendrix {

// How a setting's value reads: a count, a time in nanoseconds or
// microseconds, a flag, a list of CPUs, or one of a few names.
enum class SettingUnit : std::uint8_t { count, nanoseconds, microseconds, flag, cpu_list, choice };

// The commands that have a setting: the profile, whose every output's
// configuration holds it; and ab too, which reads it from each program's
// result, keeps it in its rounds file and compares it across the programs.
enum class SettingCommands : std::uint8_t { profile, profile_and_ab };

// The deadline a periodic run is held to: --deadline, or else the period;
// nothing back to back.
constexpr std::optional<std::uint64_t> periodic_deadline(const RunOptions& options) noexcept {
  return options.period_ns ? std::optional<std::uint64_t>(deadline_of(options)) : std::nullopt;
}

// Where a setting's value is: a field of RunOptions, or a function of them
// for a value that follows from others (the deadline).
using SettingField = std::variant<std::uint64_t RunOptions::*, std::optional<std::uint64_t> RunOptions::*,
                                  std::optional<unsigned> RunOptions::*, bool RunOptions::*,
                                  std::vector<unsigned> RunOptions::*, BreakOn RunOptions::*,
                                  std::optional<std::uint64_t> (*)(const RunOptions&) noexcept>;

struct RunSetting {
  std::string_view key;    // in the files' configuration: "period_ns"
  std::string_view label;  // for people, in every output and comparison: "period"
  SettingUnit unit;
  SettingField field;
  bool changes_work;  // runs that differ in it do different arithmetic
  SettingCommands commands;
  // What its absence means, where a comparison says so.
  std::string_view absent = "none";
};

inline constexpr auto RUN_SETTINGS = std::to_array<RunSetting>({
    {"repetitions", "runs", SettingUnit::count, &RunOptions::repetitions, false,
     SettingCommands::profile_and_ab},
    {"iterations", "timed steps per run", SettingUnit::count, &RunOptions::iterations, true,
     SettingCommands::profile_and_ab},
    {"warmup", "warm-up steps per run", SettingUnit::count, &RunOptions::warmup, true,
     SettingCommands::profile_and_ab},
    {"cpu", "CPU to pin to", SettingUnit::count, &RunOptions::cpu, false, SettingCommands::profile},
    {"period_ns", "period", SettingUnit::nanoseconds, &RunOptions::period_ns, false,
     SettingCommands::profile_and_ab, "none (back to back)"},
    {"deadline_ns", "deadline", SettingUnit::nanoseconds, periodic_deadline, false, SettingCommands::profile},
    {"duration_ns", "duration of a run", SettingUnit::nanoseconds, &RunOptions::duration_ns, true,
     SettingCommands::profile_and_ab},
    {"break_above_ns", "break above", SettingUnit::nanoseconds, &RunOptions::break_above_ns, true,
     SettingCommands::profile_and_ab},
    {"priority", "real-time priority", SettingUnit::count, &RunOptions::priority, false,
     SettingCommands::profile},
    {"mlock", "memory locked", SettingUnit::flag, &RunOptions::mlock, false, SettingCommands::profile},
    {"cpu_dma_latency_us", "idle wake-up limit", SettingUnit::microseconds, &RunOptions::cpu_dma_latency_us,
     false, SettingCommands::profile},
    {"cpus", "CPUs of the loops", SettingUnit::cpu_list, &RunOptions::cpus, false, SettingCommands::profile},
    {"offset_ns", "offset between the loops", SettingUnit::nanoseconds, &RunOptions::offset_ns, false,
     SettingCommands::profile},
    {"break_on", "break on", SettingUnit::choice, &RunOptions::break_on, false, SettingCommands::profile},
    {"histogram_cap_us", "histogram file's cap", SettingUnit::microseconds, &RunOptions::histogram_cap_us,
     false, SettingCommands::profile},
});

inline constexpr std::size_t RUN_SETTING_COUNT = RUN_SETTINGS.size();

// The place of the setting `key` in RUN_SETTINGS; its size if there is none.
constexpr std::size_t setting_index(std::string_view key) noexcept {
  for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
    if (RUN_SETTINGS[i].key == key) {
      return i;
    }
  }
  return RUN_SETTING_COUNT;
}

// Whether a setting always has a value (a count of the steps), rather than
// being given or not (a time or a break that ends them, a priority).
constexpr bool always_given(const RunSetting& setting) noexcept {
  return std::holds_alternative<std::uint64_t RunOptions::*>(setting.field);
}

// The label with its unit where its value is a bare number in that unit:
// "period (ns)", "runs".
std::string_view labelled_with_unit(const RunSetting& setting);

// The numbers of a run's settings, one per row of RUN_SETTINGS: nothing for
// a setting not given, or that is no number (a list, a name); a flag 0 or 1.
// What the comparisons compare.
using SettingNumbers = std::array<std::optional<std::uint64_t>, RUN_SETTING_COUNT>;

std::optional<std::uint64_t> setting_number(const RunSetting& setting, const RunOptions& options);
SettingNumbers setting_numbers(const RunOptions& options);

// Sets the field of `setting` in `options` to `number` (nothing: not
// given); false, and nothing set, for a setting that is no number of its own
// (a list, a name, the deadline that follows from the period) or a number
// its field cannot hold.
bool set_setting_number(const RunSetting& setting, RunOptions& options, std::optional<std::uint64_t> number);

}  // namespace quendrix
