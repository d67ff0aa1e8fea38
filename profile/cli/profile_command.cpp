// The profile command: the files made ready, the setup and the system's
// real-time requests, the runs, then standard output and the files, and
// the exit status that tells how it went.
#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/cli/file_outputs.hpp"
#include "profile/files/output_file.hpp"
#include "profile/live/progress_line.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/realtime.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/statistics.hpp"
#include "profile/results/summary.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

std::string mismatch_text(const ProfileResults& results, std::pair<std::size_t, std::size_t> runs) {
  // In full: the checksums may differ in digits the report does not show.
  return "the runs' checksums differ although every run starts from the same state: " +
         shortest(results.runs[runs.first].checksum) + " in run " + decimal(runs.first + 1) + ", " +
         shortest(results.runs[runs.second].checksum) + " in run " + decimal(runs.second + 1);
}

// A run whose checksum is not the one a single loop computed again for its
// step count has.
std::string reference_mismatch_text(const ProfileResults& results, std::size_t run) {
  const RunResult& result = results.runs[run];
  return "a run's checksum differs from the single loop's for its step count, although every run starts from "
         "the same state: " +
         shortest(result.checksum) + " after " + counted(result.steps.count, "timed step", "timed steps") +
         (result.cpu ? " on CPU " + decimal(*result.cpu) : std::string()) + ", " +
         shortest(results.checksums.reference) + " computed again";
}

// The line of a break: the step, its time and the threshold, and what
// became of the kernel's trace with --trace-break.
std::string broke_text(const ProfileResults& results) {
  const BreakEvidence& broke = *results.broke;
  const RunOptions& options = results.options;
  const bool wakeup = options.period_ns && options.break_on == BreakOn::wakeup;
  const std::uint64_t time = wakeup ? broke.step.wakeup_ns : broke.step.response_ns;
  std::string text = "--break-above: step " + decimal(broke.step.step) + " of run " + decimal(broke.run);
  if (broke.cpu) {
    text += " on CPU " + decimal(*broke.cpu);
  }
  text += ", " + duration_text(broke.step.since_start_ns) + " after the start of its timed steps: its " +
          (wakeup              ? "wake-up latency "
           : options.period_ns ? "response time "
                               : "time ") +
          decimal(time) + " ns is above " + duration_text(options.break_above_ns.value_or(0));
  if (results.trace_note) {
    text += "; the kernel's trace: " + *results.trace_note;
  }
  return text;
}

// The line of a profile stopped early: how far it got and why.
std::string stopped_text(const ProfileResults& results) {
  const EarlyStop& stopped = *results.stopped;
  std::string text =
      "stopped early at " + std::string(stop_cause_name(stopped.cause)) +
      (stopped.run == 0 ? std::string(", before the first run") : ", in run " + decimal(stopped.run));
  if (stopped.steps == 0) {
    return text + (stopped.run == 0 ? "" : ", before any timed step") + "; nothing was measured";
  }
  text += " after " + counted(stopped.steps, "timed step", "timed steps");
  // Of several loops, each CPU's own.
  for (std::size_t i = 0; i < results.cpus.size(); ++i) {
    text += i == 0 ? " of " + decimal(results.cpus.size()) + " loops (" : ", ";
    text += decimal(results.cpus[i].steps.count()) + " on CPU " + decimal(results.cpus[i].cpu);
    text += i + 1 == results.cpus.size() ? ")" : "";
  }
  return text + "; the outputs hold the steps done";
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

// The CPUs the loops run on: each of --cpus, or the one loop's (pinned, or
// else the one it started on), if the system tells.
std::vector<unsigned> loop_cpus(const ProfileOptions& options, const ProfileSetup& setup) {
  if (!options.cpus.empty()) {
    return options.cpus;
  }
  const std::optional<unsigned> cpu = setup.pinned_cpu ? setup.pinned_cpu : setup.start_cpu;
  return cpu ? std::vector<unsigned>{*cpu} : std::vector<unsigned>{};
}

// The governor of the loops' CPUs: the one they all have, or each CPU's
// named ("CPU 7 powersave, CPU 8 performance"); nothing if the system tells
// of none.
std::optional<std::string> governor_of(const std::vector<unsigned>& cpus) {
  std::vector<std::pair<unsigned, std::string>> governors;
  for (const unsigned cpu : cpus) {
    if (std::optional<std::string> governor = cpu_frequency_governor(cpu)) {
      governors.emplace_back(cpu, std::move(*governor));
    }
  }
  if (governors.empty()) {
    return std::nullopt;
  }
  const bool same = std::all_of(governors.begin(), governors.end(), [&governors](const auto& item) {
    return item.second == governors.front().second;
  });
  if (same && governors.size() == cpus.size()) {
    return governors.front().second;
  }
  std::string text;
  for (const auto& [cpu, governor] : governors) {
    text += (text.empty() ? "CPU " : ", CPU ") + decimal(cpu) + " " + governor;
  }
  return text;
}

// How the run is set up: the thread pinned if asked, the CPU's governor, the
// provenance. Nothing when the thread cannot be pinned, which it reports.
std::optional<ProfileSetup> set_up(const ProfileOptions& options, const BuildInfo& build,
                                   const ProgramEnvironment& environment) {
  ProfileSetup setup;
  setup.optimized = build.optimized;
  if (options.cpu) {
    const std::string failure = pin_failure_text(*options.cpu, pin_thread_to_cpu(*options.cpu));
    if (!failure.empty()) {
      diagnose_line(environment, "--cpu " + decimal(*options.cpu) + ": cannot pin the thread to CPU " +
                                     decimal(*options.cpu) + ": " + failure);
      return std::nullopt;
    }
    setup.pinned_cpu = options.cpu;
  }
  setup.start_cpu = current_cpu();
  setup.governor = governor_of(loop_cpus(options, setup));
  setup.provenance = describe_run(build, system_facts(), environment.cpu_count, setup.pinned_cpu,
                                  setup.governor, std::chrono::system_clock::now());
  // Each loop of --cpus is pinned to its CPU.
  if (!options.cpus.empty()) {
    setup.provenance.pinned_cpu = cpu_list_text(options.cpus) + ", one loop on each";
  }
  return setup;
}

// Memory held through the runs for what comes after them, and let go when
// they are done: the summary and the largest document need about a
// kilobyte a run (the JSON, the CSV), and some for the rest. A profile that
// memory is short for (a limit of the address space, of locked memory with
// --mlock) then ends before its first run, not with its runs done and no
// output. Allocated, not used: a limit counts the memory a program takes.
class OutputReserve {
 public:
  static constexpr std::size_t BASE_BYTES = std::size_t{256} << 10U;
  static constexpr std::size_t BYTES_PER_RUN = std::size_t{2} << 10U;

  explicit OutputReserve(std::uint64_t repetitions)
      : memory_(::operator new(BASE_BYTES + BYTES_PER_RUN * static_cast<std::size_t>(repetitions))) {}

  void release() noexcept { memory_.reset(); }

 private:
  struct Delete {
    void operator()(void* memory) const noexcept { ::operator delete(memory); }
  };
  std::unique_ptr<void, Delete> memory_;
};

}  // namespace

int run_profile_command(const ProfileOptions& given, const BuildInfo& build, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run) {
  ProfileOptions options = given;
  if (options.smp) {
    options.cpus = allowed_cpus();
    if (options.cpus.empty()) {
      diagnose_line(environment,
                    "--smp: the system does not tell which CPUs the program may run on; "
                    "name them with --cpus");
      return PROFILE_RUN_FAILURE;
    }
  }
  // From here a first interrupt asks the runs to stop, and the outputs are
  // written with the steps done; a second one ends the program at once.
  handle_interrupts();
  arm_stop_request();
  // The live line's thread, made before this thread is pinned or given a
  // real-time priority, so that it has neither.
  LiveProgress progress;
  ProgressLine line(progress, environment.progress && !options.no_progress, environment.diagnose,
                    environment.columns);
  LiveLineThread live_line(line);
  std::vector<FileOutput<ProfileSummary>> outputs = file_outputs(PROFILE_FORMATS, options.outputs, "");
  if (!prepare_files(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  std::optional<ProfileSetup> setup = set_up(options, build, environment);
  if (!setup) {
    return PROFILE_RUN_FAILURE;
  }
  if (!request_realtime(options, environment)) {
    return PROFILE_SYSTEM_REFUSED;
  }
  setup->realtime =
      realtime_setup(options.priority, options.mlock, options.cpu_dma_latency_us, loop_cpus(options, *setup));
  // Pinned and scheduled as the runs will be: a calibration of the clock is
  // then least disturbed.
  setup->clock = choose_profile_clock();
  setup->provenance.clock = setup->clock.source;

  // The outputs' memory grows with the runs of every loop, and with each
  // CPU's distributions.
  const std::uint64_t loops = std::max<std::uint64_t>(options.cpus.size(), 1);
  OutputReserve reserve(options.repetitions * loops + 8 * (loops - 1));
  std::unique_ptr<ProfileResults> results;
  try {
    results = run(options, *setup, progress);
  } catch (const RunFailure& failure) {
    live_line.stop();
    diagnose_line(environment, std::string("the profile did not complete: ") + failure.what());
    return PROFILE_RUN_FAILURE;
  } catch (const std::bad_alloc&) {
    live_line.stop();
    environment.diagnose(OUT_OF_MEMORY);
    return PROFILE_RUN_FAILURE;
  }
  live_line.stop();

  // What the status needs of the runs, then the summary; the runs' own
  // results go before anything is written, so that the documents have their
  // memory.
  std::string mismatch;
  if (const auto runs = checksum_mismatch(results->runs)) {
    mismatch = mismatch_text(*results, *runs);
  } else if (const std::optional<std::size_t> differing = results->checksums.mismatched_run) {
    mismatch = reference_mismatch_text(*results, *differing);
  }
  std::optional<std::string> broke_line;
  if (results->broke) {
    broke_line = broke_text(*results);
  }
  std::optional<std::string> stopped_line;
  if (results->stopped) {
    stopped_line = stopped_text(*results);
  }
  reserve.release();
  std::optional<ProfileSummary> summary;
  try {
    summary.emplace(summarize_profile(*results));
    summary->verbose = options.verbose;
  } catch (const std::bad_alloc&) {
    environment.diagnose(SUMMARY_OUT_OF_MEMORY);
    return PROFILE_RUN_FAILURE;
  }
  results.reset();

  bool written = false;
  try {
    written = print_whole(out, options.format->write(*summary), environment);
  } catch (const std::bad_alloc&) {
    environment.diagnose(STANDARD_OUTPUT_OUT_OF_MEMORY);
  }
  const bool files_written = commit_files(outputs, *summary, environment);
  if (!mismatch.empty()) {
    diagnose_line(environment, mismatch);
    return PROFILE_CHECKSUM_MISMATCH;
  }
  if (!written || !files_written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  if (broke_line) {
    diagnose_line(environment, *broke_line);
    return PROFILE_BROKE_ABOVE;
  }
  if (stopped_line) {
    diagnose_line(environment, *stopped_line);
    return PROFILE_INTERRUPTED;
  }
  if (options.fail_if_unstable && summary->noise.unstable) {
    diagnose_line(environment, "--fail-if-unstable: the profile warns of noise (" +
                                   counted(summary->noise.warnings.size(), "warning", "warnings") + ")");
    return PROFILE_UNSTABLE;
  }
  return PROFILE_SUCCESS;
}

}  // namespace quendrix
