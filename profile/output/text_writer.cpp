// The text report of a profile.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profile/output/writers.hpp"
#include "report/elapsed_text.hpp"
#include "report/number_format.hpp"
#include "report/terminal_text.hpp"

namespace quendrix {
namespace {

// A value line of the per-step latency: indent, label, value, unit, and an
// optional note after a gap.
constexpr std::string_view VALUE_INDENT = "  ";
constexpr std::size_t LABEL_WIDTH = 8;
constexpr std::size_t VALUE_WIDTH = 10;
constexpr std::string_view VALUE_UNIT = " ns";
constexpr std::string_view NOTE_GAP = "  ";
// Where a value line's note starts, for a note that goes on below it.
constexpr std::size_t NOTE_COLUMN =
    VALUE_INDENT.size() + LABEL_WIDTH + VALUE_WIDTH + VALUE_UNIT.size() + NOTE_GAP.size();

// The histogram's bar of the row with the most samples.
constexpr std::uint64_t BAR_WIDTH = 40;

// The provenance and the real-time setup: labels in a column of their own,
// values wrapped below their start.
constexpr std::size_t FIELD_LABEL_WIDTH = 24;
constexpr std::size_t FIELD_VALUE_COLUMN = VALUE_INDENT.size() + FIELD_LABEL_WIDTH;

// The break's table: the step's number, then its figures.
constexpr std::size_t BREAK_STEP_WIDTH = 10;
constexpr std::size_t BREAK_FIGURE_WIDTH = 15;

// The table of runs: the run's number, then one column per figure.
constexpr std::size_t RUN_NUMBER_WIDTH = 6;
constexpr std::size_t RUN_FIGURE_WIDTH = 12;

// `text` as lines of the report: broken at its spaces to fit, the lines
// after the first indented by `indent` more than `first`.
void add_wrapped(std::string& text, std::string_view first, std::size_t indent, std::string_view paragraph) {
  const std::size_t lead = first.find_first_not_of(' ');
  const std::string rest(std::min(lead, first.size()) + indent, ' ');
  text += wrapped(paragraph, TEXT_COLUMNS, first, rest);
}

// A field's label and its value, the value wrapped below its start.
void add_field(std::string& text, std::string_view label, std::string_view value) {
  text += wrapped(value, TEXT_COLUMNS, std::string(VALUE_INDENT) + pad_right(label, FIELD_LABEL_WIDTH),
                  std::string(FIELD_VALUE_COLUMN, ' '));
}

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

// The provenance, one field a line; an unpinned run also says where it
// started.
void add_provenance(std::string& text, const ProfileSummary& summary) {
  text += "\nWhere it ran\n";
  const Provenance& provenance = summary.setup.provenance;
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    std::string value = provenance.*field.value;
    if (field.value == &Provenance::pinned_cpu && !summary.setup.pinned_cpu && summary.setup.start_cpu) {
      value += " (started on CPU " + decimal(*summary.setup.start_cpu) + ")";
    }
    if (field.value == &Provenance::build_type && !summary.setup.optimized) {
      value += " (not optimised)";
    }
    add_field(text, field.label, value);
  }
}

// The fields of the section `key`, as the summary has them.
std::vector<Field> section_fields(const ProfileSummary& summary, std::string_view key) {
  for (Section& section : summary_sections(summary)) {
    if (section.key == key) {
      return std::move(section.fields);
    }
  }
  return {};
}

// The real-time setup and the notes on the CPU, one field a line.
void add_realtime(std::string& text, const ProfileSummary& summary) {
  text += "\nReal-time setup\n";
  for (const Field& field : section_fields(summary, "realtime")) {
    add_field(text, field.label, display_text(field));
  }
}

// The clock: its cost, its steps, and the time-stamp counter.
void add_clock(std::string& text, const ProfileSummary& summary) {
  text += "\nClock: " + summary.setup.provenance.clock + "\n";
  for (const Field& field : section_fields(summary, "clock")) {
    add_field(text, field.label, display_text(field));
  }
}

void add_steps(std::string& text, const ProfileSummary& summary) {
  const LatencySummary& steps = summary.steps;
  const LatencySummary& clock = summary.clock;
  text += summary.periodic ? "\nCompute time of " + counted(steps.count, "periodic step", "periodic steps") +
                                 ", each between two clock readings\n"
                           : "\nPer-step latency of " + counted(steps.count, "timed step", "timed steps") +
                                 ", each from the clock reading that ended the step before\n";
  for (const Field& field : distribution_fields(steps, "count")) {
    if (field.key != "count") {
      add_value_line(text, field.label, display_text(field));
    }
  }
  add_value_line(text, "clock", decimal(clock.at(P50)),
                 summary.bookkeeping_ns ? "one clock reading and " + fixed(*summary.bookkeeping_ns, 1) +
                                              " ns of bookkeeping, included in every step above"
                                        : "one clock reading, included in every step above");
  text += std::string(NOTE_COLUMN, ' ');
  text += "(median of " + counted(clock.count, "back-to-back pair", "back-to-back pairs") + "; min " +
          decimal(clock.min_ns) + " ns)\n";
  const NoiseSummary& noise = summary.noise;
  text += VALUE_INDENT;
  text += pad_right("stalls", LABEL_WIDTH);
  text += pad_left(decimal(noise.stall_count), VALUE_WIDTH);
  text += noise.stall_count == 1 ? " step" : " steps";
  text += " above " + decimal(noise.stall_threshold_ns) + " ns (" + decimal(STALL_FACTOR) + "x p99), " +
          time_text(noise.stall_total_ns) + " in all, " + fixed(noise.stall_share_percent, 1) +
          "% of the steps' time\n";
  std::string precision =
      "Percentiles are read from a log-linear histogram: each is at most 0.78% above the exact sample";
  precision += summary.clock_granularity_ns
                   ? ", and the clock moves in steps of " + decimal(*summary.clock_granularity_ns) + " ns."
                   : "; the clock showed no steps of its own.";
  add_wrapped(text, "", 2, precision);
}

// The three times of every periodic step side by side, the deadline's
// counts and what the loop does after an overrun.
void add_periodic(std::string& text, const ProfileSummary& summary) {
  if (!summary.periodic) {
    return;
  }
  text += "\nPeriodic steps, released every " + duration_text(summary.options.period_ns.value_or(0)) + "\n";
  add_wrapped(text, "  ", 2, "woken by " + summary.timer.value_or("the timer"));
  text +=
      "  wake-up: release to the step's first reading; compute: between its readings;\n"
      "  response: release to its second reading, which is wake-up + compute\n";
  text += "                   wake-up     compute    response\n";
  const std::vector<Field> wakeup = distribution_fields(summary.wakeup, "count");
  const std::vector<Field> compute = distribution_fields(summary.steps, "count");
  const std::vector<Field> response = distribution_fields(summary.response, "count");
  for (std::size_t i = 0; i < wakeup.size(); ++i) {
    if (wakeup[i].key == "count") {
      continue;
    }
    text += VALUE_INDENT;
    text += pad_right(wakeup[i].label, LABEL_WIDTH);
    text += pad_left(display_text(wakeup[i]), RUN_FIGURE_WIDTH);
    text += pad_left(display_text(compute[i]), RUN_FIGURE_WIDTH);
    text += pad_left(display_text(response[i]), RUN_FIGURE_WIDTH);
    text += " ns\n";
  }
  const DeadlineSummary& deadline = summary.deadline;
  const DeadlineCounts& counts = deadline.counts;
  text += "  deadline " + duration_text(deadline.deadline_ns) + ": " + decimal(counts.misses) + " of " +
          counted(summary.steps.count, "step", "steps") + " missed it (" +
          fixed(deadline.miss_rate_percent, 3) + "%), at most " + decimal(counts.longest_miss_run) +
          " in a row\n";
  text += "  overruns: " + counted(counts.overruns, "step", "steps") + " ended after the next release, and " +
          counted(counts.skipped_releases, "release was", "releases were") + " skipped\n";
  add_wrapped(text, "  ", 2, "after an overrun " + std::string(AFTER_OVERRUN));
}

// 16 * (1 + log2(count)) for a count of at least 1, rounded down (0 for a
// count of 0): one plus its logarithm in sixteenths of an octave, from
// integers alone, so that every platform draws the same bars. The whole
// octaves are the count's binary digits; the sixteenths are the first four
// binary digits of the logarithm of the rest, count / 2^octaves in [1, 2),
// found by squaring it (each square that reaches 2 is a binary digit 1, and
// is halved). The rest keeps 32 binary digits, so that its square fits in
// 64 bits; four squarings lose far less than a sixteenth.
std::uint64_t log_length(std::uint64_t count) noexcept {
  if (count == 0) {
    return 0;
  }
  const auto octaves = static_cast<unsigned>(std::bit_width(count)) - 1;
  // The rest in fixed point: 2^31 is 1.
  std::uint64_t rest = octaves > 31 ? count >> (octaves - 31) : count << (31 - octaves);
  std::uint64_t sixteenths = 0;
  for (int digit = 0; digit < 4; ++digit) {
    const std::uint64_t square = (rest * rest) >> 31U;  // in [2^31, 2^33)
    const bool reached_two = square >= (std::uint64_t{1} << 32U);
    sixteenths = 2 * sixteenths + (reached_two ? 1 : 0);
    rest = reached_two ? square >> 1U : square;
  }
  return 16 * (std::uint64_t{octaves} + 1) + sixteenths;
}

// The marks of a row of `count` samples when the fullest row has `largest`:
// on a log scale, so that a row of one sample in a tail stands out from an
// empty row and a row of thousands still from one of hundreds. The bar's
// length is in proportion to 1 + log2 of the count (rounded): every
// doubling of the count adds the same length, and the fullest row has
// BAR_WIDTH marks.
std::size_t bar_marks(std::uint64_t count, std::uint64_t largest) noexcept {
  const std::uint64_t full = log_length(largest);
  if (count == 0 || full == 0) {
    return 0;
  }
  return static_cast<std::size_t>((log_length(count) * BAR_WIDTH + full / 2) / full);
}

void add_histogram(std::string& text, const ProfileSummary& summary) {
  const std::vector<HistogramRow>& rows = summary.histogram;
  if (rows.empty()) {
    return;
  }
  std::uint64_t largest = 0;
  for (const HistogramRow& row : rows) {
    largest = std::max(largest, row.count);
  }
  text += summary.periodic ? "\nHistogram of the compute time" : "\nHistogram of the per-step latency";
  text += ", four buckets per power of two; the bars on a log scale\n";
  text += "     from ns       to ns        count  at or below\n";
  for (const HistogramRow& row : rows) {
    text += pad_left(decimal(row.from_ns), 12);
    text += pad_left(row.to_ns == 0 ? std::string("2^64") : decimal(row.to_ns), 12);
    text += pad_left(decimal(row.count), 13);
    // The share at or below the row's end in thousandths of a percent, cut
    // (not rounded), so that only the last row shows 100.000%.
    const auto thousandths =
        static_cast<std::uint64_t>(static_cast<Uint128>(row.cumulative) * 100000 / summary.steps.count);
    text += pad_left(decimal(thousandths / 1000) + "." + zero_padded(thousandths % 1000, 3) + "%", 12);
    const std::size_t marks = bar_marks(row.count, largest);
    if (marks > 0) {
      text += "  ";
      text.append(marks, '#');
    }
    text += '\n';
  }
}

void add_repetitions(std::string& text, const ProfileSummary& profile) {
  const RepetitionSummary& summary = profile.repetitions;
  text += "\nRepetitions: ";
  text += counted(summary.count, "run", "runs");
  text += " of warm-up and timed phase, each from a fresh model\n";
  text += "   run     mean ns      min ns      p50 ns      p99 ns      max ns  step/bound  checksum\n";
  for (const RunSummary& run : profile.runs) {
    const LatencySummary& steps = run.result.steps;
    text += pad_left(decimal(run.run), RUN_NUMBER_WIDTH);
    text += pad_left(fixed(steps.mean_ns, 1), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(steps.min_ns), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(steps.at(P50)), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(steps.at(P99)), RUN_FIGURE_WIDTH);
    text += pad_left(decimal(steps.max_ns), RUN_FIGURE_WIDTH);
    text += pad_left(run.step_to_bound_ratio ? fixed(*run.step_to_bound_ratio, 3) : std::string("-"),
                     RUN_FIGURE_WIDTH);
    text += "  ";
    text += fixed(run.result.checksum, 4);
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
  if (profile.periodic) {
    text += "   run  wake-up p99  wake-up max  response p99  response max  misses  overruns  skipped\n";
    for (const RunSummary& run : profile.runs) {
      const RunResult& result = run.result;
      text += pad_left(decimal(run.run), RUN_NUMBER_WIDTH);
      text += pad_left(decimal(result.wakeup.at(P99)), RUN_FIGURE_WIDTH + 1);
      text += pad_left(decimal(result.wakeup.max_ns), RUN_FIGURE_WIDTH + 1);
      text += pad_left(decimal(result.response.at(P99)), RUN_FIGURE_WIDTH + 2);
      text += pad_left(decimal(result.response.max_ns), RUN_FIGURE_WIDTH + 2);
      text += pad_left(decimal(result.deadline.misses), RUN_NUMBER_WIDTH + 2);
      text += pad_left(decimal(result.deadline.overruns), RUN_NUMBER_WIDTH + 4);
      text += pad_left(decimal(result.deadline.skipped_releases), RUN_NUMBER_WIDTH + 3);
      text += '\n';
    }
  }
  text += "  checksum                   ";
  if (summary.checksums_equal) {
    text += profile.runs.empty() ? std::string("none") : fixed(profile.runs.front().result.checksum, 4);
    text += summary.count == 1 ? " (one run)" : " in every run";
  } else {
    text += "DIFFERS between runs that all start from the same state";
  }
  text += '\n';
}

void add_bound(std::string& text, const ProfileSummary& summary) {
  const LatencySummary& bound = summary.bound;
  text +=
      "\nBound: the step's 64 library sine calls alone, each set timed as a step is, between\n"
      "the steps of every run (one set for every ";
  text += decimal(STEPS_PER_BOUND_SET);
  text += " steps)\n";
  text += "  ";
  text += counted(bound.count, "set", "sets");
  text += ": mean ";
  text += fixed(bound.mean_ns, 1);
  text += " ns, p50 ";
  text += decimal(bound.at(P50));
  text += " ns, min ";
  text += decimal(bound.min_ns);
  text += " ns\n";
  text += "  step mean / sine bound     ";
  const std::optional<double>& ratio = summary.step_to_bound_ratio;
  if (ratio) {
    text += fixed(*ratio, 3);
    text += " (both means include one clock reading";
    text += summary.bookkeeping_ns ? " and one record)\n" : ")\n";
  } else {
    text += "not measurable (the bound measured 0 ns)\n";
  }
  if (summary.lowest_run_ratio && summary.highest_run_ratio && summary.runs.size() > 1) {
    text += "  run by run                 from ";
    text += fixed(*summary.lowest_run_ratio, 3);
    text += " to ";
    text += fixed(*summary.highest_run_ratio, 3);
    text += '\n';
  }
}

// The step above the break threshold, where it was, and the steps before it.
void add_break(std::string& text, const ProfileSummary& summary) {
  if (!summary.broke) {
    return;
  }
  const BreakEvidence& broke = *summary.broke;
  const StepRecord& step = broke.step;
  const std::uint64_t threshold = summary.options.break_above_ns.value_or(0);
  text += "\n";
  add_wrapped(text, "", 2,
              "Stopped at step " + decimal(step.step) + " of run " + decimal(broke.run) + ", " +
                  duration_text(step.since_start_ns) + " after the start of its timed steps: its " +
                  (summary.periodic ? "response time " : "time ") + decimal(step.response_ns) +
                  " ns is above --break-above " + duration_text(threshold));
  text += "      step   since start ns     wake-up ns     compute ns    response ns\n";
  std::vector<StepRecord> steps = broke.before;
  steps.push_back(step);
  for (const StepRecord& record : steps) {
    for (const Field& field : step_fields(record)) {
      text += pad_left(display_text(field), field.key == "step" ? BREAK_STEP_WIDTH : BREAK_FIGURE_WIDTH);
    }
    text += &record == &steps.back() ? "  <- above\n" : "\n";
  }
}

// A list of sentences under a heading, if there are any.
void add_list(std::string& text, std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) {
    return;
  }
  text += "\n";
  text += heading;
  text += "\n";
  for (const std::string& item : items) {
    add_wrapped(text, "  - ", 2, item);
  }
}

}  // namespace

std::string text_report(const ProfileSummary& summary) {
  const RunOptions& options = summary.options;
  std::string text = "quendrix-profile ";
  text += summary.setup.provenance.version;
  text += ": ";
  text += counted(options.repetitions, "run", "runs");
  text += " of ";
  text += decimal(options.warmup);
  text += " warm-up and ";
  text += options.duration_ns ? "timed steps for " + duration_text(*options.duration_ns)
                              : counted(options.iterations, "timed step", "timed steps");
  if (options.period_ns) {
    text += ", released every " + duration_text(*options.period_ns);
  }
  text += '\n';

  add_provenance(text, summary);
  add_realtime(text, summary);
  add_clock(text, summary);
  add_steps(text, summary);
  add_periodic(text, summary);
  add_histogram(text, summary);
  add_repetitions(text, summary);
  add_bound(text, summary);
  add_break(text, summary);
  add_list(text, "Warnings", summary.noise.warnings);
  add_list(text, "Notes", summary.notes);
  return text;
}

}  // namespace quendrix
