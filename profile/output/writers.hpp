// The profile's outputs: one writer per format, each printing the summary
// it is given and returning the whole document (nothing here writes), and
// the table of the formats that standard output can take. The table is the
// one list of them: the command line's --format and its error text, --help
// and the dispatch all read it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

// The plot of a profile: its curve, its percentiles marked, the step mean
// and the sine bound across it, and its provenance below.
std::string svg_plot(const ProfileSummary& summary);

// One curve of an overlay: a result's label and the points of its steps.
struct PlotCurve {
  std::string label;
  std::vector<CurvePoint> points;
};

// One plot of several curves on the same axes, each in its own colour with
// its label in the legend, and `footer` below (joined with "; " into lines).
std::string svg_overlay(std::string_view title, std::string_view subtitle,
                        const std::vector<PlotCurve>& curves, const std::vector<std::string>& footer);

// The provenance as "label: value" parts, as the plots' footers show it.
std::vector<std::string> provenance_parts(const Provenance& provenance);

// A row of a Markdown table, its line feed included: each cell with its
// pipes escaped, its line breaks turned into spaces and its other control
// bytes escaped as escaped() (report/terminal_text.hpp) writes them.
void markdown_row(std::string& text, const std::vector<std::string>& cells);

using ProfileFormat = OutputFormat<ProfileSummary>;

inline constexpr std::array<ProfileFormat, 4> PROFILE_FORMATS = {{
    {"text", text_report},
    {"json", json_report},
    {"csv", csv_report},
    {"markdown", markdown_report},
}};

}  // namespace quendrix
