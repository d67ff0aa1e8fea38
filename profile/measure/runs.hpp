// The profiling runs: the cost of a clock reading, its granularity and the
// bookkeeping of a step, repeated runs of the control loop with every timed
// step timed on its own, and the cost of the step's 64 sine calls alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/clock.hpp"
#include "bench/run.hpp"
#include "profile/measure/histogram.hpp"
#include "profile/measure/latency_summary.hpp"
#include "profile/measure/live_figures.hpp"
#include "profile/measure/microsecond_counts.hpp"
#include "profile/measure/periodic.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/provenance.hpp"
#include "profile/measure/realtime.hpp"
#include "profile/measure/stop_request.hpp"

namespace quendrix {

// Back-to-back clock readings taken to measure the cost of one reading.
inline constexpr std::uint64_t CLOCK_PAIRS = 100000;
// Steps of made-up times whose bookkeeping is timed alone.
inline constexpr std::uint64_t BOOKKEEPING_STEPS = 100000;
// A run's timed steps go in chunks of TIMED_CHUNK (about a hundredth of a
// second); after each chunk the progress line is looked at and the bound's
// sine sets for the chunk are timed, one for every STEPS_PER_BOUND_SET steps
// (at least one). So the bound is measured all through each run, in the
// state of the machine the run's steps saw, and its sine code is warm.
inline constexpr std::uint64_t TIMED_CHUNK = 16384;
inline constexpr std::uint64_t STEPS_PER_BOUND_SET = 10;

// What a profile runs: its repetitions, each of `warmup` untimed and
// `iterations` timed steps, on the CPU `cpu` if one is given. The defaults
// are the run of quendrix-bench (10000 warm-up and 100000 timed steps),
// twenty times, a couple of seconds in all.
inline constexpr std::uint64_t DEFAULT_REPETITIONS = 20;
inline constexpr std::uint64_t DEFAULT_ITERATIONS = MEASURED_ITERATIONS;
inline constexpr std::uint64_t DEFAULT_WARMUP = WARMUP_ITERATIONS;

// The steps of each run's warm-up that are timed only at their ends, as
// quendrix-bench times its timed phase: the warm-up's second half (its
// first warms the caches, the branch predictors and the clock's code). What
// a step costs when no reading observes it, to set beside the steps timed
// one by one and to compare with the benchmark's figure.
constexpr std::uint64_t unobserved_steps_of(std::uint64_t warmup) noexcept { return warmup / 2; }

// The histogram file's lines when --histogram-cap is not given, and the
// most it takes: 0 to 999 microseconds, a millisecond, as a deadline of
// 1 ms needs; at most 100000 (a tenth of a second). Each loop keeps a set
// of counts of its own, and with several runs one of its run's too, each a
// counter a line and room for as many overflows' numbers: 3.2 MB a loop at
// the most.
inline constexpr std::uint64_t DEFAULT_HISTOGRAM_CAP_US = 1000;
inline constexpr std::uint64_t MAX_HISTOGRAM_CAP_US = 100000;

// The time of a step that --break-above is held to: its wake-up latency or
// its response time (back to back, its compute time, which is both).
enum class BreakOn : std::uint8_t { response, wakeup };
// Their names on the command line and in the files, in the order of BreakOn.
inline constexpr std::array<std::string_view, 2> BREAK_ON_NAMES = {"response", "wakeup"};

struct RunOptions {
  std::uint64_t repetitions = DEFAULT_REPETITIONS;
  std::uint64_t iterations = DEFAULT_ITERATIONS;
  std::uint64_t warmup = DEFAULT_WARMUP;
  std::optional<unsigned> cpu;  // the CPU to pin the thread to, if any
  // With a period the steps are released on it (periodic.hpp) rather than
  // run back to back.
  std::optional<std::uint64_t> period_ns;
  std::optional<std::uint64_t> deadline_ns;     // with a period; the period when not given
  std::optional<std::uint64_t> duration_ns;     // each run's timed phase lasts this, not `iterations` steps
  std::optional<std::uint64_t> break_above_ns;  // stop after the first step above it
  std::optional<unsigned> priority;             // real-time scheduling at this priority
  std::optional<unsigned> cpu_dma_latency_us;   // hold the CPUs' wake-up latency limit at this
  bool mlock = false;  // keep the touched pages resident; each loop locks its histograms, ring and stack
  // One loop per CPU of the list (--cpus, --smp), each a thread pinned to
  // its CPU; empty for the one loop of the calling thread. With a period
  // the loops share one schedule, loop i's releases offset_ns x i after it.
  std::vector<unsigned> cpus;
  std::optional<std::uint64_t> offset_ns;
  // Which times --break-above is held to.
  BreakOn break_on = BreakOn::response;
  // At a break, a marker in the kernel's trace and the trace stopped
  // (trace_marker.hpp); in the folder `trace_root` when it is not empty (a
  // test's stand-in for tracefs).
  bool trace_break = false;
  std::string trace_root;
  // For the histogram file: its lines, from 0 to histogram_cap_us - 1
  // microseconds, each loop's steps (of a periodic run, their wake-ups)
  // counted exactly by the microsecond (microsecond_counts.hpp); nothing
  // counted without it.
  std::optional<std::uint64_t> histogram_cap_us;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

// The deadline of a periodic run: --deadline, or else the period.
constexpr std::uint64_t deadline_of(const RunOptions& options) noexcept {
  return options.deadline_ns.value_or(options.period_ns.value_or(0));
}

// How the run was set up, as far as the platform tells, and where it came
// from.
struct ProfileSetup {
  std::optional<unsigned> pinned_cpu;  // the CPU the thread is pinned to
  std::optional<unsigned> start_cpu;   // the CPU the thread ran on at the start
  // The frequency governor of the pinned CPU, or else of the start CPU.
  std::optional<std::string> governor;
  bool optimized = true;  // false when the compiler did not optimise
  Provenance provenance;
  RealtimeSetup realtime;
  // The clock of the steps (ProfileClock), chosen after the thread was
  // pinned and scheduled.
  ClockChoice clock;
};

// One run: a warm-up, then `iterations` timed steps from a fresh model.
struct RunResult {
  std::optional<unsigned> cpu;  // the CPU of its loop, with one loop per CPU
  LatencySummary steps;         // the run's per-step samples (with a period: the compute times)
  double checksum = 0.0;        // sum of actuator 0 over the timed steps
  double bound_mean_ns = 0.0;   // mean of the sine sets measured during the run
  // The warm-up's steps timed only at their ends (unobserved_steps_of), and
  // their time.
  std::uint64_t unobserved_steps = 0;
  std::uint64_t unobserved_ns = 0;
  // With a period: the wake-up and response times, and the deadline's counts.
  LatencySummary wakeup;
  LatencySummary response;
  DeadlineCounts deadline;
};

// The summary of one run from its per-step samples and its sine sets.
RunResult summarize_run(const LatencyHistogram& steps, const LatencyHistogram& bound,
                        double checksum) noexcept;

// What the steps of a periodic run measured beyond their compute time.
struct PeriodicResults {
  std::string timer;          // how the steps waited for their release (SystemTimer::mechanism)
  LatencyHistogram wakeup;    // every step's release to its first reading
  LatencyHistogram response;  // every step's release to its second reading
  DeadlineCounts deadline;    // of every run
};

// The step above --break-above and the steps just before it, oldest first.
struct BreakEvidence {
  std::uint64_t run = 0;        // from 1
  std::optional<unsigned> cpu;  // the CPU of its loop, with one loop per CPU
  StepRecord step;
  std::vector<StepRecord> before;
};

// A profile whose runs were asked to stop (stop_request.hpp) before their
// end: they ended at the next step boundary, and the figures are those of
// the steps done.
struct EarlyStop {
  StopCause cause = StopCause::none;
  std::uint64_t run = 0;    // the run it stopped in, from 1; 0 before the first one began
  std::uint64_t steps = 0;  // the timed steps done, of every run
};

// Where the calling thread may run and where it runs now, read back after
// every run of a pinned loop: the system's (thread_cpus, current_cpu), or a
// test's script.
struct PinProbe {
  std::vector<unsigned> (*cpus)() = nullptr;
  std::optional<unsigned> (*current)() = nullptr;
};

// The system's probe.
PinProbe system_pin_probe() noexcept;

// A loop pinned to a CPU that, at the end of a run, was free to run on
// other CPUs or ran on another: its pin was lost (Linux breaks the pins to
// a CPU taken offline, and does not make them again when it comes back),
// and its steps from then on may have run elsewhere.
struct LostPin {
  unsigned cpu = 0;               // the CPU it was pinned to
  std::uint64_t run = 0;          // the first run at whose end it was lost, from 1
  std::vector<unsigned> allowed;  // the CPUs it could run on then (empty: the system did not tell)
  std::optional<unsigned> ran_on;

  friend bool operator==(const LostPin&, const LostPin&) = default;
};

// How the runs' checksums were checked. Every run starts from the same
// state and does the same arithmetic, so runs of the same step count must
// have the same checksum bit for bit; runs of other counts (of a time, cut
// short by a break or a stop, or on CPUs that skipped other releases) are
// each checked against one loop computed again, untimed, for its own count,
// where that costs little beside the runs (the reference steps at most a
// tenth of the profile's time, or a second).
struct ChecksumCheck {
  std::uint64_t step_counts = 0;   // the runs' distinct step counts
  bool against_reference = false;  // runs of several counts, each checked against its count's reference
  // The first run (its index in `runs`) whose checksum is not its count's
  // reference, and that reference.
  std::optional<std::size_t> mismatched_run;
  double reference = 0.0;
};

// The checksum of one loop from a fresh model after `warmup` warm-up steps,
// at each of `counts` timed steps (ascending), in one pass: the steps are
// those of a run, untimed.
std::vector<double> reference_checksums(std::uint64_t warmup, const std::vector<std::uint64_t>& counts);

// What one loop of a profile with one loop per CPU measured, over all its
// runs.
struct CpuResults {
  unsigned cpu = 0;
  std::vector<RunResult> runs;
  LatencyHistogram steps;  // with a period: the compute times
  LatencyHistogram bound;
  std::optional<PeriodicResults> periodic;
  // With histogram_cap_us: the steps (with a period: the wake-ups) by the
  // microsecond, numbered from 0 over the loop's runs.
  MicrosecondCounts microseconds;
};

struct ProfileResults {
  RunOptions options;
  ProfileSetup setup;
  LatencyHistogram clock;  // back-to-back readings: the cost of one
  // The measured granularity of the clock; nothing when it showed none.
  std::optional<std::uint64_t> clock_granularity_ns;
  // Back to back, what a run does with a step's time besides its reading
  // (the record in the histogram; for a time or with --break-above, also the
  // ring of recent steps), which lies inside the next step's time: measured
  // alone, in ns per step. Nothing for a periodic run, whose steps have two
  // readings of their own.
  std::optional<double> bookkeeping_ns;
  // With --mlock: what a loop locked of its own memory, by its own count,
  // and how much the process's locked memory grew while the loops locked
  // theirs, as the system says (Linux: VmLck); nothing where it does not.
  std::optional<LoopMemory> loop_memory;
  std::optional<std::uint64_t> locked_growth_bytes;
  // With the time-stamp counter: its calibration over the whole profile,
  // from the start of the calibration before the runs to the end of the
  // last run, to check the rate the steps were read at.
  std::optional<TscCalibration> run_calibration;
  std::vector<RunResult> runs;              // in the order they ran
  ChecksumCheck checksums;                  // of the runs of several step counts
  std::vector<LostPin> lost_pins;           // each pinned loop's, in the order of the loops
  LatencyHistogram steps;                   // every timed step of every run (with a period: its compute time)
  LatencyHistogram bound;                   // the sets of 64 sine calls of every run
  std::optional<PeriodicResults> periodic;  // with --period
  // With histogram_cap_us and one loop: its steps (with a period: its
  // wake-ups) by the microsecond; with one loop per CPU, each CPU's are in
  // `cpus`, and these have no lines (their steps' numbers are each loop's).
  MicrosecondCounts microseconds;
  std::optional<BreakEvidence> broke;  // when a step was above --break-above
  std::optional<EarlyStop> stopped;    // when the runs were asked to stop
  // With --trace-break: what became of the kernel's trace (TraceMarker::note).
  std::optional<std::string> trace_note;
  // With one loop per CPU: each loop's own figures, in the order of
  // options.cpus; the figures above are then of every loop together (the
  // runs of all loops, run by run, the histograms merged, the counts
  // added), so that their maximum is the worst of all. Empty for one loop.
  std::vector<CpuResults> cpus;
  // From the start of the clock's measurement to the end of the last run: the
  // time that passed, and the CPU time the thread used in it (if the system
  // tells). Far apart, they show that the process was not running.
  std::uint64_t wall_ns = 0;
  std::optional<std::uint64_t> cpu_ns;
};

// Runs the whole profile for `options` with the clock of `setup`: the
// clock's cost and granularity and the bookkeeping's cost, then the runs
// with one loop, on the calling thread, or one loop per CPU of
// options.cpus, each on a thread pinned to its CPU with the priority of
// --priority, their runs started together and their releases on one
// schedule; with
// their sets of the bound, back to back or released on the period. A run
// ends after its iterations or its duration, or after the first step above
// --break-above, which ends the profile; a request to stop
// (stop_request.hpp) ends it too, at the next step boundary it looks at:
// between the clock's pairs and the runs, between chunks of the warm-up and
// of the steps back to back, after every periodic step or during its sleep.
// A run stopped before its first timed step is left out of `runs`. Raises
// RunFailure if the clock or the timer reports an error or the platform's sine cannot be found. The
// results and the runs' own histograms (about 59 KB each) are allocated
// once, on the heap, before the first timed loop: memory does not grow with
// the iterations or the duration, recording a sample allocates nothing, and
// the stack holds no histogram.
std::unique_ptr<ProfileResults> run_profile(const RunOptions& options, const ProfileSetup& setup,
                                            LiveProgress& progress);

// The same, with the pins read back through `probe` (a test's script).
std::unique_ptr<ProfileResults> run_profile(const RunOptions& options, const ProfileSetup& setup,
                                            LiveProgress& progress, const PinProbe& probe);

// The reason a pin of a thread to `cpu` failed (`failure`, the system's
// message; empty when it did not fail), with the CPUs the process may run
// on when `cpu` is not one of them: Windows pins a thread only within its
// process's affinity.
std::string pin_failure_text(unsigned cpu, const std::string& failure);

// The marker a break writes into the kernel's trace: the step, its run, its
// CPU and its times, and the threshold it was above.
std::string break_marker_text(const BreakEvidence& evidence, const RunOptions& options);

// The sine sets timed after a chunk of `steps` timed steps, and in a whole
// run of `iterations`.
std::uint64_t bound_sets_after(std::uint64_t steps) noexcept;
std::uint64_t bound_sets_per_run(std::uint64_t iterations) noexcept;

// The steps and sine sets a whole profile runs, for the progress line.
std::uint64_t total_steps(const RunOptions& options) noexcept;

}  // namespace quendrix
