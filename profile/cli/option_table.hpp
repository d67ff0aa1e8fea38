// The table of quendrix-profile's options: one row per option of any of its
// three commands (the profile, compare and ab), from which the command line
// is parsed, its error lines are written, each command's --help is laid
// out, and the files of two outputs are compared. A new option is one row
// here (and the field it sets); a new output format is one row of its
// command's table of formats (output/writers.hpp), whose file option the row
// of kind `files` stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "profile/cli/options.hpp"

namespace quendrix {

// The commands an option belongs to, as a set of these bits.
inline constexpr unsigned PROFILE_COMMAND = 1U;
inline constexpr unsigned COMPARE_COMMAND = 2U;
inline constexpr unsigned AB_COMMAND = 4U;
inline constexpr unsigned HISTORY_COMMAND = 8U;
inline constexpr unsigned COMPARING_COMMANDS = COMPARE_COMMAND | AB_COMMAND;
inline constexpr unsigned ALL_COMMANDS = PROFILE_COMMAND | COMPARE_COMMAND | AB_COMMAND | HISTORY_COMMAND;

// What an option takes.
enum class ValueKind {
  flag,        // no value: sets its field
  help,        // no value: prints the command's help
  version,     // no value: prints the version
  integer,     // decimal digits, from `min` to `max`
  duration,    // a number and ns, us, ms, s, m, h or d: from `min` to `max` nanoseconds
  cpu_list,    // CPUs as the kernel lists them (0-3,8), each from `min` to `max`
  choice,      // one of the names of the field's values (BREAK_ON_NAMES)
  percentage,  // decimal digits with at most one point, from `min` to `max`
  format,      // the name of one of the command's formats that may go to standard output
  files,       // the row of every --NAME FILE: the command's formats that may go to a file
  word,        // any text but an empty one, added to a list of words
  text,        // any text but an empty one, the option's one value
};

// What the machine decides of a range beyond the row's own ends.
enum class RangeLimit {
  none,
  cpu_count,         // the highest is the number of CPUs less one, when the machine tells it
  clock_resolution,  // the lowest is the monotonic clock's resolution
};

// The field an option sets, in ProfileOptions, CompareOptions or AbOptions;
// none for help, version, --format and the file options, whose fields every
// command's options have alike (format, outputs).
using OptionField =
    std::variant<std::monostate, std::uint64_t RunOptions::*, std::optional<unsigned> RunOptions::*,
                 std::optional<std::uint64_t> RunOptions::*, bool RunOptions::*, bool ProfileOptions::*,
                 std::optional<double> VerdictOptions::*, bool VerdictOptions::*, bool CompareOptions::*,
                 std::vector<unsigned> RunOptions::*, BreakOn RunOptions::*, std::uint64_t AbOptions::*,
                 std::optional<unsigned> AbOptions::*, std::optional<std::uint64_t> AbOptions::*,
                 bool AbOptions::*, std::vector<unsigned> AbOptions::*, std::vector<std::string> AbOptions::*,
                 std::optional<std::string> HistoryOptions::*, std::vector<std::string> HistoryOptions::*,
                 std::optional<double> HistoryOptions::*>;

struct OptionRow {
  std::string_view name = {};         // "--repetitions"; empty for the row of the file options
  std::string_view alias = {};        // another spelling ("-h"), or empty
  std::string_view placeholder = {};  // its value in the help: "N" of "--repetitions N"
  ValueKind kind = ValueKind::flag;
  // The range of an integer, a duration (in ns) or a percentage, ends
  // included; RangeLimit says what the machine changes of it.
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  RangeLimit limit = RangeLimit::none;
  OptionField field = {};
  unsigned commands = PROFILE_COMMAND;  // of the bits above
  // The help: its group (the help's paragraphs, in their order) and its
  // text, lines split by '\n': the first beside the option, the others
  // below it, in the same column. {min}, {max}, {default}, {formats} and
  // {status} and {other_status} in it stand for the range's ends (a
  // duration's as a duration), the default value, the names of the formats
  // for standard output, `status` and `other_status`.
  unsigned group = 0;
  std::string_view help = {};
  int status = 0;
  int other_status = 0;
  // The program tests that run the option and check what a user sees of it,
  // as CTest names them ("ab_program.orders"): one for each of its commands,
  // of that command's suite (profile_program, compare_program, ab_program).
  std::string_view cases = {};
};

// Every option of every command, in the order of the help.
std::span<const OptionRow> option_table() noexcept;

// The names an option of ValueKind::choice takes, in their order; none for
// any other.
std::span<const std::string_view> choice_names(const OptionRow& row) noexcept;

// The words an option's help shared by compare and ab takes from its
// command: {units}, what its intervals are of ("runs", "rounds"); {side},
// what is compared with the base ("side", "program"); {noisy}, what warns
// of noise ("a file", "the comparison").
struct CommandWords {
  std::string_view units;
  std::string_view side;
  std::string_view noisy;
};

// What the command line of one command is: the options of the table that
// belong to it, its formats, how its error lines begin, and whether the
// arguments that are no option are its files.
template <typename Document>
struct CommandLine {
  unsigned command = PROFILE_COMMAND;  // one of the bits above
  std::string_view prefix;             // of every error line
  std::string_view help;               // the option that lists the options, as the error lines name it
  std::span<const OutputFormat<Document>> formats;
  bool takes_files = false;
  std::string_view word = {};  // the first argument that starts it; empty for the profile
  // What its arguments that are no option name, for the shell's completion:
  // "result" (JSON files), "program" (a file to run), "history" (an
  // action, then result files) or "none".
  std::string_view operands = "none";
  CommandWords words = {};
};

inline const CommandLine<ProfileSummary> PROFILE_LINE{PROFILE_COMMAND, "quendrix-profile: ", "--help",
                                                      PROFILE_FORMATS, false};
inline const CommandLine<CompareReport> COMPARE_LINE{
    COMPARE_COMMAND, "quendrix-profile: compare: ", "compare --help", COMPARE_FORMATS, true, "compare",
    "result",        {"runs", "side", "a file"}};
inline const CommandLine<RoundsReport> AB_LINE{AB_COMMAND,  "quendrix-profile: ab: ",
                                               "ab --help", ROUNDS_FORMATS,
                                               true,        "ab",
                                               "program",   {"rounds", "program", "the comparison"}};
inline const CommandLine<HistoryReport> HISTORY_LINE{
    HISTORY_COMMAND, "quendrix-profile: history: ",    "history --help", HISTORY_FORMATS, true, "history",
    "history",       {"results", "series", "a series"}};

// The class of a field.
template <typename Member>
struct FieldOf;
template <typename Type, typename Class>
struct FieldOf<Type Class::*> {
  using Owner = Class;
};

// Calls `use` with the field of `row` in `options`, if it has one there.
template <typename Options, typename Use>
void with_field(Options& options, const OptionRow& row, Use use) {
  std::visit(
      [&](auto member) {
        using Member = decltype(member);
        if constexpr (!std::is_same_v<Member, std::monostate>) {
          if constexpr (std::is_base_of_v<typename FieldOf<Member>::Owner, std::remove_const_t<Options>>) {
            use(options.*member);
          }
        }
      },
      row.field);
}

}  // namespace quendrix
