// The figures a profile derives from its runs and histograms: the spread of
// the repetitions, the step against its bound, and the noise the figures
// should admit (the histogram's rows and curve are its views,
// measure/histogram_views.hpp). The sentences that tell of them are in
// notes.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "profile/measure/histogram.hpp"
#include "profile/measure/histogram_views.hpp"
#include "profile/measure/latency_summary.hpp"
#include "profile/measure/runs.hpp"

namespace quendrix {

// Above this spread of the runs' average latencies (and of their step/bound
// ratios) the profile is called unstable.
inline constexpr double UNSTABLE_SPREAD_PERCENT = 5.0;

// A step above STALL_FACTOR times the p99 of all steps stalled: the CPU was
// taken from it. Stalls make a profile unstable when together they took
// more than STALL_SHARE_PERCENT of the steps' time.
inline constexpr std::uint64_t STALL_FACTOR = 10;
inline constexpr double STALL_SHARE_PERCENT = 1.0;

// A run whose mean is more than MEAN_TO_MEDIAN_LIMIT times its median step
// has a mean set by a few slow steps, not by the typical one.
inline constexpr double MEAN_TO_MEDIAN_LIMIT = 1.2;

// The runs' average latencies (their steps' mean_ns) across the repetitions.
struct RepetitionSummary {
  std::uint64_t count = 0;
  double median_ns = 0.0;
  double mad_ns = 0.0;  // median absolute deviation from the median
  double min_ns = 0.0;
  double max_ns = 0.0;
  // The spread: the median absolute deviation as a percentage of the median
  // (0 for a single run, or a median of 0).
  double spread_percent = 0.0;
  bool unstable = false;  // spread_percent > UNSTABLE_SPREAD_PERCENT
  bool checksums_equal = true;
  // With one loop per CPU, runs on different CPUs are no repetitions of one
  // another: the spread (and the deviation) is that of the runs of the CPU
  // whose runs spread the most, this one.
  std::optional<unsigned> spread_cpu;
};

RepetitionSummary summarize_runs(std::span<const RunResult> runs);

// The steps of the runs' warm-ups timed only at their ends
// (unobserved_steps_of): how many; their mean, the total time over the
// total steps; the median of the runs' own means of them, which a stall of
// a run's short stretch does not move; and the median of what each run's
// readings added, its mean step less its unobserved mean (paired run by
// run, as the runs drift). Nothing without such steps.
struct UnobservedSummary {
  std::uint64_t steps = 0;
  std::optional<double> mean_ns;
  std::optional<double> median_ns;
  std::optional<double> overhead_median_ns;
};

UnobservedSummary summarize_unobserved(std::span<const RunResult> runs);

// A run's mean of its steps timed only at their ends; nothing without such
// steps.
std::optional<double> unobserved_mean(const RunResult& run) noexcept;

// The first two runs of the same length (iterations) whose checksums
// differ, as indices, earlier first; nothing if all such runs agree.
std::optional<std::pair<std::size_t, std::size_t>> checksum_mismatch(
    std::span<const RunResult> runs) noexcept;

// The median of `values` (the mean of the two middle ones for an even
// count); 0 for none.
double median(std::vector<double> values);

// The step's mean as a multiple of the sine bound's mean; nothing when the
// bound measured zero.
std::optional<double> bound_ratio(const LatencySummary& steps, const LatencySummary& bound) noexcept;

// The same for one run and the sets measured during it.
std::optional<double> bound_ratio(const RunResult& run) noexcept;

// The noise a profile should admit, beyond the spread of its runs' means.
struct NoiseSummary {
  // Stalls: the steps above the threshold (STALL_FACTOR x p99, raised to the
  // end of its histogram bucket so that the count is exact), and their time,
  // each counted at its bucket's midpoint (within 0.4%).
  std::uint64_t stall_threshold_ns = 0;
  std::uint64_t stall_count = 0;
  double stall_total_ns = 0.0;
  double stall_share_percent = 0.0;  // of the time of all steps
  // The largest ratio of a run's mean to its median (p50) step, the run it
  // was in (from 1), and how many runs are above MEAN_TO_MEDIAN_LIMIT.
  double largest_mean_to_median = 0.0;
  std::uint64_t largest_mean_to_median_run = 0;  // with one loop per CPU, among its CPU's runs
  std::optional<unsigned> largest_mean_to_median_cpu;
  std::uint64_t runs_mean_far_from_median = 0;
  // The spread of the runs' step/bound ratios, as for their means (with one
  // loop per CPU, of the CPU whose ratios spread the most).
  double run_ratio_spread_percent = 0.0;
  std::optional<unsigned> run_ratio_spread_cpu;
  // True when any warning below is given.
  bool unstable = false;
  // What to tell the user: one sentence for each thing that makes the
  // figures less than they seem, with what to do about it (notes.hpp).
  std::vector<std::string> warnings;
};

// The noise's figures of `steps`, all steps of `runs`: every field but the
// warnings and `unstable`, which analyse_noise (notes.hpp) adds.
NoiseSummary noise_figures(const LatencyHistogram& steps, std::span<const RunResult> runs);

// A timed step longer than this many times the median step shows that the
// process was not running during it (stopped, suspended, waiting for a
// CPU): a step takes about a microsecond, being preempted by another task
// for a while costs up to a few milliseconds.
inline constexpr std::uint64_t NOT_RUNNING_STEP_FACTOR = 1000;
// The wall time shows it when the thread ran for less of it than the wall
// time less a tenth (1 / NOT_RUNNING_WALL_DIVISOR) and the time it did not
// run is above NOT_RUNNING_MIN_NS (Windows counts CPU time in ticks of
// about 16 ms).
inline constexpr std::uint64_t NOT_RUNNING_WALL_DIVISOR = 10;
inline constexpr std::uint64_t NOT_RUNNING_MIN_NS = 100000000;

// Whether the process was not running for part of the profile, and what
// shows it. The figures themselves include that time, as measured.
struct NotRunning {
  // The timed steps above long_step_ns, NOT_RUNNING_STEP_FACTOR times the
  // median step (counted to the histogram's resolution).
  std::uint64_t long_steps = 0;
  std::uint64_t long_step_ns = 0;
  std::uint64_t wall_ns = 0;
  std::optional<std::uint64_t> cpu_ns;
  bool wall_shows_it = false;

  [[nodiscard]] bool detected() const noexcept { return long_steps > 0 || wall_shows_it; }
};

NotRunning not_running(const ProfileResults& results) noexcept;

}  // namespace quendrix
