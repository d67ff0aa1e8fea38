// The command line of quendrix-profile: what each command's options set,
// and the parser and the help, both made from the table of options
// (option_table.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/measure/runs.hpp"
#include "profile/output/writers.hpp"

namespace quendrix {

// The run (measure/runs.hpp) and what becomes of its results.
struct ProfileOptions : RunOptions {
  const ProfileFormat* format = PROFILE_FORMATS.data();  // for standard output
  // The file of --NAME FILE for each format of PROFILE_FORMATS, in its order.
  std::array<std::optional<std::string>, PROFILE_FORMATS.size()> outputs{};
  bool fail_if_unstable = false;
  bool verbose = false;      // the text report in full
  bool no_progress = false;  // no live line, even on a terminal
  // --smp: one loop per CPU the program may run on (cpus is filled when the
  // profile starts).
  bool smp = false;

  friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

// The options compare and ab share: the verdict's threshold and the gates
// of the status.
struct VerdictOptions {
  std::optional<double> fail_above_percent;
  std::optional<double> threshold_percent;
  bool fail_if_unstable = false;
};

// quendrix-profile compare BASE.json NEW.json [MORE.json...]
struct CompareOptions : VerdictOptions {
  std::vector<std::string> files;  // the result files, the base first
  // Where each side begins in `files`, the first at 0, with --vs: empty,
  // each file is a side.
  std::vector<std::size_t> side_starts;
  const CompareFormat* format = COMPARE_FORMATS.data();
  // The file of --NAME FILE for each format of COMPARE_FORMATS that may go
  // to a file, in its order.
  std::array<std::optional<std::string>, COMPARE_FORMATS.size()> outputs{};
  bool next_side = false;  // --vs was given since the last file

  // A file of the command line: the first of a new side after --vs.
  void add_file(std::string_view path) {
    if (next_side) {
      if (side_starts.empty()) {
        side_starts.push_back(0);
      }
      side_starts.push_back(files.size());
      next_side = false;
    }
    files.emplace_back(path);
  }
};

// A program of ab: a launcher's words, if it has one, then the program.
struct AbProgram {
  std::vector<std::string> launcher;
  std::string path;

  friend bool operator==(const AbProgram&, const AbProgram&) = default;
};

// ab's defaults: rounds enough for an interval about 1% wide where rounds
// differ by 5% (a loaded machine; docs/measurements.md), in under a minute;
// a profile's run of a fifth of the benchmark's steps, which spreads less
// there.
inline constexpr std::uint64_t DEFAULT_ROUNDS = 300;
inline constexpr std::uint64_t DEFAULT_BUDGET_NS = std::uint64_t{60} * 1000000000U;
inline constexpr std::uint64_t DEFAULT_RUN_TIME_LIMIT_NS = std::uint64_t{60} * 1000000000U;
inline constexpr std::uint64_t DEFAULT_AB_ITERATIONS = 20000;
inline constexpr std::uint64_t DEFAULT_AB_WARMUP = 2000;

// quendrix-profile ab PROGRAM_A PROGRAM_B [PROGRAM...]
struct AbOptions : VerdictOptions {
  std::vector<AbProgram> programs;  // the base first
  // The words of --launcher given since the last program: the next
  // program's launcher.
  std::vector<std::string> launcher;
  std::uint64_t rounds = DEFAULT_ROUNDS;
  std::optional<unsigned> cpu;
  std::vector<unsigned> duet;  // the CPUs of --duet
  std::vector<unsigned> cpus;  // the CPUs of --cpus, one round on each in turn
  bool rotate = false;
  std::optional<std::uint64_t> seed;
  std::uint64_t budget_ns = DEFAULT_BUDGET_NS;
  std::uint64_t time_limit_ns = DEFAULT_RUN_TIME_LIMIT_NS;
  bool until_decided = false;
  bool verbose = false;      // the text in full
  bool no_progress = false;  // no progress line, even on a terminal
  bool bisect = false;       // the statuses of git bisect run (exit_status.hpp)
  // Passed on to the programs that are profiles.
  std::uint64_t iterations = DEFAULT_AB_ITERATIONS;
  std::uint64_t warmup = DEFAULT_AB_WARMUP;
  const RoundsFormat* format = ROUNDS_FORMATS.data();
  std::array<std::optional<std::string>, ROUNDS_FORMATS.size()> outputs{};

  // A program of the command line, with the launcher given before it.
  void add_program(std::string_view path) {
    programs.push_back({std::exchange(launcher, {}), std::string(path)});
  }
};

// quendrix-profile history ACTION [OPTION]... [FILE...]: the store of
// results over time. The first argument that is no option names the action
// (add, list, show, check); add's files follow it.
struct HistoryOptions {
  std::optional<HistoryAction> action;
  std::string action_word;  // the first operand, when it named no action
  std::vector<std::string> files;
  // The store's address: an SQLite file, or postgresql://... (default: a
  // file under $XDG_DATA_HOME).
  std::optional<std::string> store;
  std::optional<std::string> host;
  std::optional<std::string> build;
  std::optional<std::string> kind;    // --command: profile or ab
  std::vector<std::string> settings;  // KEY=VALUE each
  std::optional<std::string> since;   // commits
  std::optional<std::string> until;
  std::optional<std::string> figure;  // a name of HISTORY_FIGURES
  std::optional<std::string> order;   // time or commit
  std::optional<double> fail_above_percent;
  const HistoryFormat* format = HISTORY_FORMATS.data();
  std::array<std::optional<std::string>, HISTORY_FORMATS.size()> outputs{};

  // An operand: the action first, then a file.
  void add_file(std::string_view argument) {
    if (!action && action_word.empty()) {
      for (std::size_t i = 0; i < HISTORY_ACTION_NAMES.size(); ++i) {
        if (argument == HISTORY_ACTION_NAMES.at(i)) {
          action = static_cast<HistoryAction>(i);
          return;
        }
      }
      action_word = std::string(argument);
      return;
    }
    files.emplace_back(argument);
  }
};

// What compare says when it has not two sides to compare.
inline constexpr std::string_view COMPARE_NEEDS_FILES =
    "compare needs the base and at least one more result file: compare BASE.json NEW.json [MORE.json...]";

enum class CommandAction {
  profile,
  compare,
  ab,
  history,
  help,
  compare_help,
  ab_help,
  history_help,
  version,
  usage_error
};

struct ParsedCommand {
  CommandAction action = CommandAction::profile;
  ProfileOptions options;
  CompareOptions compare;  // for compare
  AbOptions ab;            // for ab
  HistoryOptions history;  // for history
  std::string error;       // for usage_error: one line, without its line feed
};

// Whether `arguments` are of ab with --bisect, whose every status git
// bisect run reads: a wrong command line too must stop the bisection, not
// mark a commit bad.
bool asks_bisect(std::span<const std::string_view> arguments) noexcept;

// Parses the arguments after the program name. Options take their value as
// the next argument (unless it starts with "--") or after '='
// (--iterations 5000, --iterations=5000); a later option overrides an
// earlier one; --help and --version win over every option after them, but
// not over a usage error before them. `cpu_count` is the number of CPUs the
// machine reports (0 if unknown): --cpu accepts 0 to cpu_count - 1.
// `clock_resolution_ns` is the monotonic clock's measured granularity (or
// its resolution where it shows none): --period accepts no shorter period. With --period or --duration and no
// --repetitions there is one run. A first argument "compare" starts the
// comparison's own command line: its options, in any place, and the names
// of at least two result files (after "--" even names that start with '-').
ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count,
                                 std::uint64_t clock_resolution_ns = 1);

// The text of --help, of compare --help and of ab --help, each ending with a
// line feed.
std::string usage_text();
std::string compare_usage_text();
std::string ab_usage_text();
std::string history_usage_text();

}  // namespace quendrix
