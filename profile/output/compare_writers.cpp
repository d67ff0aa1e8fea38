// The comparison as text, JSON and Markdown, and its plot.
#include <array>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile/compare/comparison.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

constexpr std::string_view INDENT = "  ";
constexpr std::size_t LABEL_WIDTH = 26;
// The files at the top: "base" or "new N", then the name.
constexpr std::size_t FILE_LABEL_WIDTH = 7;
constexpr std::size_t VALUE_WIDTH = 14;
constexpr std::size_t RATIO_WIDTH = 11;
constexpr int MEAN_DECIMALS = 1;
constexpr int RATIO_DECIMALS = 3;
constexpr int INTERVAL_DECIMALS = 4;
constexpr std::size_t SHORT_COMMIT_DIGITS = 12;

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::slower:
      return "slower";
    case Verdict::faster:
      return "faster";
    case Verdict::same:
      return "no significant difference";
    case Verdict::within:
      return "within";
    case Verdict::inconclusive:
      return "inconclusive";
    case Verdict::different_work:
      return "different arithmetic";
    case Verdict::undecided:
      break;
  }
  return "too few runs";
}

std::string_view method_name(RankMethod method) {
  return method == RankMethod::exact ? "exact" : "normal approximation";
}

// A probability with four significant digits: "0.0001554".
std::string probability_text(double p) {
  std::array<char, 32> digits{};
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), p, std::chars_format::general, 4);
  return error == std::errc{} ? std::string(digits.data(), end) : shortest(p);
}

// The commit as people read it: twelve digits, and the mark of local changes.
std::string short_commit(const std::string& commit) {
  constexpr std::string_view DIRTY = "-dirty";
  std::string text = commit.substr(0, SHORT_COMMIT_DIGITS);
  if (commit.size() > SHORT_COMMIT_DIGITS && commit.ends_with(DIRTY)) {
    text += DIRTY;
  }
  return text;
}

// What a file is, in a few words: its runs and its build and machine.
std::string setup_of(const ResultFile& file) {
  const Provenance& provenance = file.provenance;
  return counted(file.run_means_ns.size(), "run", "runs") + "; " + provenance.compiler + ", " +
         provenance.build_type + ", " + provenance.flags + "; " + provenance.cpu_model + "; " +
         provenance.host + "; commit " + short_commit(provenance.commit) + "; " + provenance.start_time_utc;
}

std::string value_text(std::optional<double> value, int decimals, std::string_view unit) {
  return value ? fixed(*value, decimals) + std::string(unit) : std::string("-");
}

// A row of the text table: label, base, other, ratio.
void add_row(std::string& text, std::string_view label, const std::string& base, const std::string& other,
             const std::string& ratio) {
  text += INDENT;
  text += pad_right(label, LABEL_WIDTH);
  text += pad_left(base, VALUE_WIDTH);
  text += pad_left(other, VALUE_WIDTH);
  text += pad_left(ratio, RATIO_WIDTH);
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  text += '\n';
}

std::string checksum_warning(const Comparison& comparison) {
  return "the checksums differ (" + shortest(comparison.base->run_checksums.front()) + " and " +
         shortest(comparison.other->run_checksums.front()) +
         "): the arithmetic itself differs, so this compares different work";
}

// How the figures of the sentence were found: the test and the interval.
std::vector<std::string> method_lines(const Comparison& comparison) {
  const std::size_t pairs = comparison.base->run_means_ns.size() * comparison.other->run_means_ns.size();
  std::vector<std::string> lines = {"test: Mann-Whitney U = " + shortest(comparison.test.u) + " of " +
                                    counted(pairs, "pair", "pairs") + " of run means (" +
                                    std::string(method_name(comparison.test.method)) +
                                    "), two-sided p = " + probability_text(comparison.test.p_two_sided)};
  if (comparison.interval) {
    lines.push_back("interval: Hodges-Lehmann, 95%, of the ratio of the run means (" +
                    std::string(method_name(comparison.interval->method)) +
                    "): " + fixed(comparison.interval->low, INTERVAL_DECIMALS) + " to " +
                    fixed(comparison.interval->high, INTERVAL_DECIMALS));
  }
  return lines;
}

// `paragraph` as lines of the text: broken at its spaces to fit, the lines
// after the first indented by two more than `first`.
void add_wrapped(std::string& text, std::string_view first, std::string_view paragraph) {
  text += wrapped(paragraph, TEXT_COLUMNS, first, std::string(first.size() + 2, ' '));
}

void add_comparison(std::string& text, const Comparison& comparison) {
  text += "\n";
  add_wrapped(text, "", escaped(comparison.sentence));
  add_row(text, "", "base", "new", "new/base");
  add_row(text, "runs", decimal(comparison.base->run_means_ns.size()),
          decimal(comparison.other->run_means_ns.size()), "");
  add_row(text, "median of the runs' means", fixed(comparison.base_median_ns, MEAN_DECIMALS) + " ns",
          fixed(comparison.other_median_ns, MEAN_DECIMALS) + " ns", fixed(comparison.ratio, RATIO_DECIMALS));
  for (const FigureComparison& row : comparison.figures) {
    add_row(text, row.figure->label, value_text(row.base, row.figure->decimals, row.figure->unit),
            value_text(row.other, row.figure->decimals, row.figure->unit),
            value_text(row.ratio, RATIO_DECIMALS, ""));
  }
  for (const std::string& line : method_lines(comparison)) {
    add_wrapped(text, INDENT, line);
  }
  if (comparison.differences.empty()) {
    text += INDENT;
    text += "same setup: no field of the provenance differs but the load and the start time\n";
  }
  for (const ProvenanceDifference& difference : comparison.differences) {
    const std::string label =
        std::string(INDENT) + pad_right(std::string(difference.field->label) + ":", LABEL_WIDTH);
    text += wrapped(escaped(difference.base + "  |  " + difference.other), TEXT_COLUMNS, label,
                    std::string(INDENT.size() + LABEL_WIDTH, ' '));
  }
  if (comparison.checksums_differ) {
    add_wrapped(text, INDENT, "warning: " + checksum_warning(comparison));
  }
}

std::string gate_line(const CompareReport& report) {
  std::string line = "--fail-above " + shortest(*report.fail_above_percent) + "%: ";
  if (!report.gate_failed) {
    return line + "passed: no file is significantly slower than the base by more than that";
  }
  line += "FAILED:";
  for (const Comparison& comparison : report.comparisons) {
    if (comparison.fails_gate) {
      line += " " + comparison.other->path +
              (comparison.verdict == Verdict::undecided
                   ? " (too few runs to decide)"
                   : " (" + fixed(comparison.ratio, ratio_decimals({comparison.ratio})) + "x)");
    }
  }
  return line;
}

using Json = nlohmann::ordered_json;

Json optional_json(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

Json file_json(const ResultFile& file) {
  Json provenance = Json::object();
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    provenance[std::string(field.key)] = file.provenance.*field.value;
  }
  return {{"path", file.path},
          {"schema", file.schema},
          {"runs", file.run_means_ns.size()},
          {"median_run_mean_ns", median(file.run_means_ns)},
          {"provenance", provenance}};
}

Json comparison_json(const Comparison& comparison) {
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
  return {{"path", comparison.other->path},
          {"verdict", verdict_name(comparison.verdict)},
          {"sentence", comparison.sentence},
          {"ratio", comparison.ratio},
          {"ci_low", interval ? Json(interval->low) : Json(nullptr)},
          {"ci_high", interval ? Json(interval->high) : Json(nullptr)},
          {"ci_method",
           interval ? Json(std::string("hodges-lehmann ") + std::string(method_name(interval->method)))
                    : Json(nullptr)},
          {"u", comparison.test.u},
          {"p", comparison.test.p_two_sided},
          {"test_method", method_name(comparison.test.method)},
          {"figures", figures},
          {"provenance_differences", differences},
          {"checksums_differ", comparison.checksums_differ},
          {"fails_gate", comparison.fails_gate}};
}

}  // namespace

std::string compare_text(const CompareReport& report) {
  std::string text = "quendrix-profile compare: " + counted(report.comparisons.size(), "result", "results") +
                     " against the base\n";
  const std::string setup_indent(INDENT.size() + FILE_LABEL_WIDTH, ' ');
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    const std::string label = pad_right(i == 0 ? std::string("base") : "new " + decimal(i), FILE_LABEL_WIDTH);
    text += std::string(INDENT) + label + escaped(report.files[i].path) + "\n";
    text += wrapped(escaped(setup_of(report.files[i])), TEXT_COLUMNS, setup_indent, setup_indent);
  }
  for (const Comparison& comparison : report.comparisons) {
    add_comparison(text, comparison);
  }
  if (report.fail_above_percent) {
    text += "\n";
    add_wrapped(text, "", escaped(gate_line(report)));
  }
  return text;
}

std::string compare_json(const CompareReport& report) {
  Json comparisons = Json::array();
  for (const Comparison& comparison : report.comparisons) {
    Json entry = comparison_json(comparison);
    entry["file"] = file_json(*comparison.other);
    comparisons.push_back(std::move(entry));
  }
  const Json document = {{"schema", COMPARE_SCHEMA},
                         {"base", file_json(report.files.front())},
                         {"comparisons", comparisons},
                         {"fail_above_percent", optional_json(report.fail_above_percent)},
                         {"gate_failed", report.gate_failed}};
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string compare_markdown(const CompareReport& report) {
  std::string text = "# quendrix-profile compare\n\nBase: `" + escaped(report.files.front().path) + "` (" +
                     escaped(setup_of(report.files.front())) + ")\n";
  for (const Comparison& comparison : report.comparisons) {
    text += "\n## " + escaped(comparison.other->path) + "\n\n**" + escaped(comparison.sentence) + "**\n\n";
    markdown_row(text, {"", "base", "new", "new/base"});
    text += "|---|---:|---:|---:|\n";
    markdown_row(text, {"runs", decimal(comparison.base->run_means_ns.size()),
                        decimal(comparison.other->run_means_ns.size()), ""});
    markdown_row(text, {"median of the runs' means", fixed(comparison.base_median_ns, MEAN_DECIMALS) + " ns",
                        fixed(comparison.other_median_ns, MEAN_DECIMALS) + " ns",
                        fixed(comparison.ratio, RATIO_DECIMALS)});
    for (const FigureComparison& row : comparison.figures) {
      markdown_row(
          text, {std::string(row.figure->label), value_text(row.base, row.figure->decimals, row.figure->unit),
                 value_text(row.other, row.figure->decimals, row.figure->unit),
                 value_text(row.ratio, RATIO_DECIMALS, "")});
    }
    text += "\n";
    for (const std::string& line : method_lines(comparison)) {
      text += line + "\n\n";
    }
    if (!comparison.differences.empty()) {
      text += "\n| differs | base | new |\n|---|---|---|\n";
      for (const ProvenanceDifference& difference : comparison.differences) {
        markdown_row(text, {std::string(difference.field->label), difference.base, difference.other});
      }
    }
    if (comparison.checksums_differ) {
      text += "\n**Warning:** " + checksum_warning(comparison) + ".\n";
    }
  }
  if (report.fail_above_percent) {
    text += "\n" + escaped(gate_line(report)) + "\n";
  }
  return text;
}

std::string compare_plot(const CompareReport& report) {
  std::vector<PlotCurve> curves;
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    const ResultFile& file = report.files[i];
    curves.push_back({(i == 0 ? std::string("base") : "new " + decimal(i)) + ": " + file.path + " (" +
                          file.provenance.compiler + ", " + file.provenance.build_type + ")",
                      file.curve});
  }
  std::vector<std::string> footer;
  for (const Comparison& comparison : report.comparisons) {
    footer.push_back(comparison.sentence);
  }
  return svg_overlay("Per-step latency by percentile, " + decimal(report.files.size()) + " results",
                     "each result's steps of all its runs; the first is the base", curves, footer);
}

}  // namespace quendrix
