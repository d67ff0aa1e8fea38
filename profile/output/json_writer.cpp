// The JSON document of a profile (docs/reference.md has its schema): the
// summary's sections as objects, then its lists. Integers are integers,
// other numbers the shortest text that reads back as the same double, an
// absent value (or a number that is not finite) null.
//
// The text is written piece by piece, as nlohmann/json's dump(2) would
// write the whole document, each value by the library itself: the document
// is never built as a tree beside its text, which for a thousand runs took
// several times the text's memory (and whose destruction itself needs
// memory, so that a profile short of it could not even fail cleanly).
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile/output/writers.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// The text of one value that holds no other: a number, a text, a yes or no,
// null. A text that is not UTF-8 (a host name, say) is written with U+FFFD
// in place of the bytes that are not, rather than failing the whole file.
std::string scalar_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json json_of(const FieldValue& value) {
  return std::visit(
      [](const auto& item) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::monostate>) {
          return nullptr;
        } else {
          return item;
        }
      },
      value);
}

// The objects and arrays of the document, opened and closed in turn, laid
// out as dump(2) lays them out: each member on a line of its own, indented
// by two spaces a level, an empty one as {} or [].
class JsonText {
 public:
  explicit JsonText(std::string& text) : text_(text) {}

  void open(char bracket) {
    start_value();
    text_ += bracket;
    has_members_.push_back(false);
  }
  void close(char bracket) {
    const bool had_members = has_members_.back();
    has_members_.pop_back();
    if (had_members) {
      text_ += '\n';
      text_.append(2 * has_members_.size(), ' ');
    }
    text_ += bracket;
  }
  void key(std::string_view name) {
    start_member();
    text_ += scalar_text(Json(name));
    text_ += ": ";
    after_key_ = true;
  }
  void value(const Json& scalar) {
    start_value();
    text_ += scalar_text(scalar);
  }

  // An object of `fields`, as a value.
  void object(const std::vector<Field>& fields) {
    open('{');
    for (const Field& field : fields) {
      key(field.key);
      value(json_of(field.value));
    }
    close('}');
  }

 private:
  void start_value() {
    if (!after_key_) {
      start_member();
    }
    after_key_ = false;
  }
  // A new member of the innermost object or array: after a comma if it is
  // not the first, on a line of its own.
  void start_member() {
    if (has_members_.empty()) {
      return;
    }
    text_ += has_members_.back() ? ",\n" : "\n";
    has_members_.back() = true;
    text_.append(2 * has_members_.size(), ' ');
  }

  std::string& text_;
  std::vector<bool> has_members_;  // of each open object or array, outermost first
  bool after_key_ = false;
};

// Room for the document, so that the text seldom grows by copying: about
// what a run, a row and a point take, and the rest.
std::size_t expected_size(const ProfileSummary& summary) {
  constexpr std::size_t PER_RUN = 1024;
  constexpr std::size_t PER_ROW = 96;
  constexpr std::size_t REST = 16384;
  const std::size_t before = summary.broke ? summary.broke->before.size() : 0;
  std::size_t rows = 0;
  for (const Distribution& distribution : summary.distributions) {
    rows += distribution.histogram.size() + distribution.curve.size();
  }
  for (const CpuSummary& cpu : summary.cpus) {
    for (const Distribution& distribution : cpu.distributions) {
      rows += distribution.histogram.size() + distribution.curve.size();
    }
  }
  return REST + PER_RUN * (summary.runs.size() + before + 4 * summary.cpus.size()) + PER_ROW * rows;
}

void add_histogram(JsonText& json, std::string_view key, const std::vector<HistogramRow>& rows) {
  json.key(key);
  json.open('[');
  for (const HistogramRow& row : rows) {
    json.open('{');
    json.key("from_ns");
    json.value(row.from_ns);
    json.key("to_ns");
    json.value(row.to_ns == 0 ? Json(nullptr) : Json(row.to_ns));
    json.key("count");
    json.value(row.count);
    json.close('}');
  }
  json.close(']');
}

void add_curve(JsonText& json, std::string_view key, const std::vector<CurvePoint>& points) {
  json.key(key);
  json.open('[');
  for (const CurvePoint& point : points) {
    json.open('{');
    json.key("value_ns");
    json.value(point.value_ns);
    json.key("count");
    json.value(point.count);
    json.close('}');
  }
  json.close(']');
}

// The histogram and the curve of each distribution of `distributions`,
// under its name (the compute time's as `histogram` and `curve`); with
// `all`, an empty wake-up and response where there is none.
void add_distributions(JsonText& json, const std::vector<Distribution>& distributions, bool all) {
  static const std::vector<HistogramRow> no_rows;
  static const std::vector<CurvePoint> no_points;
  for (const std::string_view key : {"compute", "wakeup", "response"}) {
    const auto found =
        std::find_if(distributions.begin(), distributions.end(),
                     [key](const Distribution& distribution) { return distribution.key == key; });
    if (found == distributions.end() && !all) {
      continue;
    }
    const std::string prefix = key == "compute" ? "" : std::string(key) + "_";
    add_histogram(json, prefix + "histogram", found == distributions.end() ? no_rows : found->histogram);
    add_curve(json, prefix + "curve", found == distributions.end() ? no_points : found->curve);
  }
}

}  // namespace

std::string json_report(const ProfileSummary& summary) {
  std::string text;
  text.reserve(expected_size(summary));
  JsonText json(text);
  json.open('{');
  json.key("schema");
  json.value(PROFILE_SCHEMA);
  json.key("version");
  json.value(summary.setup.provenance.version);
  for (const Section& section : summary_sections(summary)) {
    json.key(section.key);
    json.object(section.fields);
  }

  // Each distribution's histogram and curve: the compute time's (the
  // step's, back to back) as `histogram` and `curve`, as the first schemas
  // had them, and a periodic profile's wake-up and response too (empty back
  // to back, so that every file of the schema has the same fields).
  add_distributions(json, summary.distributions, true);
  json.key("cpus");
  json.open('[');
  for (const CpuSummary& cpu : summary.cpus) {
    json.open('{');
    for (const Field& field : cpu_fields(cpu)) {
      // The step count is the `count` of the object `steps` below: one key
      // of an object holds one value.
      if (field.key == "steps") {
        continue;
      }
      json.key(field.key);
      json.value(json_of(field.value));
    }
    // Each distribution in full, as the whole profile's: steps (the compute
    // time), wakeup, response.
    for (const Distribution& distribution : cpu.distributions) {
      json.key(distribution.key == "compute" ? std::string_view("steps") : distribution.key);
      json.object(distribution_fields(distribution.figures, "count"));
    }
    add_distributions(json, cpu.distributions, false);
    json.close('}');
  }
  json.close(']');
  json.key("runs");
  json.open('[');
  for (const RunSummary& run : summary.runs) {
    json.object(run_fields(run));
  }
  json.close(']');
  json.key("break_before");
  json.open('[');
  if (summary.broke) {
    for (const StepRecord& step : summary.broke->before) {
      json.object(step_fields(step));
    }
  }
  json.close(']');
  const auto texts = [&json](std::string_view name, const std::vector<std::string>& lines) {
    json.key(name);
    json.open('[');
    for (const std::string& line : lines) {
      json.value(line);
    }
    json.close(']');
  };
  texts("warnings", summary.noise.warnings);
  texts("notes", summary.notes);
  json.close('}');
  text += '\n';
  return text;
}

}  // namespace quendrix
