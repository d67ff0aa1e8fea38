// The figures a profile reports, derived from its runs and histograms.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "profile/histogram.hpp"
#include "profile/profiler.hpp"

namespace quendrix {

// Above this spread of the runs' average latencies the profile is called
// unstable.
inline constexpr double UNSTABLE_SPREAD_PERCENT = 5.0;

// The distribution of one set of samples.
struct LatencySummary {
  std::uint64_t count = 0;
  std::uint64_t min_ns = 0;
  double mean_ns = 0.0;
  std::uint64_t p50_ns = 0;
  std::uint64_t p90_ns = 0;
  std::uint64_t p99_ns = 0;
  std::uint64_t p99_9_ns = 0;
  std::uint64_t p99_99_ns = 0;
  std::uint64_t max_ns = 0;
};

LatencySummary summarize(const LatencyHistogram& histogram) noexcept;

// The runs' average latencies (RunResult::mean_ns) across the repetitions.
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
};

RepetitionSummary summarize_runs(std::span<const RunResult> runs);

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

// The same for one run and the sets measured right after it.
std::optional<double> bound_ratio(const RunResult& run) noexcept;

// One row of the text histogram and the plot: latencies from `from_ns` up to
// but not including `to_ns` (to_ns is 0 for the row that ends at 2^64).
struct HistogramRow {
  std::uint64_t from_ns = 0;
  std::uint64_t to_ns = 0;
  std::uint64_t count = 0;
  std::uint64_t cumulative = 0;  // samples in this row and every row below it
};

// Rows on log-spaced bounds: 0, 1, 2, 3, then four per power of two
// (2^k * 1, 1.25, 1.5, 1.75), from the row of the smallest sample to the row
// of the largest, empty rows included. The bounds coincide with bucket
// bounds of the histogram, so the counts are exact.
std::vector<HistogramRow> histogram_rows(const LatencyHistogram& histogram);

// The notes that explain noise in the figures, as far as the setup tells:
// an unoptimised build, no CPU pinning, a governor other than "performance".
std::vector<std::string> noise_notes(const ProfileSetup& setup);

}  // namespace quendrix
