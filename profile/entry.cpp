// The guarded entry point of quendrix-profile.
#include "profile/entry.hpp"

#include <bit>
#include <new>
#include <optional>
#include <string>

#include "profile/build_info.hpp"
#include "profile/output_file.hpp"
#include "profile/platform.hpp"
#include "profile/statistics.hpp"
#include "profile/text_tools.hpp"
#include "profile/writers.hpp"
#include "report/run_failure.hpp"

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

std::string checksum_mismatch(const ProfileResults& results) {
  const double first = results.runs.front().checksum;
  // In full: the checksums may differ in digits the report does not show.
  std::string text =
      "the runs' checksums differ although every run starts from the same state: " + shortest(first) +
      " in run 1";
  std::uint64_t index = 0;
  for (const RunResult& run : results.runs) {
    ++index;
    if (std::bit_cast<std::uint64_t>(run.checksum) != std::bit_cast<std::uint64_t>(first)) {
      text += ", " + shortest(run.checksum) + " in run " + decimal(index);
      break;
    }
  }
  return text;
}

std::string output_of(const ProfileResults& results) {
  switch (results.options.format) {
    case OutputFormat::json:
      return json_report(results);
    case OutputFormat::csv:
      return csv_report(results);
    case OutputFormat::text:
      break;
  }
  return text_report(results);
}

constexpr std::string_view OUT_OF_MEMORY = "quendrix-profile: the profile did not complete: out of memory\n";

int run_command(std::span<const std::string_view> arguments, ReportStream& out,
                const ProgramEnvironment& environment, ProfileFunction run) {
  const ParsedCommand command = parse_command_line(arguments, environment.cpu_count);
  const BuildInfo build = build_info();
  switch (command.action) {
    case CommandAction::usage_error:
      environment.diagnose(command.error + "\n");
      return PROFILE_USAGE_ERROR;
    case CommandAction::help:
      return emit(out, usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::version:
      return emit(out, "quendrix-profile " + build.version + "\n", environment) ? PROFILE_SUCCESS
                                                                                : PROFILE_OUTPUT_FAILURE;
    case CommandAction::profile:
      break;
  }
  const ProfileOptions& options = command.options;

  // The plot's file is made ready before the runs, so that a name that
  // cannot be written does not cost a whole profile first. Until it is
  // committed, an old file of that name stays as it is.
  std::optional<OutputFile> plot;
  if (options.svg_path) {
    plot.emplace(*options.svg_path, environment.streams);
    if (!plot->ready()) {
      diagnose_line(environment, "--svg: " + plot->error());
      return PROFILE_OUTPUT_FAILURE;
    }
  }

  ProfileSetup setup;
  setup.version = build.version;
  setup.build_type = build.build_type;
  setup.optimized = build.optimized;
  if (options.cpu) {
    const std::string failure = pin_thread_to_cpu(*options.cpu);
    if (!failure.empty()) {
      diagnose_line(environment, "--cpu " + decimal(*options.cpu) + ": cannot pin the thread to CPU " +
                                     decimal(*options.cpu) + ": " + failure);
      return PROFILE_RUN_FAILURE;
    }
    setup.pinned_cpu = options.cpu;
  }
  setup.start_cpu = current_cpu();
  const std::optional<unsigned> governed = setup.pinned_cpu ? setup.pinned_cpu : setup.start_cpu;
  if (governed) {
    setup.governor = cpu_frequency_governor(*governed);
  }

  ProgressLine progress(environment.progress, environment.diagnose);
  std::unique_ptr<ProfileResults> results;
  try {
    results = run(options, setup, progress);
  } catch (const RunFailure& failure) {
    progress.finish();
    diagnose_line(environment, std::string("the profile did not complete: ") + failure.what());
    return PROFILE_RUN_FAILURE;
  } catch (const std::bad_alloc&) {
    progress.finish();
    environment.diagnose(OUT_OF_MEMORY);
    return PROFILE_RUN_FAILURE;
  }

  bool output_failed = !emit(out, output_of(*results), environment);
  if (plot && !plot->commit(svg_plot(*results))) {
    diagnose_line(environment, "--svg: " + plot->error());
    output_failed = true;
  }
  if (!summarize_runs(results->runs).checksums_equal) {
    diagnose_line(environment, checksum_mismatch(*results));
    return PROFILE_CHECKSUM_MISMATCH;
  }
  return output_failed ? PROFILE_OUTPUT_FAILURE : PROFILE_SUCCESS;
}

}  // namespace

int run_profile_program(std::span<const std::string_view> arguments, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run) {
  try {
    return run_command(arguments, out, environment, run);
  } catch (const std::bad_alloc&) {
    // Told without the heap; a plot's temporary has gone with its destructor.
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
