// The figures a profile reports.
#include "profile/statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "report/number_format.hpp"

namespace quendrix {
namespace {

// Rows 0 to 3 hold one value each; from 4 on there are four rows per power
// of two, starting at 2^2.
constexpr std::size_t row_of(std::uint64_t value) noexcept {
  // The formula below needs a power of at least 2, since it shifts right by power - 2; smaller
  // values are their own row number.
  if (value < 4) {
    return static_cast<std::size_t>(value);
  }
  // The two bits below the leading one pick the quarter. For 13, power is 3 and quarter is (13 >>
  // 1) & 3 = 2, which gives row 4 + 4 + 2 = 10.
  const auto power = static_cast<unsigned>(std::bit_width(value)) - 1;
  const std::uint64_t quarter = (value >> (power - 2)) & 3U;
  return static_cast<std::size_t>(4 + (power - 2) * 4 + quarter);
}

// The inverse of row_of for the lowest value of a row. Row 10 gives power 3 and quarter 2, so it
// starts at 6 << 1 = 12, and row 11 starts at 14. The two functions must change together.
constexpr std::uint64_t row_start(std::size_t row) noexcept {
  if (row < 4) {
    return row;
  }
  const std::size_t power = (row - 4) / 4 + 2;
  const std::uint64_t quarter = (row - 4) % 4;
  return (4 + quarter) << (power - 2);
}

// The last row starts at 2^63 * 1.75; there is no row after it.
constexpr std::size_t LAST_ROW = 4 + 61 * 4 + 3;

}  // namespace

LatencySummary summarize(const LatencyHistogram& histogram) noexcept {
  LatencySummary summary;
  summary.count = histogram.count();
  summary.min_ns = histogram.min();
  summary.mean_ns = histogram.mean();
  summary.p50_ns = histogram.value_at(P50);
  summary.p90_ns = histogram.value_at(P90);
  summary.p99_ns = histogram.value_at(P99);
  summary.p99_9_ns = histogram.value_at(P99_9);
  summary.p99_99_ns = histogram.value_at(P99_99);
  summary.max_ns = histogram.max();
  return summary;
}

// Takes its argument by value because it sorts: the caller's vector keeps its order. For 1, 2, 4
// and 10 the result is 3.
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

RepetitionSummary summarize_runs(std::span<const RunResult> runs) {
  RepetitionSummary summary;
  summary.count = runs.size();
  // Without runs the summary keeps its defaults; the min_element and max_element calls below would
  // otherwise dereference the end of an empty vector.
  if (runs.empty()) {
    return summary;
  }
  std::vector<double> means;
  means.reserve(runs.size());
  for (const RunResult& run : runs) {
    means.push_back(run.mean_ns);
  }
  summary.median_ns = median(means);
  // Absolute deviations from the median let one odd run weigh little. Means of 100, 102 and 110
  // have the median 102 and deviations 2, 0 and 8, so the MAD is 2 and the spread about 1.96%.
  std::vector<double> deviations;
  deviations.reserve(runs.size());
  for (const double mean : means) {
    deviations.push_back(std::fabs(mean - summary.median_ns));
  }
  summary.mad_ns = median(deviations);
  summary.min_ns = *std::min_element(means.begin(), means.end());
  summary.max_ns = *std::max_element(means.begin(), means.end());
  // A median of zero would make this a division by zero, so the spread is then reported as 0.
  summary.spread_percent = summary.median_ns > 0.0 ? summary.mad_ns / summary.median_ns * 100.0 : 0.0;
  // The comparison is strict: a spread of exactly the threshold still counts as stable.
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
  // Each run is compared only with the earliest run of its own length. With lengths 100, 80, 100
  // and 100, run 1 has no partner, and runs 2 and 3 are both checked against run 0.
  for (std::size_t later = 1; later < runs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (runs[earlier].iterations == runs[later].iterations) {
        // Comparing the bits rather than the doubles tells 0.0 from -0.0 and lets two identical
        // NaNs agree.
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
  // Negated so that a NaN mean is turned away as well as zero; a plain <= 0.0 would let it
  // through.
  if (!(bound.mean_ns > 0.0)) {
    return std::nullopt;
  }
  return steps.mean_ns / bound.mean_ns;
}

std::optional<double> bound_ratio(const RunResult& run) noexcept {
  if (!(run.bound_mean_ns > 0.0)) {
    return std::nullopt;
  }
  return run.mean_ns / run.bound_mean_ns;
}

std::vector<HistogramRow> histogram_rows(const LatencyHistogram& histogram) {
  std::vector<HistogramRow> rows;
  // Without samples there is no smallest or largest value to place the first and last row.
  if (histogram.count() == 0) {
    return rows;
  }
  const std::size_t first = row_of(histogram.min());
  const std::size_t last = row_of(histogram.max());
  rows.reserve(last - first + 1);
  // Starts at the first bucket of the row, not at the bucket of the minimum. The index is never
  // reset between rows, so each bucket is added to one row only.
  std::size_t bucket = LatencyHistogram::bucket_of(row_start(first));
  std::uint64_t cumulative = 0;
  for (std::size_t row = first; row <= last; ++row) {
    HistogramRow entry;
    entry.from_ns = row_start(row);
    // The last row would end at 2^64, which does not fit in 64 bits; 0 stands for that end, and
    // the loop below then runs to the last bucket.
    entry.to_ns = row == LAST_ROW ? 0 : row_start(row + 1);
    // Every bucket lies wholly inside one row: sum those that start in it.
    while (bucket < LatencyHistogram::BUCKET_COUNT &&
           (entry.to_ns == 0 || LatencyHistogram::lowest_in(bucket) < entry.to_ns)) {
      entry.count += histogram.count_in(bucket);
      ++bucket;
    }
    cumulative += entry.count;
    entry.cumulative = cumulative;
    rows.push_back(entry);
  }
  return rows;
}

std::vector<std::string> noise_notes(const ProfileSetup& setup) {
  std::vector<std::string> notes;
  if (!setup.optimized || setup.build_type == "Debug") {
    notes.emplace_back(
        "This is a Debug build, compiled without optimisation: the step's own arithmetic is "
        "slower than in a Release build (the library's sine is not), so neither the figures nor "
        "the ratio to the sine bound are those of the measured configuration.");
  }
  if (!setup.pinned_cpu) {
    notes.emplace_back(
        "The thread is not pinned to a CPU: the scheduler may move it between CPUs (cold "
        "caches, another clock rate); --cpu K pins it.");
  }
  // An unknown governor gives no note, as nothing can be said about it.
  if (setup.governor && *setup.governor != "performance") {
    std::string note = "The CPU frequency governor is \"";
    note += *setup.governor;
    note += "\"";
    // The pinned CPU comes first, then the one the thread started on. If neither is known, the
    // note names no CPU.
    const std::optional<unsigned> cpu = setup.pinned_cpu ? setup.pinned_cpu : setup.start_cpu;
    if (cpu) {
      note += " on CPU ";
      note += format_integer(*cpu).view();
    }
    note += ", not \"performance\": the clock rate may change during the run.";
    notes.push_back(std::move(note));
  }
  return notes;
}

}  // namespace quendrix
