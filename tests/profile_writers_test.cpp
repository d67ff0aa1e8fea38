// The profile's outputs: the JSON parses and holds what the text shows, the
// CSV has a row per run and a summary row, every format carries the whole
// provenance, and the SVG plot carries the figures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile_fixture.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream stream{std::string(line)};
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

// The rest of the first line that starts with `prefix`; fails the test if
// there is none.
std::string after(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) {
      return line.substr(prefix.size());
    }
  }
  ADD_FAILURE() << "no line starts with '" << prefix << "'";
  return "";
}

// The paragraph that starts with the first line that starts with `prefix`,
// less the prefix, on one line: the text breaks a long one into lines that
// carry it on two columns further in.
std::string paragraph_after(const std::vector<std::string>& lines, std::string_view prefix) {
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (!line->starts_with(prefix)) {
      continue;
    }
    std::string text = line->substr(prefix.size());
    const std::string more(line->find_first_not_of(' ') + 2, ' ');
    for (++line; line != lines.end() && line->starts_with(more) && line->size() > more.size() &&
                 (*line)[more.size()] != ' ';
         ++line) {
      text += ' ' + line->substr(more.size());
    }
    return text;
  }
  ADD_FAILURE() << "no line starts with '" << prefix << "'";
  return "";
}

// The value of the field `label` in a column of labels: "  label   value".
std::string field_value(const std::vector<std::string>& lines, std::string_view label) {
  for (const std::string& line : lines) {
    const std::string start = "  " + std::string(label) + " ";
    if (line.starts_with(start)) {
      const std::size_t value = line.find_first_not_of(' ', start.size());
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  ADD_FAILURE() << "no field '" << label << "'";
  return "";
}

// The items of the list under `heading`, each on one line.
std::vector<std::string> listed(const std::vector<std::string>& lines, std::string_view heading) {
  std::vector<std::string> items;
  const auto start = std::find(lines.begin(), lines.end(), heading);
  for (auto line = start == lines.end() ? start : start + 1; line != lines.end(); ++line) {
    if (line->starts_with("  - ")) {
      items.push_back(line->substr(4));
    } else if (line->starts_with("    ") && !items.empty()) {
      items.back() += ' ' + line->substr(4);
    } else {
      break;
    }
  }
  return items;
}

// A JSON integer as the text shows it; fails the test for anything else.
std::string integer_text(const Json& value) {
  EXPECT_TRUE(value.is_number_unsigned()) << value.dump();
  return value.is_number_unsigned() ? decimal(value.get<std::uint64_t>()) : std::string();
}

// The back-to-back fixture's summary, its text report's lines and its JSON
// document.
class ProfileWriters : public ::testing::Test {
 protected:
  ProfileSummary summary_ =
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture()));
  std::vector<std::string> text_ = lines_of(text_report(summary_));
  Json json_ = Json::parse(json_report(summary_));
};

// The figure of the JSON at `path` ("/steps/mean_ns"), as the text shows
// it: an integer in decimal, another number with `decimals` digits after
// the point, yes or no, a text as it is, and "-" for null.
std::string json_text(const Json& json, std::string_view path, int decimals) {
  const Json& value = json.at(Json::json_pointer(std::string(path)));
  if (value.is_null()) {
    return "-";
  }
  if (value.is_boolean()) {
    return value.get<bool>() ? "yes" : "no";
  }
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_number_float() || decimals > 0) {
    return fixed(value.get<double>(), decimals);
  }
  return integer_text(value);
}

// A line of the text report and the figures of the JSON it shows: `line`
// with each {} replaced by the figure of the next of `paths` ("path" or
// "path:decimals"). Compared word by word from the start of a line of the
// text, so that neither the columns' padding nor what follows on the line
// matters.
struct TextOfJson {
  std::string line;
  std::vector<std::string> paths;
};

std::string expected_line(const Json& json, const TextOfJson& row) {
  std::string text;
  std::size_t next = 0;
  for (std::size_t at = 0; at < row.line.size(); ++at) {
    if (row.line.compare(at, 2, "{}") != 0) {
      text += row.line[at];
      continue;
    }
    const std::string& path = row.paths.at(next++);
    const std::size_t colon = path.find(':');
    text += json_text(json, path.substr(0, colon),
                      colon == std::string::npos ? 0 : std::stoi(path.substr(colon + 1)));
    ++at;
  }
  EXPECT_EQ(next, row.paths.size()) << row.line;
  return text;
}

// Whether a line of `lines` starts with the words of `expected`.
bool has_line(const std::vector<std::string>& lines, const std::string& expected) {
  const std::vector<std::string> words = words_of(expected);
  return std::any_of(lines.begin(), lines.end(), [&words](const std::string& line) {
    const std::vector<std::string> shown = words_of(line);
    return shown.size() >= words.size() && std::equal(words.begin(), words.end(), shown.begin());
  });
}

// Every figure the text lays out by hand is the JSON's: the text and the
// JSON print the same fields of the summary.
TEST_F(ProfileWriters, TheTextShowsWhatTheJsonHolds) {
  std::vector<TextOfJson> rows = {
      {"quendrix-profile {}: {} runs of {} warm-up and {} timed steps",
       {"/version", "/config/repetitions", "/config/warmup", "/config/iterations"}},
      {"pinned to CPU {} (started on CPU {})", {"/provenance/pinned_cpu", "/platform/start_cpu"}},
      {"frequency governor {}", {"/provenance/governor"}},
      {"scheduling obtained {}", {"/realtime/scheduling"}},
      {"memory locked {}", {"/realtime/memory_locked"}},
      {"idle wake-up limit (us) {}", {"/realtime/cpu_dma_latency_held_us"}},
      {"Per-step latency of {} timed steps, each from the clock reading that ended the step before",
       {"/steps/count"}},
      {"min {} ns", {"/steps/min_ns"}},
      {"mean {} ns", {"/steps/mean_ns:1"}},
      {"max {} ns", {"/steps/max_ns"}},
      {"total {} ns", {"/steps/total_ns"}},
      {"clock {} ns one clock reading and {} ns of bookkeeping, included in every step above",
       {"/clock/reading_p50_ns", "/clock/bookkeeping_ns:1"}},
      {"(median of {} back-to-back pairs; min {} ns)", {"/clock/pairs", "/clock/reading_min_ns"}},
      {"stalls {} steps above {} ns (10x p99),", {"/noise/stall_count", "/noise/stall_threshold_ns"}},
      {"Repetitions: {} runs of warm-up and timed phase,", {"/repetitions/count"}},
      {"median of the runs' means {} ns", {"/repetitions/mean_median_ns:1"}},
      {"median absolute deviation {} ns ({}% of the median)",
       {"/repetitions/mean_mad_ns:1", "/repetitions/spread_percent:2"}},
      {"lowest and highest mean {} ns, {} ns", {"/repetitions/mean_min_ns:1", "/repetitions/mean_max_ns:1"}},
      {"checksum {} in every run", {"/runs/0/checksum:4"}},
      {"{} sets: mean {} ns, p50 {} ns, min {} ns",
       {"/bound/count", "/bound/mean_ns:1", "/bound/p50_ns", "/bound/min_ns"}},
      {"step mean / sine bound {} (both means include one clock reading and one record)",
       {"/bound/step_to_bound_ratio:3"}},
      {"run by run from {} to {}", {"/bound/run_ratio_min:3", "/bound/run_ratio_max:3"}},
  };
  for (const Percentile& percentile : PERCENTILES) {
    rows.push_back({std::string(percentile.label) + " {} ns", {"/steps/" + std::string(percentile.key)}});
  }
  for (const char* run : {"/runs/0/", "/runs/1/", "/runs/2/"}) {
    std::vector<std::string> paths;
    for (const char* key : {"run", "mean_ns:1", "min_ns", "p50_ns", "p99_ns", "max_ns",
                            "step_to_bound_ratio:3", "checksum:4"}) {
      paths.push_back(run + std::string(key));
    }
    rows.push_back({"{} {} {} {} {} {} {} {}", paths});
  }
  for (const TextOfJson& row : rows) {
    const std::string expected = expected_line(json_, row);
    EXPECT_TRUE(has_line(text_, expected)) << "no line of the text starts with '" << expected << "'";
  }
}

// The fixture's known answers, and the figures of the JSON that follow from
// others of it.
TEST_F(ProfileWriters, TheJsonHoldsTheKnownFiguresOfTheFixture) {
  EXPECT_EQ(json_["schema"], "quendrix-profile/3");
  EXPECT_EQ(json_["version"], "9.9.9");
  EXPECT_EQ(json_["config"]["repetitions"], 3);
  EXPECT_TRUE(json_["config"]["cpu"].is_null());
  EXPECT_EQ(json_["platform"]["governor"], "odd \"governor\", with a comma");
  // The tail's three slow steps are the p99.99 and the maximum.
  const Json& steps = json_["steps"];
  EXPECT_EQ(steps["count"], 3003);
  EXPECT_EQ(steps["max_ns"], 157437);
  EXPECT_EQ(steps["p99_99_ns"], 157437);
  EXPECT_EQ(steps["min_ns"], 783);
  const Json& runs = json_["runs"];
  ASSERT_EQ(runs.size(), 3U);
  double lowest = 1e300;
  double highest = 0.0;
  for (const Json& run : runs) {
    EXPECT_EQ(run["iterations"], 1001);
    EXPECT_EQ(run["checksum"].get<double>(), testing::FIXTURE_CHECKSUM);  // round-trips exactly
    EXPECT_DOUBLE_EQ(run["step_to_bound_ratio"].get<double>(),
                     run["mean_ns"].get<double>() / run["bound_mean_ns"].get<double>());
    lowest = std::min(lowest, run["step_to_bound_ratio"].get<double>());
    highest = std::max(highest, run["step_to_bound_ratio"].get<double>());
  }
  const Json& bound = json_["bound"];
  EXPECT_EQ(bound["sine_calls_per_set"], 64);
  EXPECT_DOUBLE_EQ(bound["step_to_bound_ratio"].get<double>(),
                   steps["mean_ns"].get<double>() / bound["mean_ns"].get<double>());
  EXPECT_EQ(bound["run_ratio_min"].get<double>(), lowest);
  EXPECT_EQ(bound["run_ratio_max"].get<double>(), highest);
  // The fixture's slow steps (52 us in run 1, 105 us in run 2, 157 us in
  // run 3) move each run's mean by 5%: above the threshold.
  const Json& repetitions = json_["repetitions"];
  EXPECT_TRUE(repetitions["checksums_equal"].get<bool>());
  EXPECT_TRUE(repetitions["unstable"].get<bool>());
  EXPECT_GT(repetitions["spread_percent"].get<double>(), 5.0);
}

TEST_F(ProfileWriters, TheHistogramRowsInTextAndJson) {
  // The same rows in the same order with the same counts.
  const Json& histogram = json_["histogram"];
  std::size_t row = 0;
  std::uint64_t counted_samples = 0;
  const auto header = std::find_if(text_.begin(), text_.end(), [](const std::string& line) {
    return line.find("from ns") != std::string::npos;
  });
  ASSERT_NE(header, text_.end());
  for (auto line = header + 1; line != text_.end() && !line->empty(); ++line, ++row) {
    SCOPED_TRACE(*line);
    ASSERT_LT(row, histogram.size());
    const std::vector<std::string> words = words_of(*line);
    ASSERT_GE(words.size(), 4U);
    EXPECT_EQ(words[0], integer_text(histogram[row]["from_ns"]));
    EXPECT_EQ(words[1], integer_text(histogram[row]["to_ns"]));
    EXPECT_EQ(words[2], integer_text(histogram[row]["count"]));
    counted_samples += histogram[row]["count"].get<std::uint64_t>();
  }
  EXPECT_EQ(row, histogram.size());
  EXPECT_EQ(counted_samples, 3003U);
}

TEST_F(ProfileWriters, TheJsonCurveHoldsEverySampleOnceInRisingOrder) {
  std::uint64_t on_curve = 0;
  std::uint64_t previous = 0;
  for (const Json& point : json_["curve"]) {
    EXPECT_GT(point["value_ns"].get<std::uint64_t>(), previous);
    previous = point["value_ns"].get<std::uint64_t>();
    on_curve += point["count"].get<std::uint64_t>();
  }
  EXPECT_EQ(on_curve, 3003U);
  EXPECT_EQ(previous, 157437U);
}

TEST_F(ProfileWriters, TheWarningsAndNotesInTextAndJson) {
  // The same sentences in both: what the fixture's slow steps do; not
  // pinned, and a governor other than "performance".
  EXPECT_EQ(json_["noise"]["stall_count"], 3);
  EXPECT_TRUE(json_["noise"]["unstable"].get<bool>());
  // The spread, the stalls, and the runs' ratios, which the stalls move.
  EXPECT_EQ(json_["warnings"].size(), 3U);
  EXPECT_EQ(listed(text_, "Warnings"), json_["warnings"].get<std::vector<std::string>>());
  EXPECT_EQ(json_["notes"].size(), 2U);
  EXPECT_EQ(listed(text_, "Notes"), json_["notes"].get<std::vector<std::string>>());
}

TEST_F(ProfileWriters, JsonKeepsItsSchema) {
  const Json json = Json::parse(json_report(summary_));
  std::vector<std::string> keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"bound",
                                            "break",
                                            "break_before",
                                            "clock",
                                            "config",
                                            "cpus",
                                            "curve",
                                            "deadline",
                                            "histogram",
                                            "noise",
                                            "not_running",
                                            "notes",
                                            "platform",
                                            "provenance",
                                            "realtime",
                                            "repetitions",
                                            "response",
                                            "response_curve",
                                            "response_histogram",
                                            "runs",
                                            "schema",
                                            "steps",
                                            "stopped",
                                            "version",
                                            "wakeup",
                                            "wakeup_curve",
                                            "wakeup_histogram",
                                            "warnings"}));
  for (const char* field : {"count", "min_ns", "mean_ns", "p50_ns", "p90_ns", "p99_ns", "p99_9_ns",
                            "p99_99_ns", "max_ns", "percentile_error_bound"}) {
    EXPECT_TRUE(json["steps"].contains(field)) << field;
  }
  EXPECT_EQ(json["steps"]["percentile_error_bound"].get<double>(), 1.0 / 128.0);
  std::vector<std::string> stopped;
  for (const auto& item : json["not_running"].items()) {
    stopped.push_back(item.key());
  }
  EXPECT_EQ(stopped,
            (std::vector<std::string>{"cpu_ns", "detected", "long_step_ns", "long_steps", "wall_ns"}));
}

TEST_F(ProfileWriters, JsonAndTextReportADifferingChecksum) {
  summary_ =
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture(), 2));
  const Json json = Json::parse(json_report(summary_));
  EXPECT_FALSE(json["repetitions"]["checksums_equal"].get<bool>());
  EXPECT_NE(json["runs"][1]["checksum"], json["runs"][0]["checksum"]);
  const std::vector<std::string> text = lines_of(text_report(summary_));
  EXPECT_EQ(after(text, "  checksum                   "),
            "DIFFERS between runs that all start from the same state");
}

TEST_F(ProfileWriters, JsonOfAPinnedRunWithoutGovernor) {
  ProfileSetup setup = testing::setup_fixture();
  setup.pinned_cpu = 2;
  setup.governor.reset();
  RunOptions options = testing::options_fixture();
  options.cpu = 2;
  summary_ = summarize_profile(testing::profile_fixture(options, setup));
  const Json json = Json::parse(json_report(summary_));
  EXPECT_EQ(json["config"]["cpu"], 2);
  EXPECT_EQ(json["platform"]["pinned_cpu"], 2);
  EXPECT_TRUE(json["platform"]["governor"].is_null());
  EXPECT_TRUE(json["notes"].empty());
}

// RFC 4180 fields of one line.
std::vector<std::string> csv_fields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The lines of a CSV whose column `row` is one of `kinds`, the header first.
std::vector<std::string> csv_rows(const std::string& csv, std::initializer_list<std::string_view> kinds) {
  const std::vector<std::string> all = lines_of(csv);
  const std::vector<std::string> header = csv_fields(all.front());
  const auto row = static_cast<std::size_t>(std::find(header.begin(), header.end(), "row") - header.begin());
  std::vector<std::string> kept = {all.front()};
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::string kind = csv_fields(all[i]).at(row);
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
      kept.push_back(all[i]);
    }
  }
  return kept;
}

TEST_F(ProfileWriters, CsvHasTheRowsOfTheDistributionBeforeItsSummaryRow) {
  const std::string csv = csv_report(summary_);
  const std::vector<std::string> all = lines_of(csv);
  const std::vector<std::string> header = csv_fields(all.front());
  const auto column = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  EXPECT_EQ(csv_fields(all.back()).at(column("row")), "summary");
  // Back to back the one distribution, compute: its histogram's rows and its
  // curve's points hold every step, and nothing else.
  const Json json = Json::parse(json_report(summary_));
  for (const std::string_view kind : {"histogram", "curve"}) {
    SCOPED_TRACE(kind);
    std::uint64_t steps = 0;
    std::size_t rows = 0;
    for (const std::string& line : csv_rows(csv, {kind})) {
      const std::vector<std::string> values = csv_fields(line);
      if (values.at(column("row")) != kind) {
        continue;  // the header
      }
      ++rows;
      EXPECT_EQ(values.at(column("distribution")), "compute");
      EXPECT_EQ(values.at(column("schema")), std::string(PROFILE_SCHEMA));
      EXPECT_EQ(values.at(column("iterations")), "1001");
      EXPECT_EQ(values.at(column("mean_ns")), "");
      steps += std::stoull(values.at(column("bucket_count")));
    }
    EXPECT_EQ(rows, json[std::string(kind)].size());
    EXPECT_EQ(steps, 3003U);
  }
}

TEST_F(ProfileWriters, CsvHasARowPerRunAndAMarkedSummaryRow) {
  const std::vector<std::string> lines = csv_rows(csv_report(summary_), {"run", "summary"});
  ASSERT_EQ(lines.size(), 1U + 3U + 1U);
  const std::vector<std::string> header = csv_fields(lines[0]);
  const auto column = [&](std::string_view name) {
    const auto found = std::find(header.begin(), header.end(), name);
    EXPECT_NE(found, header.end()) << name;
    return static_cast<std::size_t>(found - header.begin());
  };
  // Every name once.
  std::vector<std::string> sorted = header;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

  const Json json = Json::parse(json_report(summary_));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> values = csv_fields(lines[i]);
    ASSERT_EQ(values.size(), header.size());
    EXPECT_EQ(values[column("schema")], "quendrix-profile/3");
    EXPECT_EQ(values[column("governor")], "odd \"governor\", with a comma");
    EXPECT_EQ(values[column("iterations")], "1001");
    const bool summary_row = i + 1 == lines.size();
    EXPECT_EQ(values[column("row")], summary_row ? "summary" : "run");
    const Json& figures = summary_row ? json["steps"] : json["runs"][i - 1];
    EXPECT_EQ(values[column("run")], summary_row ? "" : decimal(i));
    EXPECT_EQ(values[column("steps")], summary_row ? "3003" : "1001");
    for (const Percentile& percentile : PERCENTILES) {
      EXPECT_EQ(values[column(percentile.key)], integer_text(figures[percentile.key])) << percentile.key;
    }
    EXPECT_EQ(values[column("mean_ns")], figures["mean_ns"].dump());
    EXPECT_EQ(values[column("checksum")], json["runs"][0]["checksum"].dump());
    // The summary's own figures only in the summary row.
    EXPECT_EQ(values[column("repetitions_mean_median_ns")],
              summary_row ? json["repetitions"]["mean_median_ns"].dump() : "");
    EXPECT_EQ(values[column("noise_stall_count")], summary_row ? "3" : "");
    EXPECT_EQ(values[column("step_to_bound_ratio")],
              (summary_row ? json["bound"] : json["runs"][i - 1])["step_to_bound_ratio"].dump());
  }

  // Another profile has the same header, so its rows go under this one's.
  summary_ = summarize_profile(testing::profile_fixture(testing::options_fixture(), ProfileSetup{}, 2));
  EXPECT_EQ(lines_of(csv_report(summary_)).front(), lines[0]);
  // Differing checksums have no common one.
  EXPECT_EQ(csv_fields(lines_of(csv_report(summary_)).back())[column("checksum")], "");
}

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Every format names every field of the provenance with its value, each as
// the format writes such a text.
TEST_F(ProfileWriters, EveryFormatCarriesTheWholeProvenance) {
  const Provenance& provenance = summary_.setup.provenance;
  const Json json = Json::parse(json_report(summary_));
  const std::vector<std::string> text = lines_of(text_report(summary_));
  const std::string markdown = markdown_report(summary_);
  const std::string svg = svg_plot(summary_);
  const std::vector<std::string> csv = lines_of(csv_report(summary_));
  const std::vector<std::string> header = csv_fields(csv.front());
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    SCOPED_TRACE(field.key);
    const std::string& value = provenance.*field.value;
    ASSERT_FALSE(value.empty());
    const bool brand = field.value == &Provenance::cpu_model;
    EXPECT_EQ(json["provenance"][std::string(field.key)], value);
    EXPECT_TRUE(after(text, "  " + pad_right(field.label, 24)).starts_with(value));
    const std::string cell = brand ? R"(CPU <model> \| & \ "brand")" : value;
    EXPECT_NE(markdown.find("| " + std::string(field.label) + " | " + cell + " |"), std::string::npos);
    std::string in_svg;
    for (const char c : value) {
      in_svg += c == '"'   ? "&quot;"
                : c == '<' ? "&lt;"
                : c == '>' ? "&gt;"
                : c == '&' ? "&amp;"
                           : std::string(1, c);
    }
    EXPECT_NE(svg.find(std::string(field.label) + ": " + in_svg), std::string::npos);
    const auto column = std::find(header.begin(), header.end(), field.key);
    ASSERT_NE(column, header.end());
    for (std::size_t i = 1; i < csv.size(); ++i) {
      EXPECT_EQ(csv_fields(csv[i])[static_cast<std::size_t>(column - header.begin())], value);
    }
  }
}

// A profile read with the time-stamp counter, calibrated before the runs
// at 2596.126 MHz within 2 ppm over 20 ms, and over the whole profile at
// `run_ticks` per second within 0.02 ppm.
ProfileSummary tsc_summary(std::uint64_t run_ticks) {
  ProfileSetup setup = testing::setup_fixture();
  setup.provenance.clock = "TSC (rdtscp), calibrated against QueryPerformanceCounter";
  ClockChoice& clock = setup.clock;
  clock.uses_tsc = true;
  clock.source = setup.provenance.clock;
  clock.tsc = "invariant, with RDTSCP (CPUID); used, read with rdtscp";
  clock.calibration = calibration_between({0, 0, 100}, {200000, 51922520, 51922620}, 10000000);
  ProfileResults results = testing::profile_fixture(testing::options_fixture(), setup);
  results.run_calibration =
      calibration_between({0, 0, 100}, {10000000, run_ticks, run_ticks + 100}, 10000000);
  return summarize_profile(results);
}

// The clock's figures in every format, the same values; the time-stamp
// counter's calibration with them.
TEST(ClockInTheOutputs, EveryFormatShowsTheClocksFigures) {
  const ProfileSummary summary = tsc_summary(2596126000);
  const Json json = Json::parse(json_report(summary));
  const Json& clock = json["clock"];
  EXPECT_EQ(clock["granularity_ns"], 10);
  EXPECT_EQ(clock["claimed_resolution_ns"], 1);
  EXPECT_EQ(clock["bookkeeping_ns"], 2.5);
  EXPECT_EQ(clock["tsc"], "invariant, with RDTSCP (CPUID); used, read with rdtscp");
  EXPECT_DOUBLE_EQ(clock["tsc_frequency_hz"].get<double>(), 2596126000.0);
  EXPECT_EQ(clock["calibration_ns"], 20000000);
  EXPECT_DOUBLE_EQ(clock["calibration_uncertainty_ppm"].get<double>(), 100.0 / 51922520 * 1e6);
  EXPECT_DOUBLE_EQ(clock["run_tsc_frequency_hz"].get<double>(), 2596126000.0);
  EXPECT_DOUBLE_EQ(clock["run_drift_ppm"].get<double>(), 0.0);
  EXPECT_EQ(json["provenance"]["clock"], "TSC (rdtscp), calibrated against QueryPerformanceCounter");

  const std::vector<std::string> text = lines_of(text_report(summary));
  EXPECT_EQ(after(text, "Clock: "), "TSC (rdtscp), calibrated against QueryPerformanceCounter");
  EXPECT_EQ(field_value(text, "moves in steps of (ns)"), "10");
  EXPECT_EQ(field_value(text, "its rate (Hz)"), "2596126000");
  EXPECT_EQ(field_value(text, "uncertain by (ppm)"), "1.9");
  EXPECT_EQ(field_value(text, "bookkeeping a step (ns)"), "2.5");
  EXPECT_EQ(after(text, "  clock "),
            "          20 ns  one clock reading and 2.5 ns of bookkeeping, included in every step above");
  EXPECT_EQ(paragraph_after(text, "Percentiles are read"),
            " from a log-linear histogram: each is at most 0.78% above the exact sample, and the clock moves "
            "in steps of 10 ns.");

  const std::string markdown = markdown_report(summary);
  EXPECT_NE(markdown.find("\n## Clock\n"), std::string::npos);
  EXPECT_NE(markdown.find("| moves in steps of (ns) | 10 |"), std::string::npos);
  EXPECT_NE(markdown.find("| its rate (Hz) | 2596126000 |"), std::string::npos);

  const std::vector<std::string> csv = lines_of(csv_report(summary));
  const std::vector<std::string> header = csv_fields(csv.front());
  const std::vector<std::string> last = csv_fields(csv.back());
  const auto column = [&](std::string_view name) {
    const auto found = std::find(header.begin(), header.end(), name);
    EXPECT_NE(found, header.end()) << name;
    return found == header.end() ? std::string() : last[static_cast<std::size_t>(found - header.begin())];
  };
  EXPECT_EQ(column("clock_granularity_ns"), "10");
  EXPECT_EQ(column("clock_tsc_frequency_hz"), "2596126000");
  EXPECT_EQ(column("clock_calibration_ns"), "20000000");
  EXPECT_EQ(column("clock"), "TSC (rdtscp), calibrated against QueryPerformanceCounter");

  const std::string svg = svg_plot(summary);
  EXPECT_NE(svg.find("clock, moves in steps of (ns): 10"), std::string::npos);
  EXPECT_NE(svg.find("clock, its rate (Hz): 2596126000"), std::string::npos);
  EXPECT_NE(svg.find("; the clock moves in steps of 10 ns</text>"), std::string::npos);
}

TEST(ClockInTheOutputs, NotesWhatTheClockLeavesInDoubt) {
  const auto notes_of = [](const ProfileSummary& summary) {
    return Json::parse(json_report(summary))["notes"].get<std::vector<std::string>>();
  };
  const auto has = [](const std::vector<std::string>& notes, std::string_view start) {
    return std::any_of(notes.begin(), notes.end(),
                       [start](const std::string& note) { return note.starts_with(start); });
  };
  constexpr std::string_view DRIFT = "The time-stamp counter ran at ";
  constexpr std::string_view COARSE = "The clock moves in steps of ";
  // Within the uncertainties of both calibrations, no note; 100 ppm off
  // over the run, one.
  EXPECT_FALSE(has(notes_of(tsc_summary(2596126000)), DRIFT));
  const std::vector<std::string> drifted = notes_of(tsc_summary(2596385613));
  EXPECT_TRUE(has(drifted, DRIFT));
  EXPECT_NE(std::find(drifted.begin(), drifted.end(),
                      "The time-stamp counter ran at 2596.386 MHz over the whole profile, 100.00 ppm from "
                      "the rate it was calibrated at before the runs (2596.126 MHz, uncertain by 1.9 ppm): "
                      "the steps' times may be off by that share."),
            drifted.end());
  EXPECT_FALSE(has(drifted, COARSE));

  // A clock that moves in 100 ns, as the performance counter does, is a
  // tenth of the fixture's median step.
  ProfileSetup setup = testing::setup_fixture();
  setup.clock.note = "The time-stamp counter was not used: it could not be calibrated.";
  ProfileResults results = testing::profile_fixture(testing::options_fixture(), setup);
  results.clock_granularity_ns = 100;
  const std::vector<std::string> coarse = notes_of(summarize_profile(results));
  EXPECT_NE(std::find(coarse.begin(), coarse.end(),
                      "The clock moves in steps of 100 ns (measured), 11% of the median step: every time is "
                      "read to 100 ns, and so is every percentile."),
            coarse.end());
  EXPECT_NE(std::find(coarse.begin(), coarse.end(), setup.clock.note), coarse.end());
  EXPECT_FALSE(has(coarse, DRIFT));
}

TEST_F(ProfileWriters, MarkdownHasTheSectionsAndARowPerRun) {
  const std::vector<std::string> lines = lines_of(markdown_report(summary_));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "# quendrix-profile 9.9.9: 3 runs of 100 warm-up and 1001 timed steps");
  for (const Section& section : summary_sections(summary_)) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), "## " + std::string(section.title)), lines.end())
        << section.title;
  }
  const Json json = Json::parse(json_report(summary_));
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "| p99.9 | " + integer_text(json["steps"]["p99_9_ns"]) + " |"),
      lines.end());
  const auto runs = std::find(lines.begin(), lines.end(), "## Runs (times in ns)");
  ASSERT_NE(runs, lines.end());
  ASSERT_GT(lines.end() - runs, 6);
  EXPECT_TRUE(runs[2].starts_with("| run | count | min | mean | p50 |"));
  EXPECT_TRUE(runs[6].starts_with("| 3 | 1001 | "));
  // Every row of the table has the table's columns.
  for (auto line = runs + 4; line != runs + 7; ++line) {
    EXPECT_EQ(occurrences(*line, " |"), occurrences(runs[2], " |")) << *line;
  }
}

TEST_F(ProfileWriters, SvgPlotsTheTailWithItsLabels) {
  const std::string svg = svg_plot(summary_);
  const LatencySummary& steps = summary_.steps;
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(occurrences(svg, "<svg"), 1U);
  EXPECT_EQ(occurrences(svg, "<text"), occurrences(svg, "</text>"));
  for (const std::string& label :
       {"p50 " + decimal(steps.at(P50)) + " ns", "p99 " + decimal(steps.at(P99)) + " ns",
        "p99.9 " + decimal(steps.at(P99_9)) + " ns", "max " + decimal(steps.max_ns) + " ns",
        "step mean: " + fixed(steps.mean_ns, 1) + " ns", std::string("99.9%"),
        "64 sine calls alone: " + fixed(summary_.bound.mean_ns, 1) + " ns"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  // 3003 steps: p99.99 needs ten thousand to stand apart from the maximum.
  EXPECT_EQ(svg.find(">p99.99 "), std::string::npos);
  // One curve, with a step for each bucket that holds samples.
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 1U);
  EXPECT_EQ(occurrences(svg, " L"), 2 * summary_.curve.size() - 1);

  ProfileResults empty = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
  empty.steps.clear();
  summary_ = summarize_profile(empty);
  EXPECT_NE(svg_plot(summary_).find(">no timed steps</text>"), std::string::npos);
}

TEST_F(ProfileWriters, SvgOverlayHasACurveAndALabelForEachResult) {
  const std::vector<PlotCurve> curves = {{"base <a>", summary_.curve}, {"new & b", {{900, 10}, {2000, 1}}}};
  const std::string svg = svg_overlay("Two results", "a subtitle", curves, {"one", "two"});
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 2U);
  EXPECT_NE(svg.find(">base &lt;a&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">new &amp; b</text>"), std::string::npos);
  EXPECT_NE(svg.find(">one; two</text>"), std::string::npos);
}

// Every line of the text report fits TEXT_COLUMNS: back to back, and
// periodic with a break, with a provenance value, a timer's name and
// sentences longer than a line, each carried on in the lines after it.
TEST(TextReport, EveryLineFitsTheColumnsAndLongTextGoesOnBelow) {
  const std::string flags =
      "-O3 -ffp-contract=off -march=native -mtune=native -fno-omit-frame-pointer "
      "-fsanitize=address,undefined "
      "-fno-sanitize-recover=all";
  ProfileSetup setup = testing::setup_fixture();
  setup.provenance.flags = flags;
  ProfileResults back_to_back = testing::profile_fixture(testing::options_fixture(), setup);
  setup.pinned_cpu = 3;
  setup.realtime = testing::realtime_fixture();
  ProfileResults periodic = testing::periodic_fixture(setup, true);
  periodic.periodic->timer = "clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME), timer slack 1 ns";
  for (const ProfileResults* results : {&back_to_back, &periodic}) {
    const std::vector<std::string> lines = lines_of(text_report(summarize_profile(*results)));
    for (const std::string& line : lines) {
      EXPECT_LE(display_width(line), TEXT_COLUMNS) << line;
    }
    // The flags, and below them the rest of them in the value's column.
    const auto field = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("  compile flags ");
    });
    ASSERT_NE(field, lines.end());
    std::string value = field->substr(field->find_first_not_of(' ', 16));
    const std::string column(26, ' ');
    for (auto line = field + 1; line != lines.end() && line->starts_with(column); ++line) {
      value += ' ' + line->substr(column.size());
    }
    EXPECT_EQ(value, flags);
  }
  EXPECT_EQ(paragraph_after(lines_of(text_report(summarize_profile(periodic))), "  woken by "),
            "clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME), timer slack 1 ns");
}

// A bar's length is in proportion to 1 + log2 of its row's count: rows of
// 1, 2, 4, ..., 4096 samples have 40 (k + 1) / 13 marks, rounded, so the
// single sample of a tail shows, and a doubling always adds three or four.
TEST(TextReport, TheHistogramsBarsAreOnALogScale) {
  ProfileResults results = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
  results.steps.clear();
  for (unsigned k = 0; k <= 12; ++k) {
    // 2^(k + 4) starts a row of its own.
    for (std::uint64_t i = 0; i < (std::uint64_t{1} << k); ++i) {
      results.steps.record(std::uint64_t{1} << (k + 4));
    }
  }
  const std::vector<std::string> text = lines_of(text_report(summarize_profile(results)));
  const auto header = std::find_if(text.begin(), text.end(), [](const std::string& line) {
    return line.find("from ns") != std::string::npos;
  });
  ASSERT_NE(header, text.end());
  EXPECT_NE(header[-1].find("the bars on a log scale"), std::string::npos) << header[-1];
  unsigned k = 0;
  for (auto line = header + 1; line != text.end() && !line->empty(); ++line) {
    const std::vector<std::string> words = words_of(*line);
    ASSERT_GE(words.size(), 4U) << *line;
    if (words[2] == "0") {
      EXPECT_EQ(words.size(), 4U) << "an empty row has no bar: " << *line;
      continue;
    }
    SCOPED_TRACE(*line);
    ASSERT_EQ(words.size(), 5U);
    EXPECT_EQ(words[2], decimal(std::uint64_t{1} << k));
    EXPECT_EQ(words[4], std::string(static_cast<std::size_t>(std::lround(40.0 * (k + 1) / 13.0)), '#'));
    ++k;
  }
  EXPECT_EQ(k, 13U);
}

// A count of one takes the singular everywhere the text counts something.
TEST(TextReport, ACountOfOneIsSingular) {
  ProfileResults results;
  results.options.repetitions = 1;
  results.options.iterations = 1;
  results.options.warmup = 1;
  results.setup = testing::setup_fixture();
  results.clock.record(20);
  LatencyHistogram steps;
  steps.record(800);
  LatencyHistogram bound;
  bound.record(700);
  results.steps.merge(steps);
  results.bound.merge(bound);
  results.runs.push_back(summarize_run(steps, bound, testing::FIXTURE_CHECKSUM));
  const ProfileSummary summary = summarize_profile(results);
  const std::vector<std::string> text = lines_of(text_report(summary));
  EXPECT_EQ(text.front(), "quendrix-profile 9.9.9: 1 run of 1 warm-up and 1 timed step");
  EXPECT_EQ(after(text, "Per-step latency of "),
            "1 timed step, each from the clock reading that ended the step before");
  EXPECT_NE(after(text, "                         (median of ").find("1 back-to-back pair;"),
            std::string::npos);
  EXPECT_TRUE(after(text, "  1 ").starts_with("set: mean 700.0 ns"));
  EXPECT_TRUE(after(text, "Repetitions: ").starts_with("1 run of "));
  EXPECT_EQ(field_value(text, "checksum"), "3177711982.4648 (one run)");
  EXPECT_EQ(lines_of(markdown_report(summary)).front(),
            "# quendrix-profile 9.9.9: 1 run of 1 warm-up and 1 timed step");
  EXPECT_NE(svg_plot(summary).find(">1 timed step in 1 run of 1 (after 1 warm-up step each); "),
            std::string::npos);
}

// A periodic profile that broke: the three times of every step, the
// deadline, the break's evidence and the real-time setup.
class PeriodicWriters : public ::testing::Test {
 protected:
  static ProfileSetup setup() {
    ProfileSetup setup = testing::setup_fixture();
    setup.pinned_cpu = 3;
    setup.realtime = testing::realtime_fixture();
    return setup;
  }

  ProfileResults results_ = testing::periodic_fixture(setup(), true);
  ProfileSummary summary_ = summarize_profile(results_);
};

// The JSON is written piece by piece, never built as a tree: its text is
// the one the JSON library writes for the same document, byte for byte (a
// back-to-back profile, and one that broke, with its steps before the
// break), whatever its texts hold (a host name that is not UTF-8, a quote).
TEST_F(PeriodicWriters, JsonIsTheLibrarysOwnTextOfTheSameDocument) {
  ProfileSummary odd =
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture()));
  odd.setup.provenance.host = "h\xff\"st\\\n";
  odd.notes.clear();
  odd.noise.warnings.clear();
  for (const ProfileSummary* summary : {&summary_, &odd}) {
    const std::string text = json_report(*summary);
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(text, document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
  }
}

TEST_F(PeriodicWriters, JsonHoldsTheThreeTimesOfEveryStepAndTheDeadline) {
  const Json json = Json::parse(json_report(summary_));
  const struct {
    const char* section;
    const LatencyHistogram& histogram;
  } figures[] = {{"wakeup", results_.periodic->wakeup},
                 {"steps", results_.steps},
                 {"response", results_.periodic->response}};
  for (const auto& figure : figures) {
    SCOPED_TRACE(figure.section);
    const Json& section = json[figure.section];
    EXPECT_EQ(section["count"], 504U);
    EXPECT_EQ(section["min_ns"], figure.histogram.min());
    EXPECT_EQ(section["p99_ns"], figure.histogram.value_at(P99));
    EXPECT_EQ(section["max_ns"], figure.histogram.max());
  }
  // Response is wake-up plus compute, step by step: the exact totals agree.
  EXPECT_EQ(json["response"]["total_ns"].get<std::uint64_t>(),
            json["wakeup"]["total_ns"].get<std::uint64_t>() + json["steps"]["total_ns"].get<std::uint64_t>());

  const Json& deadline = json["deadline"];
  EXPECT_EQ(deadline["deadline_ns"], testing::FIXTURE_DEADLINE_NS);
  EXPECT_EQ(deadline["misses"], 5U);  // the five late steps of the first run
  EXPECT_DOUBLE_EQ(deadline["miss_rate_percent"].get<double>(), 5.0 * 100.0 / 504.0);
  EXPECT_EQ(deadline["longest_miss_run"], 1U);
  EXPECT_EQ(deadline["overruns"], 1U);
  EXPECT_EQ(deadline["skipped_releases"], 2U);
  EXPECT_EQ(deadline["after_overrun"], std::string(AFTER_OVERRUN));
  EXPECT_EQ(json["config"]["period_ns"], testing::FIXTURE_PERIOD_NS);

  const Json& runs = json["runs"];
  ASSERT_EQ(runs.size(), 2U);
  EXPECT_EQ(runs[0]["deadline_misses"], 5U);
  EXPECT_EQ(runs[1]["deadline_misses"], 0U);
  EXPECT_EQ(runs[0]["wakeup_max_ns"], 29000U + 499U);
  EXPECT_EQ(runs[1]["iterations"], 4U);

  const Json& broke = json["break"];
  EXPECT_EQ(broke["run"], 2U);
  EXPECT_EQ(broke["step"], 4U);
  EXPECT_EQ(broke["since_start_ns"], 3 * testing::FIXTURE_PERIOD_NS);
  EXPECT_EQ(broke["response_ns"], 40600U);
  EXPECT_EQ(broke["threshold_ns"], 40000U);
  ASSERT_EQ(json["break_before"].size(), 3U);
  EXPECT_EQ(json["break_before"][2]["step"], 3U);

  const Json& realtime = json["realtime"];
  EXPECT_EQ(realtime["scheduling"], "SCHED_FIFO at priority 80");
  EXPECT_EQ(realtime["scheduling_priority"], 80U);
  EXPECT_EQ(realtime["memory_locked"], true);
  EXPECT_EQ(realtime["cpu_isolated"], false);
  EXPECT_EQ(realtime["smt_siblings_online"], "10");
  EXPECT_EQ(realtime["rt_runtime_us"], 950000U);
  EXPECT_EQ(realtime["timer"], "scripted timer");
}

TEST_F(PeriodicWriters, TextShowsTheThreeTimesSideBySideTheDeadlineAndTheBreak) {
  const std::string report = text_report(summary_);
  const std::vector<std::string> text = lines_of(report);
  EXPECT_EQ(text.front(),
            "quendrix-profile 9.9.9: 2 runs of 10 warm-up and 500 timed steps, released every 1ms");
  // The p99 line of the table of the three times, after its header.
  const auto table = std::find_if(text.begin(), text.end(), [](const std::string& line) {
    return line.find("wake-up     compute    response") != std::string::npos;
  });
  const std::vector<std::string> p99 = words_of(after({table, text.end()}, "  p99 "));
  ASSERT_EQ(p99.size(), 4U);
  EXPECT_EQ(p99[0], decimal(results_.periodic->wakeup.value_at(P99)));
  EXPECT_EQ(p99[1], decimal(results_.steps.value_at(P99)));
  EXPECT_EQ(p99[2], decimal(results_.periodic->response.value_at(P99)));
  EXPECT_EQ(after(text, "  deadline "), "30us: 5 of 504 steps missed it (0.992%), at most 1 in a row");
  EXPECT_EQ(after(text, "  overruns: "), "1 step ended after the next release, and 2 releases were skipped");
  EXPECT_EQ(paragraph_after(text, "  after an overrun "), std::string(AFTER_OVERRUN));
  EXPECT_EQ(paragraph_after(text, "Stopped at step "),
            "4 of run 2, 3ms after the start of its timed steps: its response time 40600 ns is above "
            "--break-above 40us");
  EXPECT_EQ(words_of(after(text, "         4 ")),
            (std::vector<std::string>{"3000000", "39000", "1600", "40600", "<-", "above"}));
  EXPECT_EQ(after(text, "  scheduling obtained     "), "SCHED_FIFO at priority 80");
  EXPECT_EQ(after(text, "  SMT siblings online     "), "10");
  EXPECT_NE(report.find("CPU 3 shares its core with CPU 10 (SMT), online"), std::string::npos);
  EXPECT_NE(
      report.find("Real-time throttling is on: a real-time thread may run 950000 us of every 1000000 us"),
      std::string::npos);
  EXPECT_EQ(report.find("--priority N schedules it"), std::string::npos);  // it is scheduled in real time
}

TEST_F(PeriodicWriters, CsvMarkdownAndThePlotCarryThePeriodicFigures) {
  const std::vector<std::string> lines = csv_rows(csv_report(summary_), {"run", "summary"});
  ASSERT_EQ(lines.size(), 1U + 2U + 1U);
  const std::vector<std::string> header = csv_fields(lines[0]);
  const std::vector<std::string> last = csv_fields(lines.back());
  ASSERT_EQ(last.size(), header.size());
  const auto value = [&](std::string_view name) {
    const auto found = std::find(header.begin(), header.end(), name);
    return found == header.end() ? std::string("no column")
                                 : last[static_cast<std::size_t>(found - header.begin())];
  };
  EXPECT_EQ(value("deadline_misses"), "5");
  EXPECT_EQ(value("deadline_skipped_releases"), "2");
  EXPECT_EQ(value("break_step"), "4");
  EXPECT_EQ(value("wakeup_max_ns"), decimal(results_.periodic->wakeup.max()));
  EXPECT_EQ(value("scheduling"), "SCHED_FIFO at priority 80");

  const std::string markdown = markdown_report(summary_);
  EXPECT_NE(markdown.find("\n## Wake-up latency: release to the step's first reading (ns)\n"),
            std::string::npos);
  EXPECT_NE(markdown.find("\n## Deadline\n"), std::string::npos);
  EXPECT_NE(markdown.find("| 4 | 3000000 | 39000 | 1600 | 40600 |"), std::string::npos);

  const std::string svg = svg_plot(summary_);
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 3U);
  for (const std::string_view label : {">wake-up (release to the step's first reading): p50 ",
                                       ">compute (the step between its two readings): p50 ",
                                       ">response (release to the step's end): p50 "}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_NE(svg.find("scheduling obtained: SCHED_FIFO at priority 80"), std::string::npos);
}

TEST_F(ProfileWriters, ABackToBackProfileHasThePeriodicFieldsAbsent) {
  const Json json = Json::parse(json_report(summary_));
  for (const char* section : {"wakeup", "response", "deadline", "break"}) {
    SCOPED_TRACE(section);
    for (const auto& item : json[section].items()) {
      EXPECT_TRUE(item.value().is_null()) << item.key();
    }
  }
  EXPECT_TRUE(json["break_before"].empty());
  EXPECT_TRUE(json["runs"][0]["wakeup_p99_ns"].is_null());
  const std::string text = text_report(summary_);
  for (const std::string_view absent : {"Periodic steps", "wake-up p99", "Stopped at step"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

}  // namespace
}  // namespace quendrix
