// The ab command: the files made ready, the rounds run (stopped early when
// asked to, or when a program fails, or on an interrupt), then the
// comparison of the rounds done to standard output and the files, and the
// exit status that tells how it went.
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/cli/file_outputs.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/files/output_file.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/output/writers.hpp"
#include "profile/rounds/child_process.hpp"
#include "profile/rounds/rounds.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// A program as the outputs name it: its words, each quoted as a diagnostic
// quotes it when it holds a space or a byte a terminal would not show; two
// programs of the same words get their letters after them.
std::vector<std::string> labels_of(const std::vector<AbProgram>& programs) {
  std::vector<std::string> labels;
  for (const AbProgram& program : programs) {
    std::string label;
    std::vector<std::string> words = program.launcher;
    words.push_back(program.path);
    for (const std::string& word : words) {
      label += label.empty() ? "" : " ";
      const std::string shown = quoted(word);
      const bool plain = !word.empty() && word.find(' ') == std::string::npos && shown == "'" + word + "'";
      label += plain ? word : shown;
    }
    labels.push_back(std::move(label));
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (std::count(labels.begin(), labels.end(), labels[i]) > 1) {
      for (std::size_t j = i; j < labels.size(); ++j) {
        if (j != i && labels[j] == labels[i]) {
          labels[j] += " (" + program_letter(j) + ")";
        }
      }
      labels[i] += " (" + program_letter(i) + ")";
    }
  }
  return labels;
}

std::uint64_t new_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32U) ^ device();
}

RoundsPlan plan_of(const AbOptions& options) {
  RoundsPlan plan;
  for (const AbProgram& program : options.programs) {
    RoundsProgram words{program.launcher, !program.launcher.empty()};
    words.words.push_back(program.path);
    plan.programs.push_back(std::move(words));
  }
  plan.rounds = options.rounds;
  plan.cpu = options.cpu;
  plan.duet_cpus = options.duet;
  plan.cpus = options.cpus;
  plan.rotate = options.rotate;
  plan.seed = options.rotate ? 0 : options.seed.value_or(new_seed());
  plan.budget_ns = options.budget_ns;
  plan.time_limit_ns = options.time_limit_ns;
  plan.arguments = {"--repetitions", "1",
                    "--format",      "json",
                    "--iterations",  decimal(options.iterations),
                    "--warmup",      decimal(options.warmup)};
  return plan;
}

// The line of a failed run: the round, the program and why, and what it
// said last on standard error.
std::string failure_line(const RoundsRecord& record) {
  const RunFailureRecord& failure = *record.result.failure;
  std::string line =
      "ab: round " + decimal(failure.round) + ": " + record.labels.at(failure.program) + " " + failure.reason;
  if (!failure.error_line.empty()) {
    line += "; its last line on standard error: " + failure.error_line;
  }
  return line + " (the " + counted(record.result.rounds.size(), "round", "rounds") + " before are written)";
}

// The exit status of a report whose outputs were written.
int status_of(const RoundsReport& report, const AbOptions& options, const ProgramEnvironment& environment) {
  if (report.record.result.failure) {
    return PROFILE_PROGRAM_FAILED;
  }
  return verdict_status("ab", report.gate, report.different_work, report.warnings.size(),
                        options.fail_if_unstable, environment);
}

// Whether every program can be started, before the first round: the first
// word of each command, a launcher's where there is one (what it runs may be
// on another machine). False after the first that cannot, which it reports.
bool programs_can_start(const AbOptions& options, const ProgramEnvironment& environment) {
  return std::all_of(options.programs.begin(), options.programs.end(), [&](const AbProgram& program) {
    const std::string& word = program.launcher.empty() ? program.path : program.launcher.front();
    const std::string problem = start_problem(word);
    if (!problem.empty()) {
      diagnose_line(environment, "ab: " + quoted(word) + ": " + problem);
    }
    return problem.empty();
  });
}

// The status of a program that cannot start. To git bisect it is a build
// that failed: a program's failure, which --bisect skips, not a wrong
// command line.
int cannot_start_status(const AbOptions& options) noexcept {
  return options.bisect ? PROFILE_PROGRAM_FAILED : PROFILE_USAGE_ERROR;
}

}  // namespace

int run_ab_command(const AbOptions& options, const BuildInfo& build, ReportStream& out,
                   const ProgramEnvironment& environment) {
  if (!programs_can_start(options, environment)) {
    return cannot_start_status(options);
  }
  std::vector<FileOutput<RoundsReport>> outputs = file_outputs(ROUNDS_FORMATS, options.outputs, "ab: ");
  // No output may replace a program or a launcher's file.
  std::vector<std::string> inputs;
  for (const AbProgram& program : options.programs) {
    inputs.insert(inputs.end(), program.launcher.begin(), program.launcher.end());
    inputs.push_back(program.path);
  }
  if (!outputs_apart_from_inputs(outputs, inputs, environment, "a program to run")) {
    return PROFILE_USAGE_ERROR;
  }
  if (!prepare_files(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  RoundsRecord record;
  record.plan = plan_of(options);
  record.labels = labels_of(options.programs);
  record.until_decided = options.until_decided;
  const std::optional<std::string> governor =
      options.cpu ? cpu_frequency_governor(*options.cpu) : std::optional<std::string>();
  record.machine = describe_run(build, system_facts(), environment.cpu_count, options.cpu, governor,
                                std::chrono::system_clock::now());
  // This program waits on another CPU than the runs, where it can.
  std::vector<unsigned> measured = options.duet;
  measured.insert(measured.end(), options.cpus.begin(), options.cpus.end());
  if (options.cpu) {
    measured.push_back(*options.cpu);
  }
  if (!measured.empty()) {
    keep_off_cpus(measured);
  }
  // From here a first interrupt lets the run under way end and stops the
  // rounds, which are written; a second one ends the program at once, and
  // the children with it (they run in process groups of their own, which the
  // terminal's interrupt does not reach).
  handle_interrupts();
  also_on_interrupt(kill_running_children);
  arm_stop_request();

  const PairedOptions paired{options.threshold_percent, options.fail_above_percent};
  const std::size_t programs = options.programs.size();
  const AfterRound after_round = [&](const RoundsResult& so_far) {
    return options.until_decided && rounds_settled(so_far, programs, paired);
  };
  // The progress line on a terminal: the round and the program that runs,
  // each line padded over the one before.
  std::size_t drawn = 0;
  const BeforeRun before_run = [&](std::size_t program, std::size_t round) {
    if (environment.progress && !options.no_progress) {
      // One row of the terminal: a long program's name is cut off.
      std::string line =
          fitted_to_columns("quendrix-profile: ab: round " + decimal(round) + " of " +
                                decimal(options.rounds) + ": " + record.labels[program],
                            environment.columns != nullptr ? environment.columns() : std::nullopt);
      const std::size_t width = display_width(line);
      line.append(drawn > width ? drawn - width : 0, ' ');
      environment.diagnose("\r" + line);
      drawn = width;
    }
  };
  record.result = run_rounds(record.plan, after_round, before_run);
  if (drawn > 0) {
    std::string clear = "\r";
    clear.append(drawn, ' ');
    clear += '\r';
    environment.diagnose(clear);
  }
  if (record.result.failure) {
    diagnose_line(environment, failure_line(record));
  }
  const bool stopped = record.result.end == RoundsEnd::stopped;
  if (stopped) {
    record.stopped_by = stop_cause_name(record.result.stop_cause);
  }
  RoundsReport report = compare_rounds(std::move(record), paired);
  report.verbose = options.verbose;
  const bool written = print_whole(out, options.format->write(report), environment);
  const bool files_written = commit_files(outputs, report, environment);
  if (stopped) {
    diagnose_line(environment, "ab: stopped by " + report.record.stopped_by + " after " +
                                   counted(report.record.result.rounds.size(), "round", "rounds") +
                                   "; the outputs hold them");
  }
  if (!written || !files_written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  if (stopped) {
    return PROFILE_INTERRUPTED;
  }
  return status_of(report, options, environment);
}

}  // namespace quendrix
