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
// The durations, in nanoseconds: --period from the clock's resolution.
inline constexpr std::uint64_t MAX_PERIOD_NS = 60000000000;         // 60 s
inline constexpr std::uint64_t MAX_DEADLINE_NS = 60000000000;       // 60 s
inline constexpr std::uint64_t MAX_BREAK_ABOVE_NS = 60000000000;    // 60 s
inline constexpr std::uint64_t MAX_DURATION_NS = 1000000000000000;  // 10^6 s, eleven and a half days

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
  // With a period the steps are released on it (periodic.hpp) rather than
  // run back to back.
  std::optional<std::uint64_t> period_ns;
  std::optional<std::uint64_t> deadline_ns;     // with a period; the period when not given
  std::optional<std::uint64_t> duration_ns;     // each run's timed phase lasts this, not `iterations` steps
  std::optional<std::uint64_t> break_above_ns;  // stop after the first step above it
  std::optional<unsigned> priority;             // real-time scheduling at this priority
  std::optional<unsigned> cpu_dma_latency_us;   // hold the CPUs\' wake-up latency limit at this
  bool mlock = false;                           // lock the memory and pre-fault the stack

  friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

// The deadline of a periodic run: --deadline, or else the period.
constexpr std::uint64_t deadline_of(const ProfileOptions& options) noexcept {
  return options.deadline_ns.value_or(options.period_ns.value_or(0));
}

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
// cpu_count - 1. `clock_resolution_ns` is the monotonic clock's resolution:
// --period accepts no shorter period. With --period or --duration and no
// --repetitions there is one run.
ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count,
                                 std::uint64_t clock_resolution_ns = 1);

// The text of --help, ending with a line feed.
std::string usage_text();

// The name of a format as the command line spells it.
std::string_view format_name(OutputFormat format) noexcept;

}  // namespace quendrix
