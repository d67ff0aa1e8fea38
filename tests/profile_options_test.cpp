// The command line of quendrix-profile: what it accepts, and one clear line
// for everything it does not.
#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "profile/cli/help.hpp"
#include "profile/cli/option_table.hpp"
#include "profile/cli/options.hpp"

namespace quendrix {
namespace {

// Hands lists of words to parse_command_line and compares the resulting action, error and option
// fields with the expected ones. Most cases go through parse(), which supplies the CPU count set
// here; an accepted line must leave the error empty and a refused one must match its message to
// the letter. The help texts are searched for key fragments, then compared whole with stored
// files. The last tests walk option_table() and tie its rows to command_helps() and to cases in
// the shell scripts, read through words_of, case_body and mentions. A new option row therefore
// needs a help entry and a script case as well.
constexpr unsigned CPUS = 8;
// The plot's place in each command's table of formats, and of its --svg FILE.
constexpr std::size_t SVG = format_index(PROFILE_FORMATS, "svg");
// Looked up by name in this command's own table, because the two tables differ: the comparison
// offers no csv, so an index taken from PROFILE_FORMATS could point at another entry here.
constexpr std::size_t COMPARE_SVG = format_index(COMPARE_FORMATS, "svg");

// With the default of 8 CPUs the valid numbers are 0 to 7, which is where the "from 0 to 7" in the
// expected messages comes from. Passing 0 stands for an unknown count, and the limit is then 1023.
// The clock's granularity is left at its default; the test that needs one calls parse_command_line
// itself.
ParsedCommand parse(const std::vector<std::string_view>& arguments, unsigned cpus = CPUS) {
  return parse_command_line(arguments, cpus);
}

// Starts from the default options, so a case states just the fields its arguments change, and a
// field the parser alters unexpectedly shows up as a difference. The parameter is a plain function
// pointer, which a lambda converts to only if it captures nothing.
ProfileOptions with(void (*change)(ProfileOptions&)) {
  ProfileOptions options;
  change(options);
  return options;
}

// The program's name, then `parts`: a usage error's line.
std::string error_line(std::initializer_list<std::string_view> parts) {
  std::string line = "quendrix-profile: ";
  for (const std::string_view part : parts) {
    // The text is copied here, so the views in `parts` need to last no longer than the call.
    line += part;
  }
  return line;
}

// Each case compares the complete ProfileOptions, not just the fields it is about. That is how the
// table also pins down what the parser derives on its own, such as the repetitions of a periodic
// run, and what it must leave alone.
TEST(ParseCommandLine, AcceptsTheOptions) {
  // The fields go in the order a case reads, `cpus` last so that most cases
  // leave it out; the padding of a small table does not matter.
  // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
  const struct {
    const char* name;
    // Views of string literals, which live as long as the program, so the table needs no copies of
    // the words.
    std::vector<std::string_view> arguments;
    CommandAction action;
    ProfileOptions options;
    // A case that ends before this member gets 8 CPUs; the one for an unknown count ends with an
    // explicit 0, which lets it accept CPU 1023.
    unsigned cpus = CPUS;
  } cases[] = {
      {"no arguments: the defaults", {}, CommandAction::profile, ProfileOptions{}},
      {"every option, separate values",
       {"--repetitions", "3", "--iterations", "2000", "--warmup", "0", "--cpu", "7", "--format", "json",
        "--svg", "out.svg"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // Each value differs from the option's neighbours, so two options stored in each other's
         // field would fail the comparison.
         o.repetitions = 3;
         o.iterations = 2000;
         o.warmup = 0;
         o.cpu = 7;
         // Entry 1 of the table is json, 2 is csv and 3 is markdown. The cases use these positions
         // directly, so reordering PROFILE_FORMATS means changing the indices here.
         o.format = &PROFILE_FORMATS[1];
         // --svg fills a slot in the outputs and leaves the format alone: the plot goes to its
         // file while json stays the format of the report.
         o.outputs.at(SVG) = "out.svg";
       })},
      {"values after '='",
       {"--iterations=1000000000", "--format=csv", "--repetitions=1000"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // The largest count accepted. With the repetitions of 1000 below, this case holds the
         // upper ends of two ranges, and the rejecting tests hold the values one above them.
         o.iterations = 1000000000;
         o.format = &PROFILE_FORMATS[2];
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
       with([](ProfileOptions& o) { o.outputs.at(SVG) = "-plot.svg"; })},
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
      {"a periodic run, one run unless asked for more",
       {"--period", "1ms", "--deadline=800us", "--break-above", "2.5ms", "--priority", "80", "--mlock",
        "--cpu-dma-latency", "0"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // 1ms is 1,000,000 ns. Durations of any unit end up in nanoseconds, so 800us below
         // becomes 800,000.
         o.period_ns = 1000000;
         o.deadline_ns = 800000;
         // A fraction is accepted as long as it comes to whole nanoseconds: 2.5ms is 2,500,000 ns,
         // whereas 0.5ns is refused in the rejecting test.
         o.break_above_ns = 2500000;
         o.priority = 80;
         o.mlock = true;
         // Zero is a real setting here, the low end of the range 0 to 1000000, and must not be
         // taken for an option that was not given.
         o.cpu_dma_latency_us = 0;
         // No argument asks for this. The help gives 20 as the default number of repetitions, and
         // --period on its own brings it down to one.
         o.repetitions = 1;
       })},
      {"a periodic run of three runs",
       {"--repetitions", "3", "--period", "250us"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         o.period_ns = 250000;
         // An explicit count survives although it comes before --period on the line, so the parser
         // has to tell a count that was given from the default, whatever the order.
         o.repetitions = 3;
       })},
      {"a run for a time, back to back",
       {"--duration", "7200s", "--break-above", "1ms"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // 7200 s times 1,000,000,000 is 7,200,000,000,000 ns, far more than 32 bits can hold.
         o.duration_ns = 7200000000000;
         o.break_above_ns = 1000000;
         // A --duration without --period brings the repetitions down to one as well.
         o.repetitions = 1;
       })},
      {"the least and the most of each duration and priority",
       {"--period", "60s", "--deadline", "1ns", "--duration", "1000d", "--break-above", "60s", "--priority",
        "1", "--priority", "99"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // 60s, the upper end for a period, is itself accepted; 61s is refused in the rejecting
         // test.
         o.period_ns = 60000000000;
         o.deadline_ns = 1;
         // 1000 days of 86,400 s each, times 1,000,000,000, is 86,400,000,000,000,000 ns, which
         // still fits in 64 bits. 1001d is refused.
         o.duration_ns = 86400000000000000;
         o.break_above_ns = 60000000000;
         // The line gives --priority 1 and then 99. Both ends of the range have to be accepted for
         // the parse to get this far, and the later one is kept.
         o.priority = 99;
         o.repetitions = 1;
       })},
      {"a soak of 12 hours on four CPUs, each offset, breaking on the wake-up and marking the trace",
       {"--cpus", "5,0-2,1", "--period", "1ms", "--offset", "250us", "--duration", "12h", "--break-above",
        "100us", "--break-on", "wakeup", "--trace-break"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // The list "5,0-2,1" comes out sorted and without duplicates: the range gives 0, 1 and 2,
         // the second 1 adds nothing, and 5 moves to the end.
         o.cpus = {0, 1, 2, 5};
         o.period_ns = 1000000;
         // An offset is accepted here because the line has both --period and --cpus; with --period
         // alone it is refused.
         o.offset_ns = 250000;
         // 12 hours of 3600 s each is 43,200 s, or 43,200,000,000,000 ns.
         o.duration_ns = 43200000000000;
         o.break_above_ns = 100000;
         // The wake-up choice depends on two other options: --period, without which there is no
         // wake-up latency, and --break-above, without which there is no break.
         o.break_on = BreakOn::wakeup;
         o.trace_break = true;
         o.repetitions = 1;
       })},
      {"one loop per CPU, back to back",
       {"--smp", "--break-on", "response", "--break-above", "1ms"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // --smp is kept as a flag and the CPU list stays empty. Two more defaults are checked by
         // their absence here: --break-on response equals the default choice, and with neither
         // --period nor --duration the repetitions stay as they are.
         o.smp = true;
         o.break_above_ns = 1000000;
       })},
      {"the histogram file, its lines by default",
       {"--histogram-file", "h.txt"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // The histogram file takes a slot in the outputs like any other format with a file, found
         // by name, so this case does not depend on its place in the table.
         o.outputs.at(format_index(PROFILE_FORMATS, "histogram-file")) = "h.txt";
         // No --histogram-cap is given, and the parse must still end with a cap set, namely this
         // default.
         o.histogram_cap_us = DEFAULT_HISTOGRAM_CAP_US;
       })},
      {"the histogram file capped as cyclictest -h caps it",
       {"--histogram-cap", "400", "--histogram-file", "h.txt"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         o.outputs.at(format_index(PROFILE_FORMATS, "histogram-file")) = "h.txt";
         // The cap comes before the file it applies to. The rule that a cap needs a file can
         // therefore be decided only after the whole line has been read.
         o.histogram_cap_us = 400;
       })},
      {"fail if unstable", {"--fail-if-unstable"}, CommandAction::profile, with([](ProfileOptions& o) {
         o.fail_if_unstable = true;
       })},
      {"markdown", {"--format", "markdown"}, CommandAction::profile, with([](ProfileOptions& o) {
         o.format = &PROFILE_FORMATS[3];
       })},
      {"files beside standard output, one for each format",
       {"--json", "a.json", "--csv=a.csv", "--markdown", "a.md", "--text", "a.txt", "--format", "csv"},
       CommandAction::profile,
       with([](ProfileOptions& o) {
         // The names stand in the table's order, text, json, csv, markdown, and not in the order
         // of the command line, which gives --json first. The slots after markdown, such as the
         // plot's, stay unset.
         o.outputs = {"a.txt", "a.json", "a.csv", "a.md"};
         // --format governs standard output alone, so csv can go there and to a.csv in the same
         // run.
         o.format = &PROFILE_FORMATS[2];
       })},
  };
  for (const auto& c : cases) {
    // Every case reaches the same three expectations, so without this name a failure would not
    // tell which case it came from.
    SCOPED_TRACE(c.name);
    const ParsedCommand command = parse(c.arguments, c.cpus);
    // Compared with an empty string rather than tested for being empty, so that a line refused by
    // mistake prints the parser's own message.
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.action, c.action);
    // Also fixes how --help behaves in the middle of a line: the --iterations 5 before it is kept,
    // and the unknown --bogus after it is never complained about.
    EXPECT_EQ(command.options, c.options);
  }
}

// The tail shared by the messages about durations. A change in the parser's list of units or in
// its examples has to be repeated here once, not in each case.
const std::string UNITS = " (a number and ns, us, ms, s, m, h or d, such as 1ms, 250us or 12h)";
// Built from UNITS while the program starts, so it must stay below it: objects of one source file
// are initialized in the order they are written, and the other way round this would read a string
// not yet constructed.
const std::string PERIOD_RANGE = "a duration from 1ns to 60s" + UNITS;

// The cases cover three kinds of refusal: an unknown word, a value that is malformed or out of
// range, and options that are valid alone but not together, such as --deadline without --period.
// Reading goes from left to right, so in "--bogus --help" the unknown option is reported before
// the help is seen.
TEST(ParseCommandLine, RejectsBadInputWithOneLineNamingTheOption) {
  const struct {
    std::vector<std::string_view> arguments;
    // A string of its own and not a view, because several messages are put together with + from
    // UNITS or PERIOD_RANGE; a view of such a temporary would dangle once the table is built.
    std::string error;
  } cases[] = {
      {{"--frobnicate"}, "quendrix-profile: unknown option '--frobnicate'; see --help for the options"},
      {{"-x"}, "quendrix-profile: unknown option '-x'; see --help for the options"},
      {{"--frob=1"}, "quendrix-profile: unknown option '--frob'; see --help for the options"},
      {{"100"}, "quendrix-profile: unexpected argument '100'; see --help for the options"},
      {{"--", "--help"}, "quendrix-profile: unexpected argument '--help'; see --help for the options"},
      {{"--bogus", "--help"}, "quendrix-profile: unknown option '--bogus'; see --help for the options"},
      // A slip of an option or a command: the nearest name in the table, by
      // a letter dropped, added, changed or swapped, or the start of it.
      {{"--iteration", "5"},
       "quendrix-profile: unknown option '--iteration' (did you mean --iterations?); see --help for the "
       "options"},
      {{"--iteraton", "5"},
       "quendrix-profile: unknown option '--iteraton' (did you mean --iterations?); see --help for the "
       "options"},
      {{"--iteratoins=5"},
       "quendrix-profile: unknown option '--iteratoins' (did you mean --iterations?); see --help for the "
       "options"},
      {{"--cpu-dma", "0"},
       "quendrix-profile: unknown option '--cpu-dma' (did you mean --cpu-dma-latency?); see --help for the "
       "options"},
      {{"--histogram-fil", "h.txt"},
       "quendrix-profile: unknown option '--histogram-fil' (did you mean --histogram-file?); see --help for "
       "the options"},
      {{"--smpp"},
       "quendrix-profile: unknown option '--smpp' (did you mean --smp?); see --help for the options"},
      {{"--rounds", "3"},
       "quendrix-profile: unknown option '--rounds' (an option of ab); see --help for the options"},
      {{"comapre", "a.json", "b.json"},
       "quendrix-profile: unexpected argument 'comapre' (did you mean the command compare?); see --help for "
       "the options"},
      {{"abb", "a", "b"},
       "quendrix-profile: unexpected argument 'abb' (did you mean the command ab?); see --help for the "
       "options"},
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
      {{"--format", "xml"},
       "quendrix-profile: --format: 'xml' is not a format; expected text, json, csv or markdown"},
      {{"--format"}, "quendrix-profile: --format needs a value: text, json, csv or markdown"},
      {{"--svg"}, "quendrix-profile: --svg needs a value: the name of the file to write"},
      {{"--svg", ""}, "quendrix-profile: --svg needs a value: the name of the file to write"},
      {{"--help=yes"}, "quendrix-profile: --help takes no value"},
      {{"--fail-if-unstable=1"}, "quendrix-profile: --fail-if-unstable takes no value"},
      {{"--json"}, "quendrix-profile: --json needs a value: the name of the file to write"},
      {{"--markdown="}, "quendrix-profile: --markdown needs a value: the name of the file to write"},
      {{"--yaml", "a.yaml"}, "quendrix-profile: unknown option '--yaml'; see --help for the options"},
      {{"--json", "out", "--csv", "./out"},
       "quendrix-profile: --csv: './out' is the file of --json too; each output needs a file of its own"},
      {{"--svg", "dir/plot", "--text", "dir//plot"},
       "quendrix-profile: --svg: 'dir/plot' is the file of --text too; each output needs a file of its own"},
      {{"--iterations", "5", "--warmup", "x"},
       "quendrix-profile: --warmup: 'x' is not a number; expected an integer from 0 to 1000000000"},
      {{"--period", "0"}, "quendrix-profile: --period: 0 is out of range; expected " + PERIOD_RANGE},
      {{"--period", "-1ms"}, "quendrix-profile: --period: -1ms is out of range; expected " + PERIOD_RANGE},
      {{"--period", "1xs"}, "quendrix-profile: --period: '1xs' is not a duration; expected " + PERIOD_RANGE},
      {{"--period", "1e999s"},
       "quendrix-profile: --period: '1e999s' is not a duration; expected " + PERIOD_RANGE},
      {{"--period", "61s"}, "quendrix-profile: --period: 61s is out of range; expected " + PERIOD_RANGE},
      {{"--period"}, "quendrix-profile: --period needs a value: " + PERIOD_RANGE},
      {{"--deadline", "1000"},
       "quendrix-profile: --deadline: '1000' has no unit; expected a duration from 1ns to 60s" + UNITS},
      {{"--duration", "1001d"},
       "quendrix-profile: --duration: 1001d is out of range; expected a duration from 1ns to 1000d" + UNITS},
      {{"--break-above=0.5ns"},
       "quendrix-profile: --break-above: '0.5ns' is not a whole number of nanoseconds; expected a duration "
       "from 1ns to 60s" +
           UNITS},
      {{"--priority", "0"},
       "quendrix-profile: --priority: 0 is out of range; expected an integer from 1 to 99"},
      {{"--priority", "100"},
       "quendrix-profile: --priority: 100 is out of range; expected an integer from 1 to 99"},
      {{"--priority"}, "quendrix-profile: --priority needs a value: an integer from 1 to 99"},
      {{"--mlock=yes"}, "quendrix-profile: --mlock takes no value"},
      {{"--deadline", "1ms"},
       "quendrix-profile: --deadline needs --period: only a periodic run has deadlines"},
      {{"--duration", "1s", "--iterations", "5"},
       "quendrix-profile: --iterations and --duration both set the length of a run; give one"},
      {{"--cpus", "0-x"},
       "quendrix-profile: --cpus: '0-x' is not a list of CPUs; expected a list of CPUs from 0 to 7, such as "
       "0-3 or 1,3,5"},
      {{"--cpus", "1,8"},
       "quendrix-profile: --cpus: CPU 8 is out of range; expected a list of CPUs from 0 to 7, such as 0-3 or "
       "1,3,5"},
      {{"--cpus", "1", "--cpu", "2"},
       "quendrix-profile: --cpu pins the one loop, --cpus and --smp run one loop per CPU; give one"},
      {{"--cpus", "1", "--smp"}, "quendrix-profile: --cpus and --smp both choose the CPUs; give one"},
      {{"--offset", "1ms", "--period", "2ms"},
       "quendrix-profile: --offset needs --period and --cpus or --smp: it offsets the releases of each CPU's "
       "loop"},
      {{"--break-on", "latency"},
       "quendrix-profile: --break-on: 'latency' is not one of them; expected response or wakeup"},
      {{"--break-on", "wakeup", "--break-above", "1ms"},
       "quendrix-profile: --break-on wakeup needs --period: only a periodic step has a wake-up latency"},
      {{"--trace-break"}, "quendrix-profile: --trace-break needs --break-above: it marks the break"},
      {{"--period", "1ms", "--break-on", "wakeup"},
       "quendrix-profile: --break-on needs --break-above: it chooses the time the break holds to the "
       "threshold"},
      {{"--break-on", "response"},
       "quendrix-profile: --break-on needs --break-above: it chooses the time the break holds to the "
       "threshold"},
      {{"--histogram-cap", "400"},
       "quendrix-profile: --histogram-cap needs --histogram-file: it sets that file's lines"},
      {{"--histogram-cap", "0", "--histogram-file", "h.txt"},
       "quendrix-profile: --histogram-cap: 0 is out of range; expected an integer from 1 to 100000"},
      {{"--svg", "-"},
       "quendrix-profile: --svg: '-' is not taken for standard output, which has the report; name a file "
       "(./- for a file called -)"},
      // An argument is echoed on the diagnostic's one line, with nothing a
      // terminal would obey: control characters (C0, DEL, C1) and bytes that
      // are not UTF-8 escaped; other text, "é" and "\\" included, as it is.
      {{"--iterations", "5\n6"},
       R"(quendrix-profile: --iterations: '5\n6' is not a number; expected an integer from 1 to 1000000000)"},
      {{"--format", "\x1b[2J\r\t\x7f"},
       R"(quendrix-profile: --format: '\x1b[2J\r\t\x7f' is not a format; expected text, json, csv or markdown)"},
      {{"--period", "1\x1b[2Jms"},
       R"(quendrix-profile: --period: '1\x1b[2Jms' is not a duration; expected )" + PERIOD_RANGE},
      {{"--caf\xC3\xA9\\"}, "quendrix-profile: unknown option '--caf\xC3\xA9\\'; see --help for the options"},
      {{"--\xC2\x9B"
        "1m\xFF\xE2\x82"},
       R"(quendrix-profile: unknown option '--\xc2\x9b1m\xff\xe2\x82'; see --help for the options)"},
  };
  for (const auto& c : cases) {
    // The expected message serves as the name of the case, since it already contains the option
    // and usually the offending value.
    SCOPED_TRACE(c.error);
    const ParsedCommand command = parse(c.arguments);
    // Checked apart from the message, because a parser that wrote the right text but still
    // returned an action to run would otherwise pass.
    EXPECT_EQ(command.action, CommandAction::usage_error);
    // An exact comparison: changing a word, a range or the punctuation in the parser needs the
    // same change in the table above.
    EXPECT_EQ(command.error, c.error);
  }
}

// Runs two groups of checks for each numeric option: three values above its range, then two ways
// of giving no value. Both groups reuse the same range text, so the two messages cannot drift
// apart.
TEST(ParseCommandLine, EveryNumericOptionRefusesTooLargeOrNoValueWithItsOwnRange) {
  const struct {
    // Together with `range` this is enough to build both messages. For --cpu and "an integer from
    // 0 to 7" they are "--cpu: 8 is out of range; expected an integer from 0 to 7" and "--cpu
    // needs a value: an integer from 0 to 7".
    std::string_view option;
    std::string_view range;       // as the error line names it
    std::string_view just_above;  // the least value above the range
    // --cpu is listed twice because its upper end follows the CPU count: 7 with eight CPUs, 1023
    // with the count unknown.
    unsigned cpus = CPUS;
  } options[] = {
      {"--repetitions", "an integer from 1 to 1000", "1001"},
      {"--iterations", "an integer from 1 to 1000000000", "1000000001"},
      {"--warmup", "an integer from 0 to 1000000000", "1000000001"},
      {"--cpu", "an integer from 0 to 7", "8"},
      {"--priority", "an integer from 1 to 99", "100"},
      {"--cpu-dma-latency", "an integer from 0 to 1000000", "1000001"},
      {"--cpu", "an integer from 0 to 1023", "1024", 0},  // the CPU count unknown
  };
  // Above the range; 2^64, the least value that does not fit 64 bits; far
  // beyond it.
  for (const auto& o : options) {
    // A value too long for 64 bits must still be called out of range, not "not a number", and must
    // neither wrap round nor be cut down to the limit. The literals are turned into string_view by
    // hand because all elements of the braced list need one type.
    for (const std::string_view value : {o.just_above, std::string_view("18446744073709551616"),
                                         std::string_view("99999999999999999999999")}) {
      const ParsedCommand command = parse({o.option, value}, o.cpus);
      // `value` goes in as it was typed, so the message has to echo the original digits, even
      // those of a number that no integer type here could hold.
      const std::string expected =
          error_line({o.option, ": ", value, " is out of range; expected ", o.range});
      SCOPED_TRACE(expected);
      EXPECT_EQ(command.action, CommandAction::usage_error);
      EXPECT_EQ(command.error, expected);
    }
    // A named string outside the loop below, because the loop holds only a view of it and the
    // characters have to outlive every pass.
    std::string with_equals(o.option);
    with_equals += '=';
    // "--cpu" at the end of the line and "--cpu=" with nothing after it must give the same
    // message: an empty value counts as no value.
    for (const std::string_view arguments : {o.option, std::string_view(with_equals)}) {
      const ParsedCommand command = parse({arguments}, o.cpus);
      const std::string expected = error_line({o.option, " needs a value: ", o.range});
      SCOPED_TRACE(arguments);
      EXPECT_EQ(command.action, CommandAction::usage_error);
      EXPECT_EQ(command.error, expected);
    }
  }
}

TEST(ParseCommandLine, RefusesAPeriodShorterThanTheClocksGranularity) {
  const std::vector<std::string_view> arguments = {"--period", "50ns"};
  // The third argument is the clock's granularity in nanoseconds. With 100 it takes the place of
  // the usual lower end of 1ns, both in the check and in the wording of the message.
  const ParsedCommand command = parse_command_line(arguments, CPUS, 100);
  EXPECT_EQ(command.action, CommandAction::usage_error);
  EXPECT_EQ(command.error,
            "quendrix-profile: --period: 50ns is out of range; expected a duration from 100ns (the clock's "
            "granularity) to 60s" +
                UNITS);
  const std::vector<std::string_view> at_resolution = {"--period", "100ns"};
  // The lower end is inclusive: a period of exactly one granularity, 100ns, is accepted, while
  // 50ns above is not.
  EXPECT_EQ(parse_command_line(at_resolution, CPUS, 100).options.period_ns, 100U);
}

// Besides plain lines, the cases fix that options may stand between the files, that names after --
// are files even if they begin with a dash, and that --help ends the parse before the files are
// counted, so a single file draws no complaint.
TEST(ParseCommandLine, ReadsTheCompareCommand) {
  const struct {
    const char* name;
    std::vector<std::string_view> arguments;
    CommandAction action;
    std::vector<std::string> files;
    // The name, not a pointer into a table as in the profile's cases, so the order of
    // COMPARE_FORMATS does not matter to this test.
    std::string_view format;
    // Empty means no gate at all, which is different from 0.0, a gate that was asked for at 0%. A
    // plain double could not tell the two apart.
    std::optional<double> fail_above;
    std::optional<std::string> svg;
  } cases[] = {
      {"two files",
       {"compare", "a.json", "b.json"},
       CommandAction::compare,
       {"a.json", "b.json"},
       "text",
       {},
       {}},
      {"options anywhere",
       {"compare", "--format", "json", "a.json", "--fail-above=2.5", "b.json", "c.json", "--svg", "all.svg"},
       CommandAction::compare,
       {"a.json", "b.json", "c.json"},
       "json",
       2.5,
       "all.svg"},
      {"names after --",
       {"compare", "--", "-a.json", "--b.json"},
       CommandAction::compare,
       {"-a.json", "--b.json"},
       "text",
       {},
       {}},
      {"markdown and a whole percentage",
       {"compare", "a", "b", "--format=markdown", "--fail-above", "10"},
       CommandAction::compare,
       {"a", "b"},
       "markdown",
       10.0,
       {}},
      {"the ends of the gate's range",
       {"compare", "a", "b", "--fail-above", "1000"},
       CommandAction::compare,
       {"a", "b"},
       "text",
       1000.0,
       {}},
      {"a gate at 0%",
       {"compare", "a", "b", "--fail-above=0"},
       CommandAction::compare,
       {"a", "b"},
       "text",
       0.0,
       {}},
      {"help", {"compare", "a.json", "--help"}, CommandAction::compare_help, {"a.json"}, "text", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommand command = parse(c.arguments);
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.compare.files, c.files);
    // The pointer is followed without a test, so the parser has to set a format even when the line
    // has no --format and when it only asks for help.
    EXPECT_EQ(command.compare.format->name, c.format);
    // Comparing doubles with == works here because 2.5 and the whole numbers in the table are
    // exact in binary; a case such as 0.1 would depend on how the parser rounds.
    EXPECT_EQ(command.compare.fail_above_percent, c.fail_above);
    // An unset optional is expected wherever the line has no --svg, so a file name that turns up
    // unasked is caught as well.
    EXPECT_EQ(command.compare.outputs.at(COMPARE_SVG), c.svg);
  }
}

// Percentages are refused differently from integers: a value outside the range, such as -1 or
// 1000.5, gets the same "is not a percentage" as a word does. So does 1e3, although 1000 written
// out is accepted.
TEST(ParseCommandLine, RejectsABadCompareCommandWithOneLine) {
  const struct {
    std::vector<std::string_view> arguments;
    // A view is enough here, unlike in the profile's table, because each message is a single
    // literal and none is put together at run time.
    std::string_view error;
  } cases[] = {
      {{"compare"},
       "quendrix-profile: compare needs the base and at least one more result file: compare "
       "BASE.json NEW.json [MORE.json...]"},
      {{"compare", "a.json", "b.json", "--vs"},
       "quendrix-profile: compare: --vs needs the files of a side after it"},
      {{"compare", "--vs", "a.json", "b.json"},
       "quendrix-profile: compare: --vs needs the base's files before it"},
      {{"compare", "a", "b", "--cpu", "1"},
       "quendrix-profile: compare: unknown option '--cpu' (an option of the profile and of ab); see compare "
       "--help for the options"},
      {{"compare", "a", "b", "--fail-abov", "3"},
       "quendrix-profile: compare: unknown option '--fail-abov' (did you mean --fail-above?); see compare "
       "--help for the options"},
      {{"compare", "a", "b", "--format", "csv"},
       "quendrix-profile: compare: --format: 'csv' is not a format; expected text, json or markdown"},
      // The comparison's own formats, not the profile's.
      {{"compare", "a", "b", "--format"},
       "quendrix-profile: compare: --format needs a value: text, json or markdown"},
      {{"compare", "a", "b", "--format", "svg"},
       "quendrix-profile: compare: --format: 'svg' is not a format; expected text, json or markdown"},
      {{"compare", "a", "b", "--fail-above"},
       "quendrix-profile: compare: --fail-above needs a value: a percentage from 0 to 1000"},
      {{"compare", "a", "b", "--fail-above", "-1"},
       "quendrix-profile: compare: --fail-above: '-1' is not a percentage; expected a percentage from 0 "
       "to "
       "1000"},
      {{"compare", "a", "b", "--fail-above", "five"},
       "quendrix-profile: compare: --fail-above: 'five' is not a percentage; expected a percentage from "
       "0 to "
       "1000"},
      {{"compare", "a", "b", "--fail-above", "1e3"},
       "quendrix-profile: compare: --fail-above: '1e3' is not a percentage; expected a percentage from 0 "
       "to "
       "1000"},
      {{"compare", "a", "b", "--fail-above", "1000.5"},
       "quendrix-profile: compare: --fail-above: '1000.5' is not a percentage; expected a percentage "
       "from 0 "
       "to 1000"},
      {{"compare", "a", "b", "--fail-above=."},
       "quendrix-profile: compare: --fail-above: '.' is not a percentage; expected a percentage from 0 "
       "to "
       "1000"},
      {{"compare", "a", "b", "--help=x"}, "quendrix-profile: compare: --help takes no value"},
      {{"compare", "a", "b", "--svg="},
       "quendrix-profile: compare: --svg needs a value: the name of the file to write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedCommand command = parse(c.arguments);
    // The expected action is the same usage_error as for the profile; what marks the command is
    // the text, where most messages carry "compare:" after the program's name.
    EXPECT_EQ(command.action, CommandAction::usage_error);
    EXPECT_EQ(command.error, c.error);
  }
}

// The files are kept in one flat list, and the sides are marked by the index at which each begins,
// so the two vectors only make sense together.
TEST(ParseCommandLine, ReadsTheSidesOfACompareCommand) {
  // Options are mixed in on purpose. --threshold 2.5 stands between b1.json and b2.json without
  // splitting their side, and --fail-if-unstable comes right after --vs without counting as the
  // first file of the new side.
  const ParsedCommand command = parse({"compare", "a1.json", "a2.json", "--vs", "b1.json", "--threshold",
                                       "2.5", "b2.json", "--vs", "--fail-if-unstable", "c1.json"});
  EXPECT_EQ(command.error, "");
  EXPECT_EQ(command.compare.files,
            (std::vector<std::string>{"a1.json", "a2.json", "b1.json", "b2.json", "c1.json"}));
  // The first side is files 0 and 1, the second 2 and 3, the third just 4. A side runs up to the
  // next start, and the last one to the end of the files.
  EXPECT_EQ(command.compare.side_starts, (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(command.compare.threshold_percent, 2.5);
  EXPECT_TRUE(command.compare.fail_if_unstable);
  // Without --vs each file is a side; a file named like the option is
  // after --.
  EXPECT_TRUE(parse({"compare", "a", "b"}).compare.side_starts.empty());
  // After -- the word --vs is an ordinary file name, so it goes into the list and starts no new
  // side.
  EXPECT_EQ(parse({"compare", "a", "--", "--vs"}).compare.files, (std::vector<std::string>{"a", "--vs"}));
}

TEST(ParseCommandLine, ReadsTheAbCommand) {
  // The shortest valid line, two programs and nothing else, so everything checked below is a
  // default.
  const ParsedCommand plain = parse({"ab", "build/a/quendrix-bench", "build/b/quendrix-profile"});
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(plain.action, CommandAction::ab);
  // Each entry pairs the launcher's words with the program; with no --launcher the list of words
  // is empty.
  EXPECT_EQ(plain.ab.programs,
            (std::vector<AbProgram>{{{}, "build/a/quendrix-bench"}, {{}, "build/b/quendrix-profile"}}));
  EXPECT_EQ(plain.ab.rounds, DEFAULT_ROUNDS);
  EXPECT_EQ(plain.ab.time_limit_ns, DEFAULT_RUN_TIME_LIMIT_NS);
  // Tests whether the optionals hold a value, not what the value is: a cpu or seed of 0 would
  // count as set and fail here.
  EXPECT_FALSE(plain.ab.cpu || plain.ab.seed || plain.ab.threshold_percent);
  EXPECT_EQ(plain.ab.budget_ns, DEFAULT_BUDGET_NS);
  EXPECT_EQ(plain.ab.iterations, DEFAULT_AB_ITERATIONS);
  EXPECT_EQ(plain.ab.warmup, DEFAULT_AB_WARMUP);
  EXPECT_EQ(plain.ab.format->name, "text");

  // A launcher of several words goes with the program after it, and only
  // with that one; a word that starts with "--" is given after '='.
  const ParsedCommand launched = parse({"ab",
                                        "a",
                                        "--launcher",
                                        "wine64",
                                        "--launcher=--debug",
                                        "b.exe",
                                        "c",
                                        "--rounds=40",
                                        "--cpu",
                                        "3",
                                        "--seed",
                                        "18446744073709551615",
                                        "--budget",
                                        "30s",
                                        "--time-limit",
                                        "5s",
                                        "--threshold",
                                        "2.5",
                                        "--fail-above",
                                        "5",
                                        "--until-decided",
                                        "--fail-if-unstable",
                                        "--iterations",
                                        "1000",
                                        "--warmup",
                                        "0",
                                        "--format",
                                        "json",
                                        "--svg",
                                        "r.svg",
                                        "--markdown",
                                        "r.md"});
  EXPECT_EQ(launched.error, "");
  // The launcher words collect in order until the next program takes them, after which the
  // collection starts afresh. So b.exe gets both words, while "a" before them and "c" after them
  // get none.
  EXPECT_EQ(launched.ab.programs,
            (std::vector<AbProgram>{{{}, "a"}, {{"wine64", "--debug"}, "b.exe"}, {{}, "c"}}));
  EXPECT_EQ(launched.ab.rounds, 40U);
  EXPECT_EQ(launched.ab.cpu, 3U);
  // The largest 64-bit number, 2^64 - 1, is a valid seed, so the parser may not reserve it as a
  // mark for "not given" or read it through a signed type.
  EXPECT_EQ(launched.ab.seed, UINT64_MAX);
  // 30s is 30,000,000,000 ns. This and the 5,000,000,000 ns of the time limit both exceed 32 bits,
  // so a narrower field would show up here.
  EXPECT_EQ(launched.ab.budget_ns, 30000000000U);
  EXPECT_EQ(launched.ab.time_limit_ns, 5000000000U);
  EXPECT_EQ(launched.ab.threshold_percent, 2.5);
  EXPECT_EQ(launched.ab.fail_above_percent, 5.0);
  EXPECT_TRUE(launched.ab.until_decided && launched.ab.fail_if_unstable);
  EXPECT_EQ(launched.ab.iterations, 1000U);
  // Zero must be kept as given and not replaced by DEFAULT_AB_WARMUP.
  EXPECT_EQ(launched.ab.warmup, 0U);
  EXPECT_EQ(launched.ab.format->name, "json");
  // The indices come from ROUNDS_FORMATS, the table of this command; those of the profile or the
  // comparison need not agree with it.
  EXPECT_EQ(launched.ab.outputs.at(format_index(ROUNDS_FORMATS, "svg")), "r.svg");
  EXPECT_EQ(launched.ab.outputs.at(format_index(ROUNDS_FORMATS, "markdown")), "r.md");

  // --duet takes as many CPUs as there are programs, here two for two. The rejecting test covers
  // one CPU too few.
  const ParsedCommand duet = parse({"ab", "a", "b", "--duet", "3,7", "--rotate"});
  EXPECT_EQ(duet.error, "");
  EXPECT_EQ(duet.ab.duet, (std::vector<unsigned>{3, 7}));
  EXPECT_TRUE(duet.ab.rotate);
  const ParsedCommand turns = parse({"ab", "a", "b", "--cpus", "5-7"});
  EXPECT_EQ(turns.error, "");
  // A range includes both of its ends: 5-7 gives three CPUs.
  EXPECT_EQ(turns.ab.cpus, (std::vector<unsigned>{5, 6, 7}));
  // The list and the single CPU are separate fields, and --cpus leaves the single one unset.
  EXPECT_FALSE(turns.ab.cpu.has_value());
  // One program is too few for a run, yet the help is given: --help ends the parse before the
  // programs are counted.
  EXPECT_EQ(parse({"ab", "a", "--help"}).action, CommandAction::ab_help);
}

// A command line and the one line it gets. (A std::array: clang-tidy 14
// takes a range-for over a plain array of these for a decay to a pointer.)
struct ErrorCase {
  std::vector<std::string_view> arguments;
  // A view, so a message put here has to be a literal or something else that outlives the table.
  std::string_view error;
};

// The rules checked across options are that --cpu, --cpus and --duet exclude each other in any
// pair, that --rotate and --seed exclude each other, and that a launcher has a program to start.
// An option known only to another command is refused with a note of where it belongs.
TEST(ParseCommandLine, RejectsABadAbCommandWithOneLine) {
  // std::to_array counts the cases itself, so one can be added without adjusting a size.
  const auto cases = std::to_array<ErrorCase>({
      {{"ab", "a"},
       "quendrix-profile: ab needs two programs at least: ab [OPTION]... PROGRAM_A PROGRAM_B [PROGRAM...]"},
      {{"ab", "a", "b", "--launcher", "wine"},
       "quendrix-profile: ab: --launcher 'wine' needs a PROGRAM after it"},
      {{"ab", "a", "b", "--launcher"}, "quendrix-profile: ab: --launcher needs a value: a word"},
      {{"ab", "a", "b", "--cpu", "1", "--duet", "2,3"},
       "quendrix-profile: ab: --cpu, --cpus and --duet each say where the runs go; give one"},
      {{"ab", "a", "b", "--cpus", "1,2", "--duet", "2,3"},
       "quendrix-profile: ab: --cpu, --cpus and --duet each say where the runs go; give one"},
      {{"ab", "a", "b", "--cpus", "1,2", "--cpu", "3"},
       "quendrix-profile: ab: --cpu, --cpus and --duet each say where the runs go; give one"},
      {{"ab", "a", "b", "--cpus", "1,9"},
       "quendrix-profile: ab: --cpus: CPU 9 is out of range; expected a list of CPUs from 0 to 7, such as "
       "0-3 or 1,3,5"},
      {{"ab", "a", "b", "c", "--duet", "2,3"},
       "quendrix-profile: ab: --duet: 2 CPUs for 3 programs; give a CPU to each"},
      {{"ab", "a", "b", "--duet", "3"},
       "quendrix-profile: ab: --duet: 1 CPU for 2 programs; give a CPU to each"},
      // A CPU twice is one CPU.
      {{"ab", "a", "b", "--duet", "3,3"},
       "quendrix-profile: ab: --duet: 1 CPU for 2 programs; give a CPU to each"},
      {{"ab", "a", "b", "--duet", "3,x"},
       "quendrix-profile: ab: --duet: '3,x' is not a list of CPUs; expected a list of CPUs from 0 to 7, such "
       "as 0-3 or 1,3,5"},
      {{"ab", "a", "b", "--duet", "3,8"},
       "quendrix-profile: ab: --duet: CPU 8 is out of range; expected a list of CPUs from 0 to 7, such as "
       "0-3 "
       "or 1,3,5"},
      {{"ab", "a", "b", "--rotate", "--seed", "3"},
       "quendrix-profile: ab: --seed shuffles the order, which --rotate rotates instead; give one"},
      {{"ab", "a", "b", "--rounds", "0"},
       "quendrix-profile: ab: --rounds: 0 is out of range; expected an integer from 1 to 10000"},
      {{"ab", "a", "b", "--repetitions", "3"},
       "quendrix-profile: ab: unknown option '--repetitions' (an option of the profile); see ab --help for "
       "the "
       "options"},
      {{"ab", "a", "b", "--budgte", "1s"},
       "quendrix-profile: ab: unknown option '--budgte' (did you mean --budget?); see ab --help for the "
       "options"},
      {{"ab", "a", "b", "--format", "csv"},
       "quendrix-profile: ab: --format: 'csv' is not a format; expected text, json or markdown"},
      {{"ab", "a", "b", "--json", "r", "--markdown", "./r"},
       "quendrix-profile: ab: --markdown: './r' is the file of --json too; each output needs a file of its "
       "own"},
  });
  // The lines run with the default eight CPUs, which is why CPU 8 and CPU 9 are already out of
  // range in the table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedCommand command = parse(c.arguments);
    EXPECT_EQ(command.action, CommandAction::usage_error);
    EXPECT_EQ(command.error, c.error);
  }
}

// Looks for fragments and names the one that is missing, which points to the lost option or range
// more directly than the comparison of whole texts in IsLaidOutAsItWas.
TEST(UsageText, NamesEveryOptionAndItsRange) {
  const std::string text = usage_text();
  for (const std::string_view part : {"--repetitions N",
                                      "--iterations N",
                                      "--warmup N",
                                      "--cpu K",
                                      "--format F",
                                      "--svg FILE",
                                      "--help",
                                      "--version",
                                      "(1 to 1000; default 20)",
                                      "(1 to 1000000000; default 100000)",
                                      "(0 to 1000000000;",
                                      "default 10000)",
                                      "Exit status:",
                                      "--fail-if-unstable",
                                      "text, json, csv or markdown",
                                      "compare",
                                      "--text FILE, --json FILE, --csv FILE, --markdown FILE",
                                      "--period D",
                                      "--deadline D",
                                      "--duration D",
                                      "--break-above D",
                                      "--priority N",
                                      "--mlock",
                                      "--cpu-dma-latency US",
                                      "(from the clock's granularity to 60s)",
                                      "(up to 1000d; m, h and d too: 12h, 3d)",
                                      "--cpus LIST",
                                      "--smp",
                                      "--offset D",
                                      "--break-on TIME",
                                      "--trace-break",
                                      "--histogram-file FILE",
                                      "(1 to 99)"}) {
    // find() returns npos when the fragment is absent. The fragment is streamed into the failure
    // because all of them share this one line.
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.back(), '\n');
  const std::string compare = compare_usage_text();
  // The spaces around the 7 are part of the search: they match a 7 standing in a column of its
  // own, not a digit inside a number or a word.
  for (const std::string_view part :
       {"BASE.json NEW.json [MORE.json...]", "--format F", "text, json or markdown", "--fail-above PCT",
        "--svg FILE", "Exit status:", "  7  "}) {
    EXPECT_NE(compare.find(part), std::string::npos) << part;
  }
}

// The whole text of a help, as the table of options, the tables of formats
// and the table of exit statuses lay it out: the columns, the entries whose
// help goes below a long synopsis, the groups and their words.
std::string data_file(const std::string& name) {
  // Opened in binary so that no platform translates line ends and the comparison is one of bytes.
  std::ifstream file(std::string(QUENDRIX_TEST_DATA) + "/" + name, std::ios::binary);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns a string. A missing file thus fails here by name, and the caller goes
  // on with an empty text.
  EXPECT_TRUE(file) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(UsageText, IsLaidOutAsItWas) {
  // Compared byte for byte, so a change of wording, spacing or order in a help text needs its
  // stored file updated too.
  EXPECT_EQ(usage_text(), data_file("help.txt"));
  EXPECT_EQ(compare_usage_text(), data_file("compare-help.txt"));
  EXPECT_EQ(ab_usage_text(), data_file("ab-help.txt"));
  EXPECT_EQ(history_usage_text(), data_file("history-help.txt"));
}

// The manual page and the completion list each command's entries
// (packaging/): every row is an entry of each command it belongs to, every
// command an option belongs to is one of the commands listed, and the word
// of each starts it.
TEST(CommandHelps, ListEveryOptionOfEveryCommand) {
  const std::vector<CommandHelp> commands = command_helps();
  // Fatal, because front() on the next line is undefined for an empty vector.
  ASSERT_FALSE(commands.empty());
  EXPECT_TRUE(commands.front().word.empty());  // the profile, with no word
  // Collects the bits of all the commands listed, to be held against each row's commands further
  // down.
  unsigned listed = 0;
  for (const CommandHelp& command : commands) {
    listed |= command.command;
    // Turns the entry's word into a real command line, "--help" for the profile and "compare
    // --help" for the comparison, and so proves that the parser knows the word that the help
    // announces.
    const ParsedCommand help =
        parse(command.word.empty() ? std::vector<std::string_view>{"--help"}
                                   : std::vector<std::string_view>{command.word, "--help"});
    // The last branch expects the profile's help, so a new command needs a branch of its own here;
    // without one its help would be compared with CommandAction::help.
    EXPECT_EQ(help.action, command.command == COMPARE_COMMAND   ? CommandAction::compare_help
                           : command.command == AB_COMMAND      ? CommandAction::ab_help
                           : command.command == HISTORY_COMMAND ? CommandAction::history_help
                                                                : CommandAction::help)
        << command.word;
  }
  for (const OptionRow& row : option_table()) {
    // Keeps the row's bits that no listed command has. If the listed commands were bits 1 and 2
    // and a row had 1 and 4, then 4 would remain and fail.
    EXPECT_EQ(row.commands & ~listed, 0U)
        << (row.name.empty() ? "the file options" : row.name)
        << " belong to a command that command_helps() (profile/cli/help.cpp) does not list: the manual "
           "page and the completion would leave it out";
    for (const CommandHelp& command : commands) {
      // A row need not appear in the help of a command it does not belong to, so the search is
      // skipped.
      if ((row.commands & command.command) == 0) {
        continue;
      }
      bool found = false;
      for (const HelpEntry& entry : command.entries) {
        // Compares addresses, not names. The help entries have to point at the very rows that
        // option_table() gives out; an entry pointing at a copy of a row would not be found.
        found = found || entry.row == &row;
      }
      EXPECT_TRUE(found) << row.name << " is not in the help of " << command.word;
    }
  }
}

// The words of `text`, split at its spaces.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  // The braces matter: with round brackets around std::string(text) the line would declare a
  // function instead of a stream.
  std::istringstream stream{std::string(text)};
  // Extraction skips any run of white space, so doubled, leading or trailing spaces give no empty
  // words, and an empty text gives an empty vector.
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

// The lines of the case `name` in the program test `suite`'s script, from
// its label to its ";;"; empty when the script has no such case.
std::string case_body(std::string_view suite, std::string_view name) {
  // The suite "ab_program" leads to tests/ab_program_test.sh. If the file cannot be opened, the
  // loop below never runs and the result is empty, as for a missing case.
  std::ifstream script(std::string(QUENDRIX_SOURCE_DIR) + "/tests/" + std::string(suite) + "_test.sh");
  // The label has to match the whole line, with exactly two spaces before it and nothing after the
  // bracket. A case indented otherwise, or sharing its label with another through "|", is not
  // found.
  const std::string label = "  " + std::string(name) + ")";
  std::string body;
  bool inside = false;
  for (std::string line; std::getline(script, line);) {
    if (!inside) {
      inside = line == label;
    } else if (line == "    ;;") {
      return body;
    } else {
      // getline drops the line end, so it is put back; otherwise the last word of one line would
      // run into the first of the next and mentions() could miss an option.
      body += line + "\n";
    }
  }
  // Also reached when the label was found but no closing line followed; the lines gathered so far
  // are then dropped.
  return "";
}

// Whether `text` holds `option` as a word of its own (not --cpu in --cpus).
bool mentions(std::string_view text, std::string_view option) {
  // The characters that can continue an option's name. Others end it, so --cpu counts as mentioned
  // in "--cpu=3" as well as in "--cpu 3".
  const auto part_of_name = [](char c) {
    return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  // A rejected hit does not end the search. In "--cpus 1 --cpu 2" the option --cpu is first found
  // at 0, where the following "s" rules it out, and then at 9, where a space follows and the
  // answer is true.
  for (std::size_t at = text.find(option); at != std::string_view::npos; at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    // The tests for the start and the end of the text come first, so neither text[at - 1] nor
    // text[end] is read outside it.
    if ((at == 0 || !part_of_name(text[at - 1])) && (end == text.size() || !part_of_name(text[end]))) {
      return true;
    }
  }
  return false;
}

// The --NAME FILE options of a command's formats.
template <typename Document>
std::vector<std::string> file_options(std::span<const OutputFormat<Document>> formats) {
  std::vector<std::string> options;
  for (const OutputFormat<Document>& format : formats) {
    if (format.file) {
      // The name is turned into a string before joining, since it may be a view, which "--" cannot
      // simply be added to.
      options.push_back("--" + std::string(format.name));
    }
  }
  return options;
}

// A command, the suite of its program tests, and its --NAME FILE options.
struct CommandSuite {
  // The bit that is tested against a row's commands.
  unsigned command = 0;
  // Used in two ways: with a dot after it as the prefix of a case's name, and with "_test.sh"
  // after it as the name of the script.
  std::string_view suite;
  std::vector<std::string> file_options;
};

// Every option of every command has a program test that runs it as a user
// does and checks what a user sees of it: its row names a case of each of
// its commands' suites, the case is one that CTest runs, and its script
// gives the option (every --NAME FILE, for the row of the file options).
TEST(OptionTable, EveryOptionHasAProgramCaseOfEachOfItsCommands) {
  // The macro holds the names of the registered cases in one string, separated by white space,
  // each in the form suite.case.
  const std::vector<std::string> registered = words_of(QUENDRIX_PROGRAM_CASES);
  // One entry for each command whose options are checked. A command left out here would have its
  // rows pass without any program case, so a new one needs an entry and a larger array size.
  const std::array<CommandSuite, 4> commands = {{
      {PROFILE_COMMAND, "profile_program", file_options<ProfileSummary>(PROFILE_FORMATS)},
      {COMPARE_COMMAND, "compare_program", file_options<CompareReport>(COMPARE_FORMATS)},
      {AB_COMMAND, "ab_program", file_options<RoundsReport>(ROUNDS_FORMATS)},
      {HISTORY_COMMAND, "history_program", file_options<HistoryReport>(HISTORY_FORMATS)},
  }};

  for (const OptionRow& row : option_table()) {
    SCOPED_TRACE(row.name.empty() ? "the file options" : row.name);
    // A row can name several cases, also separated by white space, for instance one for each
    // command that it belongs to.
    const std::vector<std::string> cases = words_of(row.cases);
    for (const std::string& name : cases) {
      // Catches a name that is misspelt in the row or was never registered, before its script is
      // looked at: a case can stand in a script and still not be run.
      EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end())
          << name << " is no case of tests/CMakeLists.txt's lists";
    }
    for (const auto& command : commands) {
      // The dot ends the suite's name, so a suite whose name merely begins the same way does not
      // match.
      const std::string prefix = std::string(command.suite) + ".";
      // Stops at the first case of this suite. If a row names several for one command, it is the
      // first that must give the option; the others are checked only for being registered.
      const auto found = std::find_if(cases.begin(), cases.end(),
                                      [&](const std::string& name) { return name.starts_with(prefix); });
      if ((row.commands & command.command) == 0) {
        // Dereferencing `found` in the message is sound because gtest evaluates the streamed part
        // only on failure, and here failure means that `found` is not the end.
        EXPECT_EQ(found, cases.end()) << *found << " is a case of a command the option does not belong to";
        continue;
      }
      // Recorded as a failure without ending the test, so the remaining commands and rows are
      // still checked. The continue is needed because the lines below dereference `found`.
      if (found == cases.end()) {
        ADD_FAILURE() << "no case of " << command.suite
                      << " in the row's cases (profile/cli/option_table.cpp): write one that shows what the "
                         "option does, and name it there";
        continue;
      }
      // Removes the prefix, so a name such as "ab_program.x" becomes the label "x" that case_body
      // looks for in that suite's script.
      const std::string body = case_body(command.suite, found->substr(prefix.size()));
      EXPECT_FALSE(body.empty()) << "tests/" << command.suite << "_test.sh has no case " << *found;
      // The row of the file options stands for several options and has no name of its own, so it
      // is replaced by the command's list, and its one case has to give every one of them. Other
      // rows are checked by their own name.
      const std::vector<std::string> names = row.kind == ValueKind::files
                                                 ? command.file_options
                                                 : std::vector<std::string>{std::string(row.name)};
      for (const std::string& name : names) {
        // A search of the script's text: it shows that the option is written in the case, while
        // running the case is left to CTest.
        EXPECT_TRUE(mentions(body, name)) << *found << " does not run " << name;
      }
    }
  }
}

}  // namespace
}  // namespace quendrix
