// The text report of a profile: the summary's sections and fields, as the
// other writers print them, laid out for people, the answer first. At
// defaults it fits a screen: the figures that matter (and the deadline's
// verdict of a periodic profile), the warnings and notes, and two lines of
// where it ran; --verbose (ProfileSummary::verbose) adds the setup, the
// clock, the full figures, the histogram, every run and the bound. Every
// figure comes from a field of the summary (summary_sections, run_fields,
// step_fields), shown with the field's own decimals unless a sentence
// rounds it further; only the layout, the columns and the words are the
// text's own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/uint128.hpp"
#include "profile/output/comparison_text.hpp"
#include "profile/output/summary_text.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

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
constexpr std::size_t BAR_WIDTH = 40;

// The provenance and the real-time setup: labels in a column of their own,
// values wrapped below their start.
constexpr std::size_t FIELD_LABEL_WIDTH = 24;
constexpr std::size_t FIELD_VALUE_COLUMN = VALUE_INDENT.size() + FIELD_LABEL_WIDTH;

// The break's table: the step's number, then its figures.
constexpr std::size_t BREAK_STEP_WIDTH = 10;
constexpr std::size_t BREAK_FIGURE_WIDTH = 15;

// The three times of a periodic step side by side.
constexpr std::size_t PERIODIC_FIGURE_WIDTH = 12;

// A column of a table of runs: the field of run_fields it shows, and its
// width.
struct Column {
  std::string_view key;
  std::size_t width;
};

// The runs, one line each (the checksum follows the columns), and the
// periodic figures of each run of a periodic profile.
constexpr std::array<Column, 7> RUN_COLUMNS = {{{"run", 6},
                                                {"mean_ns", 12},
                                                {"min_ns", 12},
                                                {"p50_ns", 12},
                                                {"p99_ns", 12},
                                                {"max_ns", 12},
                                                {"step_to_bound_ratio", 12}}};
constexpr std::array<Column, 8> PERIODIC_RUN_COLUMNS = {{{"run", 6},
                                                         {"wakeup_p99_ns", 13},
                                                         {"wakeup_max_ns", 13},
                                                         {"response_p99_ns", 14},
                                                         {"response_max_ns", 14},
                                                         {"deadline_misses", 8},
                                                         {"overruns", 10},
                                                         {"skipped_releases", 9}}};

// The CPUs of a profile with one loop per CPU, one line each.
// A line per CPU, as cyclictest prints a line per thread (its count, the
// least, mean and largest wake-up), with the percentiles beside them.
constexpr auto CPU_COLUMNS = std::to_array<Column>({{"cpu", 6},
                                                    {"steps", 10},
                                                    {"min_ns", 12},
                                                    {"mean_ns", 12},
                                                    {"p50_ns", 12},
                                                    {"p99_ns", 12},
                                                    {"max_ns", 12}});
constexpr auto PERIODIC_CPU_COLUMNS = std::to_array<Column>({{"cpu", 6},
                                                             {"steps", 10},
                                                             {"wakeup_min_ns", 9},
                                                             {"wakeup_mean_ns", 10},
                                                             {"wakeup_p50_ns", 10},
                                                             {"wakeup_p99_ns", 10},
                                                             {"wakeup_max_ns", 10},
                                                             {"response_p99_ns", 10},
                                                             {"response_max_ns", 10},
                                                             {"deadline_misses", 7},
                                                             {"skipped_releases", 8}});

// Whether a field is a time of a distribution, in nanoseconds (its count is
// not).
bool is_time(const Field& field) { return field.key.ends_with("_ns"); }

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

// A line of a table: each column's field of `fields`, right-aligned.
template <std::size_t N>
void add_columns(std::string& text, const std::array<Column, N>& columns, const std::vector<Field>& fields) {
  for (const Column& column : columns) {
    text += pad_left(display_text(field_of(fields, column.key)), column.width);
  }
}

void add_title(std::string& text, const Sections& sections) { text += profile_title(sections) + "\n"; }

// The mean of the steps timed only at their ends, its value in the values'
// column and its meaning in two lines after it; nothing without such steps.
void add_unobserved(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  const Field& mean = sections.at("steps", "unobserved_median_ns");
  if (!present(mean)) {
    return;
  }
  const std::string_view label = "unobserved";
  const UnobservedMeaning meaning = unobserved_meaning(summary, sections);
  text += VALUE_INDENT;
  text += label;
  text += pad_left(display_text(mean), LABEL_WIDTH + VALUE_WIDTH - label.size());
  text += VALUE_UNIT;
  text += NOTE_GAP;
  text += meaning.which + ",\n" + std::string(NOTE_COLUMN, ' ') + meaning.how + "\n";
}

// The answer: the figures that matter. Back to back, the percentiles, the
// max and the mean of every timed step; periodic, the deadline's verdict
// first, then the same figures of the wake-up, compute and response times
// side by side. Then the step/bound ratio and the checksum.
void add_answer(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  const std::uint64_t steps = count_of(sections.at("steps", "count"));
  const std::string clock = sections.text("clock", "reading_p50_ns");
  if (summary.periodic) {
    text += "\n";
    add_wrapped(text, "", 2, display_text(sections.at("deadline", "verdict")));
  }
  if (steps == 0) {
    text += summary.periodic ? "\nTimes of the periodic steps: not measured, no step ran.\n"
                             : "\nPer-step latency: not measured, no timed step ran.\n";
  } else if (summary.periodic) {
    text += "\nTimes of " + counted(steps, "periodic step", "periodic steps") +
            " from their release: wake-up to the step's start, response to its end\n";
    text += "                   wake-up     compute    response\n";
    for (const std::string_view key : ANSWER_KEYS) {
      const Field& wakeup = sections.at("wakeup", key);
      text += VALUE_INDENT;
      text += pad_right(wakeup.label, LABEL_WIDTH);
      text += pad_left(display_text(wakeup), PERIODIC_FIGURE_WIDTH);
      text += pad_left(sections.text("steps", key), PERIODIC_FIGURE_WIDTH);
      text += pad_left(sections.text("response", key), PERIODIC_FIGURE_WIDTH);
      text += " ns\n";
    }
  } else {
    text += "\nPer-step latency of " + counted(steps, "timed step", "timed steps") +
            ", each with one clock reading (" + clock + " ns)\n";
    for (const std::string_view key : ANSWER_KEYS) {
      const Field& field = sections.at("steps", key);
      add_value_line(
          text, field.label, display_text(field),
          key == "mean_ns" && summary.runs.size() > 1
              ? "the runs' means: median " + sections.text("repetitions", "mean_median_ns") + " ns, spread " +
                    sections.text("repetitions", "spread_percent") + "%" +
                    (present(sections.at("repetitions", "spread_cpu"))
                         ? " (of the runs on CPU " + sections.text("repetitions", "spread_cpu") + ")"
                         : std::string())
              : std::string());
    }
  }
  add_unobserved(text, summary, sections);
  // The ratio in the values' column, the checksum from its start.
  const std::string_view ratio_label = "step/bound";
  text += VALUE_INDENT;
  text += ratio_label;
  if (const Field& ratio = sections.at("bound", "step_to_bound_ratio"); present(ratio)) {
    text += pad_left(display_text(ratio), LABEL_WIDTH + VALUE_WIDTH - ratio_label.size());
    text += std::string(VALUE_UNIT.size(), ' ');
    text += NOTE_GAP;
    text += ratio_meaning(sections) + "\n";
  } else {
    text += steps == 0 ? " not measured, no step ran\n" : " not measurable (the bound measured 0 ns)\n";
  }
  text += VALUE_INDENT;
  text += pad_right("checksum", LABEL_WIDTH);
  text += "   ";
  text += checksum_text(summary, sections);
  text += '\n';
}

// Where it ran, in two lines, and that --verbose says more.
void add_where(std::string& text, const Sections& sections) {
  text += "\n";
  add_wrapped(text, "", 2, built_by(sections));
  add_wrapped(text, "", 2, ran_on(sections));
  text += "--verbose adds the setup, the clock, every figure, the histogram and each run.\n";
}

// A profile stopped early says so first: how far it got, and why.
void add_stopped(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  if (!flag_of(sections.at("stopped", "early"))) {
    return;
  }
  text += "\n";
  const std::uint64_t steps = count_of(sections.at("stopped", "steps"));
  const bool in_run = present(sections.at("stopped", "run"));
  std::string sentence = "Stopped early at " + sections.text("stopped", "cause");
  sentence +=
      in_run ? ", in run " + sections.text("stopped", "run") + " of " + sections.text("config", "repetitions")
             : std::string(", before the first run");
  if (steps == 0) {
    sentence += in_run ? ", before any timed step: nothing was measured." : ": nothing was measured.";
  } else {
    sentence += ", after " + counted(steps, "timed step", "timed steps");
    // Of several loops, each CPU's own.
    for (std::size_t i = 0; i < summary.cpus.size(); ++i) {
      const CpuSummary& cpu = summary.cpus[i];
      sentence += i == 0 ? " of " + decimal(summary.cpus.size()) + " loops (" : ", ";
      sentence += decimal(cpu.whole.result.steps.count) + " on CPU " + decimal(cpu.cpu);
      sentence += i + 1 == summary.cpus.size() ? ")" : "";
    }
    sentence += ": the figures below are those of the steps done.";
  }
  add_wrapped(text, "", 2, sentence);
}

// The provenance, one field a line; an unpinned run also says where it
// started, and a build the compiler did not optimise says so.
void add_provenance(std::string& text, const Sections& sections) {
  text += "\nWhere it ran\n";
  for (const Field& field : sections.fields("provenance")) {
    std::string value = display_text(field);
    if (field.key == "pinned_cpu" && !present(sections.at("platform", "pinned_cpu")) &&
        !present(sections.at("config", "cpus")) && present(sections.at("platform", "start_cpu"))) {
      value += " (started on CPU " + sections.text("platform", "start_cpu") + ")";
    }
    if (field.key == "build_type" && !flag_of(sections.at("platform", "optimized"))) {
      value += " (not optimised)";
    }
    add_field(text, field.label, value);
  }
}

// The real-time setup and the notes on the CPU, one field a line.
void add_realtime(std::string& text, const Sections& sections) {
  text += "\nReal-time setup\n";
  for (const Field& field : sections.fields("realtime")) {
    add_field(text, field.label, display_text(field));
  }
}

// The clock: what it is, its cost, its steps, and the time-stamp counter.
void add_clock(std::string& text, const Sections& sections) {
  text += "\nClock: " + sections.text("provenance", "clock") + "\n";
  for (const Field& field : sections.fields("clock")) {
    add_field(text, field.label, display_text(field));
  }
}

void add_steps(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  const std::uint64_t steps = count_of(sections.at("steps", "count"));
  text += summary.periodic ? "\nCompute time of " + counted(steps, "periodic step", "periodic steps") +
                                 ", each between two clock readings\n"
                           : "\nPer-step latency of " + counted(steps, "timed step", "timed steps") +
                                 ", each from the clock reading that ended the step before\n";
  if (steps == 0) {
    text += "  not measured, no step ran\n";
  }
  for (const Field& field : sections.fields("steps")) {
    if (is_time(field) && present(field) && !field.key.starts_with("unobserved") &&
        field.key != "per_step_overhead_ns") {
      add_value_line(text, field.label, display_text(field));
    }
  }
  const Field& bookkeeping = sections.at("clock", "bookkeeping_ns");
  add_value_line(text, "clock", sections.text("clock", "reading_p50_ns"),
                 present(bookkeeping)
                     ? "one clock reading and " + fixed(number_of(bookkeeping).value_or(0.0), 1) +
                           " ns of bookkeeping, included in every step above"
                     : "one clock reading, included in every step above");
  text += std::string(NOTE_COLUMN, ' ');
  text += "(median of " +
          counted(count_of(sections.at("clock", "pairs")), "back-to-back pair", "back-to-back pairs") +
          "; min " + sections.text("clock", "reading_min_ns") + " ns)\n";
  add_unobserved(text, summary, sections);
  // Of no step, no stalls were looked for.
  if (present(sections.at("noise", "stall_count"))) {
    const std::uint64_t stalls = count_of(sections.at("noise", "stall_count"));
    text += VALUE_INDENT;
    text += pad_right("stalls", LABEL_WIDTH);
    text += pad_left(decimal(stalls), VALUE_WIDTH);
    text += stalls == 1 ? " step" : " steps";
    text += " above " + sections.text("noise", "stall_threshold_ns") + " ns (" + decimal(STALL_FACTOR) +
            "x p99), " + time_text(number_of(sections.at("noise", "stall_total_ns")).value_or(0.0)) +
            " in all, " + fixed(number_of(sections.at("noise", "stall_share_percent")).value_or(0.0), 1) +
            "% of the steps' time\n";
  }
  std::string precision =
      "Percentiles are read from a log-linear histogram: each is at most 0.78% above the exact sample";
  const Field& granularity = sections.at("clock", "granularity_ns");
  precision += present(granularity)
                   ? ", and the clock moves in steps of " + display_text(granularity) + " ns."
                   : "; the clock showed no steps of its own.";
  add_wrapped(text, "", 2, precision);
}

// The three times of every periodic step side by side, the deadline's
// counts and what the loop does after an overrun.
void add_periodic(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  if (!summary.periodic) {
    return;
  }
  text += "\nPeriodic steps, released every " + duration_text(count_of(sections.at("config", "period_ns"))) +
          "\n";
  const Field& timer = sections.at("realtime", "timer");
  add_wrapped(text, "  ", 2, "woken by " + (present(timer) ? display_text(timer) : std::string("the timer")));
  text +=
      "  wake-up: release to the step's first reading; compute: between its readings;\n"
      "  response: release to its second reading, which is wake-up + compute\n";
  if (count_of(sections.at("steps", "count")) == 0) {
    text += "  not measured, no step ran\n";
    return;
  }
  text += "                   wake-up     compute    response\n";
  for (const Field& wakeup : sections.fields("wakeup")) {
    if (!is_time(wakeup)) {
      continue;
    }
    text += VALUE_INDENT;
    text += pad_right(wakeup.label, LABEL_WIDTH);
    text += pad_left(display_text(wakeup), PERIODIC_FIGURE_WIDTH);
    text += pad_left(sections.text("steps", wakeup.key), PERIODIC_FIGURE_WIDTH);
    text += pad_left(sections.text("response", wakeup.key), PERIODIC_FIGURE_WIDTH);
    text += " ns\n";
  }
  const auto deadline = [&sections](std::string_view key) -> const Field& {
    return sections.at("deadline", key);
  };
  text += "  deadline " + duration_text(count_of(deadline("deadline_ns"))) + ": " +
          display_text(deadline("misses")) + " of " +
          counted(count_of(sections.at("steps", "count")), "step", "steps") + " missed it (" +
          display_text(deadline("miss_rate_percent")) + "%), at most " +
          display_text(deadline("longest_miss_run")) + " in a row\n";
  text += "  overruns: " + counted(count_of(deadline("overruns")), "step", "steps") +
          " ended after the next release, and " +
          counted(count_of(deadline("skipped_releases")), "release was", "releases were") + " skipped\n";
  const std::uint64_t longest = count_of(deadline("longest_missed_periods"));
  add_wrapped(text, "  ", 2,
              "periods: " + display_text(deadline("periods")) + " (steps and skipped releases), " +
                  display_text(deadline("missed_periods")) + " without a step in time (" +
                  display_text(deadline("missed_period_percent")) + "%), at most " + decimal(longest) +
                  " in a row" +
                  (longest > 1 ? " (" + time_text(number_of(deadline("longest_gap_ns")).value_or(0.0)) + ")"
                               : std::string()));
  add_wrapped(text, "  ", 2, "after an overrun " + display_text(deadline("after_overrun")));
}

// A histogram's rows under its heading: four rows per power of two, each
// with its count, the share at or below its end and its bar.
void add_histogram_rows(std::string& text, std::string_view heading, const std::vector<HistogramRow>& rows) {
  if (rows.empty()) {
    return;
  }
  std::uint64_t largest = 0;
  for (const HistogramRow& row : rows) {
    largest = std::max(largest, row.count);
  }
  // Rows hold the samples, so there is at least one.
  const std::uint64_t steps = std::max<std::uint64_t>(rows.back().cumulative, 1);
  text += "\nHistogram of the ";
  text += heading;
  text += ", four rows per power of two, each run of empty rows in one;\n";
  text += "the bars in proportion to the count, one mark at least for a row that has any\n";
  text += "     from ns       to ns        count  at or below\n";
  for (const HistogramRow& row : folded_rows(rows)) {
    text += pad_left(decimal(row.from_ns), 12);
    text += pad_left(row.to_ns == 0 ? std::string("2^64") : decimal(row.to_ns), 12);
    text += pad_left(decimal(row.count), 13);
    // The share at or below the row's end in thousandths of a percent, cut
    // (not rounded), so that only the last row shows 100.000%.
    const auto thousandths =
        static_cast<std::uint64_t>(static_cast<Uint128>(row.cumulative) * 100000 / steps);
    text += pad_left(decimal(thousandths / 1000) + "." + zero_padded(thousandths % 1000, 3) + "%", 12);
    const std::size_t marks = bar_marks(row.count, largest, BAR_WIDTH);
    if (marks > 0) {
      text += "  ";
      text.append(marks, '#');
    }
    text += '\n';
  }
}

// The histogram of the steps' times (of a periodic profile the compute
// time), and of a periodic profile the response time's, which a deadline
// sees.
void add_histogram(std::string& text, const ProfileSummary& summary) {
  add_histogram_rows(text, summary.periodic ? "compute time" : "per-step latency", summary.histogram);
  for (const Distribution& distribution : summary.distributions) {
    if (distribution.key == "response") {
      add_histogram_rows(text, "response time", distribution.histogram);
    }
  }
}

// With one loop per CPU: a line for each CPU, of its own figures.
void add_cpus(std::string& text, const ProfileSummary& summary) {
  if (summary.cpus.empty()) {
    return;
  }
  text += "\nPer CPU: one loop each, their runs together; the figures above are of all of them\n";
  if (summary.periodic) {
    text += "   (ns)          ------------------- wake-up --------------------  ---- response ----\n";
    text +=
        "   CPU     steps      min      mean       p50       p99       max       p99       max misses "
        "skipped\n";
  } else {
    text += "   CPU     steps      min ns     mean ns      p50 ns      p99 ns      max ns\n";
  }
  for (const CpuSummary& cpu : summary.cpus) {
    const std::vector<Field> fields = cpu_fields(cpu);
    if (summary.periodic) {
      add_columns(text, PERIODIC_CPU_COLUMNS, fields);
    } else {
      add_columns(text, CPU_COLUMNS, fields);
    }
    text += '\n';
  }
}

void add_repetitions(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  const auto repetitions = [&sections](std::string_view key) { return sections.text("repetitions", key); };
  const std::uint64_t runs = count_of(sections.at("repetitions", "count"));
  if (runs == 0) {
    text += "\nRepetitions: none measured, no run did a timed step\n";
    return;
  }
  text += "\nRepetitions: ";
  text += counted(runs, "run", "runs");
  text += " of warm-up and timed phase, each from a fresh model\n";
  // With one loop per CPU, each run of each CPU, the CPU first.
  const bool per_cpu = !summary.cpus.empty();
  const std::string cpu_head = per_cpu ? "   CPU" : "";
  text +=
      cpu_head + "   run     mean ns      min ns      p50 ns      p99 ns      max ns  step/bound  checksum\n";
  std::vector<std::vector<Field>> run_rows;
  for (const RunSummary& run : summary.runs) {
    run_rows.push_back(run_fields(run));
  }
  for (const std::vector<Field>& run : run_rows) {
    if (per_cpu) {
      text += pad_left(display_text(field_of(run, "loop_cpu")), 6);
    }
    add_columns(text, RUN_COLUMNS, run);
    text += "  ";
    text += display_text(field_of(run, "checksum"));
    text += '\n';
  }
  text += "  median of the runs' means  " + repetitions("mean_median_ns") + " ns\n";
  text += "  median absolute deviation  " + repetitions("mean_mad_ns") + " ns (" +
          repetitions("spread_percent") + "% of the median)\n";
  text += "  lowest and highest mean    " + repetitions("mean_min_ns") + " ns, " +
          repetitions("mean_max_ns") + " ns\n";
  if (summary.periodic) {
    text += cpu_head +
            "   run  wake-up p99  wake-up max  response p99  response max  misses  overruns  skipped\n";
    for (const std::vector<Field>& run : run_rows) {
      if (per_cpu) {
        text += pad_left(display_text(field_of(run, "loop_cpu")), 6);
      }
      add_columns(text, PERIODIC_RUN_COLUMNS, run);
      text += '\n';
    }
  }
  text += "  checksum                   " + checksum_text(summary, sections) + '\n';
}

void add_bound(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  const auto bound = [&sections](std::string_view key) -> const Field& { return sections.at("bound", key); };
  text +=
      "\nBound: the step's 64 library sine calls alone, each set timed as a step is, between\n"
      "the steps of every run (one set for every ";
  text += decimal(STEPS_PER_BOUND_SET);
  text += " steps)\n";
  if (count_of(bound("count")) == 0) {
    text += "  not measured, no set ran\n";
    return;
  }
  text += "  " + counted(count_of(bound("count")), "set", "sets") + ": mean " +
          display_text(bound("mean_ns")) + " ns, p50 " + display_text(bound("p50_ns")) + " ns, min " +
          display_text(bound("min_ns")) + " ns\n";
  text += "  step mean / sine bound     ";
  if (present(bound("step_to_bound_ratio"))) {
    text += display_text(bound("step_to_bound_ratio")) + " (both means include one clock reading";
    text += present(sections.at("clock", "bookkeeping_ns")) ? " and one record)\n" : ")\n";
  } else {
    text += "not measurable (the bound measured 0 ns)\n";
  }
  if (present(bound("run_ratio_min")) && present(bound("run_ratio_max")) && summary.runs.size() > 1) {
    text += "  run by run                 from " + display_text(bound("run_ratio_min")) + " to " +
            display_text(bound("run_ratio_max")) + '\n';
  }
}

// The step above the break threshold, where it was, and the steps before it.
void add_break(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  if (!summary.broke) {
    return;
  }
  const auto broke = [&sections](std::string_view key) -> const Field& { return sections.at("break", key); };
  text += "\n";
  const bool wakeup = summary.periodic && sections.text("config", "break_on") == "wakeup";
  add_wrapped(text, "", 2,
              "Stopped at step " + display_text(broke("step")) + " of run " + display_text(broke("run")) +
                  (present(broke("cpu")) ? " on CPU " + display_text(broke("cpu")) : std::string()) + ", " +
                  duration_text(count_of(broke("since_start_ns"))) +
                  " after the start of its timed steps: its " +
                  (wakeup             ? "wake-up latency "
                   : summary.periodic ? "response time "
                                      : "time ") +
                  display_text(broke(wakeup ? "wakeup_ns" : "response_ns")) + " ns is above --break-above " +
                  duration_text(count_of(broke("threshold_ns"))));
  text += "      step   since start ns     wake-up ns     compute ns    response ns\n";
  std::vector<StepRecord> steps = summary.broke->before;
  steps.push_back(summary.broke->step);
  for (const StepRecord& record : steps) {
    for (const Field& field : step_fields(record)) {
      text += pad_left(display_text(field), field.key == "step" ? BREAK_STEP_WIDTH : BREAK_FIGURE_WIDTH);
    }
    text += &record == &steps.back() ? "  <- above\n" : "\n";
  }
}

}  // namespace

std::string text_report(const ProfileSummary& summary) {
  const Sections sections(summary);
  std::string text;
  add_title(text, sections);
  add_stopped(text, summary, sections);
  add_answer(text, summary, sections);
  add_cpus(text, summary);
  add_break(text, summary, sections);
  add_list(text, "Warnings", summary.noise.warnings);
  add_list(text, "Notes", summary.notes);
  if (!summary.verbose) {
    add_where(text, sections);
    return text;
  }
  add_provenance(text, sections);
  add_realtime(text, sections);
  add_clock(text, sections);
  add_steps(text, summary, sections);
  add_periodic(text, summary, sections);
  add_histogram(text, summary);
  add_repetitions(text, summary, sections);
  add_bound(text, summary, sections);
  return text;
}

}  // namespace quendrix
