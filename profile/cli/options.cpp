// The command line of quendrix-profile: GNU-style long options.
#include "profile/cli/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "profile/cli/duration.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/measure/realtime.hpp"
#include "report/number_format.hpp"
#include "report/terminal_text.hpp"

namespace quendrix {
namespace {

constexpr std::string_view PROGRAM = "quendrix-profile: ";

// A file option's answer to "-": standard output has its own content.
constexpr std::string_view NO_DASH =
    "'-' is not taken for standard output, which has the report; name a file (./- for a file called -)";

// The most CPUs --cpu accepts when the machine does not say how many it has.
constexpr std::uint64_t MAX_CPU_WITHOUT_COUNT = 1023;

struct Range {
  std::uint64_t min;
  std::uint64_t max;
};

// A whole number of a double as the help shows it.
std::string fixed_text(double value) { return std::string(format_fixed(value, 0).view()); }

std::string range_text(Range range) {
  std::string text = "an integer from ";
  text += format_integer(static_cast<std::int64_t>(range.min)).view();
  text += " to ";
  text += format_integer(static_cast<std::int64_t>(range.max)).view();
  return text;
}

// The result of one option's value: either a number or the error line.
struct NumberResult {
  std::uint64_t value = 0;
  std::string error;
};

// Whether `text` is decimal digits and nothing else (of any length: a value
// too large for 64 bits still is).
bool digits_only(std::string_view text) {
  std::uint64_t ignored = 0;
  const char* last = text.data() + text.size();
  return !text.empty() && std::from_chars(text.data(), last, ignored).ptr == last;
}

NumberResult parse_number(std::string_view option, std::string_view text, Range range) {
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
    result.error = std::string(PROGRAM) + std::string(option) + ": " + std::string(text) +
                   " is out of range; expected " + range_text(range);
  } else if (!number) {
    result.error = std::string(PROGRAM) + std::string(option) + ": " + quoted(text) +
                   " is not a number; expected " + range_text(range);
  } else {
    result.value = value;
  }
  return result;
}

enum class OptionKind {
  repetitions,
  iterations,
  warmup,
  cpu,
  format,
  svg,
  fail_if_unstable,
  period,
  deadline,
  duration,
  break_above,
  priority,
  cpu_dma_latency,
  mlock,
  help,
  version,
  fail_above,
  file,  // --NAME FILE of a format
};

struct OptionName {
  std::string_view name;
  OptionKind kind;
  std::size_t format = 0;  // for OptionKind::file: the format's place in PROFILE_FORMATS
};

constexpr auto OPTIONS = std::to_array<OptionName>({
    {"--repetitions", OptionKind::repetitions},
    {"--iterations", OptionKind::iterations},
    {"--warmup", OptionKind::warmup},
    {"--cpu", OptionKind::cpu},
    {"--format", OptionKind::format},
    {"--svg", OptionKind::svg},
    {"--fail-if-unstable", OptionKind::fail_if_unstable},
    {"--period", OptionKind::period},
    {"--deadline", OptionKind::deadline},
    {"--duration", OptionKind::duration},
    {"--break-above", OptionKind::break_above},
    {"--priority", OptionKind::priority},
    {"--cpu-dma-latency", OptionKind::cpu_dma_latency},
    {"--mlock", OptionKind::mlock},
    {"--help", OptionKind::help},
    {"-h", OptionKind::help},
    {"--version", OptionKind::version},
});

// Every option of a profile: those above, and --NAME FILE for each format
// of the table of formats.
std::span<const OptionName> profile_options() {
  static const std::vector<std::string> file_names = [] {
    std::vector<std::string> names;
    names.reserve(PROFILE_FORMATS.size());
    for (const ProfileFormat& format : PROFILE_FORMATS) {
      names.push_back("--" + std::string(format.name));
    }
    return names;
  }();
  static const std::vector<OptionName> all = [] {
    std::vector<OptionName> options(OPTIONS.begin(), OPTIONS.end());
    for (std::size_t i = 0; i < file_names.size(); ++i) {
      options.push_back({file_names[i], OptionKind::file, i});
    }
    return options;
  }();
  return all;
}

// The options of compare.
constexpr auto COMPARE_OPTIONS = std::to_array<OptionName>({
    {"--format", OptionKind::format},
    {"--fail-above", OptionKind::fail_above},
    {"--svg", OptionKind::svg},
    {"--help", OptionKind::help},
    {"-h", OptionKind::help},
});

// The option of `table` spelt `name`, or null for a name that is no option.
const OptionName* find_option(std::span<const OptionName> table, std::string_view name) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [name](const OptionName& option) { return option.name == name; });
  return found == table.end() ? nullptr : &*found;
}

// What the machine decides of the accepted values.
struct Limits {
  Range cpu{};
  std::uint64_t clock_resolution_ns = 1;

  [[nodiscard]] DurationRange period() const noexcept {
    return {std::max<std::uint64_t>(clock_resolution_ns, 1), MAX_PERIOD_NS, clock_resolution_ns > 1};
  }
};

constexpr DurationRange DEADLINE_RANGE{1, MAX_DEADLINE_NS};
constexpr DurationRange BREAK_ABOVE_RANGE{1, MAX_BREAK_ABOVE_NS};
constexpr DurationRange DURATION_RANGE{1, MAX_DURATION_NS};

std::string expected_value(OptionKind kind, const Limits& limits) {
  switch (kind) {
    case OptionKind::repetitions:
      return range_text({MIN_REPETITIONS, MAX_REPETITIONS});
    case OptionKind::iterations:
      return range_text({MIN_ITERATIONS, MAX_ITERATIONS});
    case OptionKind::warmup:
      return range_text({MIN_WARMUP, MAX_WARMUP});
    case OptionKind::cpu:
      return range_text(limits.cpu);
    case OptionKind::format:
      return format_names<ProfileSummary>(PROFILE_FORMATS);
    case OptionKind::period:
      return duration_range_text(limits.period());
    case OptionKind::deadline:
      return duration_range_text(DEADLINE_RANGE);
    case OptionKind::duration:
      return duration_range_text(DURATION_RANGE);
    case OptionKind::break_above:
      return duration_range_text(BREAK_ABOVE_RANGE);
    case OptionKind::priority:
      return range_text({MIN_PRIORITY, MAX_PRIORITY});
    case OptionKind::cpu_dma_latency:
      return range_text({0, MAX_CPU_DMA_LATENCY_US});
    case OptionKind::svg:
    case OptionKind::file:
      return "the name of the file to write";
    case OptionKind::fail_above:
      return "a percentage from 0 to " + fixed_text(MAX_FAIL_ABOVE_PERCENT);
    case OptionKind::fail_if_unstable:
    case OptionKind::mlock:
    case OptionKind::help:
    case OptionKind::version:
      break;
  }
  return "";
}

bool takes_no_value(OptionKind kind) {
  return kind == OptionKind::help || kind == OptionKind::version || kind == OptionKind::fail_if_unstable ||
         kind == OptionKind::mlock;
}

// Sets the option `kind`, which takes no value, in `command`; false for one
// that ends the command line (--help and --version win over what follows).
bool set_flag(ParsedCommand& command, OptionKind kind) {
  if (kind == OptionKind::fail_if_unstable) {
    command.options.fail_if_unstable = true;
    return true;
  }
  if (kind == OptionKind::mlock) {
    command.options.mlock = true;
    return true;
  }
  command.action = kind == OptionKind::help ? CommandAction::help : CommandAction::version;
  return false;
}

ParsedCommand usage_error(std::string text) {
  ParsedCommand command;
  command.action = CommandAction::usage_error;
  command.error = std::move(text);
  return command;
}

// Sets the option `kind`, spelt `name`, of `options` to `value`, which is
// not empty; returns the error line for a value it does not take, or an
// empty string.
std::string set_option(ProfileOptions& options, const OptionName& option, std::string_view name,
                       std::string_view value, const Limits& limits) {
  NumberResult number;
  // A duration's error line, after the program's name.
  const auto duration = [name, value](std::optional<std::uint64_t>& field, DurationRange range) {
    DurationResult result = parse_duration(name, value, range);
    field = result.nanoseconds;
    return result.error.empty() ? std::string() : std::string(PROGRAM) + result.error;
  };
  switch (option.kind) {
    case OptionKind::repetitions:
      number = parse_number(name, value, {MIN_REPETITIONS, MAX_REPETITIONS});
      options.repetitions = number.value;
      break;
    case OptionKind::iterations:
      number = parse_number(name, value, {MIN_ITERATIONS, MAX_ITERATIONS});
      options.iterations = number.value;
      break;
    case OptionKind::warmup:
      number = parse_number(name, value, {MIN_WARMUP, MAX_WARMUP});
      options.warmup = number.value;
      break;
    case OptionKind::cpu:
      number = parse_number(name, value, limits.cpu);
      options.cpu = static_cast<unsigned>(number.value);
      break;
    case OptionKind::period:
      return duration(options.period_ns, limits.period());
    case OptionKind::deadline:
      return duration(options.deadline_ns, DEADLINE_RANGE);
    case OptionKind::duration:
      return duration(options.duration_ns, DURATION_RANGE);
    case OptionKind::break_above:
      return duration(options.break_above_ns, BREAK_ABOVE_RANGE);
    case OptionKind::priority:
      number = parse_number(name, value, {MIN_PRIORITY, MAX_PRIORITY});
      options.priority = static_cast<unsigned>(number.value);
      break;
    case OptionKind::cpu_dma_latency:
      number = parse_number(name, value, {0, MAX_CPU_DMA_LATENCY_US});
      options.cpu_dma_latency_us = static_cast<unsigned>(number.value);
      break;
    case OptionKind::format:
      if (const ProfileFormat* format = find_format<ProfileSummary>(PROFILE_FORMATS, value)) {
        options.format = format;
      } else {
        number.error = std::string(PROGRAM) + "--format: " + quoted(value) + " is not a format; expected " +
                       format_names<ProfileSummary>(PROFILE_FORMATS);
      }
      break;
    case OptionKind::svg:
      // Standard output has the report: "-" names no file here.
      if (value == "-") {
        number.error = std::string(PROGRAM) + "--svg: " + std::string(NO_DASH);
      } else {
        options.svg_path = std::string(value);
      }
      break;
    case OptionKind::file:
      if (value == "-") {
        number.error = std::string(PROGRAM) + std::string(name) + ": " + std::string(NO_DASH);
      } else {
        options.files.at(option.format) = std::string(value);
      }
      break;
    case OptionKind::fail_if_unstable:
    case OptionKind::mlock:
    case OptionKind::help:
    case OptionKind::version:
    case OptionKind::fail_above:
      break;
  }
  return number.error;
}

// The value of the option `arguments[i]`, whose '=' is at `equals` (npos
// for none): it follows the '=' or is the next argument, unless that is the
// next option, and then `i` moves on to it. An empty value is no value.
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

// A percentage: decimal digits with at most one point, from 0 to
// MAX_FAIL_ABOVE_PERCENT; nothing for anything else.
std::optional<double> parse_percent(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
                     std::count(text.begin(), text.end(), '.') <= 1 && text != ".";
  double value = 0.0;
  const char* last = text.data() + text.size();
  if (!plain || std::from_chars(text.data(), last, value, std::chars_format::fixed).ptr != last ||
      value > MAX_FAIL_ABOVE_PERCENT) {
    return std::nullopt;
  }
  return value;
}

// Sets the option `kind` of compare, spelt `name`, to `value`, which is not
// empty; returns the error line for a value it does not take, or "".
std::string set_compare_option(CompareOptions& options, OptionKind kind, std::string_view name,
                               std::string_view value) {
  const std::string prefix = std::string(PROGRAM) + "compare: " + std::string(name) + ": ";
  switch (kind) {
    case OptionKind::format:
      if (const CompareFormat* format = find_format<CompareReport>(COMPARE_FORMATS, value)) {
        options.format = format;
        return "";
      }
      return prefix + quoted(value) + " is not a format; expected " +
             format_names<CompareReport>(COMPARE_FORMATS);
    case OptionKind::fail_above:
      options.fail_above_percent = parse_percent(value);
      if (!options.fail_above_percent) {
        return prefix + quoted(value) + " is not a percentage; expected " + expected_value(kind, {});
      }
      return "";
    case OptionKind::svg:
      if (value == "-") {
        return prefix + std::string(NO_DASH);
      }
      options.svg_path = std::string(value);
      return "";
    default:
      return "";
  }
}

ParsedCommand parse_compare_line(std::span<const std::string_view> arguments) {
  ParsedCommand command;
  command.action = CommandAction::compare;
  CompareOptions& options = command.compare;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.files.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionName* option = find_option(COMPARE_OPTIONS, name);
    if (option == nullptr) {
      return usage_error(std::string(PROGRAM) + "compare: unknown option " + quoted(name) +
                         "; see compare --help for the options");
    }
    if (option->kind == OptionKind::help) {
      if (equals != std::string_view::npos) {
        return usage_error(std::string(PROGRAM) + "compare: " + std::string(name) + " takes no value");
      }
      command.action = CommandAction::compare_help;
      return command;
    }
    const std::string_view value = option_value(arguments, i, equals);
    if (value.empty()) {
      return usage_error(std::string(PROGRAM) + "compare: " + std::string(name) +
                         " needs a value: " + expected_value(option->kind, {}));
    }
    std::string error = set_compare_option(options, option->kind, name, value);
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
  }
  if (options.files.size() < 2) {
    return usage_error(std::string(PROGRAM) +
                       "compare needs the base and at least one more result file: compare BASE.json NEW.json "
                       "[MORE.json...]");
  }
  return command;
}

// The error line when two outputs name one file (the later would replace
// the earlier), or "". Names are compared as paths: "out.json" and
// "./out.json" are one file.
std::string clashing_files(const ProfileOptions& options) {
  std::vector<std::pair<std::string, std::string>> outputs;
  for (std::size_t i = 0; i < PROFILE_FORMATS.size(); ++i) {
    if (options.files.at(i)) {
      outputs.emplace_back("--" + std::string(PROFILE_FORMATS.at(i).name), *options.files.at(i));
    }
  }
  if (options.svg_path) {
    outputs.emplace_back("--svg", *options.svg_path);
  }
  for (std::size_t later = 1; later < outputs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (std::filesystem::path(outputs[later].second).lexically_normal() ==
          std::filesystem::path(outputs[earlier].second).lexically_normal()) {
        return std::string(PROGRAM) + outputs[later].first + ": " + quendrix::quoted(outputs[later].second) +
               " is the file of " + outputs[earlier].first + " too; each output needs a file of its own";
      }
    }
  }
  return "";
}

// The options whose default depends on whether they were given at all.
struct Given {
  bool repetitions = false;
  bool iterations = false;

  void note(OptionKind kind) noexcept {
    repetitions = repetitions || kind == OptionKind::repetitions;
    iterations = iterations || kind == OptionKind::iterations;
  }
};

// The rules between options, once all are read: an error line, or empty.
std::string check_combination(ProfileOptions& options, Given given) {
  if (options.deadline_ns && !options.period_ns) {
    return std::string(PROGRAM) + "--deadline needs --period: only a periodic run has deadlines";
  }
  if (options.duration_ns && given.iterations) {
    return std::string(PROGRAM) + "--iterations and --duration both set the length of a run; give one";
  }
  // A periodic run or a run for a time is long: one, unless asked for more.
  if ((options.period_ns || options.duration_ns) && !given.repetitions) {
    options.repetitions = 1;
  }
  return clashing_files(options);
}

}  // namespace

ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count,
                                 std::uint64_t clock_resolution_ns) {
  if (!arguments.empty() && arguments.front() == "compare") {
    return parse_compare_line(arguments.subspan(1));
  }
  const Limits limits{{0, cpu_count > 0 ? std::uint64_t{cpu_count} - 1 : MAX_CPU_WITHOUT_COUNT},
                      clock_resolution_ns};
  ParsedCommand command;
  bool options_ended = false;
  Given given;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      return usage_error(std::string(PROGRAM) + "unexpected argument " + quoted(argument) +
                         "; see --help for the options");
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }

    // Split "--name=value".
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionName* option = find_option(profile_options(), name);
    if (option == nullptr) {
      return usage_error(std::string(PROGRAM) + "unknown option " + quoted(name) +
                         "; see --help for the options");
    }

    if (takes_no_value(option->kind)) {
      if (equals != std::string_view::npos) {
        return usage_error(std::string(PROGRAM) + std::string(name) + " takes no value");
      }
      if (!set_flag(command, option->kind)) {
        return command;
      }
      continue;
    }
    given.note(option->kind);

    const std::string_view value = option_value(arguments, i, equals);
    if (value.empty()) {
      return usage_error(std::string(PROGRAM) + std::string(name) +
                         " needs a value: " + expected_value(option->kind, limits));
    }
    std::string error = set_option(command.options, *option, name, value, limits);
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
  }
  std::string error = check_combination(command.options, given);
  if (!error.empty()) {
    return usage_error(std::move(error));
  }
  return command;
}

namespace {

// "--text FILE, --json FILE, ...": the file options of the formats.
std::string file_options_text() {
  std::string text;
  for (const ProfileFormat& format : PROFILE_FORMATS) {
    text += text.empty() ? "--" : ", --";
    text += format.name;
    text += " FILE";
  }
  return text;
}

std::string status_line(int status, std::string_view meaning) {
  return "  " + std::string(format_integer(status).view()) + "  " + std::string(meaning) + "\n";
}

}  // namespace

std::string usage_text() {
  const auto number = [](auto value) {
    return std::string(format_integer(static_cast<std::int64_t>(value)).view());
  };
  std::string text =
      "Usage: quendrix-profile [OPTION]...\n"
      "       quendrix-profile compare [OPTION]... BASE.json NEW.json [MORE.json...]\n"
      "Profiles the latency of the quendrix control loop: every timed step on its own,\n"
      "repeated runs from a fresh model, and the cost of the step's 64 sine calls.\n"
      "compare tells whether results differ (see quendrix-profile compare --help).\n"
      "\n"
      "Options:\n";
  text +=
      "  --repetitions N   runs of warm-up plus timed phase, each from a fresh model\n"
      "                    (" +
      number(MIN_REPETITIONS) + " to " + number(MAX_REPETITIONS) + "; default " +
      number(DEFAULT_REPETITIONS) + ")\n";
  text += "  --iterations N    timed steps per run (" + number(MIN_ITERATIONS) + " to " +
          number(MAX_ITERATIONS) + "; default " + number(DEFAULT_ITERATIONS) + ")\n";
  text += "  --warmup N        untimed steps before each timed phase (" + number(MIN_WARMUP) + " to " +
          number(MAX_WARMUP) +
          ";\n"
          "                    default " +
          number(DEFAULT_WARMUP) + ")\n";
  text += "  --cpu K           pin the thread to CPU K (0 to the number of CPUs - 1)\n";
  text += "  --format F        standard output as " + format_names<ProfileSummary>(PROFILE_FORMATS) +
          " (default " + std::string(PROFILE_FORMATS.front().name) + ")\n";
  text += "  " + file_options_text() +
          "\n"
          "                    also write that format to FILE (text still goes to standard\n"
          "                    output unless --format says otherwise); each FILE is\n"
          "                    written whole or left as it was\n"
          "  --svg FILE        also write a plot of the per-step latency to FILE\n"
          "  --fail-if-unstable  end with status " +
          number(PROFILE_UNSTABLE) +
          " when the profile warns of noise\n"
          "\n"
          "A control loop as it runs (D is a duration: a number and ns, us, ms or s, as\n"
          "in 1ms or 250us):\n"
          "  --period D        release step k at start + k x D and sleep until then on the\n"
          "                    monotonic clock, rather than run the steps back to back;\n"
          "                    each step's wake-up, compute and response time are measured\n"
          "                    (from the clock's granularity to 60s)\n"
          "  --deadline D      a step misses its deadline when its response time is above D\n"
          "                    (with --period; default: the period)\n"
          "  --duration D      each run's timed steps go on for D, not for --iterations\n"
          "                    steps (up to 1000000s)\n"
          "  --break-above D   stop at the first step whose response time (back to back:\n"
          "                    its compute time) is above D; show the steps before it\n"
          "  --priority N      real-time scheduling (" +
          number(MIN_PRIORITY) + " to " + number(MAX_PRIORITY) +
          "): Linux SCHED_FIFO at N;\n"
          "                    Windows the real-time class and a time-critical thread\n"
          "  --mlock           lock all memory and pre-fault the stack before the runs\n"
          "  --cpu-dma-latency US\n"
          "                    hold the CPUs' idle wake-up limit at US microseconds (0 to\n"
          "                    " +
          number(MAX_CPU_DMA_LATENCY_US) +
          "; Linux /dev/cpu_dma_latency, as cyclictest\n"
          "                    does; 0 keeps the CPUs out of idle states slow to leave)\n"
          "With --period or --duration, --repetitions defaults to 1.\n"
          "\n"
          "  -h, --help        print this help and exit\n"
          "  --version         print the version and exit\n"
          "\n"
          "A value may also follow the option after '=' (--iterations=5000).\n"
          "\n"
          "Exit status:\n";
  text += status_line(PROFILE_SUCCESS, "the profile (or the comparison) was written");
  text += status_line(PROFILE_USAGE_ERROR,
                      "the command line is wrong, or a file to compare is no result (nothing is written to "
                      "standard output)");
  text += status_line(PROFILE_CHECKSUM_MISMATCH, "the runs' checksums differ");
  text += status_line(PROFILE_OUTPUT_FAILURE, "standard output or a file could not be written");
  text += status_line(PROFILE_RUN_FAILURE,
                      "the run could not be done (CPU not pinned, clock failed, out of memory)");
  text += status_line(PROFILE_UNSTABLE, "--fail-if-unstable: the profile was written and warns of noise");
  text +=
      status_line(PROFILE_SLOWER, "compare --fail-above: a file is slower beyond it, or has too few runs");
  text += status_line(PROFILE_SYSTEM_REFUSED,
                      "the system refused --priority, --mlock or --cpu-dma-latency (nothing ran)");
  text += status_line(PROFILE_BROKE_ABOVE,
                      "a step was above --break-above: the profile stopped there and was written");
  return text;
}

std::string compare_usage_text() {
  std::string text =
      "Usage: quendrix-profile compare [OPTION]... BASE.json NEW.json [MORE.json...]\n"
      "Compares result files (quendrix-profile --format json) with the first, the base:\n"
      "the ratio of the medians of the runs' means with a 95% confidence interval\n"
      "(Hodges-Lehmann), a Mann-Whitney U test of the runs' means, the ratios at p50,\n"
      "p99, p99.9 and max and of the step/bound ratio, and what differs in where the\n"
      "results came from.\n"
      "\n"
      "Options:\n";
  text += "  --format F          standard output as " + format_names<CompareReport>(COMPARE_FORMATS) +
          " (default " + std::string(COMPARE_FORMATS.front().name) + ")\n";
  text += "  --fail-above PCT    end with status " + std::string(format_integer(PROFILE_SLOWER).view()) +
          " when a file is significantly slower than\n"
          "                      the base by more than PCT percent (0 to " +
          fixed_text(MAX_FAIL_ABOVE_PERCENT) +
          "), or has too few runs\n"
          "                      to tell\n"
          "  --svg FILE          also write one plot of every file's latency curve to FILE\n"
          "  -h, --help          print this help and exit\n"
          "\n"
          "Exit status:\n";
  text += status_line(PROFILE_SUCCESS, "the comparison was written");
  text +=
      status_line(PROFILE_USAGE_ERROR, "the command line is wrong, or a file cannot be read or is no result");
  text += status_line(PROFILE_OUTPUT_FAILURE, "standard output or the plot could not be written");
  text += status_line(PROFILE_SLOWER, "--fail-above: a file is slower beyond it, or has too few runs");
  return text;
}

}  // namespace quendrix
