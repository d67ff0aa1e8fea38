// The text report of a profile.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profile/statistics.hpp"
#include "profile/text_tools.hpp"
#include "profile/writers.hpp"

namespace quendrix {
namespace {

// A value line of the per-step latency: indent, label, value, unit, and an
// optional note after a gap.
constexpr std::string_view VALUE_INDENT = "  ";
// The widths are minimums, since padding never cuts: a longer label or value pushes the rest of
// its line to the right. The longest label in use, "p99.99", leaves two spaces before the value
// column.
constexpr std::size_t LABEL_WIDTH = 8;
constexpr std::size_t VALUE_WIDTH = 10;
constexpr std::string_view VALUE_UNIT = " ns";
constexpr std::string_view NOTE_GAP = "  ";
// Where a value line's note starts, for a note that goes on below it.
constexpr std::size_t NOTE_COLUMN =
    VALUE_INDENT.size() + LABEL_WIDTH + VALUE_WIDTH + VALUE_UNIT.size() + NOTE_GAP.size();

// The histogram's columns: the bucket's bounds, its count, the share at or
// below it in percent with three decimals, and a bar of at most BAR_WIDTH.
constexpr std::size_t BUCKET_BOUND_WIDTH = 12;
constexpr std::size_t BUCKET_COUNT_WIDTH = 13;
constexpr std::size_t BUCKET_SHARE_WIDTH = 12;
constexpr std::uint64_t SHARE_DECIMAL_SCALE = 1000;  // three decimals
// 100% in thousandths of a percent, so that a share can be worked out in integers and split at the
// decimal point afterwards.
constexpr std::uint64_t WHOLE_SHARE = 100 * SHARE_DECIMAL_SCALE;
constexpr std::size_t BAR_WIDTH = 40;

// The table of runs: the run's number, then one column per figure.
constexpr std::size_t RUN_NUMBER_WIDTH = 6;
constexpr std::size_t RUN_FIGURE_WIDTH = 12;

// Without a note the gap is left out too, so the line ends at its unit and not in spaces.
void add_value_line(std::string& text, std::string_view label, const std::string& value,
                    std::string_view note = "") {
  text += VALUE_INDENT;
  text += pad_right(label, LABEL_WIDTH);
  text += pad_left(value, VALUE_WIDTH);
  text += VALUE_UNIT;
  if (!note.empty()) {
    text += NOTE_GAP;
    text += note;
  }
  text += '\n';
}

// Puts the circumstances of the measurement on one line. A value that is not known gets words of
// its own instead of a blank, so the line keeps its three parts in every case.
std::string setup_line(const ProfileResults& results) {
  const ProfileSetup& setup = results.setup;
  std::string line = "Build: ";
  line += setup.build_type.empty() ? std::string("unknown") : setup.build_type;
  if (!setup.optimized) {
    line += " (not optimised)";
  }
  line += "; CPU: ";
  // Pinning takes precedence over the starting CPU. The tests ask whether a number is present, not
  // what it is, so CPU 0 is reported like the others.
  if (setup.pinned_cpu) {
    line += "pinned to ";
    line += decimal(*setup.pinned_cpu);
  } else if (setup.start_cpu) {
    line += "not pinned (started on ";
    line += decimal(*setup.start_cpu);
    line += ")";
  } else {
    line += "not pinned";
  }
  line += "; frequency governor: ";
  line += setup.governor ? *setup.governor : std::string("not reported");
  line += '\n';
  return line;
}

// Takes the summary of the steps from the caller, which needs it for the bound as well, and
// summarizes the clock readings here, where alone they are used.
void add_steps(std::string& text, const ProfileResults& results, const LatencySummary& steps) {
  const LatencySummary clock = summarize(results.clock);
  text += "Per-step latency of ";
  text += decimal(steps.count);
  text += " timed steps, each between two clock readings\n";
  add_value_line(text, "min", decimal(steps.min_ns));
  add_value_line(text, "mean", fixed(steps.mean_ns, 1));
  add_value_line(text, "p50", decimal(steps.p50_ns));
  add_value_line(text, "p90", decimal(steps.p90_ns));
  add_value_line(text, "p99", decimal(steps.p99_ns));
  add_value_line(text, "p99.9", decimal(steps.p99_9_ns));
  add_value_line(text, "p99.99", decimal(steps.p99_99_ns));
  add_value_line(text, "max", decimal(steps.max_ns));
  // The cost of reading the clock is shown beside the latencies and not subtracted from them. The
  // median stands for it, and the minimum follows in the note.
  add_value_line(text, "clock", decimal(clock.p50_ns), "one clock reading, included in every step above");
  // Spaces up to column 25 (2 + 8 + 10 + 3 + 2), so the second line of the note starts right under
  // the first.
  text += std::string(NOTE_COLUMN, ' ');
  text +=
      "(median of " + decimal(clock.count) + " back-to-back pairs; min " + decimal(clock.min_ns) + " ns)\n";
  // The error bound is fixed text, not derived from the histogram: a change to the histogram's
  // resolution has to be carried over here by hand.
  text +=
      "Percentiles are read from a log-linear histogram: each is at most 0.78% above the exact "
      "sample.\n";
}

void add_histogram(std::string& text, const LatencyHistogram& histogram) {
  const std::vector<HistogramRow> rows = histogram_rows(histogram);
  // With no rows the whole section is left out, heading included, and the division by the
  // histogram's count below is not reached.
  if (rows.empty()) {
    return;
  }
  // The largest count has to be known before the first row is written, because it sets the scale
  // of every bar.
  std::uint64_t largest = 0;
  for (const HistogramRow& row : rows) {
    largest = std::max(largest, row.count);
  }
  text += "\nHistogram of the per-step latency, four buckets per power of two\n";
  text += "     from ns       to ns        count  at or below\n";
  for (const HistogramRow& row : rows) {
    text += pad_left(decimal(row.from_ns), BUCKET_BOUND_WIDTH);
    // An upper bound of 2^64 does not fit in 64 bits; a row that ends there carries 0 instead.
    text += pad_left(row.to_ns == 0 ? std::string("2^64") : decimal(row.to_ns), BUCKET_BOUND_WIDTH);
    text += pad_left(decimal(row.count), BUCKET_COUNT_WIDTH);
    // The share at or below the row's end, cut (not rounded) to three
    // decimals, so that only the last row shows 100.000%.
    const auto scaled =
        static_cast<std::uint64_t>(static_cast<SampleSum>(row.cumulative) * WHOLE_SHARE / histogram.count());
    // The remainder needs its leading zeros: 7 thousandths must read .007, not .7. With 5 of 100
    // samples, scaled is 5000, the remainder "0" becomes "000", and the row shows 5.000%.
    std::string thousandths = decimal(scaled % SHARE_DECIMAL_SCALE);
    thousandths.insert(0, 3 - thousandths.size(), '0');
    text += pad_left(decimal(scaled / SHARE_DECIMAL_SCALE) + "." + thousandths + "%", BUCKET_SHARE_WIDTH);
    text += "  ";
    // Linear in the count; a non-empty row always gets one mark.
    std::size_t marks = static_cast<std::size_t>(static_cast<SampleSum>(row.count) * BAR_WIDTH /
                                                 std::max<std::uint64_t>(largest, 1));
    // With a largest count of 1000, a count of 500 gets 20 marks, while 20 * 40 / 1000 comes to 0
    // and is raised to one, so that a rare outlier stays visible.
    if (row.count > 0 && marks == 0) {
      marks = 1;
    }
    text.append(marks, '#');
    // A row without marks would end in the gap before its bar. The loop stops at the percent sign
    // at the latest.
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    text += '\n';
  }
}

// The rows come from the runs themselves, the lines below them from the summary, so both must
// describe the same results. The heading is spelt out by hand to match RUN_NUMBER_WIDTH and
// RUN_FIGURE_WIDTH.
void add_repetitions(std::string& text, const ProfileResults& results, const RepetitionSummary& summary) {
  text += "\nRepetitions: ";
  text += decimal(summary.count);
  text += summary.count == 1 ? " run" : " runs";
  text += " of warm-up and timed phase, each from a fresh model\n";
  text += "   run     mean ns      min ns      p50 ns      p99 ns      max ns  step/bound  checksum\n";
  std::uint64_t index = 0;
  for (const RunResult& run : results.runs) {
    ++index;
    text += pad_left(decimal(index), RUN_NUMBER_WIDTH);
    text += pad_left(fixed(run.mean_ns, 1), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(run.min_ns), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(run.p50_ns), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(run.p99_ns), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(run.max_ns), RUN_FIGURE_WIDTH);
    // A run without a ratio keeps its row and shows a dash, so the checksum stays in its column.
    const std::optional<double> ratio = bound_ratio(run);
    text += pad_left(ratio ? fixed(*ratio, 3) : std::string("-"), RUN_FIGURE_WIDTH);
    text += "  ";
    text += fixed(run.checksum, 4);
    text += '\n';
  }
  text += "  median of the runs' means  ";
  text += fixed(summary.median_ns, 1);
  text += " ns\n";
  text += "  median absolute deviation  ";
  text += fixed(summary.mad_ns, 1);
  text += " ns (";
  text += fixed(summary.spread_percent, 2);
  text += "% of the median)\n";
  text += "  lowest and highest mean    ";
  text += fixed(summary.min_ns, 1);
  text += " ns, ";
  text += fixed(summary.max_ns, 1);
  text += " ns\n";
  text += "  checksum                   ";
  if (summary.checksums_equal) {
    // The first run can speak for all because the checksums are equal; front() must not be called
    // when there are no runs.
    text += results.runs.empty() ? std::string("none") : fixed(results.runs.front().checksum, 4);
    text += summary.count == 1 ? " (one run)" : " in every run";
  } else {
    text += "DIFFERS between runs that all start from the same state";
  }
  text += '\n';
  // The verdict comes with the summary; here it is only put into words. The limit is printed
  // without decimals, so a fractional one would appear rounded.
  if (summary.unstable) {
    text += "  unstable: the runs' means spread by ";
    text += fixed(summary.spread_percent, 2);
    text += "% (median absolute deviation / median), more than ";
    text += fixed(UNSTABLE_SPREAD_PERCENT, 0);
    text += "%\n";
  }
}

// Compares the pooled steps with the pooled bound first, then gives the range of the ratios of the
// single runs, which shows how far that comparison holds from run to run.
void add_bound(std::string& text, const ProfileResults& results, const LatencySummary& steps,
               const LatencySummary& bound) {
  text +=
      "\nBound: the step's 64 library sine calls alone, each set between two clock readings,\n"
      "timed between the steps of every run (one set for every ";
  text += decimal(STEPS_PER_BOUND_SET);
  text += " steps)\n";
  text += "  ";
  text += decimal(bound.count);
  text += " sets: mean ";
  text += fixed(bound.mean_ns, 1);
  text += " ns, p50 ";
  text += decimal(bound.p50_ns);
  text += " ns, min ";
  text += decimal(bound.min_ns);
  text += " ns\n";
  text += "  step mean / sine bound     ";
  const std::optional<double> ratio = bound_ratio(steps, bound);
  if (ratio) {
    text += fixed(*ratio, 3);
    text += " (both means include one clock reading)\n";
  } else {
    text += "not measurable (the bound measured 0 ns)\n";
  }
  double lowest = 0.0;
  double highest = 0.0;
  bool any = false;
  for (const RunResult& run : results.runs) {
    // Runs without a ratio are passed over. The first ratio found sets both ends; starting from
    // 0.0 would hold the lowest at zero. Ratios of 1.5, none and 1.2 give 1.200 to 1.500.
    if (const std::optional<double> run_ratio = bound_ratio(run)) {
      lowest = any ? std::min(lowest, *run_ratio) : *run_ratio;
      highest = any ? std::max(highest, *run_ratio) : *run_ratio;
      any = true;
    }
  }
  // A single run would only give a range of one value.
  if (any && results.runs.size() > 1) {
    text += "  run by run                 from ";
    text += fixed(lowest, 3);
    text += " to ";
    text += fixed(highest, 3);
    text += '\n';
  }
}

}  // namespace

// Builds the report from top to bottom in one string and returns it; nothing is written out here.
// The summaries used by more than one section, or by a whole section, are made once at the start
// and handed down, so the sections agree on their figures.
std::string text_report(const ProfileResults& results) {
  const ProfileOptions& options = results.options;
  const LatencySummary steps = summarize(results.steps);
  const LatencySummary bound = summarize(results.bound);
  const RepetitionSummary repetitions = summarize_runs(results.runs);

  std::string text = "quendrix-profile ";
  text += results.setup.version;
  text += ": ";
  // The counts in this heading are the ones asked for in the options; the sections below count
  // what was recorded.
  text += decimal(options.repetitions);
  text += options.repetitions == 1 ? " run of " : " runs of ";
  text += decimal(options.warmup);
  text += " warm-up and ";
  text += decimal(options.iterations);
  text += " timed steps\n";
  text += setup_line(results);
  text += '\n';

  add_steps(text, results, steps);
  add_histogram(text, results.steps);
  add_repetitions(text, results, repetitions);
  add_bound(text, results, steps, bound);

  const std::vector<std::string> notes = noise_notes(results);
  // The heading appears only when there is a note to put under it.
  if (!notes.empty()) {
    text += "\nNotes\n";
    for (const std::string& note : notes) {
      text += "  - ";
      text += note;
      text += '\n';
    }
  }
  return text;
}

}  // namespace quendrix
