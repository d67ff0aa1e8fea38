// The command line of quendrix-profile: what it accepts, and one clear line
// for everything it does not.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "profile/options.hpp"

namespace quendrix {
namespace {

constexpr unsigned CPUS = 8;

ParsedCommand parse(const std::vector<std::string_view>& arguments, unsigned cpus = CPUS) {
  return parse_command_line(arguments, cpus);
}

ProfileOptions with(void (*change)(ProfileOptions&)) {
  ProfileOptions options;
  change(options);
  return options;
}

// The program's name, then `parts`: a usage error's line.
std::string error_line(std::initializer_list<std::string_view> parts) {
  std::string line = "quendrix-profile: ";
  for (const std::string_view part : parts) {
    line += part;
  }
  return line;
}

TEST(ParseCommandLine, AcceptsTheOptions) {
  // The fields go in the order a case reads, `cpus` last so that most cases
  // leave it out; the padding of a small table does not matter.
  // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
  const struct {
    const char* name;
    std::vector<std::string_view> arguments;
    CommandAction action;
    ProfileOptions options;
    unsigned cpus = CPUS;
  } cases[] = {
      {"no arguments: the defaults", {}, CommandAction::profile, ProfileOptions{}},
      {"every option, separate values",
       {"--repetitions", "3", "--iterations", "2000", "--warmup", "0", "--cpu", "7", "--format", "json",
        "--svg", "out.svg"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         o.repetitions = 3;
         o.iterations = 2000;
         o.warmup = 0;
         o.cpu = 7;
         o.format = OutputFormat::json;
         o.svg_path = "out.svg";
       })},
      {"values after '='",
       {"--iterations=1000000000", "--format=csv", "--repetitions=1000"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         o.iterations = 1000000000;
         o.format = OutputFormat::csv;
         o.repetitions = 1000;
       })},
      {"a later option wins",
       {"--iterations", "5", "--iterations", "7", "--format", "text"},
       CommandAction::profile,
       with([](ProfileOptions& o) { o.iterations = 7; })},
      {"leading zeros are still decimal",
       {"--warmup", "0010"},
       CommandAction::profile,
       with([](ProfileOptions& o) { o.warmup = 10; })},
      {"an SVG name that starts with a dash",
       {"--svg", "-plot.svg"},
       CommandAction::profile,
       with([](ProfileOptions& o) { o.svg_path = "-plot.svg"; })},
      {"the end of the options", {"--"}, CommandAction::profile, ProfileOptions{}},
      {"any CPU number when the count is unknown",
       {"--cpu", "1023"},
       CommandAction::profile,
       with([](ProfileOptions& o) { o.cpu = 1023; }),
       0},
      {"help", {"--help"}, CommandAction::help, ProfileOptions{}},
      {"short help", {"-h"}, CommandAction::help, ProfileOptions{}},
      {"help after an option",
       {"--iterations", "5", "--help", "--bogus"},
       CommandAction::help,
       with([](ProfileOptions& o) { o.iterations = 5; })},
      {"version", {"--version"}, CommandAction::version, ProfileOptions{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommand command = parse(c.arguments, c.cpus);
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.options, c.options);
  }
}

TEST(ParseCommandLine, RejectsBadInputWithOneLineNamingTheOption) {
  const struct {
    std::vector<std::string_view> arguments;
    std::string_view error;
  } cases[] = {
      {{"--frobnicate"}, "quendrix-profile: unknown option '--frobnicate'; see --help for the options"},
      {{"-x"}, "quendrix-profile: unknown option '-x'; see --help for the options"},
      {{"--frob=1"}, "quendrix-profile: unknown option '--frob'; see --help for the options"},
      {{"100"}, "quendrix-profile: unexpected argument '100'; see --help for the options"},
      {{"--", "--help"}, "quendrix-profile: unexpected argument '--help'; see --help for the options"},
      {{"--bogus", "--help"}, "quendrix-profile: unknown option '--bogus'; see --help for the options"},
      {{"--iterations", "--warmup", "5"},
       "quendrix-profile: --iterations needs a value: an integer from 1 to 1000000000"},
      {{"--iterations", "abc"},
       "quendrix-profile: --iterations: 'abc' is not a number; expected an integer from 1 to 1000000000"},
      {{"--iterations", "12x"},
       "quendrix-profile: --iterations: '12x' is not a number; expected an integer from 1 to 1000000000"},
      {{"--iterations", " 5"},
       "quendrix-profile: --iterations: ' 5' is not a number; expected an integer from 1 to 1000000000"},
      {{"--iterations", "+5"},
       "quendrix-profile: --iterations: '+5' is not a number; expected an integer from 1 to 1000000000"},
      {{"--iterations", "1e6"},
       "quendrix-profile: --iterations: '1e6' is not a number; expected an integer from 1 to 1000000000"},
      {{"--iterations", "0"},
       "quendrix-profile: --iterations: 0 is out of range; expected an integer from 1 to 1000000000"},
      {{"--iterations", "-5"},
       "quendrix-profile: --iterations: -5 is out of range; expected an integer from 1 to 1000000000"},
      {{"--repetitions", "0"},
       "quendrix-profile: --repetitions: 0 is out of range; expected an integer from 1 to 1000"},
      {{"--repetitions=1001"},
       "quendrix-profile: --repetitions: 1001 is out of range; expected an integer from 1 to 1000"},
      {{"--warmup", "many"},
       "quendrix-profile: --warmup: 'many' is not a number; expected an integer from 0 to 1000000000"},
      {{"--format", "xml"}, "quendrix-profile: --format: 'xml' is not a format; expected text, json or csv"},
      {{"--format"}, "quendrix-profile: --format needs a value: text, json or csv"},
      {{"--svg"}, "quendrix-profile: --svg needs a value: the name of the file to write"},
      {{"--svg", ""}, "quendrix-profile: --svg needs a value: the name of the file to write"},
      {{"--help=yes"}, "quendrix-profile: --help takes no value"},
      {{"--iterations", "5", "--warmup", "x"},
       "quendrix-profile: --warmup: 'x' is not a number; expected an integer from 0 to 1000000000"},
      {{"--svg", "-"},
       "quendrix-profile: --svg: '-' is not taken for standard output, which has the report; name a file "
       "(./- for a file called -)"},
      // An argument is echoed on the diagnostic's one line, with nothing a
      // terminal would obey: control characters (C0, DEL, C1) and bytes that
      // are not UTF-8 escaped; other text, "é" and "\\" included, as it is.
      {{"--iterations", "5\n6"},
       R"(quendrix-profile: --iterations: '5\n6' is not a number; expected an integer from 1 to 1000000000)"},
      {{"--format", "\x1b[2J\r\t\x7f"},
       R"(quendrix-profile: --format: '\x1b[2J\r\t\x7f' is not a format; expected text, json or csv)"},
      {{"--caf\xC3\xA9\\"}, "quendrix-profile: unknown option '--caf\xC3\xA9\\'; see --help for the options"},
      {{"--\xC2\x9B"
        "1m\xFF\xE2\x82"},
       R"(quendrix-profile: unknown option '--\xc2\x9b1m\xff\xe2\x82'; see --help for the options)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedCommand command = parse(c.arguments);
    EXPECT_EQ(command.action, CommandAction::usage_error);
    EXPECT_EQ(command.error, c.error);
  }
}

TEST(ParseCommandLine, EveryNumericOptionRefusesTooLargeOrNoValueWithItsOwnRange) {
  const struct {
    std::string_view option;
    std::string_view range;       // as the error line names it
    std::string_view just_above;  // the least value above the range
    unsigned cpus = CPUS;
  } options[] = {
      {"--repetitions", "an integer from 1 to 1000", "1001"},
      {"--iterations", "an integer from 1 to 1000000000", "1000000001"},
      {"--warmup", "an integer from 0 to 1000000000", "1000000001"},
      {"--cpu", "an integer from 0 to 7", "8"},
      {"--cpu", "an integer from 0 to 1023", "1024", 0},  // the CPU count unknown
  };
  // Above the range; 2^64, the least value that does not fit 64 bits; far
  // beyond it.
  for (const auto& o : options) {
    for (const std::string_view value : {o.just_above, std::string_view("18446744073709551616"),
                                         std::string_view("99999999999999999999999")}) {
      const ParsedCommand command = parse({o.option, value}, o.cpus);
      const std::string expected =
          error_line({o.option, ": ", value, " is out of range; expected ", o.range});
      SCOPED_TRACE(expected);
      EXPECT_EQ(command.action, CommandAction::usage_error);
      EXPECT_EQ(command.error, expected);
    }
    std::string with_equals(o.option);
    with_equals += '=';
    for (const std::string_view arguments : {o.option, std::string_view(with_equals)}) {
      const ParsedCommand command = parse({arguments}, o.cpus);
      const std::string expected = error_line({o.option, " needs a value: ", o.range});
      SCOPED_TRACE(arguments);
      EXPECT_EQ(command.action, CommandAction::usage_error);
      EXPECT_EQ(command.error, expected);
    }
  }
}

TEST(UsageText, NamesEveryOptionAndItsRange) {
  const std::string text = usage_text();
  for (const std::string_view part :
       {"--repetitions N", "--iterations N", "--warmup N", "--cpu K", "--format F", "--svg FILE", "--help",
        "--version", "(1 to 1000; default 20)", "(1 to 1000000000; default 100000)", "(0 to 1000000000;",
        "default 10000)", "Exit status:"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace quendrix
