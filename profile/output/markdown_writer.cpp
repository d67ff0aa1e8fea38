// The Markdown form of a profile, for a pull request or a wiki page: a
// heading, a table for each section of the summary, with one loop per CPU
// a table of the CPUs, a table of the runs, and the warnings and notes as
// lists.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

void add_section(std::string& text, const Section& section) {
  text += "\n## ";
  text += section.title;
  text += "\n\n| | |\n|---|---|\n";
  for (const Field& field : section.fields) {
    markdown_row(text, {std::string(field.label), display_text(field)});
  }
}

// A table of `count` rows, row i the fields `row_of(i)` gives, each row of
// the same keys; a column that no row has a value for is left out (the
// periodic figures of a profile that ran back to back). The rows are made
// one at a time, once to find the columns and once to write them, so that a
// thousand runs never stand in memory as fields.
template <typename RowOf>
void add_table(std::string& text, std::string_view heading, std::size_t count, RowOf row_of) {
  if (count == 0) {
    return;
  }
  const std::vector<Field> first = row_of(std::size_t{0});
  std::vector<bool> shown(first.size(), false);
  for (std::size_t r = 0; r < count; ++r) {
    const std::vector<Field> row = r == 0 ? first : row_of(r);
    for (std::size_t i = 0; i < row.size() && i < shown.size(); ++i) {
      shown[i] = shown[i] || !std::holds_alternative<std::monostate>(row[i].value);
    }
  }
  text += "\n## ";
  text += heading;
  text += "\n\n";
  std::vector<std::string> header;
  std::string rule = "|";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i]) {
      header.emplace_back(first[i].label);
      rule += "---:|";
    }
  }
  markdown_row(text, header);
  text += rule + "\n";
  for (std::size_t r = 0; r < count; ++r) {
    const std::vector<Field> row = r == 0 ? first : row_of(r);
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size() && i < shown.size(); ++i) {
      if (shown[i]) {
        cells.push_back(display_text(row[i]));
      }
    }
    markdown_row(text, cells);
    if (r == 0) {
      // Room for the rest, each row about as long as the first.
      text.reserve(text.size() + (text.size() - text.rfind('\n', text.size() - 2)) * count);
    }
  }
}

void add_runs(std::string& text, const ProfileSummary& summary) {
  add_table(text, "Runs (times in ns)", summary.runs.size(),
            [&summary](std::size_t i) { return run_fields(summary.runs[i]); });
}

// With one loop per CPU: a row for each CPU, of its own figures.
void add_cpus(std::string& text, const ProfileSummary& summary) {
  if (summary.cpus.empty()) {
    return;
  }
  add_table(text, "Per CPU (times in ns)", summary.cpus.size(),
            [&summary](std::size_t i) { return cpu_fields(summary.cpus[i]); });
}

void add_break(std::string& text, const ProfileSummary& summary) {
  if (!summary.broke) {
    return;
  }
  const BreakEvidence& broke = *summary.broke;
  add_table(text, "The step above --break-above, last, and the steps before it (times in ns)",
            broke.before.size() + 1, [&broke](std::size_t i) {
              return step_fields(i < broke.before.size() ? broke.before[i] : broke.step);
            });
}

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

void markdown_row(std::string& text, const std::vector<std::string>& cells) {
  text += '|';
  for (const std::string& cell : cells) {
    text += ' ';
    std::string one_line = cell;
    std::replace_if(
        one_line.begin(), one_line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // The other control bytes (a terminal's escape sequences, from a result
    // file) as escaped() writes them.
    for (const char c : escaped(one_line)) {
      if (c == '|') {
        text += "\\|";
      } else {
        text += c;
      }
    }
    text += " |";
  }
  text += '\n';
}

std::string markdown_report(const ProfileSummary& summary) {
  const RunOptions& options = summary.options;
  std::string text = "# quendrix-profile " + summary.setup.provenance.version + ": " +
                     counted(options.repetitions, "run", "runs") + " of " + decimal(options.warmup) +
                     " warm-up and " + counted(options.iterations, "timed step", "timed steps") + "\n";
  for (const Section& section : summary_sections(summary)) {
    add_section(text, section);
  }
  add_cpus(text, summary);
  add_runs(text, summary);
  add_break(text, summary);
  add_list(text, "Warnings", summary.noise.warnings);
  add_list(text, "Notes", summary.notes);
  return text;
}

}  // namespace quendrix
