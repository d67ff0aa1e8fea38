// The entry point of quendrix-profile: what reaches standard output and
// standard error, and the exit status, for each way a run can end. The runs
// themselves are replaced by a fixture; the sink is scripted.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "profile/cli/entry.hpp"
#include "profile/cli/strict_sink.hpp"
#include "profile/history/sql_connection.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/provenance.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile_fixture.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"
#include "scratch_folder.hpp"
#include "scripted_sink.hpp"

namespace quendrix {
namespace {

using testing::os_error;
using testing::Scripted;

// Drives run_profile_program from its arguments to its exit status with fake runs in place of
// measurements, and compares the status, the diagnostics and the delivered text. Fake runs and
// tests meet in globals: a run that yields results leaves a copy in last_results, and the expected
// report is built from that copy with the program's own writers. The globals outlive a test, so
// each test clears those it compares before it starts the program. The death tests stand apart:
// they end child processes through the last resort handler and match what those wrote to standard
// error.
std::string diagnostics;
// Appends rather than assigns, so that two diagnostics of one command both stay, in their order: a
// full device followed by differing checksums gives two lines. Being noexcept, it would end the
// process if the string could not grow.
void capture_diagnostic(std::string_view text) noexcept { diagnostics.append(text); }

// Tells a command that ended before its runs from one whose runs failed. The first table resets it
// for each case and is the one place that reads it.
int profile_calls = 0;
// Empty means that no fake run has produced results since the last reset. The fakes that throw
// leave it untouched, so a test must not dereference it after them.
std::optional<ProfileResults> last_results;

// The fixture's runs, all with the same checksum or, when `DifferingRun` is
// not 0, with that run's checksum different from the others. The two ways
// the tests use are named below.
template <unsigned DifferingRun>
std::unique_ptr<ProfileResults> fixture_runs(const RunOptions& options, const ProfileSetup& setup,
                                             LiveProgress& /*progress*/) {
  // Counted before anything that could throw, so a run that fails is still a run that was started.
  ++profile_calls;
  last_results = testing::profile_fixture(options, setup, DifferingRun);
  // The program gets a copy of its own. The test can therefore still summarize last_results after
  // the program has used up or destroyed what it was given.
  return std::make_unique<ProfileResults>(*last_results);
}

// The template argument counts runs from 1, with 0 for none: fixture_runs<3> leads to a message
// that sets run 1 against run 3.
constexpr ProfileFunction EQUAL_CHECKSUMS = fixture_runs<0>;
constexpr ProfileFunction THIRD_RUN_DIFFERS = fixture_runs<3>;

// Ignores the options, so the limit comes from the fixture and not from the command line: its case
// passes --fail-if-unstable alone, yet the diagnostic speaks of a step above 40us.
std::unique_ptr<ProfileResults> breaks(const RunOptions& /*options*/, const ProfileSetup& setup,
                                       LiveProgress& /*progress*/) {
  ++profile_calls;
  last_results = testing::periodic_fixture(setup, true);
  return std::make_unique<ProfileResults>(*last_results);
}

// The periodic fixture as a profile interrupted in its second run, its
// steps before the interrupt kept.
std::unique_ptr<ProfileResults> interrupted(const RunOptions& /*options*/, const ProfileSetup& setup,
                                            LiveProgress& /*progress*/) {
  ++profile_calls;
  last_results = testing::periodic_fixture(setup, true);
  // The fixture comes with a step that broke the limit. Both the break and the limit are taken
  // out, so that the early stop set below is the one reason left for the profile to end.
  last_results->broke.reset();
  last_results->options.break_above_ns.reset();
  // Run 2, after 504 timed steps: the same numbers are expected in the diagnostic and in the text
  // report.
  last_results->stopped = EarlyStop{StopCause::sigint, 2, 504};
  return std::make_unique<ProfileResults>(*last_results);
}

std::unique_ptr<ProfileResults> clock_fails(const RunOptions& /*options*/, const ProfileSetup& /*setup*/,
                                            LiveProgress& /*progress*/) {
  ++profile_calls;
  // The program puts its own prefix before this text. The reason is taken from os_error_text, here
  // and in the expectation, so that the test does not depend on a system's wording.
  throw RunFailure("failed to read the monotonic clock: " + std::string(os_error_text(EINVAL).view()));
}

std::unique_ptr<ProfileResults> memory_runs_out(const RunOptions& /*options*/, const ProfileSetup& /*setup*/,
                                                LiveProgress& /*progress*/) {
  ++profile_calls;
  // Thrown without a text of the test's own; the words "out of memory" in the expected line are
  // the program's.
  throw std::bad_alloc();
}

// Runs with one kind of noise alone, or none: each run's steps and sine
// sets as the kind has them, every run alike but for the bound's speed when
// the step/bound ratios swing.
enum class Noise { none, stalls, mean_far_from_median, swinging_ratios, lost_pin };

// Each kind changes one input and leaves the others steady, because the test expects exactly one
// warning for each. With Noise::none every step takes 800 and every bound 700, the same in all
// three runs.
template <Noise Kind>
std::unique_ptr<ProfileResults> noisy_runs(const RunOptions& options, const ProfileSetup& setup,
                                           LiveProgress& /*progress*/) {
  ++profile_calls;
  ProfileResults results;
  results.options = options;
  results.setup = setup;
  results.clock.record(20);
  for (std::uint64_t run = 0; run < 3; ++run) {
    // Fresh histograms for each run: the summary of a run must see its own steps, while the merged
    // ones below hold the steps of all three.
    LatencyHistogram steps;
    LatencyHistogram bound;
    for (std::uint64_t i = 0; i < 10000; ++i) {
      // A mean far from the median: four steps in ten take 2.5 times the
      // others, too many to be stalls.
      steps.record(Kind == Noise::mean_far_from_median && i % 10 < 4 ? 2000 : 800);
    }
    // Each run adds 200000 ns to the 8000000 ns of its ordinary steps. The mean only moves from
    // 800 to about 820, so the stalls do not bring the warning about the mean with them. Three
    // runs give the 6 stalled steps the test looks for.
    if (Kind == Noise::stalls) {
      // Two steps of 100 us in each run: 2.4% of the steps' time.
      steps.record(100000);
      steps.record(100000);
    }
    // When the ratios swing, the bounds are 600, 700 and 800 for steps of 800, so the ratios fall
    // from 1.33 over 1.14 to 1. The steps themselves stay alike, which keeps the runs' means in
    // agreement.
    bound.record(Kind == Noise::swinging_ratios ? 600 + 100 * run : 700);
    results.steps.merge(steps);
    results.bound.merge(bound);
    // The same checksum for every run, since a mismatch would win over the status of
    // --fail-if-unstable.
    results.runs.push_back(summarize_run(steps, bound, testing::FIXTURE_CHECKSUM));
  }
  if (Kind == Noise::lost_pin) {
    // Read in the expected warning as: pinned to CPU 3, lost in run 2, allowed on CPUs 0 to 3 at
    // the run's end, and found on CPU 1.
    results.lost_pins.push_back({3, 2, {0, 1, 2, 3}, 1U});
  }
  // Copied before the move below, which leaves results without a dependable content.
  last_results = results;
  return std::make_unique<ProfileResults>(std::move(results));
}

// `name` in this process's own folder.
std::filesystem::path temporary(std::string_view name) { return testing::process_scratch_folder() / name; }

// Reads in binary mode, so line ends are compared as they were written. A file that cannot be
// opened gives an empty string, which then fails the comparison with a report instead of throwing.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What to expect on standard output.
enum class Expected { nothing, text_report, json_report, csv_report, help, compare_help, version };

// The three report kinds dereference last_results, so the caller must first know that a fake run
// has filled it. The help and version texts need no run.
std::string expected_output(Expected expected) {
  switch (expected) {
    case Expected::nothing:
      return "";
    case Expected::text_report:
      return text_report(summarize_profile(*last_results));
    case Expected::json_report:
      return json_report(summarize_profile(*last_results));
    case Expected::csv_report:
      return csv_report(summarize_profile(*last_results));
    case Expected::help:
      return usage_text();
    case Expected::compare_help:
      return compare_usage_text();
    case Expected::version:
      return "quendrix-profile " + build_info().version + "\ncommit " + build_info().commit + "\n";
  }
  // Reached only by a value outside the enumerators; the switch returns for each of them.
  return "";
}

// These paths are built during static initialization, so the scratch folder is asked for before
// any test runs. Tests that share a path remove what is there, both before and after their use.
const std::string PLOT = temporary("plot.svg").string();
const std::string OLD_PLOT = temporary("old-plot.svg").string();
// The folder in this path is not created by the tests here, so opening a file in it has to fail.
const std::string NO_DIRECTORY = (temporary("no-such-directory") / "plot.svg").string();

TEST(RunProfileProgram, OutputsDiagnosticsAndExitStatus) {
  const std::string full =
      "quendrix-profile: failed printing to stdout: " + std::string(os_error_text(ENOSPC).view()) + "\n";
  // The two checksums part at the sixth decimal; with five decimals both would read
  // 3177711982.46484. The expected line thus also holds the program to printing enough digits to
  // show the difference.
  const std::string mismatch =
      "quendrix-profile: the runs' checksums differ although every run starts from the same state: "
      "3177711982.4648438 in run 1, 3177711982.464844 in run 3\n";
  // The cases also fix which status wins when two things go wrong. Differing checksums win over a
  // full device and over --fail-if-unstable, and a step above the limit or an interrupt wins over
  // --fail-if-unstable. A full device and differing checksums are both told, the device first.
  const struct {
    const char* name;
    std::vector<std::string_view> arguments;
    ProfileFunction run;
    // What the sink answers to writes, in place of accepting them; with an empty script the whole
    // text is delivered.
    std::vector<Scripted> script;
    int status;
    Expected output;
    std::string diagnostic;  // exact; a trailing '*' matches any rest
    // 0 shows that the command ended before the profile started, as for help, a usage error, an
    // output that cannot be opened or a CPU that cannot be pinned.
    int runs;                // how often the profile ran
  } cases[] = {
      {"a profile as text",
       {"--repetitions", "3"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_SUCCESS,
       Expected::text_report,
       "",
       1},
      {"a profile as JSON",
       {"--format", "json"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_SUCCESS,
       Expected::json_report,
       "",
       1},
      {"a profile as CSV",
       {"--format=csv"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_SUCCESS,
       Expected::csv_report,
       "",
       1},
      {"help", {"--help"}, EQUAL_CHECKSUMS, {}, PROFILE_SUCCESS, Expected::help, "", 0},
      {"version", {"--version"}, EQUAL_CHECKSUMS, {}, PROFILE_SUCCESS, Expected::version, "", 0},
      {"a usage error writes one line and nothing to standard output",
       {"--iterations", "0"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_USAGE_ERROR,
       Expected::nothing,
       "quendrix-profile: --iterations: 0 is out of range; expected an integer from 1 to 1000000000\n",
       0},
      {"differing checksums",
       {},
       THIRD_RUN_DIFFERS,
       {},
       PROFILE_CHECKSUM_MISMATCH,
       Expected::text_report,
       mismatch,
       1},
      {"a full device",
       {},
       EQUAL_CHECKSUMS,
       {os_error(ENOSPC), os_error(ENOSPC)},
       PROFILE_OUTPUT_FAILURE,
       Expected::nothing,
       full,
       1},
      {"a full device while the help is written",
       {"--help"},
       EQUAL_CHECKSUMS,
       {os_error(ENOSPC), os_error(ENOSPC)},
       PROFILE_OUTPUT_FAILURE,
       Expected::nothing,
       full,
       0},
      {"differing checksums and a full device: both told, the checksum's status",
       {},
       THIRD_RUN_DIFFERS,
       {os_error(ENOSPC), os_error(ENOSPC)},
       PROFILE_CHECKSUM_MISMATCH,
       Expected::nothing,
       full + mismatch,
       1},
      {"no standard output is a failure too",
       {},
       EQUAL_CHECKSUMS,
       {testing::missing()},
       PROFILE_OUTPUT_FAILURE,
       Expected::nothing,
       "quendrix-profile: failed printing to stdout: " + std::string(os_error_text(9).view()) + "\n",
       1},
      {"the clock fails",
       {},
       clock_fails,
       {},
       PROFILE_RUN_FAILURE,
       Expected::nothing,
       "quendrix-profile: the profile did not complete: failed to read the monotonic clock: " +
           std::string(os_error_text(EINVAL).view()) + "\n",
       1},
      {"memory runs out",
       {},
       memory_runs_out,
       {},
       PROFILE_RUN_FAILURE,
       Expected::nothing,
       "quendrix-profile: the profile did not complete: out of memory\n",
       1},
      {"a plot that cannot be opened ends before the runs",
       {"--svg", NO_DIRECTORY},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_OUTPUT_FAILURE,
       Expected::nothing,
       "quendrix-profile: --svg: cannot open '" + NO_DIRECTORY + "' for writing: *",
       0},
      {"the fixture warns of noise: the status of --fail-if-unstable",
       {"--fail-if-unstable"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_UNSTABLE,
       Expected::text_report,
       "quendrix-profile: --fail-if-unstable: the profile warns of noise (3 warnings)\n",
       1},
      {"a step above --break-above: the profile, then its status and its line, before --fail-if-unstable",
       {"--fail-if-unstable"},
       breaks,
       {},
       PROFILE_BROKE_ABOVE,
       Expected::text_report,
       "quendrix-profile: --break-above: step 4 of run 2, 3ms after the start of its timed steps: its "
       "response "
       "time 40600 ns is above 40us\n",
       1},
      {"an interrupt: the profile of the steps done, then its status and its line",
       {"--fail-if-unstable"},
       interrupted,
       {},
       PROFILE_INTERRUPTED,
       Expected::text_report,
       "quendrix-profile: stopped early at SIGINT, in run 2 after 504 timed steps; the outputs hold the "
       "steps "
       "done\n",
       1},
      {"differing checksums win over --fail-if-unstable",
       {"--fail-if-unstable"},
       THIRD_RUN_DIFFERS,
       {},
       PROFILE_CHECKSUM_MISMATCH,
       Expected::text_report,
       mismatch,
       1},
      {"compare --help",
       {"compare", "--help"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_SUCCESS,
       Expected::compare_help,
       "",
       0},
      {"a CPU that cannot be pinned",
       {"--cpu", "1000"},
       EQUAL_CHECKSUMS,
       {},
       PROFILE_RUN_FAILURE,
       Expected::nothing,
       "quendrix-profile: --cpu 1000: cannot pin the thread to CPU 1000: *",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    profile_calls = 0;
    // Without this, a case whose run throws would keep the results of the case before it, and the
    // check for results below would mean nothing.
    last_results.reset();
    testing::ScriptedSink scripted{c.script};
    // Declared outside the inner block, so that it outlives the stream built on it.
    OutputSink inner = scripted.sink();
    int status = -1;
    {
      // The stream ends with this block, before the delivered text is compared, so that anything
      // written while it is destroyed would be counted too.
      ReportStream out{strict_output_sink(inner)};
      // No CPU count: --cpu accepts any number up to 1023, so that pinning
      // itself is what fails.
      const ProgramEnvironment environment{capture_diagnostic, false, 0, {}, 1};
      status = run_profile_program(c.arguments, out, environment, c.run);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(profile_calls, c.runs);
    if (c.output != Expected::nothing) {
      // An assertion and not an expectation, because expected_output would dereference an empty
      // optional next. It ends the whole test, with the cases that remain.
      ASSERT_TRUE(last_results || c.output == Expected::help || c.output == Expected::compare_help ||
                  c.output == Expected::version);
    }
    // Also compared when nothing is expected: the sink must then have received no text at all.
    EXPECT_EQ(scripted.delivered(), expected_output(c.output));
    // The star stands for a reason given by the operating system, whose words the test does not
    // fix.
    if (c.diagnostic.ends_with('*')) {
      const std::string start = c.diagnostic.substr(0, c.diagnostic.size() - 1);
      EXPECT_EQ(diagnostics.substr(0, start.size()), start);
      // The first line break must be the last character. With no diagnostics at all both sides
      // would be npos and agree; the comparison of the start above is what fails then.
      EXPECT_EQ(diagnostics.find('\n'), diagnostics.size() - 1);  // one line
    } else {
      EXPECT_EQ(diagnostics, c.diagnostic);
    }
  }
}

// --fail-if-unstable ends with status 6 for every warning of noise, each
// alone, after the report; without a warning, with 0.
TEST(RunProfileProgram, FailIfUnstableTakesEveryWarningOfNoise) {
  // An empty warning_start stands for a profile without warnings. Otherwise it is the beginning of
  // the single warning expected, which tells that the kind meant, and not another, set the status.
  const struct {
    const char* name;
    ProfileFunction run;
    int status;
    std::string diagnostic;
    std::string warning_start;
  } cases[] = {
      {"no noise", noisy_runs<Noise::none>, PROFILE_SUCCESS, "", ""},
      {"stalls", noisy_runs<Noise::stalls>, PROFILE_UNSTABLE,
       "quendrix-profile: --fail-if-unstable: the profile warns of noise (1 warning)\n", "6 steps stalled"},
      {"a mean far from the median", noisy_runs<Noise::mean_far_from_median>, PROFILE_UNSTABLE,
       "quendrix-profile: --fail-if-unstable: the profile warns of noise (1 warning)\n", "In 3 of 3 runs"},
      {"step/bound ratios that swing", noisy_runs<Noise::swinging_ratios>, PROFILE_UNSTABLE,
       "quendrix-profile: --fail-if-unstable: the profile warns of noise (1 warning)\n",
       "The runs' step/bound ratios spread"},
      {"a pin lost", noisy_runs<Noise::lost_pin>, PROFILE_UNSTABLE,
       "quendrix-profile: --fail-if-unstable: the profile warns of noise (1 warning)\n",
       "The loop pinned to CPU 3 lost its pin in run 2: at the run's end it could run on CPUs 0-3 and ran on "
       "CPU "
       "1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    last_results.reset();
    testing::ScriptedSink scripted;
    OutputSink inner = scripted.sink();
    int status = -1;
    {
      ReportStream out{strict_output_sink(inner)};
      const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
      const std::vector<std::string_view> arguments = {"--fail-if-unstable"};
      status = run_profile_program(arguments, out, environment, c.run);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(diagnostics, c.diagnostic);
    ASSERT_TRUE(last_results);
    const ProfileSummary summary = summarize_profile(*last_results);
    EXPECT_FALSE(summary.repetitions.unstable);  // the runs' means agree
    EXPECT_EQ(scripted.delivered(), text_report(summary));
    // Must hold before front() below, which is undefined on an empty vector. Asking for exactly
    // one warning also shows that no kind of noise sets off a second.
    ASSERT_EQ(summary.noise.warnings.size(), c.warning_start.empty() ? 0U : 1U);
    if (!c.warning_start.empty()) {
      EXPECT_TRUE(summary.noise.warnings.front().starts_with(c.warning_start))
          << summary.noise.warnings.front();
    }
  }
}

// The setup the runs are given: the thread pinned to the CPU asked for, that
// CPU as the one the run started on and the one whose governor is told, and
// the provenance of this build on this machine.
TEST(RunProfileProgram, TheRunsGetTheSetupOfThePinnedCpuAndTheProvenance) {
  // The CPU the test is running on already is one that this process may use, which a fixed number
  // might not be.
  const std::optional<unsigned> here = current_cpu();
  if (!here) {
    GTEST_SKIP() << "the system does not tell the CPU a thread runs on";
  }
  diagnostics.clear();
  last_results.reset();
  testing::ScriptedSink scripted;
  OutputSink inner = scripted.sink();
  int status = -1;
  // Kept in a variable of its own because the arguments hold a view of it, which must stay valid
  // through the call.
  const std::string cpu = decimal(*here);
  {
    ReportStream out{strict_output_sink(inner)};
    // CPUs count from 0, so this is the smallest count that includes the one asked for: for CPU 3
    // it is 4. The provenance must then report this same number, not the machine's real one.
    const ProgramEnvironment environment{capture_diagnostic, false, *here + 1, {}, 1};
    const std::vector<std::string_view> arguments = {"--cpu", cpu, "--repetitions", "3"};
    status = run_profile_program(arguments, out, environment, EQUAL_CHECKSUMS);
  }
  EXPECT_EQ(status, PROFILE_SUCCESS) << diagnostics;
  ASSERT_TRUE(last_results);
  const ProfileSetup& setup = last_results->setup;
  EXPECT_EQ(setup.pinned_cpu, here);
  EXPECT_EQ(setup.start_cpu, here);
  // Asked again after the program has returned, on the thread that called it: the pin has to be
  // real and not merely recorded in the setup.
  EXPECT_EQ(current_cpu(), here);
  EXPECT_EQ(setup.governor, cpu_frequency_governor(*here));
  EXPECT_EQ(setup.optimized, build_info().optimized);
  const Provenance& provenance = setup.provenance;
  EXPECT_EQ(provenance.pinned_cpu, cpu);
  // The setup keeps the governor as an optional, the provenance as text, so an absent one has to
  // turn into words.
  EXPECT_EQ(provenance.governor, setup.governor.value_or("not reported"));
  EXPECT_EQ(provenance.logical_cpus, decimal(*here + 1));
  EXPECT_EQ(provenance.compiler, build_info().compiler);
  EXPECT_EQ(provenance.commit, build_info().commit);
  const SystemFacts system = system_facts();
  // A fact the system does not give arrives as an empty string and has to be recorded as unknown.
  EXPECT_EQ(provenance.os, system.os.empty() ? "unknown" : system.os);
  EXPECT_EQ(provenance.kernel, system.kernel.empty() ? "unknown" : system.kernel);
  EXPECT_EQ(last_results->options.cpu, here);
  EXPECT_EQ(last_results->options.repetitions, 3U);
}

// Asks for every format at once, each in its own file, with the text report on standard output as
// well. An interrupt during the runs must cost none of them, and each has to equal what its writer
// makes of the same summary.
TEST(RunProfileProgram, AProfileStoppedEarlyWritesEveryOutputWhole) {
  const std::string folder = temporary("stopped").string();
  // Anything left by an earlier run would upset the count of files at the end.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  diagnostics.clear();
  testing::ScriptedSink scripted;
  OutputSink inner = scripted.sink();
  ReportStream out{strict_output_sink(inner)};
  // Every format to a file of its own: --text FILE, --json FILE, ...
  std::vector<std::string> paths;
  std::vector<std::string> options;
  // A format named json, for instance, gives the option --json and a file named json in the
  // folder.
  for (const ProfileFormat& format : PROFILE_FORMATS) {
    paths.push_back(folder + "/" + std::string(format.name));
    options.push_back("--" + std::string(format.name));
  }
  std::vector<std::string_view> arguments;
  // A second loop, because the arguments are views into the strings of both vectors. Adding to a
  // vector can move its strings, which would leave views taken earlier dangling, so both have to
  // be complete first.
  for (std::size_t i = 0; i < PROFILE_FORMATS.size(); ++i) {
    arguments.emplace_back(options[i]);
    arguments.emplace_back(paths[i]);
  }
  const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
  EXPECT_EQ(run_profile_program(arguments, out, environment, interrupted), PROFILE_INTERRUPTED);
  const ProfileSummary summary = summarize_profile(*last_results);
  EXPECT_EQ(scripted.delivered(), text_report(summary));
  EXPECT_NE(scripted.delivered().find("\nStopped early at SIGINT, in run 2 of 2, after 504 timed steps:"),
            std::string::npos)
      << scripted.delivered().substr(0, 300);
  for (std::size_t i = 0; i < PROFILE_FORMATS.size(); ++i) {
    SCOPED_TRACE(PROFILE_FORMATS[i].name);
    EXPECT_EQ(file_text(paths[i]), PROFILE_FORMATS[i].write(summary));
  }
  // Nothing beside the files.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {})),
            PROFILE_FORMATS.size());
  std::filesystem::remove_all(folder);
}

// The fixture's runs, during which the plot's name becomes a folder that
// holds a file: the plot, written, cannot be put in its place.
std::unique_ptr<ProfileResults> plot_taken(const RunOptions& options, const ProfileSetup& setup,
                                           LiveProgress& progress) {
  // Made during the runs and not before them, because the program opens its outputs before the
  // runs start. The name is still free at that point, so the failure comes at the end, when the
  // plot is to be put in place.
  std::filesystem::create_directory(PLOT);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the runs are returned.
  std::ofstream(PLOT + "/inside", std::ios::binary) << "kept\n";
  return EQUAL_CHECKSUMS(options, setup, progress);
}

// A file whose rename fails at the end is told, and fails the command;
// standard output is still written whole.
TEST(RunProfileProgram, AFileThatCannotBePutInPlaceFailsTheCommand) {
  // A folder left by an earlier attempt would make the program, or the fake run's own
  // create_directory, behave differently.
  std::filesystem::remove_all(PLOT);
  diagnostics.clear();
  testing::ScriptedSink scripted;
  OutputSink inner = scripted.sink();
  int status = -1;
  {
    ReportStream out{strict_output_sink(inner)};
    const std::vector<std::string_view> arguments = {"--svg", PLOT, "--format", "json"};
    const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
    status = run_profile_program(arguments, out, environment, plot_taken);
  }
  EXPECT_EQ(status, PROFILE_OUTPUT_FAILURE);
  // Only the start is compared, as the reason that follows is the system's.
  EXPECT_TRUE(diagnostics.starts_with("quendrix-profile: --svg: failed writing '" + PLOT + "': "))
      << diagnostics;
  EXPECT_EQ(scripted.delivered(), json_report(summarize_profile(*last_results)));
  // The failed replacement must leave what it found untouched, the file inside the folder
  // included.
  EXPECT_EQ(file_text(PLOT + "/inside"), "kept\n");
  std::filesystem::remove_all(PLOT);
}

// Standard output that, at its first write, gets an interrupt: the writing
// goes on to the end, as after complete runs.
WriteResult interrupt_then_write(void* context, const char* data, std::size_t size) {
  // Asked before the bytes are taken, so the stop is already pending while the rest of the output
  // is written. Every write asks again, and the answer is dropped because the test looks at
  // stop_requested() afterwards.
  static_cast<void>(request_stop(StopCause::sigterm));
  static_cast<std::string*>(context)->append(data, size);
  // Reports the full size as written with no error, so the writer has no reason of its own to
  // stop.
  return {WriteStatus::written, size, 0};
}

TEST(RunProfileProgram, AnInterruptWhileTheOutputsAreWrittenLetsThemFinish) {
  // The stop request is shared by the whole process, so one left by another test would be taken
  // for this one's.
  reset_stop_request();
  std::filesystem::remove(PLOT);
  diagnostics.clear();
  std::string delivered;
  OutputSink inner{interrupt_then_write, &delivered};
  int status = -1;
  {
    ReportStream out{strict_output_sink(inner)};
    const std::vector<std::string_view> arguments = {"--svg", PLOT, "--format", "json"};
    const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
    status = run_profile_program(arguments, out, environment, EQUAL_CHECKSUMS);
  }
  EXPECT_TRUE(stop_requested());  // the interrupt came, and was the first
  // Cleared before the checks that follow, so that later tests in this process do not start with a
  // stop pending.
  reset_stop_request();
  // Success and not PROFILE_INTERRUPTED: the runs were complete before the request came.
  EXPECT_EQ(status, PROFILE_SUCCESS);
  EXPECT_EQ(diagnostics, "");
  EXPECT_EQ(delivered, json_report(summarize_profile(*last_results)));
  EXPECT_EQ(file_text(PLOT), svg_plot(summarize_profile(*last_results)));
  std::filesystem::remove(PLOT);
}

TEST(RunProfileProgram, WritesThePlotItWasAskedFor) {
  // Otherwise a plot left by an earlier test could pass for the one written here.
  std::filesystem::remove(PLOT);
  diagnostics.clear();
  testing::ScriptedSink scripted;
  OutputSink inner = scripted.sink();
  ReportStream out{strict_output_sink(inner)};
  const std::vector<std::string_view> arguments = {"--svg", PLOT, "--format", "csv"};
  const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
  EXPECT_EQ(run_profile_program(arguments, out, environment, EQUAL_CHECKSUMS), PROFILE_SUCCESS);
  EXPECT_EQ(diagnostics, "");
  EXPECT_EQ(scripted.delivered(), csv_report(summarize_profile(*last_results)));
  EXPECT_EQ(file_text(PLOT), svg_plot(summarize_profile(*last_results)));
  std::filesystem::remove(PLOT);
}

TEST(RunProfileProgram, AnOldPlotSurvivesARunThatFails) {
  // The cases fail at different points: the CPU before the runs start, the clock and the memory
  // within them. The old plot has to survive each of these, as the new one may replace it only
  // after runs that succeed.
  const struct {
    const char* name;
    std::vector<std::string_view> arguments;
    ProfileFunction run;
  } cases[] = {
      {"the clock fails", {"--svg", OLD_PLOT}, clock_fails},
      {"the CPU cannot be pinned", {"--svg", OLD_PLOT, "--cpu", "1000"}, EQUAL_CHECKSUMS},
      {"memory runs out", {"--svg", OLD_PLOT}, memory_runs_out},
  };
  // The temporary beside the plot is named after it: ".NAME." and more.
  std::string temporary_start = ".";
  // For old-plot.svg the prefix becomes ".old-plot.svg.", which does not match the plot itself, as
  // that has no leading dot.
  temporary_start += std::filesystem::path(OLD_PLOT).filename().string();
  temporary_start += '.';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(OLD_PLOT, std::ios::binary) << "old plot\n"; }
    diagnostics.clear();
    testing::ScriptedSink scripted;
    OutputSink inner = scripted.sink();
    ReportStream out{strict_output_sink(inner)};
    // With a CPU count of 0, the number 1000 passes the check of the arguments and the pinning is
    // what fails. With a real count it could end as a usage error instead of the status expected
    // here.
    const ProgramEnvironment environment{capture_diagnostic, false, 0, {}};
    EXPECT_EQ(run_profile_program(c.arguments, out, environment, c.run), PROFILE_RUN_FAILURE);
    EXPECT_EQ(file_text(OLD_PLOT), "old plot\n");
    // The failed command must also have removed its temporary, so no name in the plot's folder may
    // begin with that prefix.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(OLD_PLOT).parent_path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(temporary_start)) << entry.path();
    }
  }
  std::filesystem::remove(OLD_PLOT);
}

// Throws `Thrown`: what a library might raise where nothing catches it.
template <typename Thrown>
void raise_it() {
  // An int does not derive from std::exception, so there is no what() to print; the expected line
  // then ends without a colon and a reason.
  if constexpr (std::is_same_v<Thrown, int>) {
    throw 7;
  } else if constexpr (std::is_same_v<Thrown, std::bad_alloc>) {
    // Has a branch of its own because std::bad_alloc cannot be built from a text, as the last
    // branch does.
    throw std::bad_alloc();
  } else {
    throw Thrown("thrown where nothing may throw");
  }
}

// A noexcept function that calls it: the exception ends the process by
// std::terminate, as one raised by a destructor during unwinding does.
// It throws on purpose, where nothing may: the case under test.
template <typename Thrown>
// NOLINTNEXTLINE(bugprone-exception-escape)
void raise_where_nothing_may() noexcept {
  raise_it<Thrown>();
}

TEST(LastResortHandler, AnExceptionNothingCatchesEndsWithStatusFiveAndALine) {
  // In this style the child starts the test program anew instead of going on from a fork, so it
  // does not inherit threads or locks in an unknown state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto ends = [](void (*raise)() noexcept) {
    // Installed within the statement under test, so it takes effect in the child alone and the
    // test process keeps its own terminate handler.
    install_last_resort_handler();
    raise();
  };
  // The pattern is matched against the child's real standard error, as no capture is in place
  // here. Its anchors ask for this one line and nothing else.
  EXPECT_EXIT(
      ends(raise_where_nothing_may<std::runtime_error>), ::testing::ExitedWithCode(PROFILE_RUN_FAILURE),
      "^quendrix-profile: the program stopped on an unexpected error: thrown where nothing may throw\n$");
  // The same line as for a std::bad_alloc that the program catches during the runs, so a user sees
  // no difference between the two ways.
  EXPECT_EXIT(ends(raise_where_nothing_may<std::bad_alloc>), ::testing::ExitedWithCode(PROFILE_RUN_FAILURE),
              "^quendrix-profile: the profile did not complete: out of memory\n$");
  EXPECT_EXIT(ends(raise_where_nothing_may<int>), ::testing::ExitedWithCode(PROFILE_RUN_FAILURE),
              "^quendrix-profile: the program stopped on an unexpected error\n$");
  // Without an exception: the runtime gave up, as when memory is too short
  // even for the exception of memory that ran out.
  EXPECT_EXIT(
      {
        install_last_resort_handler();
        std::terminate();
      },
      ::testing::ExitedWithCode(PROFILE_RUN_FAILURE),
      "^quendrix-profile: the program stopped: out of memory, or an error that raised no exception\n$");
}

// An exception the commands do not expect ends the program with status 5
// and a line, like memory that runs out.
TEST(RunProfileProgram, AnUnexpectedExceptionIsStatusFiveAndALine) {
  diagnostics.clear();
  testing::ScriptedSink scripted;
  OutputSink inner = scripted.sink();
  ReportStream out{strict_output_sink(inner)};
  const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
  const std::vector<std::string_view> arguments = {"--svg", PLOT};
  const ProfileFunction throws = [](const RunOptions&, const ProfileSetup&,
                                    LiveProgress&) -> std::unique_ptr<ProfileResults> {
    // Neither a RunFailure nor a std::bad_alloc, so the expected line speaks of an unexpected
    // error and not of a profile that did not complete. Its what() becomes the end of the line.
    throw std::length_error("a vector grew too long");
  };
  EXPECT_EQ(run_profile_program(arguments, out, environment, throws), PROFILE_RUN_FAILURE);
  EXPECT_EQ(diagnostics,
            "quendrix-profile: the program stopped on an unexpected error: a vector grew too long\n");
  EXPECT_EQ(scripted.delivered(), "");
  EXPECT_FALSE(std::filesystem::exists(PLOT));
  // Catches a temporary left beside the plot under any name. It also relies on earlier tests in
  // this process having removed their files, so a new test that uses the scratch folder has to
  // clean up after itself.
  EXPECT_TRUE(std::filesystem::is_empty(testing::process_scratch_folder()));
}

// A build without SQLite (the Windows build) says so of the user's store,
// whatever the environment says of where it would be.
TEST(RunHistoryProgram, ABuildWithoutSqliteSaysSoWithoutAStore) {
  // An empty text means that SQLite is there; otherwise it is the reason which the diagnostic has
  // to repeat.
  if (sqlite_missing().empty()) {
    GTEST_SKIP() << "this build has SQLite";
  }
  diagnostics.clear();
  testing::ScriptedSink scripted;
  OutputSink inner = scripted.sink();
  ReportStream out{strict_output_sink(inner)};
  const ProgramEnvironment environment{capture_diagnostic, false, 8, {}, 1};
  for (const std::vector<std::string_view>& arguments : {std::vector<std::string_view>{"history", "list"},
                                                         std::vector<std::string_view>{"history", "check"}}) {
    // Cleared for each command, since the expected text is the single line of one command and the
    // capture appends.
    diagnostics.clear();
    EXPECT_EQ(run_profile_program(arguments, out, environment, EQUAL_CHECKSUMS), PROFILE_USAGE_ERROR);
    EXPECT_EQ(diagnostics, "quendrix-profile: history: " + std::string(sqlite_missing()) + "\n");
  }
  // Checked once for both commands, which share the sink: neither may have written to standard
  // output.
  EXPECT_EQ(scripted.delivered(), "");
}

}  // namespace
}  // namespace quendrix
