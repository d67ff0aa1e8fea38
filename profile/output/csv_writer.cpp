// The CSV form of a profile: a header line, one row for each run (marked
// "run" in the column "row"), with one loop per CPU one for each CPU
// ("cpu"), then one for each histogram row ("histogram") and each curve
// point ("curve") of every distribution, and a last row, marked "summary",
// for the whole profile.
// Every row carries the schema and the provenance, and every file of one
// schema has the same header, so the rows of many profiles can be put
// together under one header (the columns are in docs/reference.md). An absent
// value is an empty field.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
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

  // Empties the column `name`.
  void empty(std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        values[i].clear();
      }
    }
  }

  // Sets the column `name`, which the row has.
  void set(std::string_view name, const FieldValue& value) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        values[i] = csv_value(value);
      }
    }
  }
};

// The columns of a distribution's rows, after every other column: which
// distribution, and one bucket of its histogram (from_ns, to_ns) or of its
// curve (value_ns), with its count.
constexpr auto BUCKET_COLUMNS = std::to_array<std::string_view>(
    {"distribution", "bucket_from_ns", "bucket_to_ns", "bucket_value_ns", "bucket_count"});

// The sections whose fields only the summary row fills, with their names
// as prefixes: the steps are the row's own figures, the provenance, the
// configuration and the real-time setup are in every row, the platform's
// fields are in the provenance.
constexpr auto SUMMARY_SECTIONS =
    std::to_array<std::string_view>({"clock", "wakeup", "response", "deadline", "repetitions", "bound",
                                     "noise", "not_running", "break", "stopped"});

bool is_summary_section(std::string_view key) {
  return std::find(SUMMARY_SECTIONS.begin(), SUMMARY_SECTIONS.end(), key) != SUMMARY_SECTIONS.end();
}

// A row's own figures: those of `run`, or of the whole profile when it is
// null (no run number; the runs' checksum when they all agree).
std::vector<Field> row_figures(const ProfileSummary& summary, const RunSummary* run) {
  if (run != nullptr) {
    std::vector<Field> figures = run_fields(*run, "steps");
    // A CPU's row: its runs together, with no run number, and their
    // checksum where they agree (CpuSummary::checksum).
    if (run->run == 0) {
      const auto cpu = std::find_if(summary.cpus.begin(), summary.cpus.end(),
                                    [run](const CpuSummary& item) { return &item.whole == run; });
      for (Field& field : figures) {
        if (field.key == "run") {
          field.value = {};
        } else if (field.key == "checksum") {
          field.value =
              cpu != summary.cpus.end() && cpu->checksum ? FieldValue{*cpu->checksum} : FieldValue{};
        }
      }
    }
    return figures;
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
  const bool common =
      summary.repetitions.checksums_equal && !summary.runs.empty() && summary.checksums.step_counts <= 1;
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
  row.add("row", std::string(run == nullptr ? "summary" : run->run == 0 ? "cpu" : "run"));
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
  for (const std::string_view column : BUCKET_COLUMNS) {
    row.add(std::string(column), {});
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

// The rows of every distribution of `distributions` (of the CPU `cpu`, or
// of all for none): one per histogram row, then one per curve point, each
// with the columns of `like` and its own.
void add_distribution_rows(std::string& text, const Row& like, const std::vector<Distribution>& distributions,
                           std::optional<unsigned> cpu) {
  for (const Distribution& distribution : distributions) {
    Row row = like;
    row.set("loop_cpu", cpu ? FieldValue{std::uint64_t{*cpu}} : FieldValue{});
    row.set("distribution", std::string(distribution.key));
    row.set("row", std::string("histogram"));
    for (const HistogramRow& bucket : distribution.histogram) {
      row.set("bucket_from_ns", bucket.from_ns);
      row.set("bucket_to_ns", bucket.to_ns == 0 ? FieldValue{} : FieldValue{bucket.to_ns});
      row.set("bucket_count", bucket.count);
      add_line(text, row.values);
    }
    row.set("row", std::string("curve"));
    row.empty("bucket_from_ns");
    row.empty("bucket_to_ns");
    for (const CurvePoint& point : distribution.curve) {
      row.set("bucket_value_ns", point.value_ns);
      row.set("bucket_count", point.count);
      add_line(text, row.values);
    }
  }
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
  for (const CpuSummary& cpu : summary.cpus) {
    add_line(text, row_of(summary, sections, &cpu.whole).values);
  }
  // The distributions' rows carry what every row carries (the schema, the
  // provenance, the configuration and the setup), and no figure.
  Row blank;
  blank.names = last.names;
  blank.values.resize(last.names.size());
  for (const std::string_view key : {"provenance", "config", "realtime"}) {
    const auto section = std::find_if(sections.begin(), sections.end(),
                                      [key](const Section& candidate) { return candidate.key == key; });
    if (section != sections.end()) {
      for (const Field& field : section->fields) {
        blank.set(field.key, field.value);
      }
    }
  }
  blank.set("schema", std::string(PROFILE_SCHEMA));
  add_distribution_rows(text, blank, summary.distributions, std::nullopt);
  for (const CpuSummary& cpu : summary.cpus) {
    add_distribution_rows(text, blank, cpu.distributions, cpu.cpu);
  }
  add_line(text, last.values);
  return text;
}

}  // namespace quendrix
