// The JSON document of a profile. Its schema is documented in docs/profile.md;
// fields appear in a fixed order, integers as integers, other numbers in
// their shortest round-trip form, and an absent value as null.
#include <cmath>
#include <optional>
#include <string>

#include "model/control_loop.hpp"
#include "profile/statistics.hpp"
#include "profile/text_tools.hpp"
#include "profile/writers.hpp"

namespace quendrix {
namespace {

// Builds one JSON object or array at a time, with two spaces per level.
class JsonWriter {
 public:
  // An empty key opens an object without a name, as the document's root and the elements of an
  // array need.
  void begin_object(std::string_view key = {}) { open(key, '{'); }
  void end_object() { close('}'); }
  void begin_array(std::string_view key) { open(key, '['); }
  void end_array() { close(']'); }

  // Every value and every opening bracket passes through here, which keeps commas and indentation
  // right in one place. The key is escaped but the value is appended as it stands, so callers must
  // hand over finished JSON.
  void raw(std::string_view key, std::string_view value) {
    separate();
    indent();
    if (!key.empty()) {
      text_ += json_string(key);
      text_ += ": ";
    }
    text_ += value;
  }
  void integer(std::string_view key, std::uint64_t value) { raw(key, decimal(value)); }
  // JSON has no infinity and no NaN: such a value is written as null.
  void number(std::string_view key, double value) {
    raw(key, std::isfinite(value) ? shortest(value) : std::string("null"));
  }
  void boolean(std::string_view key, bool value) { raw(key, value ? "true" : "false"); }
  void string(std::string_view key, std::string_view value) { raw(key, json_string(value)); }
  void null(std::string_view key) { raw(key, "null"); }

  // Moves the text out, so this has to be the last call, made once every object and array is
  // closed.
  std::string finish() {
    text_ += '\n';
    return std::move(text_);
  }

 private:
  // The bracket is written while depth_ and first_ still describe the parent, so it gets the
  // parent's comma and indentation. Only then does the state change to that of the new, empty
  // container.
  void open(std::string_view key, char bracket) {
    raw(key, std::string_view(&bracket, 1));
    ++depth_;
    first_ = true;
  }
  // The depth drops first, so that the bracket lines up with the line that opened it. If first_ is
  // still true nothing was written inside, and the result stays on one line as [] or {}. Each call
  // needs an earlier open: depth_ is unsigned and would wrap below zero.
  void close(char bracket) {
    --depth_;
    if (!first_) {
      text_ += '\n';
      indent();
    }
    text_ += bracket;
    // The container just closed is itself an element of its parent, so whatever follows there
    // needs a comma.
    first_ = false;
  }
  // Ends the previous line before a new element: at depth 0 nothing is added, so the text starts
  // with the root's bracket. Inside a container the first element gets a bare newline and later
  // ones a comma before it.
  void separate() {
    if (depth_ == 0) {
      return;
    }
    text_ += first_ ? "\n" : ",\n";
    first_ = false;
  }
  void indent() { text_.append(2 * depth_, ' '); }

  std::string text_;
  std::size_t depth_ = 0;
  // One flag serves every level: open sets it for the new container, and after close the parent is
  // known to have an element.
  bool first_ = true;
};

void optional_integer(JsonWriter& json, std::string_view key, std::optional<unsigned> value) {
  if (value) {
    json.integer(key, *value);
  } else {
    json.null(key);
  }
}

// Writes into the object the caller has open, so that steps and bound share the same field names.
void summary_fields(JsonWriter& json, const LatencySummary& summary) {
  json.integer("count", summary.count);
  json.integer("min_ns", summary.min_ns);
  json.number("mean_ns", summary.mean_ns);
  json.integer("p50_ns", summary.p50_ns);
  json.integer("p90_ns", summary.p90_ns);
  json.integer("p99_ns", summary.p99_ns);
  json.integer("p99_9_ns", summary.p99_9_ns);
  json.integer("p99_99_ns", summary.p99_99_ns);
  json.integer("max_ns", summary.max_ns);
}

}  // namespace

// Walks the results once, section by section, through a single JsonWriter. The writer does not
// check nesting, so each begin call here must keep its matching end call.
std::string json_report(const ProfileResults& results) {
  const ProfileOptions& options = results.options;
  const ProfileSetup& setup = results.setup;
  const LatencySummary steps = summarize(results.steps);
  const LatencySummary clock = summarize(results.clock);
  const LatencySummary bound = summarize(results.bound);
  const RepetitionSummary repetitions = summarize_runs(results.runs);

  JsonWriter json;
  json.begin_object();
  json.string("schema", PROFILE_SCHEMA);
  json.string("version", setup.version);

  json.begin_object("config");
  json.integer("repetitions", options.repetitions);
  json.integer("iterations", options.iterations);
  json.integer("warmup", options.warmup);
  // This is the CPU asked for; pinned_cpu below comes from the setup instead.
  optional_integer(json, "cpu", options.cpu);
  json.end_object();

  json.begin_object("platform");
  json.string("build_type", setup.build_type);
  json.boolean("optimized", setup.optimized);
  optional_integer(json, "pinned_cpu", setup.pinned_cpu);
  optional_integer(json, "start_cpu", setup.start_cpu);
  if (setup.governor) {
    json.string("governor", *setup.governor);
  } else {
    json.null("governor");
  }
  json.end_object();

  json.begin_object("clock");
  json.integer("pairs", clock.count);
  json.integer("reading_p50_ns", clock.p50_ns);
  json.integer("reading_min_ns", clock.min_ns);
  json.number("reading_mean_ns", clock.mean_ns);
  json.end_object();

  json.begin_object("steps");
  summary_fields(json, steps);
  json.number("percentile_error_bound", LatencyHistogram::RELATIVE_ERROR_BOUND);
  json.end_object();

  json.begin_array("histogram");
  for (const HistogramRow& row : histogram_rows(results.steps)) {
    json.begin_object();
    json.integer("from_ns", row.from_ns);
    // A to_ns of 0 is written as null, so that it is not read as a range ending at 0 ns.
    if (row.to_ns == 0) {
      json.null("to_ns");
    } else {
      json.integer("to_ns", row.to_ns);
    }
    json.integer("count", row.count);
    json.end_object();
  }
  json.end_array();

  json.begin_array("runs");
  std::uint64_t index = 0;
  for (const RunResult& run : results.runs) {
    json.begin_object();
    // Incremented before use, so the first run is number 1, as in the checksum mismatch message of
    // the entry point.
    json.integer("run", ++index);
    json.integer("iterations", run.iterations);
    json.number("mean_ns", run.mean_ns);
    json.integer("min_ns", run.min_ns);
    json.integer("p50_ns", run.p50_ns);
    json.integer("p99_ns", run.p99_ns);
    json.integer("max_ns", run.max_ns);
    json.number("checksum", run.checksum);
    json.number("bound_mean_ns", run.bound_mean_ns);
    if (const std::optional<double> run_ratio = bound_ratio(run)) {
      json.number("step_to_bound_ratio", *run_ratio);
    } else {
      json.null("step_to_bound_ratio");
    }
    json.end_object();
  }
  json.end_array();

  json.begin_object("repetitions");
  json.integer("count", repetitions.count);
  json.number("mean_median_ns", repetitions.median_ns);
  json.number("mean_mad_ns", repetitions.mad_ns);
  json.number("mean_min_ns", repetitions.min_ns);
  json.number("mean_max_ns", repetitions.max_ns);
  json.number("spread_percent", repetitions.spread_percent);
  json.boolean("unstable", repetitions.unstable);
  json.boolean("checksums_equal", repetitions.checksums_equal);
  json.end_object();

  json.begin_object("bound");
  json.integer("sine_calls_per_set", SENSOR_COUNT);
  summary_fields(json, bound);
  // Taken from the summaries of the whole profile, while the ratio in each element of runs comes
  // from that run alone.
  const std::optional<double> ratio = bound_ratio(steps, bound);
  if (ratio) {
    json.number("step_to_bound_ratio", *ratio);
  } else {
    json.null("step_to_bound_ratio");
  }
  json.end_object();

  json.begin_array("notes");
  for (const std::string& note : noise_notes(results)) {
    // The empty key makes each note a bare string in the array; without notes the array is written
    // as [].
    json.string({}, note);
  }
  json.end_array();

  const NotRunning found = not_running(results);
  json.begin_object("not_running");
  json.boolean("detected", found.detected());
  json.integer("long_steps", found.long_steps);
  json.integer("long_step_ns", found.long_step_ns);
  json.integer("wall_ns", found.wall_ns);
  if (found.cpu_ns) {
    json.integer("cpu_ns", *found.cpu_ns);
  } else {
    json.null("cpu_ns");
  }
  json.end_object();

  json.end_object();
  return json.finish();
}

}  // namespace quendrix
