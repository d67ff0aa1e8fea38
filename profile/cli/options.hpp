// The command line of quendrix-profile.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profile/compare/comparison.hpp"
#include "profile/measure/runs.hpp"
#include "profile/output/writers.hpp"

namespace quendrix {

// The accepted ranges of the numeric options.
inline constexpr std::uint64_t MIN_REPETITIONS = 1;
inline constexpr std::uint64_t MAX_REPETITIONS = 1000;
inline constexpr std::uint64_t MIN_ITERATIONS = 1;
inline constexpr std::uint64_t MAX_ITERATIONS = 1000000000;
inline constexpr std::uint64_t MIN_WARMUP = 0;
inline constexpr std::uint64_t MAX_WARMUP = 1000000000;
// The durations, in nanoseconds: --period from the clock's granularity.
inline constexpr std::uint64_t MAX_PERIOD_NS = 60000000000;         // 60 s
inline constexpr std::uint64_t MAX_DEADLINE_NS = 60000000000;       // 60 s
inline constexpr std::uint64_t MAX_BREAK_ABOVE_NS = 60000000000;    // 60 s
inline constexpr std::uint64_t MAX_DURATION_NS = 1000000000000000;  // 10^6 s, eleven and a half days

// --fail-above accepts a percentage from 0 to this.
inline constexpr double MAX_FAIL_ABOVE_PERCENT = 1000.0;

// The run (measure/runs.hpp) and what becomes of its results.
struct ProfileOptions : RunOptions {
  const ProfileFormat* format = PROFILE_FORMATS.data();  // for standard output
  // --NAME FILE for each format of PROFILE_FORMATS, in its order.
  std::array<std::optional<std::string>, PROFILE_FORMATS.size()> files{};
  std::optional<std::string> svg_path;
  bool fail_if_unstable = false;

  friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

// quendrix-profile compare BASE.json NEW.json [MORE.json...]
struct CompareOptions {
  std::vector<std::string> files;  // the base first
  const CompareFormat* format = COMPARE_FORMATS.data();
  std::optional<double> fail_above_percent;
  std::optional<std::string> svg_path;
};

enum class CommandAction { profile, compare, help, compare_help, version, usage_error };

struct ParsedCommand {
  CommandAction action = CommandAction::profile;
  ProfileOptions options;
  CompareOptions compare;  // for compare
  std::string error;       // for usage_error: one line, without its line feed
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after '=' (--iterations 5000, --iterations=5000); a
// later option overrides an earlier one; --help and --version win over every
// other option but not over a usage error before them. `cpu_count` is the
// number of CPUs the machine reports (0 if unknown): --cpu accepts 0 to
// cpu_count - 1. `clock_resolution_ns` is the monotonic clock's measured
// granularity (or its resolution where it shows none): --period accepts no
// shorter period. With --period or --duration and no --repetitions there is
// one run. A first argument "compare" starts the comparison's own command
// line: its options, in any place, and the names of at least two result
// files (after "--" even names that start with '-').
ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count,
                                 std::uint64_t clock_resolution_ns = 1);

// The text of --help, and of compare --help, each ending with a line feed.
std::string usage_text();
std::string compare_usage_text();

}  // namespace quendrix
