// The command line of quendrix-profile: GNU-style long options.
#include "profile/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "profile/exit_status.hpp"
#include "profile/text_tools.hpp"
#include "report/number_format.hpp"

namespace quendrix {
namespace {

constexpr std::string_view PROGRAM = "quendrix-profile: ";

// The most CPUs --cpu accepts when the machine does not say how many it has.
constexpr std::uint64_t MAX_CPU_WITHOUT_COUNT = 1023;

struct Range {
  std::uint64_t min;
  std::uint64_t max;
};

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

enum class OptionKind { repetitions, iterations, warmup, cpu, format, svg, help, version };

struct OptionName {
  std::string_view name;
  OptionKind kind;
};

constexpr auto OPTIONS = std::to_array<OptionName>({
    {"--repetitions", OptionKind::repetitions},
    {"--iterations", OptionKind::iterations},
    {"--warmup", OptionKind::warmup},
    {"--cpu", OptionKind::cpu},
    {"--format", OptionKind::format},
    {"--svg", OptionKind::svg},
    {"--help", OptionKind::help},
    {"-h", OptionKind::help},
    {"--version", OptionKind::version},
});

// The option spelt `name`, or null for a name that is no option.
const OptionName* find_option(std::string_view name) {
  const auto* const found = std::find_if(OPTIONS.begin(), OPTIONS.end(),
                                         [name](const OptionName& option) { return option.name == name; });
  return found == OPTIONS.end() ? nullptr : found;
}

std::string expected_value(OptionKind kind, Range cpu_range) {
  switch (kind) {
    case OptionKind::repetitions:
      return range_text({MIN_REPETITIONS, MAX_REPETITIONS});
    case OptionKind::iterations:
      return range_text({MIN_ITERATIONS, MAX_ITERATIONS});
    case OptionKind::warmup:
      return range_text({MIN_WARMUP, MAX_WARMUP});
    case OptionKind::cpu:
      return range_text(cpu_range);
    case OptionKind::format:
      return "text, json or csv";
    case OptionKind::svg:
      return "the name of the file to write";
    case OptionKind::help:
    case OptionKind::version:
      break;
  }
  return "";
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
std::string set_option(ProfileOptions& options, OptionKind kind, std::string_view name,
                       std::string_view value, Range cpu_range) {
  NumberResult number;
  switch (kind) {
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
      number = parse_number(name, value, cpu_range);
      options.cpu = static_cast<unsigned>(number.value);
      break;
    case OptionKind::format:
      if (value == "text") {
        options.format = OutputFormat::text;
      } else if (value == "json") {
        options.format = OutputFormat::json;
      } else if (value == "csv") {
        options.format = OutputFormat::csv;
      } else {
        number.error = std::string(PROGRAM) + "--format: " + quoted(value) +
                       " is not a format; expected text, json or csv";
      }
      break;
    case OptionKind::svg:
      // Standard output has the report: "-" names no file here.
      if (value == "-") {
        number.error = std::string(PROGRAM) +
                       "--svg: '-' is not taken for standard output, which has the report; name a file "
                       "(./- for a file called -)";
      } else {
        options.svg_path = std::string(value);
      }
      break;
    case OptionKind::help:
    case OptionKind::version:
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

}  // namespace

ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count) {
  const Range cpu_range{0, cpu_count > 0 ? std::uint64_t{cpu_count} - 1 : MAX_CPU_WITHOUT_COUNT};
  ParsedCommand command;
  bool options_ended = false;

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
    const OptionName* option = find_option(name);
    if (option == nullptr) {
      return usage_error(std::string(PROGRAM) + "unknown option " + quoted(name) +
                         "; see --help for the options");
    }

    if (option->kind == OptionKind::help || option->kind == OptionKind::version) {
      if (equals != std::string_view::npos) {
        return usage_error(std::string(PROGRAM) + std::string(name) + " takes no value");
      }
      command.action = option->kind == OptionKind::help ? CommandAction::help : CommandAction::version;
      return command;
    }

    const std::string_view value = option_value(arguments, i, equals);
    if (value.empty()) {
      return usage_error(std::string(PROGRAM) + std::string(name) +
                         " needs a value: " + expected_value(option->kind, cpu_range));
    }
    std::string error = set_option(command.options, option->kind, name, value, cpu_range);
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
  }
  return command;
}

std::string usage_text() {
  const auto number = [](auto value) {
    return std::string(format_integer(static_cast<std::int64_t>(value)).view());
  };
  std::string text =
      "Usage: quendrix-profile [OPTION]...\n"
      "Profiles the latency of the quendrix control loop: every timed step on its own,\n"
      "repeated runs from a fresh model, and the cost of the step's 64 sine calls.\n"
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
  text +=
      "  --cpu K           pin the thread to CPU K (0 to the number of CPUs - 1)\n"
      "  --format F        standard output as text, json or csv (default text)\n"
      "  --svg FILE        also write a plot of the per-step latency to FILE\n"
      "  -h, --help        print this help and exit\n"
      "  --version         print the version and exit\n"
      "\n"
      "A value may also follow the option after '=' (--iterations=5000).\n"
      "\n"
      "Exit status:\n";
  text += "  " + number(PROFILE_SUCCESS) + "  the profile was written\n";
  text += "  " + number(PROFILE_USAGE_ERROR) +
          "  the command line is wrong (nothing is written to standard output)\n";
  text += "  " + number(PROFILE_CHECKSUM_MISMATCH) + "  the runs' checksums differ\n";
  text += "  " + number(PROFILE_OUTPUT_FAILURE) + "  standard output or the SVG file could not be written\n";
  text += "  " + number(PROFILE_RUN_FAILURE) +
          "  the run could not be done (CPU not pinned, clock failed, out of memory)\n";
  return text;
}

std::string_view format_name(OutputFormat format) noexcept {
  switch (format) {
    case OutputFormat::text:
      return "text";
    case OutputFormat::json:
      return "json";
    case OutputFormat::csv:
      return "csv";
  }
  return "text";
}

}  // namespace quendrix
