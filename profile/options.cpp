// The command line of quendrix-profile: GNU-style long options.
#include "profile/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "profile/duration.hpp"
#include "profile/exit_status.hpp"
#include "profile/realtime.hpp"
#include "report/number_format.hpp"

namespace quendrix {
namespace {

// Turns the command-line arguments into a ParsedCommand, or into one error line that begins with
// the program's name. parse_command_line walks the arguments once: a name is looked up in OPTIONS,
// option_value finds its value, and set_option checks and stores it. Errors travel as strings,
// where an empty one means success, and the first non-empty one ends the parse through
// usage_error. Rules between options wait until the loop is over, so --deadline may stand before
// --period. The help text formats its numeric limits from the same constants that the checks use.
constexpr std::string_view PROGRAM = "quendrix-profile: ";

// The most CPUs --cpu accepts when the machine does not say how many it has.
constexpr std::uint64_t MAX_CPU_WITHOUT_COUNT = 1023;

// Both ends are accepted values: parse_number refuses a value below min or above max, but not one
// equal to either.
struct Range {
  std::uint64_t min;
  std::uint64_t max;
};

std::string range_text(Range range) {
  std::string text = "an integer from ";
  // The cast is exact for the ranges used here, whose ends are far below the largest signed 64-bit
  // value. The append copies the characters while the temporary that view() is called on still
  // exists.
  text += format_integer(static_cast<std::int64_t>(range.min)).view();
  text += " to ";
  text += format_integer(static_cast<std::int64_t>(range.max)).view();
  return text;
}

std::string quoted(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

// The result of one option's value: either a number or the error line.
struct NumberResult {
  // Stays 0 when there is an error, so a caller must look at `error` before it relies on the
  // value: 0 is also a valid --warmup.
  std::uint64_t value = 0;
  std::string error;
};

// Whether `text` is decimal digits and nothing else (of any length: a value
// too large for 64 bits still is).
bool digits_only(std::string_view text) {
  // from_chars steps over every digit even when the value overflows, so its end pointer tells
  // digits from other text where its error code would not: twenty nines reach the end, "12a" stops
  // at the 'a'. The emptiness test is needed because an empty text would also end where it starts.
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
  // Checked apart from the error code, because from_chars reports success on a mere prefix: "5x"
  // gives 5 and no error, yet is not a number.
  const bool number = digits_only(text);
  // A minus sign and digits is a number, only not one in range.
  const bool negative = text.size() > 1 && text[0] == '-' && digits_only(text.substr(1));
  // Decides which of the two messages is given. For --repetitions, "-5" and "1001" are out of
  // range of 1 to 1000, while "5x" and "-" are not numbers. `value` is compared only when the
  // whole text is digits and did not overflow, since otherwise it is not the number typed.
  const bool out_of_range =
      negative ||
      (number && (error == std::errc::result_out_of_range || value < range.min || value > range.max));
  if (out_of_range) {
    result.error = std::string(PROGRAM) + std::string(option) + ": " + std::string(text) +
                   " is out of range; expected " + range_text(range);
  } else if (!number) {
    // The text is quoted here, unlike in the message above, so that spaces or stray characters in
    // it can be seen.
    result.error = std::string(PROGRAM) + std::string(option) + ": " + quoted(text) +
                   " is not a number; expected " + range_text(range);
  } else {
    result.value = value;
  }
  return result;
}

// A new option that takes a value needs its name in OPTIONS and a case in both expected_value and
// set_option; a new flag must also be excluded in takes_value and handled in the loop of
// parse_command_line.
enum class OptionKind {
  repetitions,
  iterations,
  warmup,
  cpu,
  format,
  svg,
  period,
  deadline,
  duration,
  break_above,
  priority,
  cpu_dma_latency,
  mlock,
  help,
  version
};

struct OptionName {
  std::string_view name;
  OptionKind kind;
};

// Names are stored with their dashes, as typed. Two spellings may share a kind, as --help and -h
// do; to_array counts the entries, so adding a row is enough for find_option to see it.
constexpr auto OPTIONS = std::to_array<OptionName>({
    {"--repetitions", OptionKind::repetitions},
    {"--iterations", OptionKind::iterations},
    {"--warmup", OptionKind::warmup},
    {"--cpu", OptionKind::cpu},
    {"--format", OptionKind::format},
    {"--svg", OptionKind::svg},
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

// Whether the option `kind` takes a value: all but the flags do.
constexpr bool takes_value(OptionKind kind) noexcept {
  // The three flags named here are dealt with in parse_command_line before any value is sought,
  // which is why their cases in expected_value and set_option do nothing.
  return kind != OptionKind::help && kind != OptionKind::version && kind != OptionKind::mlock;
}

// The option spelt `name`, or null for a name that is no option.
const OptionName* find_option(std::string_view name) {
  // The whole name must match: a shortened form such as "--iter" is an unknown option.
  const auto* const found = std::find_if(OPTIONS.begin(), OPTIONS.end(),
                                         [name](const OptionName& option) { return option.name == name; });
  // The pointer is into the constant table, so it stays valid and nobody frees it.
  return found == OPTIONS.end() ? nullptr : found;
}

// What the machine decides of the accepted values.
struct Limits {
  // The CPU numbers accepted by --cpu, set from the CPU count in parse_command_line.
  Range cpu{};
  std::uint64_t clock_resolution_ns = 1;

  [[nodiscard]] DurationRange period() const noexcept {
    // The lower end is raised to 1 so that a reported resolution of 0 still gives a range without
    // a zero period. The last member is true just when the resolution is coarser than one
    // nanosecond, that is, when the clock and not the unit sets the minimum.
    return {std::max<std::uint64_t>(clock_resolution_ns, 1), MAX_PERIOD_NS, clock_resolution_ns > 1};
  }
};

// The duration ranges start at 1 ns. Unlike the period's, they do not depend on the clock's
// resolution, so they can be constants.
constexpr DurationRange DEADLINE_RANGE{1, MAX_DEADLINE_NS};
constexpr DurationRange BREAK_ABOVE_RANGE{1, MAX_BREAK_ABOVE_NS};
constexpr DurationRange DURATION_RANGE{1, MAX_DURATION_NS};

// Describes what an option takes, for the message about a missing value. Its ranges must be the
// ones set_option checks against, or the message would promise values that are then refused.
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
      return "text, json or csv";
    case OptionKind::svg:
      return "the name of the file to write";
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
    case OptionKind::mlock:
    case OptionKind::help:
    case OptionKind::version:
      // Flags leave the switch here; the one caller asks only about options that take a value.
      break;
  }
  return "";
}

ParsedCommand usage_error(std::string text) {
  // Starts from a fresh command, so options read before the error are dropped and the caller gets
  // the defaults beside the error line.
  ParsedCommand command;
  command.action = CommandAction::usage_error;
  command.error = std::move(text);
  return command;
}

// Sets the option `kind`, spelt `name`, of `options` to `value`, which is
// not empty; returns the error line for a value it does not take, or an
// empty string.
std::string set_option(ProfileOptions& options, OptionKind kind, std::string_view name,
                       std::string_view value, const Limits& limits) {
  // Keeps its empty error for a good --format and for --svg, so the return at the end reports
  // success for them as well.
  NumberResult number;
  // A duration's error line, after the program's name.
  const auto duration = [name, value](std::optional<std::uint64_t>& field, DurationRange range) {
    // The field is written even when the parse failed. That does no harm, because the error makes
    // parse_command_line throw the half-filled options away; the same holds for the numeric fields
    // below, which get 0.
    DurationResult result = parse_duration(name, value, range);
    field = result.nanoseconds;
    return result.error.empty() ? std::string() : std::string(PROGRAM) + result.error;
  };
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
      number = parse_number(name, value, limits.cpu);
      // The cast loses nothing: the upper limit is either an unsigned CPU count less one or 1023,
      // and a refused value arrives as 0.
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
      // Spelling is exact, case included: "JSON" is refused.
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
      // Any non-empty text is taken as the name; whether the file can be written is not tested
      // here.
      options.svg_path = std::string(value);
      break;
    case OptionKind::mlock:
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
  // With an '=' the value is whatever follows the first one, even if that is nothing: "--svg=a=b"
  // names the file "a=b", and "--cpu=" gives an empty value rather than taking the next argument.
  if (equals != std::string_view::npos) {
    return arguments[i].substr(equals + 1);
  }
  // Only two dashes mark the next option. A single dash is let through as a value, so "--priority
  // -5" is reported as out of range and not as a missing value.
  if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
    // `i` is the caller's loop index; moving it on keeps the value from being read again as an
    // argument of its own.
    return arguments[++i];
  }
  return {};
}

// The options whose default depends on whether they were given at all.
struct Given {
  // The stored number cannot tell this: "--iterations 100000" may equal the default and still has
  // to conflict with --duration. Hence the flags, which once set stay set whatever options follow.
  bool repetitions = false;
  bool iterations = false;

  void note(OptionKind kind) noexcept {
    repetitions = repetitions || kind == OptionKind::repetitions;
    iterations = iterations || kind == OptionKind::iterations;
  }
};

// The rules between options, once all are read: an error line, or empty.
std::string check_combination(ProfileOptions& options, Given given) {
  // deadline_of falls back to the period, so a period without a deadline is fine; the reverse is
  // an error.
  if (options.deadline_ns && !options.period_ns) {
    return std::string(PROGRAM) + "--deadline needs --period: only a periodic run has deadlines";
  }
  // Asks whether --iterations was given, not what its value is, because options.iterations holds a
  // default in every run.
  if (options.duration_ns && given.iterations) {
    return std::string(PROGRAM) + "--iterations and --duration both set the length of a run; give one";
  }
  // A periodic run or a run for a time is long: one, unless asked for more.
  if ((options.period_ns || options.duration_ns) && !given.repetitions) {
    // The one place where this check changes the options. "--period 1ms" alone gives 1 repetition
    // instead of 20; with "--repetitions 20" as well, the 20 stays.
    options.repetitions = 1;
  }
  return "";
}

}  // namespace

ParsedCommand parse_command_line(std::span<const std::string_view> arguments, unsigned cpu_count,
                                 std::uint64_t clock_resolution_ns) {
  // CPUs are numbered from 0, so 8 CPUs give the range 0 to 7. A count of 0 means unknown and must
  // not reach the subtraction, which would wrap to the largest 64-bit value.
  const Limits limits{{0, cpu_count > 0 ? std::uint64_t{cpu_count} - 1 : MAX_CPU_WITHOUT_COUNT},
                      clock_resolution_ns};
  ParsedCommand command;
  bool options_ended = false;
  Given given;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // No positional arguments exist, so an empty argument, a lone "-", a word without a dash and
    // anything after "--" all end here.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      return usage_error(std::string(PROGRAM) + "unexpected argument " + quoted(argument) +
                         "; see --help for the options");
    }
    // A "--" at the very end is accepted and changes nothing; any argument after it is an error.
    if (argument == "--") {
      options_ended = true;
      continue;
    }

    // Split "--name=value".
    const std::size_t equals = argument.find('=');
    // Without an '=', `equals` is npos and the substring is the whole argument.
    const std::string_view name = argument.substr(0, equals);
    const OptionName* option = find_option(name);
    if (option == nullptr) {
      return usage_error(std::string(PROGRAM) + "unknown option " + quoted(name) +
                         "; see --help for the options");
    }

    if (!takes_value(option->kind)) {
      // "--help=x" is an error and not a request for help, so this test comes before the flags
      // act.
      if (equals != std::string_view::npos) {
        return usage_error(std::string(PROGRAM) + std::string(name) + " takes no value");
      }
      // Unlike the other two flags, this one lets the loop go on: the options after it still
      // count.
      if (option->kind == OptionKind::mlock) {
        command.options.mlock = true;
        continue;
      }
      // Returns at once, so arguments after --help or --version are not looked at and
      // check_combination does not run. An error earlier on the line has already returned.
      command.action = option->kind == OptionKind::help ? CommandAction::help : CommandAction::version;
      return command;
    }
    given.note(option->kind);

    // May move `i` on by one when the value is the next argument.
    const std::string_view value = option_value(arguments, i, equals);
    // Reached when the option is last, is followed by another "--" option, or has an empty value.
    // With 8 CPUs, "--cpu" alone gives "--cpu needs a value: an integer from 0 to 7".
    if (value.empty()) {
      return usage_error(std::string(PROGRAM) + std::string(name) +
                         " needs a value: " + expected_value(option->kind, limits));
    }
    std::string error = set_option(command.options, option->kind, name, value, limits);
    if (!error.empty()) {
      return usage_error(std::move(error));
    }
  }
  // Has to wait for the last option, since a later one can supply the --period that an earlier
  // --deadline needs.
  std::string error = check_combination(command.options, given);
  if (!error.empty()) {
    return usage_error(std::move(error));
  }
  return command;
}

// Builds the text afresh on each call. The lines are broken by hand, so a limit with more digits
// shifts what follows it on its line.
std::string usage_text() {
  // Generic, so that one lambda formats the 64-bit limits and the exit statuses alike; it returns
  // a string of its own rather than a view of a temporary.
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
      "\n"
      "A control loop as it runs (D is a duration: a number and ns, us, ms or s, as\n"
      "in 1ms or 250us):\n"
      "  --period D        release step k at start + k x D and sleep until then on the\n"
      "                    monotonic clock, rather than run the steps back to back;\n"
      "                    each step's wake-up, compute and response time are measured\n"
      "                    (from the clock's resolution to 60s)\n"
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
  // The statuses are formatted from their constants, so renumbering one changes the help with it.
  text += "  " + number(PROFILE_SUCCESS) + "  the profile was written\n";
  text += "  " + number(PROFILE_USAGE_ERROR) +
          "  the command line is wrong (nothing is written to standard output)\n";
  text += "  " + number(PROFILE_CHECKSUM_MISMATCH) + "  the runs' checksums differ\n";
  text += "  " + number(PROFILE_OUTPUT_FAILURE) + "  standard output or the SVG file could not be written\n";
  text += "  " + number(PROFILE_RUN_FAILURE) +
          "  the run could not be done (the CPU could not be pinned, or the clock failed)\n";
  text += "  " + number(PROFILE_SYSTEM_REFUSED) +
          "  the system refused --priority, --mlock or --cpu-dma-latency (nothing ran)\n";
  text += "  " + number(PROFILE_BROKE_ABOVE) +
          "  a step was above --break-above: the profile stopped there and was written\n";
  return text;
}

std::string_view format_name(OutputFormat format) noexcept {
  // Has no default case, which lets compilers warn when a new format is missing; the return after
  // the switch covers a value outside the enumeration.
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
