// The command line of quendrix-profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bench/run.hpp"

namespace quendrix {

enum class OutputFormat { text, json, csv };

// The accepted ranges of the numeric options.
inline constexpr std::uint64_t MIN_REPETITIONS = 1;
inline constexpr std::uint64_t MAX_REPETITIONS = 1000;
inline constexpr std::uint64_t MIN_ITERATIONS = 1;
inline constexpr std::uint64_t MAX_ITERATIONS = 1000000000;
inline constexpr std::uint64_t MIN_WARMUP = 0;
inline constexpr std::uint64_t MAX_WARMUP = 1000000000;

// The defaults: the run of quendrix-bench (10000 warm-up and 100000 timed
// steps), twenty times, a couple of seconds in all.
inline constexpr std::uint64_t DEFAULT_REPETITIONS = 20;
inline constexpr std::uint64_t DEFAULT_ITERATIONS = MEASURED_ITERATIONS;
inline constexpr std::uint64_t DEFAULT_WARMUP = WARMUP_ITERATIONS;

struct ProfileOptions {
  std::uint64_t repetitions = DEFAULT_REPETITIONS;
  std::uint64_t iterations = DEFAULT_ITERATIONS;
  std::uint64_t warmup = DEFAULT_WARMUP;
  std::optional<unsigned> cpu;  // the CPU to pin the thread to, if any
  OutputFormat format = OutputFormat::text;
  std::optional<std::string> svg_path;

  friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

enum class CommandAction { profile, help, version, usage_error };

struct ParsedCommand {
  CommandAction action = CommandAction::profile;
  ProfileOptions options;
  std::string error;  // for usage_error: one line, without its line feed
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after '=' (--iterations 5000, --iterations=5000); a
// later option overrides an earlier one; --help and --version win over every
// other option but not over a usage error before them. `cpu_count` is the
// number of CPUs the machine reports (0 if unknown): --cpu accepts 0 to
// cpu_count - 1.
ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count);

// The text of --help, ending with a line feed.
std::string usage_text();

// The name of a format as the command line spells it.
std::string_view format_name(OutputFormat format) noexcept;

}  // namespace quendrix
