// The CSV form of a profile: a header line, one row for each run, and a
// last row, marked "summary" in the column "row", for the whole profile.
// Every row carries the schema and the provenance, and every file of one
// schema has the same header, so the rows of many profiles can be put
// together under one header (the columns are in docs/profile.md). An absent
// value is an empty field.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// A CSV field: as it is, or quoted when it holds a comma, a quote or a line
// break (RFC 4180).
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"') {
      result += '"';
    }
    result += c;
  }
  result += '"';
  return result;
}

std::string csv_value(const FieldValue& value) {
  return std::visit(
      [](const auto& item) -> std::string {
        using Type = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Type, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<Type, std::uint64_t>) {
          return decimal(item);
        } else if constexpr (std::is_same_v<Type, double>) {
          return std::isfinite(item) ? shortest(item) : std::string();
        } else if constexpr (std::is_same_v<Type, bool>) {
          return item ? "true" : "false";
        } else {
          return csv_field(item);
        }
      },
      value);
}

// One row's columns: names and values.
struct Row {
  std::vector<std::string> names;
  std::vector<std::string> values;

  void add(std::string name, const FieldValue& value) {
    // A column the row already has (the summary's bound mean, which is
    // also the bound section's mean) is not repeated.
    for (const std::string& existing : names) {
      if (existing == name) {
        return;
      }
    }
    names.push_back(std::move(name));
    values.push_back(csv_value(value));
  }
};

// The sections whose fields only the summary row fills, with their names
// as prefixes: the steps are the row's own figures, the provenance, the
// configuration and the real-time setup are in every row, the platform's
// fields are in the provenance.
constexpr std::array<std::string_view, 9> SUMMARY_SECTIONS = {
    "clock", "wakeup", "response", "deadline", "repetitions", "bound", "noise", "not_running", "break"};

bool is_summary_section(std::string_view key) {
  return std::find(SUMMARY_SECTIONS.begin(), SUMMARY_SECTIONS.end(), key) != SUMMARY_SECTIONS.end();
}

// A row's own figures: those of `run`, or of the whole profile when it is
// null (no run number; the runs' checksum when they all agree).
std::vector<Field> row_figures(const ProfileSummary& summary, const RunSummary* run) {
  if (run != nullptr) {
    return run_fields(*run, "steps");
  }
  RunSummary whole;
  whole.result.steps = summary.steps;
  whole.result.bound_mean_ns = summary.bound.mean_ns;
  whole.result.wakeup = summary.wakeup;
  whole.result.response = summary.response;
  whole.result.deadline = summary.deadline.counts;
  whole.step_to_bound_ratio = summary.step_to_bound_ratio;
  whole.periodic = summary.periodic;
  std::vector<Field> figures = run_fields(whole, "steps");
  const bool common = summary.repetitions.checksums_equal && !summary.runs.empty();
  for (Field& field : figures) {
    if (field.key == "run") {
      field.value = {};
    } else if (field.key == "checksum") {
      field.value = common ? FieldValue{summary.runs.front().result.checksum} : FieldValue{};
    }
  }
  return figures;
}

// The fields of `section` as columns named `prefix` and the field's key;
// empty ones unless `filled`.
void add_section(Row& row, const Section& section, std::string_view prefix, bool filled) {
  for (const Field& field : section.fields) {
    row.add(std::string(prefix) + std::string(field.key), filled ? field.value : FieldValue{});
  }
}

// The columns of one row: `run` is a run, or null for the summary row.
Row row_of(const ProfileSummary& summary, const std::vector<Section>& sections, const RunSummary* run) {
  Row row;
  row.add("schema", std::string(PROFILE_SCHEMA));
  row.add("row", std::string(run == nullptr ? "summary" : "run"));
  const std::vector<Field> figures = row_figures(summary, run);
  row.add("run", figures.front().value);
  for (const std::string_view key : {"provenance", "config", "realtime"}) {
    const auto section = std::find_if(sections.begin(), sections.end(),
                                      [key](const Section& candidate) { return candidate.key == key; });
    if (section != sections.end()) {
      add_section(row, *section, "", true);
    }
  }
  for (const Field& field : figures) {
    row.add(std::string(field.key), field.value);
  }
  for (const Section& section : sections) {
    if (is_summary_section(section.key)) {
      add_section(row, section, std::string(section.key) + "_", run == nullptr);
    }
  }
  return row;
}

void add_line(std::string& text, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text += i == 0 ? "" : ",";
    text += fields[i];
  }
  text += '\n';
}

}  // namespace

std::string csv_report(const ProfileSummary& summary) {
  const std::vector<Section> sections = summary_sections(summary);
  const Row last = row_of(summary, sections, nullptr);
  std::string text;
  add_line(text, last.names);
  for (const RunSummary& run : summary.runs) {
    add_line(text, row_of(summary, sections, &run).values);
    if (&run == &summary.runs.front()) {
      // Room for the rest, each line about as long as the first run's.
      text.reserve(text.size() * (summary.runs.size() + 2) / 2);
    }
  }
  add_line(text, last.values);
  return text;
}

}  // namespace quendrix
