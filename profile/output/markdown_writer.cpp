// The Markdown form of a profile, for a pull request or a wiki page, short
// where it shows and whole behind folds: a heading, the summary first (a
// table of the figures that matter, the deadline's verdict, the ratio, the
// checksum, the build and where it ran, as the text report says them; with
// one loop per CPU a table of the CPUs), the warnings as a list, the break's
// steps if a step broke; then, each in a <details> block that a reader
// opens, the notes, every section of the summary that has a value (a line
// each, its fields that have a value as "label: value"), and the runs'
// table.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "profile/output/summary_text.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// Whether a field has a value beyond a "no".
bool has_value(const Field& field) {
  return present(field) && !(std::holds_alternative<bool>(field.value) && !flag_of(field));
}

// `text` with Markdown's inline marks escaped by a backslash, so that a
// value (a path, a CPU's name, flags) shows as it is and opens no markup or
// HTML tag; control bytes as escaped() writes them, line breaks as spaces.
std::string inline_text(std::string_view text) {
  std::string one_line(text);
  std::replace_if(
      one_line.begin(), one_line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::string out;
  for (const char c : escaped(one_line)) {
    if (std::string_view("\\`*_<>[]|&#!~").find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// A section of the summary as one item of a list, if it has a value beyond
// a "no": its title, then each field that has a value as "label: value". A
// periodic run's sections of a profile run back to back, a break or an
// early stop that did not happen are left out.
void add_section(std::string& text, const Section& section) {
  if (std::none_of(section.fields.begin(), section.fields.end(), has_value)) {
    return;
  }
  text += "- **";
  text += inline_text(section.title);
  text += "**:";
  const char* separator = " ";
  for (const Field& field : section.fields) {
    if (!present(field)) {
      continue;
    }
    text += separator;
    text += inline_text(field.label) + ": " + inline_text(display_text(field));
    separator = "; ";
  }
  text += '\n';
}

// A block folded under `summary` until a reader opens it; `body` is
// Markdown, which needs the empty lines around it.
void add_folded(std::string& text, std::string_view summary, const std::string& body) {
  if (body.empty()) {
    return;
  }
  text += "\n<details><summary>";
  text += summary;
  text += "</summary>\n\n";
  text += body;
  text += "\n</details>\n";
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
  if (!heading.empty()) {
    text += "\n## ";
    text += heading;
    text += "\n\n";
  }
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

// The runs' table, folded.
void add_runs(std::string& text, const ProfileSummary& summary) {
  std::string table;
  add_table(table, "", summary.runs.size(),
            [&summary](std::size_t i) { return run_fields(summary.runs[i]); });
  add_folded(text, "Runs (times in ns): " + counted(summary.runs.size(), "run", "runs"), table);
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

void add_items(std::string& text, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    text += "- ";
    text += item;
    text += "\n";
  }
}

void add_list(std::string& text, std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) {
    return;
  }
  text += "\n## ";
  text += heading;
  text += "\n\n";
  add_items(text, items);
}

// The figures of the answer, one row a distribution.
void add_figures_table(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  std::vector<std::string> header = {summary.periodic ? "times (ns)" : "per-step latency (ns)"};
  std::string rule = "|---|";
  for (const std::string_view key : ANSWER_KEYS) {
    header.emplace_back(field_of(sections.fields("steps"), key).label);
    rule += "---:|";
  }
  markdown_row(text, header);
  text += rule + "\n";
  const auto add_figures = [&](std::string_view label, std::string_view section) {
    std::vector<std::string> cells = {std::string(label)};
    for (const std::string_view key : ANSWER_KEYS) {
      cells.push_back(sections.text(section, key));
    }
    markdown_row(text, cells);
  };
  if (summary.periodic) {
    add_figures("wake-up", "wakeup");
    add_figures("compute", "steps");
    add_figures("response", "response");
  } else {
    add_figures("step", "steps");
  }
}

// The summary: the figures of the answer, one row a distribution (of a
// periodic profile wake-up, compute and response), then the sentences of
// the answer.
void add_summary(std::string& text, const ProfileSummary& summary, const Sections& sections) {
  text += "\n";
  if (summary.steps.count == 0) {
    text += summary.periodic ? "Times of the periodic steps: not measured, no step ran.\n"
                             : "Per-step latency: not measured, no timed step ran.\n";
  } else {
    add_figures_table(text, summary, sections);
  }
  text += "\n";
  if (summary.periodic) {
    text += "**" + escaped(summary.deadline.verdict) + "**\n\n";
  }
  if (const Field& unobserved = sections.at("steps", "unobserved_median_ns"); present(unobserved)) {
    const UnobservedMeaning meaning = unobserved_meaning(summary, sections);
    text += "- unobserved: " + display_text(unobserved) + " ns, " + meaning.which + ", " + meaning.how + "\n";
  }
  const Field& ratio = sections.at("bound", "step_to_bound_ratio");
  text += "- step/bound: " +
          (present(ratio)             ? display_text(ratio) + ", " + ratio_meaning(sections)
           : summary.steps.count == 0 ? std::string("not measured, no step ran")
                                      : std::string("not measurable (the bound measured 0 ns)")) +
          "\n";
  text += "- checksum: " + checksum_text(summary, sections) + "\n";
  text += "- " + escaped(built_by(sections)) + "\n";
  text += "- " + escaped(ran_on(sections)) + "\n";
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
  const Sections sections(summary);
  std::string text = "# " + escaped(profile_title(sections)) + "\n";
  add_summary(text, summary, sections);
  add_cpus(text, summary);
  add_list(text, "Warnings", summary.noise.warnings);
  add_break(text, summary);
  std::string notes;
  add_items(notes, summary.notes);
  add_folded(text, "Notes: " + counted(summary.notes.size(), "note", "notes"), notes);
  std::string figures;
  for (const Section& section : sections.all()) {
    add_section(figures, section);
  }
  add_folded(text, "Every figure, section by section", figures);
  add_runs(text, summary);
  return text;
}

}  // namespace quendrix
