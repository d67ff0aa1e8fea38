// The figures a profile reports.
#include "profile/results/statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace quendrix {

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) {
    return values[middle];
  }
  return std::midpoint(values[middle - 1], values[middle]);
}

namespace {

// The median of `values`, their median absolute deviation from it, and that
// deviation as a percentage of the median (0 for fewer than two values or a
// median of 0).
struct Spread {
  double median = 0.0;
  double mad = 0.0;
  double percent = 0.0;
};

Spread spread_of(const std::vector<double>& values) {
  Spread spread;
  spread.median = median(values);
  std::vector<double> deviations;
  deviations.reserve(values.size());
  for (const double value : values) {
    deviations.push_back(std::fabs(value - spread.median));
  }
  spread.mad = median(deviations);
  spread.percent = values.size() > 1 && spread.median > 0.0 ? spread.mad / spread.median * 100.0 : 0.0;
  return spread;
}

// The values of `runs` by the CPU of their loop, in the order the CPUs
// first come (one group for one loop).
template <typename Value>
std::vector<std::pair<std::optional<unsigned>, std::vector<double>>> by_cpu(std::span<const RunResult> runs,
                                                                            Value value) {
  std::vector<std::pair<std::optional<unsigned>, std::vector<double>>> groups;
  for (const RunResult& run : runs) {
    const std::optional<double> item = value(run);
    if (!item) {
      continue;
    }
    auto group =
        std::find_if(groups.begin(), groups.end(), [&run](const auto& g) { return g.first == run.cpu; });
    if (group == groups.end()) {
      groups.emplace_back(run.cpu, std::vector<double>{});
      group = groups.end() - 1;
    }
    group->second.push_back(*item);
  }
  return groups;
}

// The spread of the values of each CPU's runs, the largest, and its CPU.
template <typename Value>
std::pair<Spread, std::optional<unsigned>> largest_spread(std::span<const RunResult> runs, Value value) {
  std::pair<Spread, std::optional<unsigned>> largest;
  bool first = true;
  for (const auto& [cpu, values] : by_cpu(runs, value)) {
    const Spread spread = spread_of(values);
    if (first || spread.percent > largest.first.percent) {
      largest = {spread, cpu};
      first = false;
    }
  }
  return largest;
}

}  // namespace

std::optional<double> unobserved_mean(const RunResult& run) noexcept {
  if (run.unobserved_steps == 0) {
    return std::nullopt;
  }
  return static_cast<double>(run.unobserved_ns) / static_cast<double>(run.unobserved_steps);
}

UnobservedSummary summarize_unobserved(std::span<const RunResult> runs) {
  UnobservedSummary summary;
  Uint128 total_ns = 0;
  std::vector<double> means;
  std::vector<double> overheads;
  for (const RunResult& run : runs) {
    summary.steps += run.unobserved_steps;
    total_ns += run.unobserved_ns;
    if (const std::optional<double> mean = unobserved_mean(run)) {
      means.push_back(*mean);
      if (run.steps.count != 0) {
        overheads.push_back(run.steps.mean_ns - *mean);
      }
    }
  }
  if (summary.steps != 0) {
    summary.mean_ns = static_cast<double>(total_ns) / static_cast<double>(summary.steps);
    summary.median_ns = median(means);
  }
  if (!overheads.empty()) {
    summary.overhead_median_ns = median(std::move(overheads));
  }
  return summary;
}

RepetitionSummary summarize_runs(std::span<const RunResult> runs) {
  RepetitionSummary summary;
  summary.count = runs.size();
  if (runs.empty()) {
    return summary;
  }
  std::vector<double> means;
  means.reserve(runs.size());
  for (const RunResult& run : runs) {
    means.push_back(run.steps.mean_ns);
  }
  summary.median_ns = median(means);
  summary.min_ns = *std::min_element(means.begin(), means.end());
  summary.max_ns = *std::max_element(means.begin(), means.end());
  const auto [spread, cpu] =
      largest_spread(runs, [](const RunResult& run) { return std::optional<double>(run.steps.mean_ns); });
  summary.mad_ns = spread.mad;
  summary.spread_percent = spread.percent;
  summary.spread_cpu = cpu;
  summary.unstable = summary.spread_percent > UNSTABLE_SPREAD_PERCENT;
  // Bit-for-bit: every run starts from the same state and does the same
  // arithmetic, so anything but identical checksums of runs of the same
  // length is a fault. (Runs for a time, and a run that stopped at a break,
  // may have other lengths.)
  summary.checksums_equal = !checksum_mismatch(runs);
  return summary;
}

std::optional<std::pair<std::size_t, std::size_t>> checksum_mismatch(
    std::span<const RunResult> runs) noexcept {
  for (std::size_t later = 1; later < runs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (runs[earlier].steps.count == runs[later].steps.count) {
        if (std::bit_cast<std::uint64_t>(runs[earlier].checksum) !=
            std::bit_cast<std::uint64_t>(runs[later].checksum)) {
          return std::pair{earlier, later};
        }
        break;  // every earlier run of this length has the earliest one's checksum
      }
    }
  }
  return std::nullopt;
}

std::optional<double> bound_ratio(const LatencySummary& steps, const LatencySummary& bound) noexcept {
  if (!(bound.mean_ns > 0.0)) {
    return std::nullopt;
  }
  return steps.mean_ns / bound.mean_ns;
}

std::optional<double> bound_ratio(const RunResult& run) noexcept {
  if (!(run.bound_mean_ns > 0.0)) {
    return std::nullopt;
  }
  return run.steps.mean_ns / run.bound_mean_ns;
}

NotRunning not_running(const ProfileResults& results) noexcept {
  NotRunning found;
  found.long_step_ns = std::max<std::uint64_t>(results.steps.value_at(P50), 1) * NOT_RUNNING_STEP_FACTOR;
  found.long_steps = results.steps.count() - results.steps.count_at_most(found.long_step_ns);
  found.wall_ns = results.wall_ns;
  found.cpu_ns = results.cpu_ns;
  if (results.cpu_ns && results.wall_ns > *results.cpu_ns) {
    const std::uint64_t idle_ns = results.wall_ns - *results.cpu_ns;
    found.wall_shows_it =
        idle_ns > NOT_RUNNING_MIN_NS && idle_ns > results.wall_ns / NOT_RUNNING_WALL_DIVISOR;
  }
  return found;
}

namespace {

// The stalls of `steps` into `noise`: the count above the threshold, exact
// at a bucket's end, and their time at the buckets' midpoints.
void find_stalls(const LatencyHistogram& steps, NoiseSummary& noise) {
  if (steps.count() == 0) {
    return;
  }
  const std::uint64_t p99 = steps.value_at(P99);
  const std::uint64_t threshold = p99 > UINT64_MAX / STALL_FACTOR ? UINT64_MAX : p99 * STALL_FACTOR;
  const std::size_t threshold_bucket = LatencyHistogram::bucket_of(threshold);
  noise.stall_threshold_ns = LatencyHistogram::highest_in(threshold_bucket);
  noise.stall_count = steps.count() - steps.count_at_most(noise.stall_threshold_ns);
  const std::size_t last = LatencyHistogram::bucket_of(steps.max());
  for (std::size_t bucket = threshold_bucket + 1; bucket <= last; ++bucket) {
    const std::uint64_t lowest = LatencyHistogram::lowest_in(bucket);
    const std::uint64_t middle = lowest + (LatencyHistogram::highest_in(bucket) - lowest) / 2;
    noise.stall_total_ns +=
        static_cast<double>(steps.count_in(bucket)) * static_cast<double>(std::min(middle, steps.max()));
  }
  const auto total = static_cast<double>(steps.sum());
  noise.stall_share_percent = total > 0.0 ? noise.stall_total_ns / total * 100.0 : 0.0;
}

}  // namespace

NoiseSummary noise_figures(const LatencyHistogram& steps, std::span<const RunResult> runs) {
  NoiseSummary noise;
  find_stalls(steps, noise);

  // A run's number: its place among the runs of its CPU's loop.
  std::vector<std::pair<std::optional<unsigned>, std::uint64_t>> numbers;
  for (const RunResult& run : runs) {
    auto seen = std::find_if(numbers.begin(), numbers.end(),
                             [&run](const auto& item) { return item.first == run.cpu; });
    if (seen == numbers.end()) {
      numbers.emplace_back(run.cpu, 0);
      seen = numbers.end() - 1;
    }
    const std::uint64_t number = ++seen->second;
    const auto median_step = static_cast<double>(run.steps.at(P50));
    if (median_step > 0.0) {
      const double ratio = run.steps.mean_ns / median_step;
      if (ratio > noise.largest_mean_to_median) {
        noise.largest_mean_to_median = ratio;
        noise.largest_mean_to_median_run = number;
        noise.largest_mean_to_median_cpu = run.cpu;
      }
      noise.runs_mean_far_from_median += ratio > MEAN_TO_MEDIAN_LIMIT ? 1U : 0U;
    }
  }
  const auto [ratio_spread, ratio_cpu] =
      largest_spread(runs, [](const RunResult& run) { return bound_ratio(run); });
  noise.run_ratio_spread_percent = ratio_spread.percent;
  noise.run_ratio_spread_cpu = ratio_cpu;
  return noise;
}

}  // namespace quendrix
