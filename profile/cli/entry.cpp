// The guarded entry point of quendrix-profile.
#include "profile/cli/entry.hpp"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "profile/compare/comparison.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/provenance.hpp"
#include "profile/measure/realtime.hpp"
#include "profile/output/output_file.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/results/summary.hpp"
#include "report/number_format.hpp"
#include "report/run_failure.hpp"
#include "report/terminal_text.hpp"

namespace quendrix {
namespace {

constexpr std::string_view PROGRAM = "quendrix-profile: ";

void diagnose_line(const ProgramEnvironment& environment, std::string_view text) {
  std::string line(PROGRAM);
  line += text;
  line += '\n';
  environment.diagnose(line);
}

// Writes `text` whole to standard output and flushes it; false after a
// failure, which it has reported.
bool emit(ReportStream& out, std::string_view text, const ProgramEnvironment& environment) {
  out.write(text);
  out.flush();
  if (const RunFailure* failure = out.failure()) {
    diagnose_line(environment, failure->text());
    out.flush_at_exit();
    return false;
  }
  return true;
}

std::string mismatch_text(const ProfileResults& results, std::pair<std::size_t, std::size_t> runs) {
  // In full: the checksums may differ in digits the report does not show.
  return "the runs' checksums differ although every run starts from the same state: " +
         shortest(results.runs[runs.first].checksum) + " in run " + decimal(runs.first + 1) + ", " +
         shortest(results.runs[runs.second].checksum) + " in run " + decimal(runs.second + 1);
}

// The line of a refusal after the option: what was asked, the system's
// message, and what to change.
std::string refusal_text(const SystemRefusal& refusal) {
  return "the system refused " + refusal.request + ": " + refusal.reason + "; " + refusal.remedy;
}

// Asks the system for --mlock, --priority and --cpu-dma-latency: memory
// first, so that the scheduling's own memory is locked too. False after a
// refusal, which it has reported: a refusal ends the program before anything
// is run, never silently.
bool request_realtime(const RunOptions& options, const ProgramEnvironment& environment) {
  if (options.mlock) {
    if (const std::optional<SystemRefusal> refusal = lock_memory()) {
      diagnose_line(environment, "--mlock: " + refusal_text(*refusal));
      return false;
    }
  }
  if (options.priority) {
    if (const std::optional<SystemRefusal> refusal = use_realtime_priority(*options.priority)) {
      diagnose_line(environment, "--priority " + decimal(*options.priority) + ": " + refusal_text(*refusal));
      return false;
    }
  }
  if (options.cpu_dma_latency_us) {
    if (const std::optional<SystemRefusal> refusal = hold_cpu_dma_latency(*options.cpu_dma_latency_us)) {
      diagnose_line(environment, "--cpu-dma-latency " + decimal(*options.cpu_dma_latency_us) + ": " +
                                     refusal_text(*refusal));
      return false;
    }
  }
  return true;
}

constexpr std::string_view OUT_OF_MEMORY = "quendrix-profile: the profile did not complete: out of memory\n";

// A file a command writes beside standard output: the option that asked for
// it (for the messages), its name, what goes into it, and the file itself.
template <typename Document>
struct FileOutput {
  std::string option;
  std::string path;
  std::string (*write)(const Document& document);
  std::unique_ptr<OutputFile> file;
};

// Makes every file of `outputs` ready, before the work, so that a name that
// cannot be written fails at once and an old file of that name stays as it
// is until the new one is complete. False after the first that cannot be,
// which it reports; the others' temporaries go with `outputs`.
template <typename Document>
bool prepare(std::vector<FileOutput<Document>>& outputs, const ProgramEnvironment& environment) {
  for (FileOutput<Document>& output : outputs) {
    output.file = std::make_unique<OutputFile>(output.path, environment.streams);
    if (!output.file->ready()) {
      diagnose_line(environment, output.option + ": " + output.file->error());
      return false;
    }
  }
  return true;
}

// Writes every file of `outputs` whole from `document` and puts it in place;
// false if any failed (each failure is reported, and its old file is kept).
template <typename Document>
bool commit(std::vector<FileOutput<Document>>& outputs, const Document& document,
            const ProgramEnvironment& environment) {
  bool all = true;
  for (FileOutput<Document>& output : outputs) {
    if (!output.file->commit(output.write(document))) {
      diagnose_line(environment, output.option + ": " + output.file->error());
      all = false;
    }
  }
  return all;
}

// The comparison of the files of `options`: every file is read first, so
// that a bad one ends the command before anything is written.
int run_compare(const CompareOptions& options, ReportStream& out, const ProgramEnvironment& environment) {
  std::vector<ResultFile> files;
  for (const std::string& path : options.files) {
    try {
      files.push_back(read_result(path));
    } catch (const ResultError& error) {
      diagnose_line(environment, "compare: " + quendrix::quoted(path) + ": " + error.what());
      return PROFILE_USAGE_ERROR;
    }
  }
  std::vector<FileOutput<CompareReport>> outputs;
  if (options.svg_path) {
    outputs.push_back({"compare: --svg", *options.svg_path, compare_plot, nullptr});
  }
  if (!prepare(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  const CompareReport report = compare_results(std::move(files), options.fail_above_percent);
  const bool written = emit(out, options.format->write(report), environment);
  if (!commit(outputs, report, environment) || !written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  return report.gate_failed ? PROFILE_SLOWER : PROFILE_SUCCESS;
}

// How the run is set up: the thread pinned if asked, the CPU's governor, the
// provenance. Nothing when the thread cannot be pinned, which it reports.
std::optional<ProfileSetup> set_up(const ProfileOptions& options, const BuildInfo& build,
                                   const ProgramEnvironment& environment) {
  ProfileSetup setup;
  setup.optimized = build.optimized;
  if (options.cpu) {
    const std::string failure = pin_thread_to_cpu(*options.cpu);
    if (!failure.empty()) {
      diagnose_line(environment, "--cpu " + decimal(*options.cpu) + ": cannot pin the thread to CPU " +
                                     decimal(*options.cpu) + ": " + failure);
      return std::nullopt;
    }
    setup.pinned_cpu = options.cpu;
  }
  setup.start_cpu = current_cpu();
  const std::optional<unsigned> governed = setup.pinned_cpu ? setup.pinned_cpu : setup.start_cpu;
  if (governed) {
    setup.governor = cpu_frequency_governor(*governed);
  }
  setup.provenance = describe_run(build, system_facts(), environment.cpu_count, setup.pinned_cpu,
                                  setup.governor, std::chrono::system_clock::now());
  return setup;
}

// The files of a profile: one for each --NAME FILE of a format, and the plot.
std::vector<FileOutput<ProfileSummary>> profile_outputs(const ProfileOptions& options) {
  std::vector<FileOutput<ProfileSummary>> outputs;
  for (std::size_t i = 0; i < PROFILE_FORMATS.size(); ++i) {
    if (const std::optional<std::string>& path = options.files.at(i)) {
      outputs.push_back(
          {"--" + std::string(PROFILE_FORMATS.at(i).name), *path, PROFILE_FORMATS.at(i).write, nullptr});
    }
  }
  if (options.svg_path) {
    outputs.push_back({"--svg", *options.svg_path, svg_plot, nullptr});
  }
  return outputs;
}

// The profile: the files made ready, the runs, then standard output and
// the files.
int run_profile_command(const ProfileOptions& options, const BuildInfo& build, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run) {
  std::vector<FileOutput<ProfileSummary>> outputs = profile_outputs(options);
  if (!prepare(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  std::optional<ProfileSetup> setup = set_up(options, build, environment);
  if (!setup) {
    return PROFILE_RUN_FAILURE;
  }
  if (!request_realtime(options, environment)) {
    return PROFILE_SYSTEM_REFUSED;
  }
  setup->realtime = realtime_setup(options.priority, options.mlock, options.cpu_dma_latency_us,
                                   setup->pinned_cpu ? setup->pinned_cpu : setup->start_cpu);

  ProgressLine progress(environment.progress, environment.diagnose);
  std::unique_ptr<ProfileResults> results;
  try {
    results = run(options, *setup, progress);
  } catch (const RunFailure& failure) {
    progress.finish();
    diagnose_line(environment, std::string("the profile did not complete: ") + failure.what());
    return PROFILE_RUN_FAILURE;
  } catch (const std::bad_alloc&) {
    progress.finish();
    environment.diagnose(OUT_OF_MEMORY);
    return PROFILE_RUN_FAILURE;
  }

  const ProfileSummary summary = summarize_profile(*results);
  const bool written = emit(out, options.format->write(summary), environment);
  const bool files_written = commit(outputs, summary, environment);
  if (const auto mismatch = checksum_mismatch(results->runs)) {
    diagnose_line(environment, mismatch_text(*results, *mismatch));
    return PROFILE_CHECKSUM_MISMATCH;
  }
  if (!written || !files_written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  if (results->broke) {
    return PROFILE_BROKE_ABOVE;
  }
  if (options.fail_if_unstable && summary.noise.unstable) {
    diagnose_line(environment, "--fail-if-unstable: the profile warns of noise (" +
                                   decimal(summary.noise.warnings.size()) +
                                   (summary.noise.warnings.size() == 1 ? " warning" : " warnings") + ")");
    return PROFILE_UNSTABLE;
  }
  return PROFILE_SUCCESS;
}

int run_command(std::span<const std::string_view> arguments, ReportStream& out,
                const ProgramEnvironment& environment, ProfileFunction run) {
  const ParsedCommand command =
      parse_command_line(arguments, environment.cpu_count, environment.clock_resolution_ns);
  const BuildInfo build = build_info();
  switch (command.action) {
    case CommandAction::usage_error:
      environment.diagnose(command.error + "\n");
      return PROFILE_USAGE_ERROR;
    case CommandAction::help:
      return emit(out, usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::compare_help:
      return emit(out, compare_usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::version:
      return emit(out, "quendrix-profile " + build.version + "\n", environment) ? PROFILE_SUCCESS
                                                                                : PROFILE_OUTPUT_FAILURE;
    case CommandAction::compare:
      return run_compare(command.compare, out, environment);
    case CommandAction::profile:
      break;
  }
  return run_profile_command(command.options, build, out, environment, run);
}

}  // namespace

int run_profile_program(std::span<const std::string_view> arguments, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run) {
  try {
    return run_command(arguments, out, environment, run);
  } catch (const std::bad_alloc&) {
    // Told without the heap; the files' temporaries have gone with their
    // destructors.
    environment.diagnose(OUT_OF_MEMORY);
    return PROFILE_RUN_FAILURE;
  }
}

namespace {

WriteResult write_strictly(void* context, const char* data, std::size_t size) {
  const OutputSink& inner = *static_cast<const OutputSink*>(context);
  WriteResult result = inner.write(inner.context, data, size);
  if (result.status == WriteStatus::missing) {
    result.status = WriteStatus::failed;
  }
  return result;
}

}  // namespace

OutputSink strict_output_sink(OutputSink& inner) noexcept { return {write_strictly, &inner}; }

}  // namespace quendrix
