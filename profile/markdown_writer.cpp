// The Markdown form of a profile, for a pull request or a wiki page: a
// heading, a table for each section of the summary, a table of the runs,
// and the warnings and notes as lists.
#include <string>
#include <string_view>
#include <vector>

#include "profile/output.hpp"
#include "profile/text_tools.hpp"

namespace quendrix {
namespace {

// The leading line feed leaves a blank line between the heading and the text before it.
void add_section(std::string& text, const Section& section) {
  text += "\n## ";
  text += section.title;
  // A Markdown table needs a header row and a delimiter row, so these label and value pairs get an
  // empty header.
  text += "\n\n| | |\n|---|---|\n";
  for (const Field& field : section.fields) {
    markdown_row(text, {std::string(field.label), display_text(field)});
  }
}

// The header comes from the first run alone, so run_fields must give every run the same fields in
// the same order, or cells would stand under the wrong label.
void add_runs(std::string& text, const ProfileSummary& summary) {
  if (summary.runs.empty()) {
    return;
  }
  text += "\n## Runs (times in ns)\n\n";
  std::vector<std::string> header;
  // Grows by one cell per header field, because the delimiter row must have as many columns as the
  // header; the colon aligns the figures right. Two fields give |---:|---:|.
  std::string rule = "|";
  for (const Field& field : run_fields(summary.runs.front())) {
    header.emplace_back(field.label);
    rule += "---:|";
  }
  markdown_row(text, header);
  text += rule + "\n";
  for (const RunSummary& run : summary.runs) {
    std::vector<std::string> cells;
    for (const Field& field : run_fields(run)) {
      cells.push_back(display_text(field));
    }
    markdown_row(text, cells);
  }
}

// Without items not even the heading is written.
void add_list(std::string& text, std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) {
    return;
  }
  text += "\n## ";
  text += heading;
  text += "\n\n";
  for (const std::string& item : items) {
    text += "- ";
    text += item;
    text += "\n";
  }
}

}  // namespace

std::string markdown_report(const ProfileSummary& summary) {
  const RunOptions& options = summary.options;
  // Only a count of exactly 1 takes the singular.
  std::string text = "# quendrix-profile " + summary.setup.provenance.version + ": " +
                     decimal(options.repetitions) + (options.repetitions == 1 ? " run" : " runs") + " of " +
                     decimal(options.warmup) + " warm-up and " + decimal(options.iterations) +
                     " timed steps\n";
  for (const Section& section : summary_sections(summary)) {
    add_section(text, section);
  }
  add_runs(text, summary);
  add_list(text, "Warnings", summary.noise.warnings);
  add_list(text, "Notes", summary.notes);
  return text;
}

}  // namespace quendrix
