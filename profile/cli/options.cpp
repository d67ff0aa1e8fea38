// The command line of quendrix-profile: GNU-style long options, one argument
// loop for its three commands and one help, both read from the table of
// options (option_table.hpp) and from each command's table of formats.
#include "profile/cli/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "profile/cli/duration.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/cli/option_table.hpp"
#include "profile/files/file_identity.hpp"
#include "profile/measure/realtime.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// A file option's answer to "-": standard output has its own content.
constexpr std::string_view NO_DASH =
    "'-' is not taken for standard output, which has the report; name a file (./- for a file called -)";

// What the machine decides of the accepted values.
struct Limits {
  unsigned cpu_count = 0;  // 0 if unknown
  std::uint64_t clock_resolution_ns = 1;
};

// The values an option of a range accepts here, both ends included.
struct Range {
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  bool min_is_resolution = false;
};

Range range_of(const OptionRow& row, const Limits& limits) {
  Range range{row.min, row.max, false};
  if (row.limit == RangeLimit::cpu_count && limits.cpu_count > 0) {
    range.max = std::uint64_t{limits.cpu_count} - 1;
  }
  if (row.limit == RangeLimit::clock_resolution) {
    range.min = std::max<std::uint64_t>(limits.clock_resolution_ns, 1);
    range.min_is_resolution = limits.clock_resolution_ns > 1;
  }
  return range;
}

DurationRange durations(Range range) { return {range.min, range.max, range.min_is_resolution}; }

// What an option accepts, as its error lines say it.
template <typename Document>
std::string expected_value(const OptionRow& row, Range range, const CommandLine<Document>& line) {
  switch (row.kind) {
    case ValueKind::integer:
      return "an integer from " + decimal(range.min) + " to " + decimal(range.max);
    case ValueKind::duration:
      return duration_range_text(durations(range));
    case ValueKind::percentage:
      return "a percentage from " + decimal(range.min) + " to " + decimal(range.max);
    case ValueKind::cpu_list:
      return "a list of CPUs from " + decimal(range.min) + " to " + decimal(range.max) +
             ", such as 0-3 or 1,3,5";
    case ValueKind::choice:
      return std::string(BREAK_ON_NAMES[0]) + " or " + std::string(BREAK_ON_NAMES[1]);
    case ValueKind::format:
      return format_names(line.formats);
    case ValueKind::files:
      return "the name of the file to write";
    case ValueKind::word:
      return "a word";
    case ValueKind::text:
      return "a value";
    case ValueKind::flag:
    case ValueKind::help:
    case ValueKind::version:
      break;
  }
  return "";
}

bool takes_no_value(ValueKind kind) {
  return kind == ValueKind::flag || kind == ValueKind::help || kind == ValueKind::version;
}

// Whether `text` is decimal digits and nothing else (of any length: a value
// too large for 64 bits still is).
bool digits_only(std::string_view text) {
  std::uint64_t ignored = 0;
  const char* last = text.data() + text.size();
  return !text.empty() && std::from_chars(text.data(), last, ignored).ptr == last;
}

// An integer of `range`, or the error line after "NAME: ".
struct NumberResult {
  std::uint64_t value = 0;
  std::string error;
};

NumberResult parse_number(std::string_view text, Range range, const std::string& expected) {
  NumberResult result;
  std::uint64_t value = 0;
  // Only plain decimal digits: from_chars already refuses a sign, white
  // space and a prefix; a value that does not fit 64 bits is out of range.
  const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
  const bool number = digits_only(text);
  // A minus sign and digits is a number, only not one in range.
  const bool negative = text.size() > 1 && text[0] == '-' && digits_only(text.substr(1));
  const bool out_of_range =
      negative ||
      (number && (error == std::errc::result_out_of_range || value < range.min || value > range.max));
  if (out_of_range) {
    result.error = std::string(text) + " is out of range; expected " + expected;
  } else if (!number) {
    result.error = quoted(text) + " is not a number; expected " + expected;
  } else {
    result.value = value;
  }
  return result;
}

// A percentage: decimal digits with at most one point, up to `max`;
// nothing for anything else.
std::optional<double> parse_percent(std::string_view text, std::uint64_t max) {
  const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
                     std::count(text.begin(), text.end(), '.') <= 1 && text != ".";
  double value = 0.0;
  const char* last = text.data() + text.size();
  if (!plain || std::from_chars(text.data(), last, value, std::chars_format::fixed).ptr != last ||
      value > static_cast<double>(max)) {
    return std::nullopt;
  }
  return value;
}

// An option as the command line spelt it: its row, and for a file option
// the place of its format in the command's table.
struct FoundOption {
  const OptionRow* row = nullptr;
  std::size_t format = 0;
};

template <typename Document>
FoundOption find_option(const CommandLine<Document>& line, std::string_view name) {
  for (const OptionRow& row : option_table()) {
    if ((row.commands & line.command) == 0) {
      continue;
    }
    if (row.kind != ValueKind::files) {
      if (name == row.name || (!row.alias.empty() && name == row.alias)) {
        return {&row, 0};
      }
      continue;
    }
    for (std::size_t i = 0; i < line.formats.size(); ++i) {
      if (line.formats[i].file && name.starts_with("--") && name.substr(2) == line.formats[i].name) {
        return {&row, i};
      }
    }
  }
  return {};
}

// The edits (a letter added, dropped, changed, or two side by side swapped)
// that turn `a` into `b`: the optimal string alignment distance, counted by
// bytes.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> before_last(b.size() + 1);
  std::vector<std::size_t> last(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    last[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before_last[j - 2] + 1);
      }
    }
    std::swap(before_last, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

// Whether `typed` is near enough to `name` to be a slip of it: a few edits
// for its length (one up to six letters, two beyond), or the start of it
// (four letters at least, after the dashes).
bool near(std::string_view typed, std::string_view name) {
  const std::string_view dashes = typed.starts_with("--") ? "--" : "";
  const std::size_t letters = name.size() - (name.starts_with(dashes) ? dashes.size() : 0);
  const std::size_t allowed = letters <= 6 ? 1 : 2;
  if (typed.size() >= dashes.size() + 4 && name.starts_with(typed)) {
    return true;
  }
  return edit_distance(typed, name) <= allowed;
}

// The nearest of `names` to `typed` that is near it (the first of the
// nearest in their order), or nothing.
template <typename Names>
std::optional<std::string_view> nearest(std::string_view typed, const Names& names) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (const std::string_view name : names) {
    if (name.empty() || !near(typed, name)) {
      continue;
    }
    const std::size_t distance = edit_distance(typed, name);
    if (!best || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

// Every option's name on the command line `line`, file options included.
template <typename Document>
std::vector<std::string> option_names(const CommandLine<Document>& line) {
  std::vector<std::string> names;
  for (const OptionRow& row : option_table()) {
    if ((row.commands & line.command) == 0) {
      continue;
    }
    if (row.kind != ValueKind::files) {
      names.emplace_back(row.name);
      continue;
    }
    for (const auto& format : line.formats) {
      if (format.file) {
        names.push_back("--" + std::string(format.name));
      }
    }
  }
  return names;
}

// The commands that have an option `name` among the command lines other
// than `line`'s, as words: "the profile", "compare", "ab".
std::vector<std::string_view> other_commands_with(unsigned command, std::string_view name) {
  constexpr std::array<std::pair<unsigned, std::string_view>, 4> COMMANDS = {
      {{PROFILE_COMMAND, "the profile"},
       {COMPARE_COMMAND, "compare"},
       {AB_COMMAND, "ab"},
       {HISTORY_COMMAND, "history"}}};
  std::vector<std::string_view> commands;
  for (const auto& [bit, word] : COMMANDS) {
    const unsigned other = bit;
    if (other == command) {
      continue;
    }
    const bool has =
        std::any_of(option_table().begin(), option_table().end(), [other, name](const OptionRow& row) {
          return (row.commands & other) != 0 && row.kind != ValueKind::files && row.name == name;
        });
    if (has) {
      commands.push_back(word);
    }
  }
  return commands;
}

// The error line of an unknown option, spelt `name`: the nearest option of
// the command when there is one near it, or else the other commands that
// have it.
template <typename Document>
std::string unknown_option(const CommandLine<Document>& line, std::string_view name) {
  std::string text = std::string(line.prefix) + "unknown option " + quoted(name);
  const std::vector<std::string> names = option_names(line);
  if (const std::optional<std::string_view> guess = nearest(name, names)) {
    text += " (did you mean " + std::string(*guess) + "?)";
  } else if (const std::vector<std::string_view> others = other_commands_with(line.command, name);
             !others.empty()) {
    text += " (an option of " + std::string(others.front());
    if (others.size() > 1) {
      text += " and of " + std::string(others.back());
    }
    text += ")";
  }
  return text + "; see " + std::string(line.help) + " for the options";
}

// The value of the option `arguments[i]`, whose '=' is at `equals` (npos
// for none): it follows the '=' or is the next argument, unless that starts
// with "--", and then `i` moves on to it. An empty value is no value.
std::string_view option_value(std::span<const std::string_view> arguments, std::size_t& i,
                              std::size_t equals) {
  if (equals != std::string_view::npos) {
    return arguments[i].substr(equals + 1);
  }
  if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
    return arguments[++i];
  }
  return {};
}

// Sets the field of `row` in `options` to the integer `value`: a count, a
// duration in nanoseconds, a CPU.
template <typename Options>
void assign_number(Options& options, const OptionRow& row, std::uint64_t value) {
  with_field(options, row, [value](auto& field) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::uint64_t> ||
                  std::is_same_v<Field, std::optional<std::uint64_t>>) {
      field = value;
    } else if constexpr (std::is_same_v<Field, std::optional<unsigned>>) {
      field = static_cast<unsigned>(value);
    }
  });
}

// Sets the field of `row` in `options` to `value`, where the field is of its
// type or is an optional one: a percentage.
template <typename Options, typename Value>
void assign_exact(Options& options, const OptionRow& row, const Value& value) {
  with_field(options, row, [&value](auto& field) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, Value> || std::is_same_v<Field, std::optional<Value>>) {
      field = value;
    }
  });
}

// Sets the list of CPUs of `row` in `options` to `value`; returns the error
// line (after `head`) of a value it does not take, or "".
template <typename Options>
std::string set_cpu_list(Options& options, const OptionRow& row, std::string_view value,
                         const std::string& head, const std::string& expected, Range range) {
  const std::optional<std::vector<unsigned>> cpus = parse_cpu_list(value);
  if (!cpus || cpus->empty()) {
    return head + quoted(value) + " is not a list of CPUs; expected " + expected;
  }
  // In ascending order, each once (realtime.hpp).
  const auto outside = std::find_if(cpus->begin(), cpus->end(),
                                    [&range](unsigned cpu) { return cpu < range.min || cpu > range.max; });
  if (outside != cpus->end()) {
    return head + "CPU " + decimal(*outside) + " is out of range; expected " + expected;
  }
  with_field(options, row, [&cpus](auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::vector<unsigned>>) {
      field = *cpus;
    }
  });
  return "";
}

// Sets the choice of `row` in `options` to the one named `value`.
template <typename Options>
std::string set_choice(Options& options, const OptionRow& row, std::string_view value,
                       const std::string& head, const std::string& expected) {
  const std::span<const std::string_view> names = choice_names(row);
  const auto choice = std::find(names.begin(), names.end(), value);
  if (choice == names.end()) {
    return head + quoted(value) + " is not one of them; expected " + expected;
  }
  with_field(options, row, [&](auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, BreakOn>) {
      field = static_cast<BreakOn>(choice - names.begin());
    }
  });
  return "";
}

// Sets the option `found`, spelt `name`, of `options` to `value`, which is
// not empty; returns the error line for a value it does not take, or an
// empty string.
template <typename Document, typename Options>
std::string set_option(const CommandLine<Document>& line, Options& options, FoundOption found,
                       std::string_view name, std::string_view value, const Limits& limits) {
  const OptionRow& row = *found.row;
  const Range range = range_of(row, limits);
  const std::string head = std::string(line.prefix) + std::string(name) + ": ";
  switch (row.kind) {
    case ValueKind::integer: {
      const NumberResult number = parse_number(value, range, expected_value(row, range, line));
      if (!number.error.empty()) {
        return head + number.error;
      }
      assign_number(options, row, number.value);
      return "";
    }
    case ValueKind::duration: {
      const DurationResult duration = parse_duration(name, value, durations(range));
      if (!duration.error.empty()) {
        return std::string(line.prefix) + duration.error;
      }
      assign_number(options, row, duration.nanoseconds);
      return "";
    }
    case ValueKind::percentage: {
      const std::optional<double> percent = parse_percent(value, range.max);
      if (!percent) {
        return head + quoted(value) + " is not a percentage; expected " + expected_value(row, range, line);
      }
      assign_exact(options, row, *percent);
      return "";
    }
    case ValueKind::cpu_list:
      return set_cpu_list(options, row, value, head, expected_value(row, range, line), range);
    case ValueKind::choice:
      return set_choice(options, row, value, head, expected_value(row, range, line));
    case ValueKind::format:
      if (const OutputFormat<Document>* format = find_format(line.formats, value)) {
        options.format = format;
        return "";
      }
      return head + quoted(value) + " is not a format; expected " + format_names(line.formats);
    case ValueKind::files:
      // Standard output has the report: "-" names no file here.
      if (value == "-") {
        return head + std::string(NO_DASH);
      }
      options.outputs.at(found.format) = std::string(value);
      return "";
    case ValueKind::word:
    case ValueKind::text:
      with_field(options, row, [value](auto& field) {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::vector<std::string>>) {
          field.emplace_back(value);
        } else if constexpr (std::is_same_v<Field, std::optional<std::string>>) {
          field = std::string(value);
        }
      });
      return "";
    case ValueKind::flag:
    case ValueKind::help:
    case ValueKind::version:
      break;
  }
  return "";
}

// The error line when two outputs name one file (the later would replace
// the earlier), or "". Files are compared as the file system knows them
// (files/file_identity.hpp): "out.json", "./out.json", its absolute path
// and a link to it are one file.
template <typename Document, typename Options>
std::string clashing_files(const CommandLine<Document>& line, const Options& options) {
  for (std::size_t later = 1; later < options.outputs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const std::optional<std::string>& path = options.outputs.at(later);
      const std::optional<std::string>& other = options.outputs.at(earlier);
      if (path && other && same_file(*path, *other)) {
        return std::string(line.prefix) + "--" + std::string(line.formats[later].name) + ": " +
               quendrix::quoted(*path) + " is the file of --" + std::string(line.formats[earlier].name) +
               " too; each output needs a file of its own";
      }
    }
  }
  return "";
}

// The options given on a command line, for the rules between them.
struct Given {
  std::vector<const OptionRow*> rows;

  [[nodiscard]] bool has(std::string_view name) const {
    return std::any_of(rows.begin(), rows.end(), [name](const OptionRow* row) { return row->name == name; });
  }
};

// An argument that is no option: one of the files of a command that takes
// files; the error line for any other command.
template <typename Document, typename Options>
std::string take_operand(const CommandLine<Document>& line, Options& options, std::string_view argument) {
  if constexpr (requires { options.add_file(argument); }) {
    if (line.takes_files) {
      options.add_file(argument);
      return "";
    }
  }
  if constexpr (requires { options.add_program(argument); }) {
    if (line.takes_files) {
      options.add_program(argument);
      return "";
    }
  }
  // The profile takes no operand: one near a command's word is a slip of it.
  std::string guess;
  if (line.command == PROFILE_COMMAND) {
    const std::array<std::string_view, 3> words = {COMPARE_LINE.word, AB_LINE.word, HISTORY_LINE.word};
    if (const std::optional<std::string_view> word = nearest(argument, words)) {
      guess = " (did you mean the command " + std::string(*word) + "?)";
    }
  }
  return std::string(line.prefix) + "unexpected argument " + quoted(argument) + guess + "; see " +
         std::string(line.help) + " for the options";
}

// An option that takes no value, spelt `name`: its flag set, or for --help
// and --version the action that ends the command line (`ends` is then
// true). Returns the error line of one given a value, or "".
template <typename Document, typename Options>
std::string take_flag(const CommandLine<Document>& line, Options& options, const OptionRow& row,
                      std::string_view name, bool has_value, CommandAction& action, bool& ends) {
  if (has_value) {
    return std::string(line.prefix) + std::string(name) + " takes no value";
  }
  if (row.kind == ValueKind::flag) {
    with_field(options, row, [](auto& field) {
      if constexpr (std::is_same_v<std::decay_t<decltype(field)>, bool>) {
        field = true;
      }
    });
    return "";
  }
  // --help and --version win over what follows.
  ends = true;
  if (row.kind == ValueKind::version) {
    action = CommandAction::version;
  } else {
    action = line.command == COMPARE_COMMAND   ? CommandAction::compare_help
             : line.command == AB_COMMAND      ? CommandAction::ab_help
             : line.command == HISTORY_COMMAND ? CommandAction::history_help
                                               : CommandAction::help;
  }
  return "";
}

// The one argument loop: reads `arguments` into `options` as the command
// line `line` takes them. Returns the error line of the first argument it
// does not take, or "" (and `action` is then help or version when one of
// them ended the loop).
template <typename Document, typename Options>
std::string read_arguments(const CommandLine<Document>& line, std::span<const std::string_view> arguments,
                           const Limits& limits, Options& options, CommandAction& action, Given& given) {
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      std::string error = take_operand(line, options, argument);
      if (!error.empty()) {
        return error;
      }
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Split "--name=value".
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const FoundOption found = find_option(line, name);
    if (found.row == nullptr) {
      return unknown_option(line, name);
    }
    const OptionRow& row = *found.row;
    if (takes_no_value(row.kind)) {
      bool ends = false;
      std::string error = take_flag(line, options, row, name, equals != std::string_view::npos, action, ends);
      if (!error.empty() || ends) {
        return error;
      }
      continue;
    }
    given.rows.push_back(&row);
    const std::string_view value = option_value(arguments, i, equals);
    if (value.empty()) {
      return std::string(line.prefix) + std::string(name) +
             " needs a value: " + expected_value(row, range_of(row, limits), line);
    }
    std::string error = set_option(line, options, found, name, value, limits);
    if (!error.empty()) {
      return error;
    }
  }
  return "";
}

ParsedCommand usage_error(std::string text) {
  ParsedCommand command;
  command.action = CommandAction::usage_error;
  command.error = std::move(text);
  return command;
}

// The rules of the options of a break, --break-on and --trace-break, once
// all are read: an error line, or empty.
std::string break_error(const ProfileOptions& options, const Given& given) {
  if (options.break_on == BreakOn::wakeup && !options.period_ns) {
    return std::string(PROFILE_LINE.prefix) +
           "--break-on wakeup needs --period: only a periodic step has a wake-up latency";
  }
  if (given.has("--break-on") && !options.break_above_ns) {
    return std::string(PROFILE_LINE.prefix) +
           "--break-on needs --break-above: it chooses the time the break holds to the threshold";
  }
  if (options.trace_break && !options.break_above_ns) {
    return std::string(PROFILE_LINE.prefix) + "--trace-break needs --break-above: it marks the break";
  }
  return "";
}

// The rules between a profile's options, once all are read: an error line,
// or empty.
std::string check_combination(ProfileOptions& options, const Given& given) {
  if (options.deadline_ns && !options.period_ns) {
    return std::string(PROFILE_LINE.prefix) + "--deadline needs --period: only a periodic run has deadlines";
  }
  if (options.duration_ns && given.has("--iterations")) {
    return std::string(PROFILE_LINE.prefix) +
           "--iterations and --duration both set the length of a run; give one";
  }
  if (std::string error = break_error(options, given); !error.empty()) {
    return error;
  }
  if (options.offset_ns && (!options.period_ns || (options.cpus.empty() && !options.smp))) {
    return std::string(PROFILE_LINE.prefix) +
           "--offset needs --period and --cpus or --smp: it offsets the releases of each CPU's loop";
  }
  if ((!options.cpus.empty() || options.smp) && options.cpu) {
    return std::string(PROFILE_LINE.prefix) +
           "--cpu pins the one loop, --cpus and --smp run one loop per CPU; give one";
  }
  if (!options.cpus.empty() && options.smp) {
    return std::string(PROFILE_LINE.prefix) + "--cpus and --smp both choose the CPUs; give one";
  }
  // The histogram file's lines are counted as the steps run, only for it.
  const bool histogram_file = options.outputs.at(format_index(PROFILE_FORMATS, "histogram-file")).has_value();
  if (options.histogram_cap_us && !histogram_file) {
    return std::string(PROFILE_LINE.prefix) +
           "--histogram-cap needs --histogram-file: it sets that file's lines";
  }
  if (histogram_file && !options.histogram_cap_us) {
    options.histogram_cap_us = DEFAULT_HISTOGRAM_CAP_US;
  }
  // A periodic run or a run for a time is long: one, unless asked for more.
  if ((options.period_ns || options.duration_ns) && !given.has("--repetitions")) {
    options.repetitions = 1;
  }
  return clashing_files(PROFILE_LINE, options);
}

// The rules between ab's options, once all are read: an error line, or
// empty.
std::string check_ab(const AbOptions& options) {
  const std::string prefix(AB_LINE.prefix);
  if (!options.launcher.empty()) {
    return prefix + "--launcher " + quendrix::quoted(options.launcher.back()) + " needs a PROGRAM after it";
  }
  if (options.programs.size() < 2) {
    return std::string(PROFILE_LINE.prefix) +
           "ab needs two programs at least: ab [OPTION]... PROGRAM_A PROGRAM_B [PROGRAM...]";
  }
  const int placements =
      (options.cpu ? 1 : 0) + (options.duet.empty() ? 0 : 1) + (options.cpus.empty() ? 0 : 1);
  if (placements > 1) {
    return prefix + "--cpu, --cpus and --duet each say where the runs go; give one";
  }
  if (!options.duet.empty() && options.duet.size() < options.programs.size()) {
    return prefix + "--duet: " + counted(options.duet.size(), "CPU", "CPUs") + " for " +
           counted(options.programs.size(), "program", "programs") + "; give a CPU to each";
  }
  if (options.bisect && !options.fail_above_percent) {
    return prefix + "--bisect needs --fail-above PCT: the gate that tells a good commit from a bad one";
  }
  if (options.rotate && options.seed) {
    return prefix + "--seed shuffles the order, which --rotate rotates instead; give one";
  }
  return clashing_files(AB_LINE, options);
}

// `names` as a sentence lists them: "a, b or c".
template <typename Names>
std::string listed(const Names& names) {
  std::string text;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    text += (i == 0 ? "" : i + 1 == std::size(names) ? " or " : ", ") + std::string(names[i]);
  }
  return text;
}

// The values of history's options that name one of a few: an error line,
// or empty.
std::string history_values(const HistoryOptions& options) {
  const std::string prefix(HISTORY_LINE.prefix);
  if (options.kind && *options.kind != PROFILE_KIND && *options.kind != AB_KIND) {
    return prefix + "--command: " + quoted(*options.kind) + " is not one of them; expected " +
           std::string(PROFILE_KIND) + " or " + std::string(AB_KIND);
  }
  if (options.figure && find_history_figure(*options.figure) == nullptr) {
    std::vector<std::string_view> names;
    names.reserve(HISTORY_FIGURES.size());
    for (const HistoryFigureRow& row : HISTORY_FIGURES) {
      names.push_back(row.name);
    }
    return prefix + "--figure: " + quoted(*options.figure) + " is not one of them; expected " + listed(names);
  }
  if (options.order && std::find(SERIES_ORDER_NAMES.begin(), SERIES_ORDER_NAMES.end(), *options.order) ==
                           SERIES_ORDER_NAMES.end()) {
    return prefix + "--order: " + quoted(*options.order) + " is not one of them; expected " +
           listed(SERIES_ORDER_NAMES);
  }
  for (const std::string& setting : options.settings) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos || equals == 0) {
      return prefix + "--setting: " + quoted(setting) + " is not KEY=VALUE (iterations=100000)";
    }
  }
  return "";
}

// The rules of history's command line, once all is read: an error line, or
// empty.
std::string check_history(const HistoryOptions& options) {
  const std::string prefix(HISTORY_LINE.prefix);
  if (!options.action) {
    if (options.action_word.empty()) {
      return prefix + "history needs an action: history add FILE..., list, show or check";
    }
    std::string guess;
    if (const std::optional<std::string_view> word = nearest(options.action_word, HISTORY_ACTION_NAMES)) {
      guess = " (did you mean " + std::string(*word) + "?)";
    }
    return prefix + quoted(options.action_word) + " is no action" + guess + "; expected " +
           listed(HISTORY_ACTION_NAMES);
  }
  const std::string_view action = HISTORY_ACTION_NAMES.at(static_cast<std::size_t>(*options.action));
  if (*options.action == HistoryAction::add && options.files.empty()) {
    return prefix + "add needs the result files to add: history add FILE...";
  }
  if (*options.action != HistoryAction::add && !options.files.empty()) {
    return prefix + std::string(action) + " takes no file (" + quoted(options.files.front()) +
           "); history add adds files to the store";
  }
  if (std::string error = history_values(options); !error.empty()) {
    return error;
  }
  const bool series = *options.action == HistoryAction::show || *options.action == HistoryAction::check;
  if (!series && (options.figure || options.order)) {
    return prefix + std::string(action) +
           " lists results: --figure and --order choose a series' points, for show and check";
  }
  if (*options.action == HistoryAction::add && (options.since || options.until)) {
    return prefix + "add adds the files given: --since and --until choose what list, show and check take";
  }
  if (options.fail_above_percent && *options.action != HistoryAction::check) {
    return prefix + "--fail-above is check's gate: history check --fail-above PCT";
  }
  return clashing_files(HISTORY_LINE, options);
}

// What is wrong with a comparison's command line as a whole, or "".
std::string compare_error(const CompareOptions& options) {
  if (options.files.empty()) {
    return std::string(PROFILE_LINE.prefix) + std::string(COMPARE_NEEDS_FILES);
  }
  if (options.next_side) {
    return std::string(COMPARE_LINE.prefix) + "--vs needs the files of a side after it";
  }
  if (options.side_starts.size() > 1 && options.side_starts[1] == 0) {
    return std::string(COMPARE_LINE.prefix) + "--vs needs the base's files before it";
  }
  return clashing_files(COMPARE_LINE, options);
}

}  // namespace

bool asks_bisect(std::span<const std::string_view> arguments) noexcept {
  return !arguments.empty() && arguments.front() == AB_LINE.word &&
         std::any_of(arguments.begin(), arguments.end(), [](std::string_view argument) {
           return argument == "--bisect" || argument.starts_with("--bisect=");
         });
}

ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count,
                                 std::uint64_t clock_resolution_ns) {
  const Limits limits{cpu_count, clock_resolution_ns};
  ParsedCommand command;
  Given given;
  if (!arguments.empty() && arguments.front() == COMPARE_LINE.word) {
    command.action = CommandAction::compare;
    std::string error =
        read_arguments(COMPARE_LINE, arguments.subspan(1), limits, command.compare, command.action, given);
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
    if (command.action == CommandAction::compare) {
      error = compare_error(command.compare);
    }
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
    return command;
  }
  if (!arguments.empty() && arguments.front() == AB_LINE.word) {
    command.action = CommandAction::ab;
    std::string error =
        read_arguments(AB_LINE, arguments.subspan(1), limits, command.ab, command.action, given);
    if (error.empty() && command.action == CommandAction::ab) {
      error = check_ab(command.ab);
    }
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
    return command;
  }
  if (!arguments.empty() && arguments.front() == HISTORY_LINE.word) {
    command.action = CommandAction::history;
    std::string error =
        read_arguments(HISTORY_LINE, arguments.subspan(1), limits, command.history, command.action, given);
    if (error.empty() && command.action == CommandAction::history) {
      error = check_history(command.history);
    }
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
    return command;
  }
  std::string error = read_arguments(PROFILE_LINE, arguments, limits, command.options, command.action, given);
  if (error.empty() && command.action == CommandAction::profile) {
    error = check_combination(command.options, given);
  }
  if (!error.empty()) {
    return usage_error(std::move(error));
  }
  return command;
}

}  // namespace quendrix
