// The comparison as text, JSON and Markdown, and its plot.
#include <array>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile/compare/comparison.hpp"
#include "profile/output/comparison_text.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// Two columns, the left margin of the file list, the method lines and the provenance differences;
// the alignment of their continuation lines is computed from its size, so a change here moves them
// together.
constexpr std::string_view INDENT = "  ";
// The files at the top: "base" or "new N", then the name.
constexpr std::size_t FILE_LABEL_WIDTH = 7;
// The first column's width, WIDTHS.label, also pads the labels of the provenance differences below
// the table, so that their values start at one column whatever the label.
constexpr TableWidths WIDTHS{26, 14, 11};
// For the medians in nanoseconds of a comparison's own row; the figures' rows take their decimals
// from the figure instead.
constexpr int MEAN_DECIMALS = 1;
// Three decimals show a change of a tenth of a percent: a new median of 1001 ns against 1000 ns
// reads 1.001, where two decimals would show no change.
constexpr int RATIO_DECIMALS = 3;
// Stands in for the list of differences when comparison.differences is empty. The wording holds
// only as long as whoever fills that list leaves the load and the start time out of it; a further
// field left out there has to be named here too.
constexpr std::string_view SAME_SETUP =
    "same setup: no field of the provenance differs but the load and the start time";

// A side as the text and the plot name it: "base", "new 1", "new 2", ...
std::string side_name(std::size_t side) { return side == 0 ? std::string("base") : "new " + decimal(side); }

// What a file is, in a few words: its runs and its build and machine.
std::string setup_of(const ResultFile& file) {
  // Semicolons part the groups (runs, build, machine, commit, start) and commas the parts of the
  // build. The strings come from the result file and are joined as they are, so a caller passes
  // the result through escaped() before writing it, as the text and the Markdown do.
  const Provenance& provenance = file.provenance;
  return counted(file.run_means_ns.size(), "run", "runs") + "; " + provenance.compiler + ", " +
         provenance.build_type + ", " + provenance.flags + "; " + provenance.cpu_model + "; " +
         provenance.host + "; commit " + short_commit(provenance.commit) + "; " + provenance.start_time_utc;
}

// A missing value becomes a bare "-" without the unit, so that a table cell is not left empty and
// cannot be taken for a zero. Ratios pass an empty unit.
std::string value_text(std::optional<double> value, int decimals, std::string_view unit) {
  return value ? fixed(*value, decimals) + std::string(unit) : std::string("-");
}

void add_row(std::string& text, std::string_view label, const std::string& base, const std::string& other,
             const std::string& ratio) {
  add_table_row(text, WIDTHS, label, base, other, ratio);
}

// The unit of a comparison, as its rows name it.
std::string_view units_name(const Comparison& comparison) {
  // Also the noun in the gate's reason "too few runs to tell", so it has to stay a plural that
  // fits there.
  return comparison.unit == CompareUnit::run ? "runs" : "files";
}

// Names what base_median_ns and other_median_ns are medians of. With files as the unit each file
// counts once through its own median, however many runs it holds.
std::string_view median_name(const Comparison& comparison) {
  return comparison.unit == CompareUnit::run ? "median of the runs' means" : "median of the files' medians";
}

// Shows the first run's checksum of each file, so both files need at least one; the two callers
// ask only when checksums_differ is set. The sentence has no full stop: the Markdown adds one, the
// text does not.
std::string checksum_warning(const Comparison& comparison) {
  return "the checksums differ (" + shortest(comparison.base->run_checksums.front()) + " and " +
         shortest(comparison.other->run_checksums.front()) +
         "): the arithmetic itself differs, so this compares different work";
}

// How the figures of the sentence were found: the test and the interval;
// and the settings that differ.
std::vector<std::string> method_lines(const Comparison& comparison) {
  // Mann-Whitney compares each base unit with each new one, so U lies between 0 and this product:
  // 20 runs against 20 give 400 pairs, and a U near 200 means that neither side tends to be
  // slower. A tie counts one half, so U need not be a whole number.
  const std::size_t pairs = comparison.base_units.size() * comparison.other_units.size();
  const std::string_view units = comparison.unit == CompareUnit::run ? "run means" : "file medians";
  std::vector<std::string> lines = {"test: Mann-Whitney U = " + shortest(comparison.test.u) + " of " +
                                    counted(pairs, "pair", "pairs") + " of " + std::string(units) + " (" +
                                    std::string(method_name(comparison.test.method)) +
                                    "), two-sided p = " + probability_text(comparison.test.p_two_sided)};
  // Without an interval the line is left out rather than filled with placeholders; the test's line
  // above is still written, and gate_line gives the missing interval as its reason.
  if (comparison.interval) {
    lines.push_back("interval: Hodges-Lehmann, 95%, of the ratio of the " + std::string(units) + " (" +
                    std::string(method_name(comparison.interval->method)) +
                    "): " + fixed(comparison.interval->low, INTERVAL_DECIMALS) + " to " +
                    fixed(comparison.interval->high, INTERVAL_DECIMALS) + " around " +
                    fixed(comparison.interval->estimate, INTERVAL_DECIMALS));
  }
  for (const SettingDifference& setting : comparison.settings) {
    lines.push_back("run settings differ: " + std::string(setting.name) + " " + setting.base + " | " +
                    setting.other);
  }
  // Says why no checksum warning can be expected here, so that its absence is not read as proof
  // that both sides did the same arithmetic.
  if (!comparison.checksums_compared) {
    lines.emplace_back(
        "the checksums are not compared: the runs count different steps, so they differ whatever "
        "the arithmetic");
  }
  return lines;
}

void add_wrapped(std::string& text, std::string_view first, std::string_view paragraph) {
  add_paragraph(text, first, paragraph);
}

// Appends one comparison's block: the sentence, the table, how the figures were found, what
// differs in the setup, then the warning. The leading line feed parts it from whatever precedes
// it, so the caller adds no separator.
void add_comparison(std::string& text, const Comparison& comparison) {
  text += "\n";
  add_wrapped(text, "", escaped(comparison.sentence));
  add_row(text, "", "base", "new", "new/base");
  // The counts get no ratio: how many units each side has says nothing about speed.
  add_row(text, units_name(comparison), decimal(comparison.base_units.size()),
          decimal(comparison.other_units.size()), "");
  add_row(text, median_name(comparison), fixed(comparison.base_median_ns, MEAN_DECIMALS) + " ns",
          fixed(comparison.other_median_ns, MEAN_DECIMALS) + " ns", fixed(comparison.ratio, RATIO_DECIMALS));
  for (const FigureComparison& row : comparison.figures) {
    add_row(text, row.figure->label, value_text(row.base, row.figure->decimals, row.figure->unit),
            value_text(row.other, row.figure->decimals, row.figure->unit),
            value_text(row.ratio, RATIO_DECIMALS, ""));
  }
  for (const std::string& line : method_lines(comparison)) {
    add_wrapped(text, INDENT, line);
  }
  // An empty list is stated outright, since silence could also mean that the setups were not
  // compared. The loop below then adds nothing.
  if (comparison.differences.empty()) {
    text += INDENT;
    text += SAME_SETUP;
    text += "\n";
  }
  for (const ProvenanceDifference& difference : comparison.differences) {
    // The padded label opens the first line, and continuation lines are indented by the same
    // INDENT plus WIDTHS.label columns, so a long value such as the compiler flags wraps under
    // itself and not under the label.
    const std::string label =
        std::string(INDENT) + pad_right(std::string(difference.field->label) + ":", WIDTHS.label);
    text += wrapped(escaped(difference.base + "  |  " + difference.other), TEXT_COLUMNS, label,
                    std::string(INDENT.size() + WIDTHS.label, ' '));
  }
  if (comparison.checksums_differ) {
    add_wrapped(text, INDENT, "warning: " + checksum_warning(comparison));
  }
}

// Gathers the comparisons that keep the gate from passing and leaves the wording to the shared
// function. Both report.options.fail_above_percent and report.gate are dereferenced unchecked:
// callers test the first, and whoever builds the report must set the second along with it.
std::string gate_line(const CompareReport& report) {
  std::vector<GateEntry> entries;
  for (const Comparison& comparison : report.comparisons) {
    // A comparison without a gate result has nothing to report, and one that passed needs no
    // explanation.
    if (!comparison.gate || *comparison.gate == GateResult::passed) {
      continue;
    }
    // The entry starts with neither interval nor reason, and exactly one of them is filled in
    // below.
    GateEntry entry{comparison.other_side->label, *comparison.gate, std::nullopt, ""};
    if (comparison.interval) {
      entry.interval = RatioBounds{comparison.interval->low, comparison.interval->high};
    } else {
      entry.reason = "too few " + std::string(units_name(comparison)) + " to tell";
    }
    entries.push_back(std::move(entry));
  }
  // The qualified name selects the shared function declared in quendrix itself, not this one of
  // the same name in the unnamed namespace.
  return quendrix::gate_line(*report.options.fail_above_percent, *report.gate, entries,
                             "; more runs may decide");
}

using Json = nlohmann::ordered_json;

// Writes null for a missing value so that the key stays in the document; a reader can then tell
// "not measured" from a number without testing for the key.
Json optional_json(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

Json file_json(const ResultFile& file) {
  // Starts as an explicit object, and ordered_json keeps the order of insertion, so the keys come
  // out in the order of PROVENANCE_FIELDS. field.value is a pointer to a member of Provenance: a
  // field added to that table appears here without a change.
  Json provenance = Json::object();
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    provenance[std::string(field.key)] = file.provenance.*field.value;
  }
  // The library turns a braced list into an object when every element is a pair that begins with a
  // string; one entry of another shape would turn the whole into an array.
  return {{"path", file.path},
          {"schema", file.schema},
          {"runs", file.run_means_ns.size()},
          {"median_run_mean_ns", median(file.run_means_ns)},
          {"provenance", provenance}};
}

Json comparison_json(const Comparison& comparison) {
  // An explicit array, as the two lists below, so that without entries the document holds [] and
  // not null.
  Json figures = Json::array();
  for (const FigureComparison& row : comparison.figures) {
    figures.push_back({{"key", row.figure->key},
                       {"base", optional_json(row.base)},
                       {"new", optional_json(row.other)},
                       {"ratio", optional_json(row.ratio)}});
  }
  Json differences = Json::array();
  for (const ProvenanceDifference& difference : comparison.differences) {
    differences.push_back(
        {{"key", difference.field->key}, {"base", difference.base}, {"new", difference.other}});
  }
  const std::optional<RatioInterval>& interval = comparison.interval;
  Json settings = Json::array();
  for (const SettingDifference& setting : comparison.settings) {
    settings.push_back({{"name", setting.name}, {"base", setting.base}, {"new", setting.other}});
  }
  // ci_low, ci_high, ci_method and estimate are null together when there is no interval. gate is
  // null when none was asked for, and fails_gate is then false, because an empty optional never
  // equals a value; it is true for a failed gate alone, not for one left undecided.
  return {{"path", comparison.other->path},
          {"label", comparison.other_side->label},
          {"verdict", verdict_name(comparison.verdict, "too few runs")},
          {"sentence", comparison.sentence},
          {"ratio", comparison.ratio},
          {"ci_low", interval ? Json(interval->low) : Json(nullptr)},
          {"ci_high", interval ? Json(interval->high) : Json(nullptr)},
          {"ci_method",
           interval ? Json(std::string("hodges-lehmann ") + std::string(method_name(interval->method)))
                    : Json(nullptr)},
          {"estimate", interval ? Json(interval->estimate) : Json(nullptr)},
          {"unit", comparison.unit == CompareUnit::run ? "run" : "file"},
          {"units", {{"base", comparison.base_units.size()}, {"new", comparison.other_units.size()}}},
          {"u", comparison.test.u},
          {"p", comparison.test.p_two_sided},
          {"test_method", method_name(comparison.test.method)},
          {"figures", figures},
          {"provenance_differences", differences},
          {"settings_differences", settings},
          {"checksums_compared", comparison.checksums_compared},
          {"checksums_differ", comparison.checksums_differ},
          {"gate", comparison.gate ? Json(gate_name(*comparison.gate)) : Json(nullptr)},
          {"fails_gate", comparison.gate == GateResult::failed}};
}

// The plot's title: the verdicts, each a sentence (the ratio, its interval),
// as the text says them; without one, what the plot shows.
std::vector<std::string> plot_title(const CompareReport& report) {
  std::vector<std::string> title;
  for (const Comparison& comparison : report.comparisons) {
    title.push_back(comparison.sentence);
  }
  // A report without comparisons can still be plotted; the title then counts the files, for
  // instance "Per-step latency by percentile, 3 results".
  if (title.empty()) {
    title.push_back("Per-step latency by percentile, " + decimal(report.files.size()) + " results");
  }
  return title;
}

}  // namespace

std::string compare_text(const CompareReport& report) {
  std::string text = "quendrix-profile compare: " + counted(report.comparisons.size(), "result", "results") +
                     " against the base\n";
  // 2 + 7 = 9 spaces: the setup's lines, first and wrapped alike, start below the path, which
  // follows the indent and the padded label.
  const std::string setup_indent(INDENT.size() + FILE_LABEL_WIDTH, ' ');
  for (std::size_t side = 0; side < report.sides.size(); ++side) {
    for (const ResultFile* file : report.sides[side].files) {
      // Comparing the pointer with the side's first file names a side once; its further files get
      // a blank label of the same width, which shows them as belonging to the name above.
      const std::string label = pad_right(
          file == report.sides[side].files.front() ? side_name(side) : std::string(), FILE_LABEL_WIDTH);
      text += std::string(INDENT) + label + escaped(file->path) + "\n";
      text += wrapped(escaped(setup_of(*file)), TEXT_COLUMNS, setup_indent, setup_indent);
    }
  }
  for (const Comparison& comparison : report.comparisons) {
    add_comparison(text, comparison);
  }
  // One blank line before the first warning, and none when there are no warnings.
  if (!report.warnings.empty()) {
    text += "\n";
  }
  for (const std::string& warning : report.warnings) {
    add_wrapped(text, "", escaped("warning: " + warning));
  }
  // This block has to stay the last one: a script that takes the final line of the output relies
  // on nothing being appended after it.
  if (report.options.fail_above_percent) {
    text += "\n";
    // One line, however long, so that a script finds it whole (tail -n 1).
    text += escaped(gate_line(report)) + "\n";
  }
  return text;
}

std::string compare_json(const CompareReport& report) {
  Json comparisons = Json::array();
  for (const Comparison& comparison : report.comparisons) {
    Json entry = comparison_json(comparison);
    // "file" is the single file the comparison refers to as its other, while "files" below lists
    // each file of that side; the two say the same when the side has one file.
    entry["file"] = file_json(*comparison.other);
    Json files = Json::array();
    for (const ResultFile* file : comparison.other_side->files) {
      files.push_back(file_json(*file));
    }
    entry["files"] = files;
    comparisons.push_back(std::move(entry));
  }
  Json base_files = Json::array();
  // The first side is the base, as side_name has it for side 0. There must be at least one side
  // and one file, since front() is called on both lists.
  for (const ResultFile* file : report.sides.front().files) {
    base_files.push_back(file_json(*file));
  }
  const Json document = {{"schema", COMPARE_SCHEMA},
                         {"base", file_json(report.files.front())},
                         {"base_files", base_files},
                         {"comparisons", comparisons},
                         {"threshold_percent", optional_json(report.options.threshold_percent)},
                         {"fail_above_percent", optional_json(report.options.fail_above_percent)},
                         {"gate", report.gate ? Json(gate_name(*report.gate)) : Json(nullptr)},
                         {"gate_failed", report.gate == GateResult::failed},
                         {"warnings", report.warnings}};
  // Paths and provenance may hold bytes that are not valid UTF-8, on which dump would throw by
  // default; the replace handler writes U+FFFD for them instead, so the document is still
  // produced. Such a path therefore does not read back byte for byte.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string compare_markdown(const CompareReport& report) {
  std::string text = "# quendrix-profile compare\n\n";
  for (std::size_t side = 0; side < report.sides.size(); ++side) {
    for (const ResultFile* file : report.sides[side].files) {
      text += "- " + side_name(side) + ": `" + escaped(file->path) + "` (" + escaped(setup_of(*file)) + ")\n";
    }
  }
  for (const Comparison& comparison : report.comparisons) {
    text +=
        "\n## " + escaped(comparison.other_side->label) + "\n\n**" + escaped(comparison.sentence) + "**\n\n";
    markdown_row(text, {"", "base", "new", "new/base"});
    // The colons align the three number columns to the right. The row needs as many cells as the
    // header above it, or Markdown does not see a table.
    text += "|---|---:|---:|---:|\n";
    markdown_row(text, {std::string(units_name(comparison)), decimal(comparison.base_units.size()),
                        decimal(comparison.other_units.size()), ""});
    markdown_row(
        text,
        {std::string(median_name(comparison)), fixed(comparison.base_median_ns, MEAN_DECIMALS) + " ns",
         fixed(comparison.other_median_ns, MEAN_DECIMALS) + " ns", fixed(comparison.ratio, RATIO_DECIMALS)});
    for (const FigureComparison& row : comparison.figures) {
      markdown_row(
          text, {std::string(row.figure->label), value_text(row.base, row.figure->decimals, row.figure->unit),
                 value_text(row.other, row.figure->decimals, row.figure->unit),
                 value_text(row.ratio, RATIO_DECIMALS, "")});
    }
    // The blank line ends the table; without it the first method line would be taken as another
    // row.
    text += "\n";
    for (const std::string& line : method_lines(comparison)) {
      text += line + "\n\n";
    }
    if (comparison.differences.empty()) {
      text += std::string(SAME_SETUP) + "\n\n";
    } else {
      // A table needs a blank line before it, and the rows that follow must come without gaps. The
      // warnings below begin with a line feed of their own, which closes this table.
      text += "\n| differs | base | new |\n|---|---|---|\n";
      for (const ProvenanceDifference& difference : comparison.differences) {
        markdown_row(text, {std::string(difference.field->label), difference.base, difference.other});
      }
    }
    if (comparison.checksums_differ) {
      text += "\n**Warning:** " + checksum_warning(comparison) + ".\n";
    }
  }
  for (const std::string& warning : report.warnings) {
    // The files' warnings are sentences of their own, with their full stop.
    text += "\n**Warning:** " + escaped(warning) + (warning.ends_with('.') ? "\n" : ".\n");
  }
  if (report.options.fail_above_percent) {
    text += "\n" + escaped(gate_line(report)) + "\n";
  }
  return text;
}

std::string compare_plot(const CompareReport& report) {
  std::vector<PlotCurve> curves;
  // Sides in order, so that the base's curves come first, as the subtitle states.
  for (std::size_t side = 0; side < report.sides.size(); ++side) {
    for (const ResultFile* file : report.sides[side].files) {
      PlotCurve curve{side_name(side) + ": " + file->path + " (" + file->provenance.compiler + ", " +
                          file->provenance.build_type + ")",
                      file->curve};
      // Either figure may be missing from a result; the curve is then drawn without it and the
      // label leaves it out.
      curve.median_ns = file->figure("steps.p50_ns");
      curve.mean_ns = file->figure("steps.mean_ns");
      if (curve.median_ns) {
        curve.label += ": median " + fixed(*curve.median_ns, 0) + " ns";
      }
      if (curve.mean_ns) {
        // The separator depends on whether the median was written: ": median 512 ns, mean 530.4
        // ns" with both, ": mean 530.4 ns" with the mean alone.
        curve.label +=
            std::string(curve.median_ns ? ", " : ": ") + "mean " + fixed(*curve.mean_ns, 1) + " ns";
      }
      curves.push_back(std::move(curve));
    }
  }
  return svg_overlay_with_body(plot_title(report),
                               "each result's steps of all its runs; the first is the base", curves, {});
}

}  // namespace quendrix
