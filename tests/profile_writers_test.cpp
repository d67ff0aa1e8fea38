// The profile's outputs: the JSON parses and holds what the text shows, the
// CSV keeps its columns, and the SVG plot carries the figures.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json_checker.hpp"
#include "profile/statistics.hpp"
#include "profile/text_tools.hpp"
#include "profile/writers.hpp"
#include "profile_fixture.hpp"

namespace quendrix {
namespace {

using testing::JsonReader;
using testing::JsonValue;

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

// The first word after `prefix`: the value on a line such as "  p99  1003 ns".
std::string value_after(const std::vector<std::string>& lines, std::string_view prefix) {
  const std::vector<std::string> words = words_of(after(lines, prefix));
  return words.empty() ? std::string() : words.front();
}

std::string integer_text(const JsonValue& value) {
  EXPECT_EQ(value.kind, JsonValue::Kind::number);
  return value.text;
}

// The reader the JSON test relies on must refuse what a JSON parser refuses.
TEST(JsonReader, AcceptsJsonAndRefusesWhatIsNot) {
  const JsonValue value = JsonReader::parse(R"( {"a": [1, -2.5e3, true, null, "x\"y"], "b": {}} )");
  EXPECT_EQ(value["a"].items[1].number, -2500.0);
  EXPECT_EQ(value["a"].items[4].text, "x\"y");
  for (const char* bad : {R"({"a": 1,})", "[01]", R"({"a": 1 "b": 2})", "\"\x01\"", R"({"a": 1, "a": 2})",
                          "NaN", "[1.]", "[-]", "{} {}", R"({"a" 1})", "[1e]", "tru"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(JsonReader::parse(bad), std::runtime_error);
  }
}

class ProfileWriters : public ::testing::Test {
 protected:
  ProfileResults results_ = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
};

TEST_F(ProfileWriters, JsonParsesAndHoldsWhatTheTextShows) {
  const std::vector<std::string> text = lines_of(text_report(results_));
  const JsonValue json = JsonReader::parse(json_report(results_));

  EXPECT_EQ(json["schema"].text, "quendrix-profile/1");
  EXPECT_EQ(json["version"].text, "9.9.9");
  EXPECT_EQ(json["config"]["repetitions"].number, 3.0);
  EXPECT_EQ(json["config"]["cpu"].kind, JsonValue::Kind::null);
  EXPECT_EQ(json["platform"]["governor"].text, "odd \"governor\", with a comma");
  EXPECT_EQ(after(text, "Build: "),
            "Release; CPU: not pinned (started on 4); frequency governor: odd \"governor\", with a comma");

  // The per-step figures.
  const JsonValue& steps = json["steps"];
  EXPECT_EQ(integer_text(steps["count"]), "3003");
  EXPECT_NE(after(text, "Per-step latency of ").find("3003 timed steps"), std::string::npos);
  const struct {
    const char* label;
    const char* field;
  } integers[] = {{"  min ", "min_ns"}, {"  p50 ", "p50_ns"},     {"  p90 ", "p90_ns"},
                  {"  p99 ", "p99_ns"}, {"  p99.9 ", "p99_9_ns"}, {"  p99.99 ", "p99_99_ns"},
                  {"  max ", "max_ns"}};
  for (const auto& entry : integers) {
    SCOPED_TRACE(entry.field);
    EXPECT_EQ(value_after(text, entry.label), integer_text(steps[entry.field]));
  }
  EXPECT_EQ(value_after(text, "  mean "), fixed(steps["mean_ns"].number, 1));
  EXPECT_EQ(value_after(text, "  clock "), integer_text(json["clock"]["reading_p50_ns"]));
  // The known answers of the fixture: the tail's three slow steps are the
  // p99.99 and the maximum.
  EXPECT_EQ(steps["max_ns"].number, 157437.0);
  EXPECT_EQ(steps["p99_99_ns"].number, 157437.0);
  EXPECT_EQ(steps["min_ns"].number, 783.0);

  // The histogram rows, in the same order with the same counts.
  const JsonValue& histogram = json["histogram"];
  std::size_t row = 0;
  std::uint64_t counted = 0;
  const std::size_t header = [&] {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i].find("from ns") != std::string::npos) {
        return i;
      }
    }
    return text.size();
  }();
  ASSERT_LT(header, text.size());
  for (std::size_t i = header + 1; i < text.size() && !text[i].empty(); ++i, ++row) {
    SCOPED_TRACE(text[i]);
    ASSERT_LT(row, histogram.items.size());
    const std::vector<std::string> words = words_of(text[i]);
    ASSERT_GE(words.size(), 4U);
    EXPECT_EQ(words[0], integer_text(histogram.items[row]["from_ns"]));
    EXPECT_EQ(words[1], integer_text(histogram.items[row]["to_ns"]));
    EXPECT_EQ(words[2], integer_text(histogram.items[row]["count"]));
    counted += static_cast<std::uint64_t>(histogram.items[row]["count"].number);
  }
  EXPECT_EQ(row, histogram.items.size());
  EXPECT_EQ(counted, 3003U);

  // The runs, row by row.
  const JsonValue& runs = json["runs"];
  ASSERT_EQ(runs.items.size(), 3U);
  for (std::size_t i = 0; i < runs.items.size(); ++i) {
    SCOPED_TRACE(i);
    const JsonValue& run = runs.items[i];
    const std::vector<std::string> words = words_of(after(text, pad_left(decimal(i + 1), 6) + " "));
    ASSERT_EQ(words.size(), 7U);
    EXPECT_EQ(words[0], fixed(run["mean_ns"].number, 1));
    EXPECT_EQ(words[1], integer_text(run["min_ns"]));
    EXPECT_EQ(words[2], integer_text(run["p50_ns"]));
    EXPECT_EQ(words[3], integer_text(run["p99_ns"]));
    EXPECT_EQ(words[4], integer_text(run["max_ns"]));
    EXPECT_EQ(words[5], fixed(run["step_to_bound_ratio"].number, 3));
    EXPECT_DOUBLE_EQ(run["step_to_bound_ratio"].number, run["mean_ns"].number / run["bound_mean_ns"].number);
    EXPECT_EQ(words[6], fixed(run["checksum"].number, 4));
    EXPECT_EQ(run["checksum"].number, testing::FIXTURE_CHECKSUM);  // round-trips exactly
  }

  const JsonValue& repetitions = json["repetitions"];
  EXPECT_EQ(value_after(text, "  median of the runs' means"), fixed(repetitions["mean_median_ns"].number, 1));
  EXPECT_EQ(after(text, "  median absolute deviation  "),
            fixed(repetitions["mean_mad_ns"].number, 1) + " ns (" +
                fixed(repetitions["spread_percent"].number, 2) + "% of the median)");
  EXPECT_EQ(after(text, "  lowest and highest mean    "),
            fixed(repetitions["mean_min_ns"].number, 1) + " ns, " +
                fixed(repetitions["mean_max_ns"].number, 1) + " ns");
  EXPECT_TRUE(repetitions["checksums_equal"].boolean);
  EXPECT_EQ(after(text, "  checksum                   "), "3177711982.4648 in every run");
  // The fixture's slow steps (52 us in run 1, 105 us in run 2, 157 us in
  // run 3) move each run's mean by 5%: above the threshold.
  EXPECT_TRUE(repetitions["unstable"].boolean);
  EXPECT_GT(repetitions["spread_percent"].number, 5.0);
  EXPECT_EQ(after(text, "  unstable: the runs' means spread by "),
            fixed(repetitions["spread_percent"].number, 2) +
                "% (median absolute deviation / median), more than 5%");

  const JsonValue& bound = json["bound"];
  EXPECT_EQ(bound["sine_calls_per_set"].number, 64.0);
  EXPECT_EQ(after(text, "  3000 sets: "), "mean " + fixed(bound["mean_ns"].number, 1) + " ns, p50 " +
                                              bound["p50_ns"].text + " ns, min " + bound["min_ns"].text +
                                              " ns");
  EXPECT_EQ(value_after(text, "  step mean / sine bound"), fixed(bound["step_to_bound_ratio"].number, 3));
  EXPECT_DOUBLE_EQ(bound["step_to_bound_ratio"].number, steps["mean_ns"].number / bound["mean_ns"].number);
  double lowest = 1e300;
  double highest = 0.0;
  for (const JsonValue& run : runs.items) {
    lowest = std::min(lowest, run["step_to_bound_ratio"].number);
    highest = std::max(highest, run["step_to_bound_ratio"].number);
  }
  EXPECT_EQ(after(text, "  run by run                 "),
            "from " + fixed(lowest, 3) + " to " + fixed(highest, 3));

  // The notes, the same sentences in both: not pinned, and a governor
  // other than "performance".
  std::vector<std::string> text_notes;
  for (const std::string& line : text) {
    if (line.starts_with("  - ")) {
      text_notes.push_back(line.substr(4));
    }
  }
  std::vector<std::string> json_notes;
  for (const JsonValue& note : json["notes"].items) {
    json_notes.push_back(note.text);
  }
  EXPECT_EQ(json_notes.size(), 2U);
  EXPECT_EQ(text_notes, json_notes);
}

TEST_F(ProfileWriters, JsonKeepsItsSchema) {
  const JsonValue json = JsonReader::parse(json_report(results_));
  EXPECT_EQ(json.keys,
            (std::vector<std::string>{"schema", "version", "config", "platform", "clock", "steps",
                                      "histogram", "runs", "repetitions", "bound", "notes", "not_running"}));
  for (const char* field : {"count", "min_ns", "mean_ns", "p50_ns", "p90_ns", "p99_ns", "p99_9_ns",
                            "p99_99_ns", "max_ns", "percentile_error_bound"}) {
    EXPECT_TRUE(json["steps"].has(field)) << field;
  }
  EXPECT_EQ(json["steps"]["percentile_error_bound"].number, 1.0 / 128.0);
  EXPECT_EQ(json["not_running"].keys,
            (std::vector<std::string>{"detected", "long_steps", "long_step_ns", "wall_ns", "cpu_ns"}));
}

TEST_F(ProfileWriters, JsonAndTextReportADifferingChecksum) {
  results_ = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture(), 2);
  const JsonValue json = JsonReader::parse(json_report(results_));
  EXPECT_FALSE(json["repetitions"]["checksums_equal"].boolean);
  EXPECT_NE(json["runs"].items[1]["checksum"].number, json["runs"].items[0]["checksum"].number);
  const std::vector<std::string> text = lines_of(text_report(results_));
  EXPECT_EQ(after(text, "  checksum                   "),
            "DIFFERS between runs that all start from the same state");
}

TEST_F(ProfileWriters, JsonOfAPinnedRunWithoutGovernor) {
  results_.setup.pinned_cpu = 2;
  results_.setup.governor.reset();
  results_.options.cpu = 2;
  const JsonValue json = JsonReader::parse(json_report(results_));
  EXPECT_EQ(json["config"]["cpu"].number, 2.0);
  EXPECT_EQ(json["platform"]["pinned_cpu"].number, 2.0);
  EXPECT_EQ(json["platform"]["governor"].kind, JsonValue::Kind::null);
  EXPECT_TRUE(json["notes"].items.empty());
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

TEST_F(ProfileWriters, CsvHasItsHeaderAndOneLineOfValues) {
  const std::vector<std::string> lines = lines_of(csv_report(results_));
  ASSERT_EQ(lines.size(), 2U);
  const std::vector<std::string> header = csv_fields(lines[0]);
  EXPECT_EQ(header, (std::vector<std::string>{"schema",          "version",
                                              "repetitions",     "iterations",
                                              "warmup",          "pinned_cpu",
                                              "build_type",      "optimized",
                                              "governor",        "clock_reading_p50_ns",
                                              "steps",           "min_ns",
                                              "mean_ns",         "p50_ns",
                                              "p90_ns",          "p99_ns",
                                              "p99_9_ns",        "p99_99_ns",
                                              "max_ns",          "run_mean_median_ns",
                                              "run_mean_mad_ns", "run_mean_min_ns",
                                              "run_mean_max_ns", "run_spread_percent",
                                              "unstable",        "checksum",
                                              "checksums_equal", "bound_mean_ns",
                                              "bound_p50_ns",    "step_to_bound_ratio",
                                              "not_running",     "long_steps",
                                              "wall_ns",         "cpu_ns"}));
  const std::vector<std::string> values = csv_fields(lines[1]);
  ASSERT_EQ(values.size(), header.size());
  const JsonValue json = JsonReader::parse(json_report(results_));
  const auto value = [&](std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) {
        return values[i];
      }
    }
    return std::string("(none)");
  };
  EXPECT_EQ(value("schema"), "quendrix-profile/1");
  EXPECT_EQ(value("governor"), "odd \"governor\", with a comma");
  EXPECT_EQ(value("pinned_cpu"), "");
  EXPECT_EQ(value("steps"), "3003");
  EXPECT_EQ(value("p99_ns"), json["steps"]["p99_ns"].text);
  EXPECT_EQ(value("p99_99_ns"), json["steps"]["p99_99_ns"].text);
  EXPECT_EQ(value("mean_ns"), json["steps"]["mean_ns"].text);
  EXPECT_EQ(value("checksum"), json["runs"].items[0]["checksum"].text);
  EXPECT_EQ(value("checksums_equal"), "true");
  EXPECT_EQ(value("step_to_bound_ratio"), json["bound"]["step_to_bound_ratio"].text);
  EXPECT_EQ(value("not_running"), "false");
  EXPECT_EQ(value("long_steps"), json["not_running"]["long_steps"].text);
  EXPECT_EQ(value("cpu_ns"), "");
}

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(ProfileWriters, SvgPlotsTheTailWithItsLabels) {
  const std::string svg = svg_plot(results_);
  const LatencySummary steps = summarize(results_.steps);
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(occurrences(svg, "<svg"), 1U);
  EXPECT_EQ(occurrences(svg, "<text"), occurrences(svg, "</text>"));
  for (const std::string& label :
       {"p50 " + decimal(steps.p50_ns) + " ns", "p99 " + decimal(steps.p99_ns) + " ns",
        "p99.9 " + decimal(steps.p99_9_ns) + " ns", "max " + decimal(steps.max_ns) + " ns",
        "step mean: " + fixed(steps.mean_ns, 1) + " ns", std::string("99.9%"),
        "64 sine calls alone: " + fixed(summarize(results_.bound).mean_ns, 1) + " ns"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  // 3003 steps: p99.99 needs ten thousand to stand apart from the maximum.
  EXPECT_EQ(svg.find(">p99.99 "), std::string::npos);
  // One curve, with a step for each bucket that holds samples.
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 1U);
  EXPECT_GT(occurrences(svg, " L"), 50U);

  results_.steps.clear();
  EXPECT_NE(svg_plot(results_).find(">no timed steps</text>"), std::string::npos);
}

}  // namespace
}  // namespace quendrix
