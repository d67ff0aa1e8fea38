// The rounds of ab and their comparison as text, JSON and Markdown.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile/compare/rounds_comparison.hpp"
#include "profile/measure/run_settings.hpp"
#include "profile/output/comparison_text.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/statistics.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// Turns a finished series of rounds and its comparisons into three reports: wrapped terminal text,
// a JSON document and Markdown. The two readable forms share the helpers that build sentences and
// table rows as plain strings, and differ in how they escape and lay them out; the JSON is built
// from the records themselves. Program details such as kind, settings and build come from the
// first complete round, so a series that ended earlier must still print without them. The writers
// only read the report and return a string.
constexpr std::string_view INDENT = "  ";
// Only the terminal table needs widths; the Markdown form hands the same cells to markdown_row.
constexpr TableWidths WIDTHS{30, 14, 11};
// For the mean step only; table_rows prints p50, p99 and max without decimals.
constexpr int LATENCY_DECIMALS = 1;
constexpr int RATIO_DECIMALS = 3;

// Both the readable build line and the JSON's "kind" use this name; a kind other than bench reads
// as quendrix-profile.
std::string_view kind_name(ProgramKind kind) {
  return kind == ProgramKind::bench ? "quendrix-bench" : "quendrix-profile";
}

// The JSON's "end" value. The failed case leaves the switch for the return after it, so a value
// outside the enumerators also reads as "failed".
std::string_view end_key(RoundsEnd end) {
  switch (end) {
    case RoundsEnd::completed:
      return "completed";
    case RoundsEnd::budget:
      return "budget";
    case RoundsEnd::decided:
      return "decided";
    case RoundsEnd::stopped:
      return "stopped";
    case RoundsEnd::failed:
      break;
  }
  return "failed";
}

// The first complete round's run of `program`, or null without one.
const RunRecord* first_run(const RoundsRecord& record, std::size_t program) {
  // The pointer leads into `record`, so it is valid only as long as the record is. Runs in
  // result.incomplete are not looked at: a program that ran only in a round that was cut off gives
  // null, and callers must test for it.
  return record.result.rounds.empty() ? nullptr : &record.result.rounds.front().run_of(program);
}

// What a program is and how it was built, in a line: "GNU 12.2.0 (Release,
// -O3 -ffp-contract=off) from commit 17bd1e5cfc71, a quendrix-profile of
// 20000 timed steps a run".
std::string program_build(const RoundsRecord& record, std::size_t program) {
  const RunRecord* run = first_run(record, program);
  if (run == nullptr) {
    return "no complete round";
  }
  const ProgramRun& result = run->result;
  const std::string kind = "a " + std::string(kind_name(result.kind)) + " of " +
                           counted(result.settings.iterations, "timed step", "timed steps") + " a run";
  // Without provenance the kind and the steps still stand, as in "a quendrix-bench of 20000 timed
  // steps a run, whose report tells nothing of its build".
  if (!result.provenance) {
    return kind + ", whose report tells nothing of its build";
  }
  const Provenance& provenance = *result.provenance;
  return provenance.compiler + " (" + provenance.build_type + ", " + provenance.flags + ") from commit " +
         short_commit(provenance.commit) + ", " + kind;
}

}  // namespace

// Serves as the first paragraph of the text and as the Markdown heading. The count is of the
// rounds completed, not of those planned, so a series of 40 that stopped after 12 says "12
// rounds"; end_text gives the planned number where it matters.
std::string rounds_plan_text(const RoundsRecord& record) {
  const RoundsPlan& plan = record.plan;
  std::string text = "quendrix-profile ab: " + counted(record.result.rounds.size(), "round", "rounds") +
                     " of " + counted(plan.programs.size(), "program", "programs");
  // The order of these tests is the precedence: a pair of CPUs for side-by-side runs first, then a
  // list of CPUs taken in turn, then a single CPU, then no pinning. ran_on_text tests in the same
  // order, and the two must agree or one report would contradict itself.
  if (!plan.duet_cpus.empty()) {
    text += ", side by side on CPUs " + cpu_list_text(plan.duet_cpus) + " (swapped each round)";
  } else if (!plan.cpus.empty()) {
    text += ", one after the other, each round pinned to the next of CPUs " + cpu_list_text(plan.cpus);
  } else {
    text += ", one after the other";
    text += plan.cpu ? ", every run pinned to CPU " + decimal(*plan.cpu) : std::string(", not pinned");
  }
  // The seed is told only for a shuffled order; the JSON likewise writes null for it when the
  // order is rotated.
  text += plan.rotate ? "; order rotated" : "; order shuffled (seed " + decimal(plan.seed) + ")";
  if (record.until_decided) {
    text += "; stopped when decided";
  }
  return text;
}

namespace {

// How the rounds ended, when not after all of them: one sentence.
std::string end_text(const RoundsRecord& record) {
  const RoundsResult& result = record.result;
  const std::string done = counted(result.rounds.size(), "round", "rounds");
  // An empty string stands for "nothing to tell", and both callers test for it to leave the
  // paragraph out. The failed case breaks out to the sentence below the switch.
  switch (result.end) {
    case RoundsEnd::completed:
      return "";
    case RoundsEnd::budget:
      return "ended early: the time budget of " + duration_text(record.plan.budget_ns.value_or(0)) +
             " would have been spent before another round ended (" + done + " of " +
             decimal(record.plan.rounds) + ")";
    case RoundsEnd::decided:
      return "stopped when the verdict was settled, after " + done + " (at most " +
             decimal(record.plan.rounds) + ")";
    // Runs finished in the round that was cut off are counted apart, since they take no part in
    // the rounds: with 5 rounds done and 1 run of the sixth, it says "after 5 rounds and 1 run of
    // the next, left out".
    case RoundsEnd::stopped:
      return "stopped by " + record.stopped_by + " after " + done +
             (result.incomplete.empty()
                  ? std::string()
                  : " and " + counted(result.incomplete.size(), "run", "runs") + " of the next, left out");
    case RoundsEnd::failed:
      break;
  }
  // Needs a failure record whenever the end is failed, as it is read without a test. The program's
  // index must have a label too: at() throws std::out_of_range otherwise.
  const RunFailureRecord& failure = *result.failure;
  return "ended by a failure in round " + decimal(failure.round) + ": " + record.labels.at(failure.program) +
         " " + failure.reason + (failure.error_line.empty() ? "" : " (" + failure.error_line + ")") + "; " +
         done + " before it";
}

// Where the rounds ran, in a line.
std::string ran_on_text(const RoundsRecord& record) {
  // The machine's own provenance, kept once for the series; the programs' builds come from their
  // runs instead.
  const Provenance& machine = record.machine;
  const RoundsPlan& plan = record.plan;
  std::string where;
  if (!plan.duet_cpus.empty()) {
    where = "side by side on CPUs " + cpu_list_text(plan.duet_cpus);
  } else if (!plan.cpus.empty()) {
    where = "one run at a time, each round pinned to the next of CPUs " + cpu_list_text(plan.cpus);
  } else {
    where = plan.cpu ? "one run at a time pinned to CPU " + decimal(*plan.cpu)
                     : std::string("one run at a time, not pinned");
  }
  return "Ran on " + machine.cpu_model + " (" + machine.host + ", " + machine.os + ", " + machine.kernel +
         "), " + where + ", at " + machine.start_time_utc + ", in " +
         time_text(static_cast<double>(record.result.wall_ns)) + " (load average " + machine.load_average +
         " at the start)";
}

std::string latency_text(double ns) { return fixed(ns, LATENCY_DECIMALS) + " ns"; }

// The median over the rounds of a figure of a profile's runs, or nothing.
std::optional<double> median_figure(const RoundsRecord& record, std::size_t program,
                                    std::optional<double> ProgramRun::*figure) {
  std::vector<double> values;
  for (const RoundRecord& round : record.result.rounds) {
    const std::optional<double>& value = round.run_of(program).result.*figure;
    // One round without the figure drops the median altogether, so a median shown covers all the
    // complete rounds. round_ratios is more lenient and skips just that round.
    if (!value) {
      return std::nullopt;
    }
    values.push_back(*value);
  }
  // Reached with no values only when there is no complete round; median() is then not called on an
  // empty list.
  if (values.empty()) {
    return std::nullopt;
  }
  return median(values);
}

// A row of the table of a comparison: its label, the base's, the other's
// and their ratio.
struct TableRow {
  // Empty in the first row, whose other fields hold the column headings.
  std::string label;
  std::string base;
  std::string other;
  // Already text: "-" where no ratio can be formed, and in parentheses where the rounds' spread
  // makes it meaningless. table_meaning finds the latter by the opening parenthesis.
  std::string ratio;
};

// A figure of a profile's runs that the table shows, by its field.
struct TableFigure {
  std::string_view label;
  // A pointer to member, so that one loop in table_rows can read p50, p99 and max from the runs of
  // either program.
  std::optional<double> ProgramRun::*figure;
};

// Whether the rounds' own ratios of a figure lie on both sides of 1, at
// least a quarter of them below and a quarter above: then the spread of
// the rounds makes a ratio of that figure meaningless.
bool spans_one(const std::vector<double>& ratios) {
  // A ratio of exactly 1 counts on neither side, but still counts in the total that the quarters
  // are taken of.
  const auto below =
      static_cast<std::size_t>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < 1.0; }));
  const auto above =
      static_cast<std::size_t>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 1.0; }));
  // Multiplying by 4 avoids the rounding down of size / 4. Of 10 ratios, 3 below and 7 above pass
  // (12 and 28 against 10), while 2 below do not (8 against 10), though 10 / 4 in integers would
  // be 2. The test for empty is needed because 0 >= 0 would hold on both sides.
  return !ratios.empty() && 4 * below >= ratios.size() && 4 * above >= ratios.size();
}

// The rounds' ratios of a figure of a profile's runs, other over base, in
// the rounds that have it on both sides.
std::vector<double> round_ratios(const RoundsRecord& record, const PairedComparison& comparison,
                                 std::optional<double> ProgramRun::*figure) {
  std::vector<double> ratios;
  for (const RoundRecord& round : record.result.rounds) {
    const std::optional<double>& base = round.run_of(comparison.base).result.*figure;
    const std::optional<double>& other = round.run_of(comparison.other).result.*figure;
    // Skips a round where either side lacks the figure, and a base of zero, which would make the
    // division meaningless. The result may thus be shorter than the list of rounds, and spans_one
    // takes its quarters of what is left.
    if (base && other && *base > 0.0) {
      ratios.push_back(*other / *base);
    }
  }
  return ratios;
}

// A ratio of the table: in parentheses where the rounds' spread makes it
// meaningless (spans_one).
std::string table_ratio(double ratio, bool meaningless) {
  // The opening parenthesis is also the mark that table_meaning searches for, so a change of this
  // form has to be made there as well.
  const std::string text = fixed(ratio, RATIO_DECIMALS);
  return meaningless ? "(" + text + ")" : text;
}

// Row 0 is the heading and row 1 the mean step; the percentile rows follow if there is a value to
// show. Both readable reports rely on that order, and both call this only for a comparison that
// has ratios.
std::vector<TableRow> table_rows(const RoundsReport& report, const PairedComparison& comparison) {
  const RoundsRecord& record = report.record;
  std::vector<TableRow> rows = {
      {"", program_letter(comparison.base), program_letter(comparison.other),
       program_letter(comparison.other) + "/" + program_letter(comparison.base)},
      {report.figure == RoundsFigure::steady_mean ? "mean step without stalls" : "mean step",
       latency_text(comparison.base_median_ns), latency_text(comparison.other_median_ns),
       comparison.base_median_ns > 0.0
           ? table_ratio(comparison.other_median_ns / comparison.base_median_ns, spans_one(comparison.ratios))
           : "-"}};
  constexpr auto FIGURES = std::to_array<TableFigure>({{"p50, median of the rounds", &ProgramRun::p50_ns},
                                                       {"p99, median of the rounds", &ProgramRun::p99_ns},
                                                       {"max, median of the rounds", &ProgramRun::max_ns}});
  for (const TableFigure& figure : FIGURES) {
    const std::optional<double> base = median_figure(record, comparison.base, figure.figure);
    const std::optional<double> other = median_figure(record, comparison.other, figure.figure);
    // A row is dropped only when both programs lack the figure. With one side missing it stays,
    // with "-" for that side and for the ratio.
    if (base || other) {
      rows.push_back(
          {std::string(figure.label), base ? fixed(*base, 0) + " ns" : "-",
           other ? fixed(*other, 0) + " ns" : "-",
           base && other && *base > 0.0
               ? table_ratio(*other / *base, spans_one(round_ratios(record, comparison, figure.figure)))
               : "-"});
    }
  }
  return rows;
}

// What the table's ratios are, beside the verdict's, and what the
// parentheses mean where a row has them: a line each.
std::vector<std::string> table_meaning(const std::vector<TableRow>& rows,
                                       const PairedComparison& comparison) {
  // The table's ratio and the verdict's can point in opposite ways. With base 100, 200, 300 and
  // other 110, 190, 330, the medians are 200 and 190, a ratio of 0.950, but the rounds' ratios are
  // 1.1, 0.95 and 1.1, whose median is 1.1. Here one of three lies below 1 and two above, so the
  // table shows (0.950).
  std::vector<std::string> lines = {program_letter(comparison.other) + "/" + program_letter(comparison.base) +
                                    ": the ratio of the medians of the rounds above; the verdict's is the "
                                    "rounds' own, from each round's ratio"};
  // Starts after the heading row, which has no ratio of its own. This needs at least one row, and
  // table_rows gives two or more.
  if (std::any_of(rows.begin() + 1, rows.end(),
                  [](const TableRow& row) { return row.ratio.starts_with("("); })) {
    lines.emplace_back(
        "in parentheses: a ratio within the rounds' spread (each way in a quarter of the rounds or more)");
  }
  return lines;
}

// How the interval of the sentence joins the rounds' own interval to the
// blocks', and the ratio of each CPU's rounds: a line each, or none.
std::vector<std::string> sitting_lines(const PairedComparison& comparison) {
  std::vector<std::string> lines;
  // The line tells of a join, so it needs both intervals as well as the blocks themselves; with
  // one missing there is nothing to join and no line.
  if (comparison.blocks && comparison.block_bounds && comparison.within) {
    const BlockInterval& blocks = *comparison.blocks;
    const RatioBounds& own = *comparison.within;
    std::string line = "interval across the sitting: the rounds' own ";
    // A lower end of 0 or an infinite upper end means that the rounds do not bound the ratio yet;
    // words replace the numbers then.
    line += own.low > 0.0 && std::isfinite(own.high)
                ? fixed(own.low, INTERVAL_DECIMALS) + " to " + fixed(own.high, INTERVAL_DECIMALS)
                : std::string("not bounded yet");
    // The first block's end index serves as the block length, which fits a first block starting at
    // index 0: an end of 8 reads as 8 consecutive rounds. The list of blocks must not be empty.
    line += " (within this sitting) joined to that of " + counted(blocks.blocks.size(), "block", "blocks") +
            " of " + decimal(blocks.blocks.front().end) + " consecutive rounds";
    line += comparison.cycle > 1 ? " (whole turns over " + decimal(comparison.cycle) + " CPUs)" : "";
    line += ", " + fixed(comparison.block_bounds->low, INTERVAL_DECIMALS) + " to " +
            fixed(comparison.block_bounds->high, INTERVAL_DECIMALS) + "; the blocks' ratios from ";
    // The estimates are logarithms of ratios, so exp() turns them back: 0 becomes 1, and -0.0513
    // about 0.95. As exp() is increasing, the lowest logarithm is also the lowest ratio. Both
    // iterators are dereferenced, so there must be at least one estimate.
    const auto [lowest, highest] = std::minmax_element(blocks.estimates.begin(), blocks.estimates.end());
    line +=
        fixed(std::exp(*lowest), INTERVAL_DECIMALS) + " to " + fixed(std::exp(*highest), INTERVAL_DECIMALS);
    lines.push_back(std::move(line));
  }
  if (!comparison.cpus.empty()) {
    std::string line = "ratio by CPU (the median of its rounds):";
    for (const CpuRatio& cpu : comparison.cpus) {
      // The first entry is recognised by its address, which works because the loop variable is a
      // reference into the vector. A loop by value would compare a copy's address and put a comma
      // before the first CPU too.
      line += (&cpu == &comparison.cpus.front() ? " " : ", ") + decimal(cpu.cpu) + ": " +
              fixed(cpu.median_ratio, INTERVAL_DECIMALS) + " (" + counted(cpu.rounds, "round", "rounds") +
              ")";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// How the figures of the sentence were found, and what else the rounds
// tell, one line each: the spread of the ratios and the run settings that
// differ, and in full the figure compared, the test and the interval.
std::vector<std::string> detail_lines(const PairedComparison& comparison, RoundsFigure figure, bool verbose) {
  std::vector<std::string> lines;
  // The number of ratios, which the interval lines below give as their sample size.
  const std::size_t rounds = comparison.ratios.size();
  if (!comparison.ratios.empty()) {
    // Sorted as a copy: the comparison is const, and its own list is also written to the JSON as
    // it stands.
    std::vector<double> sorted = comparison.ratios;
    std::sort(sorted.begin(), sorted.end());
    // Rho is a rank correlation from -1 to 1: near either end the ratio rose or fell steadily as
    // the rounds went on, near 0 it shows no such trend.
    lines.push_back("ratio in a round: lowest " + fixed(sorted.front(), RATIO_DECIMALS) + ", median " +
                    fixed(median(sorted), RATIO_DECIMALS) + ", highest " +
                    fixed(sorted.back(), RATIO_DECIMALS) + "; Spearman's rho against the round's number " +
                    fixed(comparison.drift_rho, 2));
  }
  std::vector<std::string> sitting = sitting_lines(comparison);
  lines.insert(lines.end(), std::make_move_iterator(sitting.begin()), std::make_move_iterator(sitting.end()));
  for (const SettingDifference& setting : comparison.settings) {
    lines.push_back("run settings differ: " + std::string(setting.name) + " " + setting.base + " | " +
                    setting.other + " (not the arithmetic: the checksums " +
                    (comparison.checksums_differ ? "differ" : "are compared only for the same steps") + ")");
  }
  // The short form ends here. The Markdown report passes true and so has the lines below in any
  // case; the text report has them only with --verbose.
  if (!verbose) {
    return lines;
  }
  lines.emplace_back(
      figure == RoundsFigure::steady_mean
          ? "figure compared: each run's mean step without its stalls (steps above 10x its p99, "
            "the CPU taken from the run), from the profile's JSON; the table gives the medians of the "
            "rounds"
          : "figure compared: each run's mean step (a benchmark's line 5, a profile's mean); the table "
            "gives the medians of the rounds");
  const SignedRankTest& test = comparison.test;
  // No line when no ratio was left to rank. A ratio of exactly 1 has a logarithm of 0, which has
  // no sign to rank by: of 12 rounds with 2 such ratios, the line speaks of 10 log ratios and "2
  // zeros left out".
  if (test.used > 0) {
    lines.push_back(
        "test: Wilcoxon signed-rank W+ = " + shortest(test.w_plus) + " of " +
        counted(test.used, "round's log ratio", "rounds' log ratios") +
        (test.zeros > 0 ? " (" + counted(test.zeros, "zero", "zeros") + " left out)" : "") + " (" +
        std::string(method_name(test.method)) + "), two-sided p = " + probability_text(test.p_two_sided) +
        (comparison.kind == IntervalKind::sequence ? "; not the verdict's, which is the sequence's" : ""));
  }
  // The kind of interval decides the wording. The Walsh form prints its ends as they are, while
  // the confidence sequence below may still be unbounded and is tested first. The method named is
  // exact below SIGNED_RANK_EXACT_LIMIT rounds and normal from the limit on.
  if (comparison.within && comparison.kind == IntervalKind::walsh) {
    lines.push_back(
        "interval within this sitting: Hodges-Lehmann, 95%, from the Walsh averages of the " +
        counted(rounds, "round's log ratio", "rounds' log ratios") + " (" +
        std::string(method_name(rounds < SIGNED_RANK_EXACT_LIMIT ? RankMethod::exact : RankMethod::normal)) +
        "): " + fixed(comparison.within->low, INTERVAL_DECIMALS) + " to " +
        fixed(comparison.within->high, INTERVAL_DECIMALS) + " around " +
        fixed(comparison.estimate, INTERVAL_DECIMALS));
  } else if (comparison.within) {
    lines.push_back(
        "interval within this sitting: the 95% confidence sequence of the median log ratio, valid at "
        "every round (" +
        counted(rounds, "round", "rounds") + "): " +
        (comparison.within->low > 0.0 && std::isfinite(comparison.within->high)
             ? fixed(comparison.within->low, INTERVAL_DECIMALS) + " to " +
                   fixed(comparison.within->high, INTERVAL_DECIMALS)
             : std::string("not bounded yet")) +
        " around the median " + fixed(comparison.estimate, INTERVAL_DECIMALS));
  }
  return lines;
}

void add_row(std::string& text, const TableRow& row) {
  add_table_row(text, WIDTHS, row.label, row.base, row.other, row.ratio);
}

// Escapes before the paragraph is laid out, so that the wrapping sees the characters that will be
// shown. `first` is not escaped and must be the program's own text, such as INDENT.
void add_wrapped(std::string& text, std::string_view first, std::string_view paragraph) {
  add_paragraph(text, first, escaped(paragraph));
}

// Needs both report.gate and the fail-above limit to be set, as it reads them without a test; the
// callers check report.gate first.
std::string gate_line(const RoundsReport& report) {
  std::vector<GateEntry> entries;
  for (const PairedComparison& comparison : report.comparisons) {
    // Only comparisons that did not pass become entries; one without a gate result has nothing to
    // report.
    if (!comparison.gate || *comparison.gate == GateResult::passed) {
      continue;
    }
    const bool different = comparison.verdict == Verdict::different_work;
    // An inconclusive gate is put down to too few rounds when there is no interval or the verdict
    // is undecided. Different arithmetic takes precedence over this below, since more rounds would
    // not settle it, and in the remaining cases the reason stays empty.
    const bool too_few = comparison.gate == GateResult::inconclusive &&
                         (!comparison.interval || comparison.verdict == Verdict::undecided);
    entries.push_back({report.record.labels.at(comparison.other), *comparison.gate, comparison.interval,
                       different ? "different arithmetic"
                       : too_few ? "too few rounds"
                                 : ""});
  }
  // The qualifier is needed: inside this unnamed namespace the plain name finds the one-parameter
  // function above, which hides the shared one with four.
  return quendrix::gate_line(*report.options.fail_above_percent, *report.gate, entries, "; run more rounds");
}

// For the text report only; the Markdown report sets the same differences as a table.
std::vector<std::string> difference_lines(const PairedComparison& comparison) {
  std::vector<std::string> lines;
  for (const ProvenanceDifference& difference : comparison.differences) {
    lines.push_back(std::string(difference.field->label) + ": " + difference.base + "  |  " +
                    difference.other);
  }
  return lines;
}

using Json = nlohmann::ordered_json;

// An absent value becomes null, so its key stays in the document and a reader need not test
// whether it exists.
Json optional_json(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

// A separate overload keeps integers exact. Through double, values above 2^53 would be rounded:
// 9007199254740993 would come out as 9007199254740992.
Json optional_json(std::optional<std::uint64_t> value) { return value ? Json(*value) : Json(nullptr); }

// Driven by the table of fields, so a field added there appears here too, in the table's order,
// which ordered_json keeps.
Json provenance_json(const Provenance& provenance) {
  Json object = Json::object();
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    object[std::string(field.key)] = provenance.*field.value;
  }
  return object;
}

// A program's settings: the table's settings that ab has, each by its key.
Json settings_json(const RunOptions& settings) {
  Json object = Json::object();
  for (const RunSetting& setting : RUN_SETTINGS) {
    // Settings that do not belong to both commands are left out, so that the object holds none
    // that ab lacks.
    if (setting.commands == SettingCommands::profile_and_ab) {
      object[std::string(setting.key)] = optional_json(setting_number(setting, settings));
    }
  }
  return object;
}

Json curve_json(const std::vector<CurvePoint>& curve) {
  // Made an array from the start, so that an empty curve is written as [] and not as null.
  Json points = Json::array();
  for (const CurvePoint& point : curve) {
    // nlohmann/json reads a braced list of pairs that begin with a string as an object; the larger
    // lists below rely on this too.
    points.push_back({{"value_ns", point.value_ns}, {"count", point.count}});
  }
  return points;
}

// A run: its place and its figures; of its provenance, the fields that
// differ from its program's (the load and the start time, as a rule).
Json run_json(const RunRecord& run, const RunRecord* program_first) {
  Json provenance = Json::object();
  // To rebuild a run's provenance, take its program's and replace the fields given here. The first
  // run is compared with itself and yields {}. So does a run when either side has no provenance,
  // so {} alone does not prove that the two are equal.
  if (run.result.provenance && program_first != nullptr && program_first->result.provenance) {
    for (const ProvenanceField& field : PROVENANCE_FIELDS) {
      if ((*run.result.provenance).*field.value != (*program_first->result.provenance).*field.value) {
        provenance[std::string(field.key)] = (*run.result.provenance).*field.value;
      }
    }
  }
  return {{"program", run.program},
          {"position", run.position},
          {"cpu", run.cpu ? Json(*run.cpu) : Json(nullptr)},
          {"start_ns", run.start_ns},
          {"wall_ns", run.wall_ns},
          {"pin_lost", run.pin_lost},
          {"latency_ns", run.result.latency_ns},
          {"steady_ns", optional_json(run.result.steady_ns)},
          {"checksum", run.result.checksum},
          {"p50_ns", optional_json(run.result.p50_ns)},
          {"p99_ns", optional_json(run.result.p99_ns)},
          {"max_ns", optional_json(run.result.max_ns)},
          {"warnings", run.result.warnings},
          {"provenance", provenance}};
}

Json comparison_json(const RoundsReport& report, const PairedComparison& comparison) {
  Json settings = Json::array();
  for (const SettingDifference& setting : comparison.settings) {
    settings.push_back({{"name", setting.name}, {"base", setting.base}, {"other", setting.other}});
  }
  Json differences = Json::array();
  for (const ProvenanceDifference& difference : comparison.differences) {
    differences.push_back(
        {{"key", difference.field->key}, {"base", difference.base}, {"other", difference.other}});
  }
  // JSON has no infinity, so an interval that is not bounded on both sides is written with null at
  // both ends, never with one end only.
  const bool bounded =
      comparison.interval && comparison.interval->low > 0.0 && std::isfinite(comparison.interval->high);
  const bool own_bounded =
      comparison.within && comparison.within->low > 0.0 && std::isfinite(comparison.within->high);
  // Stays null unless there are both blocks and their bounds.
  Json blocks = nullptr;
  if (comparison.blocks && comparison.block_bounds) {
    Json starts = Json::array();
    Json estimates = Json::array();
    for (std::size_t b = 0; b < comparison.blocks->blocks.size(); ++b) {
      // The indices count from 0 and the rounds are told from 1: a block that begins at index 8
      // starts with round 9.
      starts.push_back(comparison.blocks->blocks[b].begin + 1);
      // Back from the logarithm to a ratio, as in sitting_lines.
      estimates.push_back(std::exp(comparison.blocks->estimates[b]));
    }
    blocks = {{"first_rounds", starts},
              {"ratios", estimates},
              {"rounds_per_turn", comparison.cycle},
              {"low", comparison.block_bounds->low},
              {"high", comparison.block_bounds->high},
              {"t", comparison.blocks->t},
              {"spread", comparison.blocks->spread}};
  }
  Json cpus = Json::array();
  for (const CpuRatio& cpu : comparison.cpus) {
    cpus.push_back({{"cpu", cpu.cpu}, {"rounds", cpu.rounds}, {"median_ratio", cpu.median_ratio}});
  }
  // "interval" and "covers" tell how to read ci_low and ci_high, while own_low and own_high are
  // the bounds of this sitting alone. "p" is that of the signed-rank test even when the interval
  // is a confidence sequence, in which case the verdict does not rest on it.
  return {{"program", comparison.other},
          {"label", report.record.labels.at(comparison.other)},
          {"verdict", verdict_name(comparison.verdict, "too few rounds")},
          {"sentence", comparison.sentence},
          {"estimate", comparison.estimate},
          {"ci_low", bounded ? Json(comparison.interval->low) : Json(nullptr)},
          {"ci_high", bounded ? Json(comparison.interval->high) : Json(nullptr)},
          {"interval", comparison.kind == IntervalKind::walsh ? "hodges-lehmann" : "confidence sequence"},
          {"covers", comparison.scope == IntervalScope::states_seen ? "the states seen in this sitting"
                                                                    : "this sitting"},
          {"own_low", own_bounded ? Json(comparison.within->low) : Json(nullptr)},
          {"own_high", own_bounded ? Json(comparison.within->high) : Json(nullptr)},
          {"blocks", blocks},
          {"blocks_spread", comparison.blocks_wider},
          {"cpu_ratios", cpus},
          {"w_plus", comparison.test.w_plus},
          {"p", comparison.test.p_two_sided},
          {"test_method", method_name(comparison.test.method)},
          {"base_median_ns", comparison.base_median_ns},
          {"other_median_ns", comparison.other_median_ns},
          {"medians_ratio_within_spread", spans_one(comparison.ratios)},
          {"ratios", comparison.ratios},
          {"drift_rho", comparison.drift_rho},
          {"drifts", comparison.drifts},
          {"settings_differences", settings},
          {"checksums_differ", comparison.checksums_differ},
          {"provenance_differences", differences},
          {"gate", comparison.gate ? Json(gate_name(*comparison.gate)) : Json(nullptr)}};
}

}  // namespace

// The verdicts come before the details: plan, early end, the key of letters, then a block for each
// comparison, warnings, notes, builds and machine. The gate's line has to stay last, because
// scripts read it from the end of the output.
std::string rounds_text(const RoundsReport& report) {
  const RoundsRecord& record = report.record;
  std::string text;
  add_wrapped(text, "", rounds_plan_text(record));
  if (const std::string end = end_text(record); !end.empty()) {
    add_wrapped(text, INDENT, end);
  }
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    // These lines do not pass through add_wrapped, so the label is escaped here; the letter
    // introduced here stands for the program in the table headings below.
    text +=
        std::string(INDENT) + pad_right(program_letter(program), 3) + escaped(record.labels[program]) + "\n";
  }
  // The answer: each program against the base.
  for (const PairedComparison& comparison : report.comparisons) {
    text += "\n";
    add_wrapped(text, "", comparison.sentence);
    // Without a single ratio the medians and the spread have no basis, so the sentence stands
    // alone.
    if (comparison.ratios.empty()) {
      continue;
    }
    const std::vector<TableRow> rows = table_rows(report, comparison);
    for (const TableRow& row : rows) {
      add_row(text, row);
    }
    for (const std::string& line : table_meaning(rows, comparison)) {
      add_wrapped(text, INDENT, line);
    }
    for (const std::string& line : detail_lines(comparison, report.figure, report.verbose)) {
      add_wrapped(text, INDENT, line);
    }
    for (const std::string& line : difference_lines(comparison)) {
      add_wrapped(text, INDENT, line);
    }
  }
  add_list(text, "Warnings", report.warnings);
  add_list(text, "Notes", report.notes);
  // Where the programs came from and where they ran.
  text += "\n";
  const std::string built_by = "Built by  ";
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    // "Built by  " is 10 characters, so the later programs begin with 10 blanks and their letters
    // line up under the first. Wrapped lines are indented by the full width of `first`, which
    // keeps them under the text.
    const std::string first =
        (program == 0 ? built_by : std::string(built_by.size(), ' ')) + pad_right(program_letter(program), 3);
    text +=
        wrapped(escaped(program_build(record, program)), TEXT_COLUMNS, first, std::string(first.size(), ' '));
  }
  add_wrapped(text, "", ran_on_text(record));
  if (!report.verbose) {
    text += "--verbose adds the figure compared, the test and the interval.\n";
  }
  if (report.gate) {
    text += "\n";
    // One line, however long, so that a script finds it whole (tail -n 1).
    text += escaped(gate_line(report)) + "\n";
  }
  return text;
}

std::string rounds_json(const RoundsReport& report) {
  const RoundsRecord& record = report.record;
  const RoundsPlan& plan = record.plan;
  Json programs = Json::array();
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    // Null without a complete round; kind, schema, settings and provenance are then written as
    // null, while the letter, label, words and curve remain.
    const RunRecord* first = first_run(record, program);
    // The plan's programs and the report's curves must be in the order of the labels and at least
    // as many, since one index serves all three; at() throws if one is short.
    programs.push_back(
        {{"letter", program_letter(program)},
         {"label", record.labels[program]},
         {"words", plan.programs.at(program).words},
         {"kind", first != nullptr ? Json(kind_name(first->result.kind)) : Json(nullptr)},
         {"schema", first != nullptr ? Json(first->result.schema) : Json(nullptr)},
         {"settings", first != nullptr ? settings_json(first->result.settings) : Json(nullptr)},
         {"provenance", first != nullptr && first->result.provenance
                            ? provenance_json(*first->result.provenance)
                            : Json(nullptr)},
         {"curve", curve_json(report.curves.at(program))}});
  }
  Json rounds = Json::array();
  for (const RoundRecord& round : record.result.rounds) {
    Json runs = Json::array();
    for (const RunRecord& run : round.runs) {
      runs.push_back(run_json(run, first_run(record, run.program)));
    }
    rounds.push_back({{"round", round.round}, {"order", round.order}, {"runs", runs}});
  }
  Json incomplete = Json::array();
  for (const RunRecord& run : record.result.incomplete) {
    // Cut-off runs are described against the same first complete run as the others. If no round
    // was completed there is none, and their provenance is {}.
    incomplete.push_back(run_json(run, first_run(record, run.program)));
  }
  Json comparisons = Json::array();
  for (const PairedComparison& comparison : report.comparisons) {
    comparisons.push_back(comparison_json(report, comparison));
  }
  const std::optional<RunFailureRecord>& failure = record.result.failure;
  const Json document = {
      {"schema", ROUNDS_SCHEMA},
      {"version", record.machine.version},
      {"machine", provenance_json(record.machine)},
      {"plan",
       {{"rounds", plan.rounds},
        {"cpu", plan.cpu ? Json(*plan.cpu) : Json(nullptr)},
        {"duet_cpus", plan.duet_cpus},
        {"cpus", plan.cpus},
        {"order", plan.rotate ? "rotated" : "shuffled"},
        {"seed", plan.rotate ? Json(nullptr) : Json(plan.seed)},
        {"budget_ns", optional_json(plan.budget_ns)},
        {"time_limit_ns", plan.time_limit_ns},
        {"arguments", plan.arguments},
        {"until_decided", record.until_decided}}},
      {"programs", programs},
      {"rounds", rounds},
      {"incomplete", incomplete},
      {"end", end_key(record.result.end)},
      {"stopped_by", record.result.end == RoundsEnd::stopped ? Json(record.stopped_by) : Json(nullptr)},
      {"failure", failure ? Json{{"program", failure->program},
                                 {"round", failure->round},
                                 {"reason", failure->reason},
                                 {"error_line", failure->error_line}}
                          : Json(nullptr)},
      {"wall_ns", record.result.wall_ns},
      {"figure", report.figure == RoundsFigure::steady_mean ? "mean step without stalls" : "mean step"},
      {"threshold_percent", optional_json(report.options.threshold_percent)},
      {"fail_above_percent", optional_json(report.options.fail_above_percent)},
      {"comparisons", comparisons},
      {"gate", report.gate ? Json(gate_name(*report.gate)) : Json(nullptr)},
      {"warnings", report.warnings},
      {"notes", report.notes}};
  // By default dump() throws on a string that is not valid UTF-8, which a path or an error line
  // may contain. With `replace` such bytes become the replacement character and the report is
  // still written.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Follows the text report's order in the main, but lists the programs with their builds in a table
// at the top and does not wrap lines, as Markdown does that when shown.
std::string rounds_markdown(const RoundsReport& report) {
  const RoundsRecord& record = report.record;
  std::string text = "# " + rounds_plan_text(record) + "\n\n";
  if (const std::string end = end_text(record); !end.empty()) {
    text += escaped(end) + "\n\n";
  }
  markdown_row(text, {"", "program", "what it is"});
  text += "|---|---|---|\n";
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    // markdown_row escapes the cells itself, so they are passed as they are; the backticks show
    // the label as code.
    markdown_row(
        text, {program_letter(program), "`" + record.labels[program] + "`", program_build(record, program)});
  }
  text += "\n" + escaped(ran_on_text(record)) + "\n";
  for (const PairedComparison& comparison : report.comparisons) {
    text += "\n## " + program_letter(comparison.other) + " against " + program_letter(comparison.base) +
            "\n\n**" + escaped(comparison.sentence) + "**\n\n";
    if (comparison.ratios.empty()) {
      continue;
    }
    const std::vector<TableRow> rows = table_rows(report, comparison);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      markdown_row(text, {rows[i].label, rows[i].base, rows[i].other, rows[i].ratio});
      // The rule has to follow the heading row directly, or Markdown does not see a table. It
      // aligns the three columns of figures to the right.
      if (i == 0) {
        text += "|---|---:|---:|---:|\n";
      }
    }
    text += "\n";
    for (const std::string& line : table_meaning(rows, comparison)) {
      // The empty line after it makes a paragraph of its own; with a single line break Markdown
      // would run the lines together.
      text += escaped(line) + "\n\n";
    }
    for (const std::string& line : detail_lines(comparison, report.figure, true)) {
      text += escaped(line) + "\n\n";
    }
    if (!comparison.differences.empty()) {
      text += "| differs | " + program_letter(comparison.base) + " | " + program_letter(comparison.other) +
              " |\n|---|---|---|\n";
      for (const ProvenanceDifference& difference : comparison.differences) {
        markdown_row(text, {std::string(difference.field->label), difference.base, difference.other});
      }
      text += "\n";
    }
  }
  for (const std::string& warning : report.warnings) {
    // The full stop is added here, so the warnings and notes are expected without one.
    text += "**Warning:** " + escaped(warning) + ".\n\n";
  }
  for (const std::string& note : report.notes) {
    text += "Note: " + escaped(note) + ".\n\n";
  }
  if (report.gate) {
    text += escaped(gate_line(report)) + "\n";
  }
  return text;
}

}  // namespace quendrix
