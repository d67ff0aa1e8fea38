// The guarded entry point of quendrix-profile.
#include "profile/entry.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "profile/compare.hpp"
#include "profile/output.hpp"
#include "profile/platform.hpp"
#include "profile/provenance.hpp"
#include "profile/realtime.hpp"
#include "profile/result_file.hpp"
#include "profile/summary.hpp"
#include "profile/text_tools.hpp"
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

// The C library's error for `code` (errno), the same way on every platform:
// the generic category is errno's own, whatever the system's error codes are.
std::string errno_text(int code) {
  return std::generic_category().message(code) + " (os error " +
         decimal(static_cast<std::uint64_t>(code < 0 ? 0 : code)) + ")";
}

// Writes `text` whole to standard output and flushes it; false after a
// failure, which it has reported.
bool emit(ReportStream& out, std::string_view text, const ProgramEnvironment& environment) {
  try {
    out.write(text);
    out.flush();
    return true;
  } catch (const RunFailure& failure) {
    diagnose_line(environment, failure.what());
    out.flush_at_exit();
    return false;
  }
}

// A C stream, so that a failed open, write or close reports its errno.
struct FileCloser {
  // The C library's streams are raw pointers that fclose releases.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file `path` opened with `mode`, or null with errno set.
File open_file(const std::string& path, const char* mode) {
  // fopen hands out a raw owner, which File takes at once.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
  return File{std::fopen(path.c_str(), mode)};
}

// Writes the whole plot and closes the file; the close is checked too, since
// the last bytes may only reach the disk there.
bool write_plot(File file, const std::string& path, const std::string& svg,
                const ProgramEnvironment& environment) {
  errno = 0;
  const bool written =
      std::fwrite(svg.data(), 1, svg.size(), file.get()) == svg.size() && std::fflush(file.get()) == 0;
  int code = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (written && closed) {
    return true;
  }
  if (code == 0) {
    code = errno;
  }
  diagnose_line(environment, "--svg: failed writing '" + path + "': " + errno_text(code == 0 ? EIO : code));
  return false;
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

// The comparison of the files of `options`: every file is read first, so
// that a bad one ends the command before anything is written.
int run_compare(const CompareOptions& options, ReportStream& out, const ProgramEnvironment& environment) {
  std::vector<ResultFile> files;
  for (const std::string& path : options.files) {
    try {
      files.push_back(read_result(path));
    } catch (const ResultError& error) {
      diagnose_line(environment, "compare: '" + path + "': " + error.what());
      return PROFILE_USAGE_ERROR;
    }
  }
  const CompareReport report = compare_results(std::move(files), options.fail_above_percent);

  File plot;
  if (options.svg_path) {
    errno = 0;
    plot = open_file(*options.svg_path, "wb");
    if (!plot) {
      diagnose_line(environment, "compare: --svg: cannot open '" + *options.svg_path +
                                     "' for writing: " + errno_text(errno == 0 ? EIO : errno));
      return PROFILE_OUTPUT_FAILURE;
    }
  }
  bool output_failed = !emit(out, options.format->write(report), environment);
  if (plot) {
    output_failed =
        !write_plot(std::move(plot), *options.svg_path, compare_plot(report), environment) || output_failed;
  }
  if (output_failed) {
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

// The profile: the runs, then the outputs.
int run_profile_command(const ProfileOptions& options, const BuildInfo& build, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run) {
  // The plot's file is opened before the runs, so that a name that cannot be
  // written does not cost a whole profile first.
  File plot;
  if (options.svg_path) {
    errno = 0;
    plot = open_file(*options.svg_path, "wb");
    if (!plot) {
      diagnose_line(environment, "--svg: cannot open '" + *options.svg_path +
                                     "' for writing: " + errno_text(errno == 0 ? EIO : errno));
      return PROFILE_OUTPUT_FAILURE;
    }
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
  std::optional<ProfileResults> results;
  try {
    results.emplace(run(options, *setup, progress));
  } catch (const RunFailure& failure) {
    progress.finish();
    diagnose_line(environment, std::string("the profile did not complete: ") + failure.what());
    return PROFILE_RUN_FAILURE;
  }

  const ProfileSummary summary = summarize_profile(*results);
  bool output_failed = !emit(out, options.format->write(summary), environment);
  if (plot) {
    output_failed =
        !write_plot(std::move(plot), *options.svg_path, svg_plot(summary), environment) || output_failed;
  }
  if (const auto mismatch = checksum_mismatch(results->runs)) {
    diagnose_line(environment, mismatch_text(*results, *mismatch));
    return PROFILE_CHECKSUM_MISMATCH;
  }
  if (output_failed) {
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

}  // namespace

int run_profile_program(std::span<const std::string_view> arguments, ReportStream& out,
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
