// The histogram file (--histogram-file): the profile's histogram in the
// layout of the latency testers' histogram files, which existing plotting
// scripts read: comment lines start with '#'; then one line per microsecond
// from 0 to the largest seen (at most HISTOGRAM_FILE_MAX_US): the
// microseconds, then for each CPU the steps that took that many whole
// microseconds; then the totals, the least, mean and largest time of each
// CPU in whole microseconds, and the steps beyond the last line. Numbers
// are zero-padded (six digits for a line, nine for a total, five for a
// time) and columns are separated by one space.
//
// The distribution is the wake-up latency of a periodic profile (what the
// testers measure), and the step's time back to back. A step's line is its
// time as the histogram holds it, cut to whole microseconds: the highest
// value of its bucket, at most 0.78% above its exact time (histogram.hpp).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t NS_PER_US = 1000;

// One column: a CPU's distribution (or the one loop's).
struct Column {
  const Distribution* distribution = nullptr;
  std::vector<std::uint64_t> lines;  // steps per whole microsecond, up to the last line
  std::uint64_t overflows = 0;       // steps beyond the last line
};

const Distribution* shown(const std::vector<Distribution>& distributions, bool periodic) {
  const std::string_view key = periodic ? "wakeup" : "compute";
  for (const Distribution& distribution : distributions) {
    if (distribution.key == key) {
      return &distribution;
    }
  }
  return nullptr;
}

void add_numbers(std::string& text, std::string_view head, const std::vector<std::uint64_t>& numbers,
                 std::size_t digits) {
  text += head;
  for (const std::uint64_t number : numbers) {
    text += ' ';
    text += zero_padded(number, digits);
  }
  text += '\n';
}

// The steps of `column`'s distribution into its lines 0 to `last`, and its
// overflows.
void fill(Column& column, std::uint64_t last) {
  column.lines.assign(last + 1, 0);
  if (column.distribution == nullptr) {
    return;
  }
  for (const CurvePoint& point : column.distribution->curve) {
    const std::uint64_t us = point.value_ns / NS_PER_US;
    if (us > HISTOGRAM_FILE_MAX_US) {
      column.overflows += point.count;
    } else {
      column.lines[us] += point.count;
    }
  }
}

}  // namespace

std::string histogram_file(const ProfileSummary& summary) {
  std::vector<Column> columns;
  std::vector<std::string> names;
  if (summary.cpus.empty()) {
    columns.push_back({shown(summary.distributions, summary.periodic), {}, 0});
    names.emplace_back(summary.setup.pinned_cpu ? "cpu" + decimal(*summary.setup.pinned_cpu) : "loop");
  } else {
    for (const CpuSummary& cpu : summary.cpus) {
      columns.push_back({shown(cpu.distributions, summary.periodic), {}, 0});
      names.push_back("cpu" + decimal(cpu.cpu));
    }
  }
  std::uint64_t last = 0;
  for (const Column& column : columns) {
    if (column.distribution != nullptr && column.distribution->figures.count > 0) {
      last = std::max(last, std::min(column.distribution->figures.max_ns / NS_PER_US, HISTOGRAM_FILE_MAX_US));
    }
  }
  for (Column& column : columns) {
    fill(column, last);
  }

  std::string text = "# quendrix-profile " + summary.setup.provenance.version + ": histogram of the " +
                     std::string(summary.periodic ? "wake-up latency" : "per-step latency") +
                     " in microseconds, one line per microsecond\n";
  text += "# us";
  for (const std::string& name : names) {
    text += ' ' + name;
  }
  text += '\n';
  std::vector<std::uint64_t> counts;
  counts.reserve(columns.size());
  for (std::uint64_t us = 0; us <= last; ++us) {
    counts.clear();
    for (const Column& column : columns) {
      counts.push_back(column.lines[us]);
    }
    add_numbers(text, zero_padded(us, 6), counts, 6);
  }
  std::vector<std::uint64_t> totals;
  std::vector<std::uint64_t> least;
  std::vector<std::uint64_t> means;
  std::vector<std::uint64_t> largest;
  std::vector<std::uint64_t> overflows;
  for (const Column& column : columns) {
    const LatencySummary figures =
        column.distribution != nullptr ? column.distribution->figures : LatencySummary{};
    totals.push_back(figures.count);
    least.push_back(figures.min_ns / NS_PER_US);
    means.push_back(static_cast<std::uint64_t>(figures.mean_ns) / NS_PER_US);
    largest.push_back(figures.max_ns / NS_PER_US);
    overflows.push_back(column.overflows);
  }
  add_numbers(text, "# Total:", totals, 9);
  add_numbers(text, "# Min Latencies:", least, 5);
  add_numbers(text, "# Avg Latencies:", means, 5);
  add_numbers(text, "# Max Latencies:", largest, 5);
  add_numbers(text, "# Histogram Overflows:", overflows, 5);
  return text;
}

}  // namespace quendrix
