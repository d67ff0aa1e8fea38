// The outputs of a profile and of a comparison: one writer per format, each
// printing the document it is given and returning it whole (nothing here
// writes), and each command's table of its formats. The table is the one
// list of them: the command line's --format and its file options, their
// error text, --help and the files written all read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/compare/comparison.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/history/history_report.hpp"
#include "profile/output/formats.hpp"
#include "profile/results/summary.hpp"

namespace quendrix {

// The text report, and the comparison's text, fit lines of this many
// characters (a word longer than a line's room, such as a long path, stays
// whole).
inline constexpr std::size_t TEXT_COLUMNS = 100;

std::string text_report(const ProfileSummary& summary);
std::string json_report(const ProfileSummary& summary);
std::string csv_report(const ProfileSummary& summary);
std::string markdown_report(const ProfileSummary& summary);

// The histogram file: every step (of a periodic profile, its wake-up) in
// whole microseconds, a column per CPU, in the layout of cyclictest's
// histogram (histogram_file_writer.cpp): a line per microsecond below
// --histogram-cap, the steps at or above it counted as overflows.
std::string histogram_file(const ProfileSummary& summary);

// The plot of a profile: its curve, its percentiles marked, the step mean
// and the sine bound across it, and its provenance below.
std::string svg_plot(const ProfileSummary& summary);

// One curve of an overlay: a result's label and the points of its steps.
struct PlotCurve {
  std::string label;
  std::vector<CurvePoint> points;
  // Drawn wide and pale, under the curves after it: the wake-up of a
  // periodic plot, which the response (wake-up + compute) lies close above.
  bool under = false;
  // Marked on the body panel of svg_overlay_with_body, where it lies within it.
  std::optional<double> mean_ns = std::nullopt;
  std::optional<double> median_ns = std::nullopt;
};

// A level across a plot, such as the deadline: its value and its label.
struct PlotLevel {
  std::uint64_t value_ns = 0;
  std::string label;
};

// One plot of several curves on the same axes, each in its own colour and
// dashes with its label in the legend, and `footer` below (joined with "; " into lines);
// `level`, if any, drawn across it as a dashed line, in the legend too.
std::string svg_overlay(std::string_view title, std::string_view subtitle,
                        const std::vector<PlotCurve>& curves, const std::vector<std::string>& footer,
                        const std::optional<PlotLevel>& level = std::nullopt);

// svg_overlay's plot of the whole tail below a panel of the curves' body,
// where the typical steps differ: the share of the steps from 0 to 99% and
// the latency from 0 to the slowest curve's p99, both linear, so that the
// curves' heights are in proportion to their latencies; each curve's median
// marked on it, its mean drawn across. `title` heads the whole: each of its
// sentences (a verdict) on a line, or two where it is long.
std::string svg_overlay_with_body(const std::vector<std::string>& title, std::string_view subtitle,
                                  const std::vector<PlotCurve>& curves,
                                  const std::vector<std::string>& footer);

// The provenance as "label: value" parts, as the plots' footers show it.
std::vector<std::string> provenance_parts(const Provenance& provenance);

// A row of a Markdown table, its line feed included: each cell with its
// pipes escaped, its line breaks turned into spaces and its other control
// bytes escaped as escaped() (profile/text/terminal_text.hpp) writes them.
void markdown_row(std::string& text, const std::vector<std::string>& cells);

// The comparison as text, JSON and Markdown, and one plot overlaying the
// files' latency curves, each labelled.
std::string compare_text(const CompareReport& report);
std::string compare_json(const CompareReport& report);
std::string compare_markdown(const CompareReport& report);
std::string compare_plot(const CompareReport& report);

// The rounds of ab and their comparison as text, JSON (which compare reads
// back) and Markdown, and their plot: the rounds' ratios against the
// round's number with the estimate and its band, above the overlay of the
// programs' latency curves.
std::string rounds_text(const RoundsReport& report);
std::string rounds_json(const RoundsReport& report);
std::string rounds_markdown(const RoundsReport& report);
std::string rounds_plot(const RoundsReport& report);

// The history's outputs: what was added or is stored; the series shown or
// checked, with their changes and noise bands; and their plot, each change
// marked and its commit named.
std::string history_text(const HistoryReport& report);
std::string history_json(const HistoryReport& report);
std::string history_csv(const HistoryReport& report);
std::string history_markdown(const HistoryReport& report);
std::string history_plot(const HistoryReport& report);

// The first line of the rounds' text: how many of what, where, in which order.
std::string rounds_plan_text(const RoundsRecord& record);

using ProfileFormat = OutputFormat<ProfileSummary>;

inline constexpr auto PROFILE_FORMATS = std::to_array<ProfileFormat>({
    {.name = "text", .write = text_report},
    {.name = "json", .write = json_report},
    {.name = "csv", .write = csv_report},
    {.name = "markdown", .write = markdown_report},
    {.name = "svg",
     .write = svg_plot,
     .standard_output = false,
     .file_help = "also write a plot of the per-step latency to FILE"},
    {.name = "histogram-file",
     .write = histogram_file,
     .standard_output = false,
     .file_help = "also write the histogram in microseconds to FILE, laid out as\n"
                  "cyclictest -h writes its own: a line per microsecond below\n"
                  "--histogram-cap, a column per CPU (of the wake-up latency in\n"
                  "a periodic profile)"},
});

using CompareFormat = OutputFormat<CompareReport>;

inline constexpr auto COMPARE_FORMATS = std::to_array<CompareFormat>({
    {.name = "text", .write = compare_text, .file = false},
    {.name = "json", .write = compare_json, .file = false},
    {.name = "markdown", .write = compare_markdown, .file = false},
    {.name = "svg",
     .write = compare_plot,
     .standard_output = false,
     .file_help = "also write one plot of every file's latency curve to FILE"},
});

using RoundsFormat = OutputFormat<RoundsReport>;

inline constexpr auto ROUNDS_FORMATS = std::to_array<RoundsFormat>({
    {.name = "text", .write = rounds_text},
    {.name = "json", .write = rounds_json},
    {.name = "markdown", .write = rounds_markdown},
    {.name = "svg",
     .write = rounds_plot,
     .standard_output = false,
     .file_help = "also write a plot of the rounds' ratios and the programs'\nlatency curves to FILE"},
});

using HistoryFormat = OutputFormat<HistoryReport>;

inline constexpr auto HISTORY_FORMATS = std::to_array<HistoryFormat>({
    {.name = "text", .write = history_text},
    {.name = "json", .write = history_json},
    {.name = "csv", .write = history_csv},
    {.name = "markdown", .write = history_markdown},
    {.name = "svg",
     .write = history_plot,
     .standard_output = false,
     .file_help = "also write a plot of each series to FILE, its noise bands drawn\nand each change marked "
                  "with its commit"},
});

}  // namespace quendrix
