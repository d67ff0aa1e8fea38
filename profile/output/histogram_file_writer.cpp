// The histogram file (--histogram-file): the profile's steps by the
// microsecond in the layout of cyclictest's histogram (-h N), which
// existing scripts read. Line for line:
//   "# Histogram" and what it is of (a comment, which names this program)
//   one line per microsecond from 0 to N - 1 (N = --histogram-cap): the
//     microseconds, a space, then each column's steps of that many whole
//     microseconds, the columns separated by TABs
//   "# Total:" each column's steps within the lines (the sum of its lines)
//   "# Min Latencies:", "# Avg Latencies:", "# Max Latencies:" the least,
//     mean and largest time of each column, of every step, in whole
//     microseconds (cut)
//   "# Histogram Overflows:" each column's steps of N microseconds or more
//   "# Histogram Overflow at cycle number:", then for each column
//     "# Thread I:" and the numbers (from 0, over its runs) of its first N
//     overflows, " # K others" after them when there were more
//   an empty line.
// Numbers are zero-padded: six digits for a line, nine for a total, five
// for the rest. A column is a CPU's loop (with one loop, the loop), in the
// order of --cpus; its times are the wake-up latencies of a periodic
// profile (what the testers measure), and the steps' times back to back,
// counted exactly by the microsecond as the steps ran
// (measure/microsecond_counts.hpp).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t NS_PER_US = 1000;

// One column: a loop's counts and its figures.
struct Column {
  const MicrosecondCounts* counts = nullptr;
  LatencySummary figures;
};

LatencySummary figures_of(const std::vector<Distribution>& distributions, bool periodic) {
  const std::string_view key = periodic ? "wakeup" : "compute";
  for (const Distribution& distribution : distributions) {
    if (distribution.key == key) {
      return distribution.figures;
    }
  }
  return {};
}

// `head`, then each column's number of `number` with `digits` digits, each
// after a space.
template <typename Number>
void add_numbers(std::string& text, std::string_view head, const std::vector<Column>& columns, Number number,
                 std::size_t digits) {
  text += head;
  for (const Column& column : columns) {
    text += ' ';
    text += zero_padded(number(column), digits);
  }
  text += '\n';
}

// A line per microsecond below the cap: the microseconds, a space, then
// each column's count, the columns separated by TABs.
void add_lines(std::string& text, const std::vector<Column>& columns) {
  std::uint64_t lines = 0;
  for (const Column& column : columns) {
    lines = std::max(lines, column.counts->lines());
  }
  for (std::uint64_t us = 0; us < lines; ++us) {
    text += zero_padded(us, 6);
    text += ' ';
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const MicrosecondCounts& counts = *columns[i].counts;
      if (i != 0) {
        text += '\t';
      }
      text += zero_padded(us < counts.lines() ? counts.count_at(us) : 0, 6);
    }
    text += '\n';
  }
}

// The numbers of each column's first overflows, and how many more there
// were.
void add_overflow_steps(std::string& text, const std::vector<Column>& columns) {
  text += "# Histogram Overflow at cycle number:\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const MicrosecondCounts& counts = *columns[i].counts;
    text += "# Thread " + decimal(i) + ':';
    for (const std::uint64_t step : counts.overflow_steps()) {
      text += ' ';
      text += zero_padded(step, 5);
    }
    if (counts.overflows() > counts.overflow_steps().size()) {
      text += " # " + zero_padded(counts.overflows() - counts.overflow_steps().size(), 5) + " others";
    }
    text += '\n';
  }
}

}  // namespace

std::string histogram_file(const ProfileSummary& summary) {
  std::vector<Column> columns;
  std::string names;
  if (summary.cpus.empty()) {
    columns.push_back({&summary.microseconds, figures_of(summary.distributions, summary.periodic)});
    names = summary.setup.pinned_cpu ? "CPU " + decimal(*summary.setup.pinned_cpu) : "one loop";
  } else {
    names = summary.cpus.size() == 1 ? "CPU " : "CPUs ";
    for (const CpuSummary& cpu : summary.cpus) {
      columns.push_back({&cpu.microseconds, figures_of(cpu.distributions, summary.periodic)});
      names += (&cpu == summary.cpus.data() ? "" : ", ") + decimal(cpu.cpu);
    }
  }
  std::string text = "# Histogram of the " +
                     std::string(summary.periodic ? "wake-up latency" : "per-step latency") +
                     " in microseconds, a column for " + names + " (quendrix-profile " +
                     summary.setup.provenance.version + ")\n";
  add_lines(text, columns);
  add_numbers(
      text, "# Total:", columns, [](const Column& column) { return column.counts->total(); }, 9);
  add_numbers(
      text, "# Min Latencies:", columns,
      [](const Column& column) { return column.figures.min_ns / NS_PER_US; }, 5);
  add_numbers(
      text, "# Avg Latencies:", columns,
      [](const Column& column) { return static_cast<std::uint64_t>(column.figures.mean_ns) / NS_PER_US; }, 5);
  add_numbers(
      text, "# Max Latencies:", columns,
      [](const Column& column) { return column.figures.max_ns / NS_PER_US; }, 5);
  add_numbers(
      text, "# Histogram Overflows:", columns,
      [](const Column& column) { return column.counts->overflows(); }, 5);
  add_overflow_steps(text, columns);
  text += '\n';
  return text;
}

}  // namespace quendrix
