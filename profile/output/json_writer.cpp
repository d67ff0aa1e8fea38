// The JSON document of a profile (docs/profile.md has its schema): the
// summary's sections as objects, then its lists. Integers are integers,
// other numbers the shortest text that reads back as the same double, an
// absent value (or a number that is not finite) null.
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "profile/output/writers.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::ordered_json;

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

Json object_of(const std::vector<Field>& fields) {
  Json object = Json::object();
  for (const Field& field : fields) {
    object[std::string(field.key)] = json_of(field.value);
  }
  return object;
}

Json histogram_of(const std::vector<HistogramRow>& rows) {
  Json histogram = Json::array();
  for (const HistogramRow& row : rows) {
    histogram.push_back({{"from_ns", row.from_ns},
                         {"to_ns", row.to_ns == 0 ? Json(nullptr) : Json(row.to_ns)},
                         {"count", row.count}});
  }
  return histogram;
}

Json curve_of(const std::vector<CurvePoint>& points) {
  Json curve = Json::array();
  for (const CurvePoint& point : points) {
    curve.push_back({{"value_ns", point.value_ns}, {"count", point.count}});
  }
  return curve;
}

// The histogram and the curve of each distribution, under its name; the
// compute time's as `histogram` and `curve`, as the first schemas had them.
void add_distributions(Json& object, const std::vector<Distribution>& distributions) {
  for (const Distribution& distribution : distributions) {
    const std::string prefix = distribution.key == "compute" ? "" : std::string(distribution.key) + "_";
    object[prefix + "histogram"] = histogram_of(distribution.histogram);
    object[prefix + "curve"] = curve_of(distribution.curve);
  }
}

}  // namespace

std::string json_report(const ProfileSummary& summary) {
  Json document = Json::object();
  document["schema"] = PROFILE_SCHEMA;
  document["version"] = summary.setup.provenance.version;
  for (const Section& section : summary_sections(summary)) {
    document[std::string(section.key)] = object_of(section.fields);
  }

  document["histogram"] = histogram_of(summary.histogram);
  document["curve"] = curve_of(summary.curve);
  // A periodic profile's wake-up and response too; empty back to back.
  for (const std::string_view key : {"wakeup", "response"}) {
    document[std::string(key) + "_histogram"] = Json::array();
    document[std::string(key) + "_curve"] = Json::array();
  }
  add_distributions(document, summary.distributions);
  Json& cpus = document["cpus"] = Json::array();
  for (const CpuSummary& cpu : summary.cpus) {
    Json object = object_of(cpu_fields(cpu));
    // Each distribution in full, as the whole profile's: steps (the compute
    // time), wakeup, response.
    for (const Distribution& distribution : cpu.distributions) {
      object[distribution.key == "compute" ? std::string("steps") : std::string(distribution.key)] =
          object_of(distribution_fields(distribution.figures, "count"));
    }
    add_distributions(object, cpu.distributions);
    cpus.push_back(std::move(object));
  }
  Json& runs = document["runs"] = Json::array();
  for (const RunSummary& run : summary.runs) {
    runs.push_back(object_of(run_fields(run)));
  }
  Json& before = document["break_before"] = Json::array();
  if (summary.broke) {
    for (const StepRecord& step : summary.broke->before) {
      before.push_back(object_of(step_fields(step)));
    }
  }
  document["warnings"] = summary.noise.warnings;
  document["notes"] = summary.notes;

  // A text that is not UTF-8 (a host name, say) is written with U+FFFD in
  // place of the bytes that are not, rather than failing the whole file.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quendrix
