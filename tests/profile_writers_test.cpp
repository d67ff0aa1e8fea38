// The profile's outputs: the JSON parses and holds what the text shows, the
// CSV has a row per run and a summary row, every format carries the whole
// provenance, and the SVG plot carries the figures.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/output/writers.hpp"
#include "profile_fixture.hpp"
#include "report/number_format.hpp"
#include "report/terminal_text.hpp"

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

// The first word after `prefix`: the value on a line such as "  p99  1003 ns".
std::string value_after(const std::vector<std::string>& lines, std::string_view prefix) {
  const std::vector<std::string> words = words_of(after(lines, prefix));
  return words.empty() ? std::string() : words.front();
}

// A JSON integer as the text shows it; fails the test for anything else.
std::string integer_text(const Json& value) {
  EXPECT_TRUE(value.is_number_unsigned()) << value.dump();
  return value.is_number_unsigned() ? decimal(value.get<std::uint64_t>()) : std::string();
}

class ProfileWriters : public ::testing::Test {
 protected:
  ProfileSummary summary_ =
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture()));
};

TEST_F(ProfileWriters, JsonParsesAndHoldsWhatTheTextShows) {
  const std::vector<std::string> text = lines_of(text_report(summary_));
  const Json json = Json::parse(json_report(summary_));

  EXPECT_EQ(json["schema"], "quendrix-profile/2");
  EXPECT_EQ(json["version"], "9.9.9");
  EXPECT_EQ(json["config"]["repetitions"], 3);
  EXPECT_TRUE(json["config"]["cpu"].is_null());
  EXPECT_EQ(json["platform"]["governor"], "odd \"governor\", with a comma");
  EXPECT_EQ(after(text, "  pinned to CPU           "), "not pinned (started on CPU 4)");

  // The per-step figures, every one of the percentile table.
  const Json& steps = json["steps"];
  EXPECT_EQ(integer_text(steps["count"]), "3003");
  EXPECT_NE(after(text, "Per-step latency of ").find("3003 timed steps"), std::string::npos);
  std::vector<std::pair<std::string, std::string>> integers = {{"  min ", "min_ns"}, {"  max ", "max_ns"}};
  for (const Percentile& percentile : PERCENTILES) {
    integers.emplace_back("  " + std::string(percentile.label) + " ", percentile.key);
  }
  for (const auto& [label, field] : integers) {
    SCOPED_TRACE(field);
    EXPECT_EQ(value_after(text, label), integer_text(steps[field]));
  }
  EXPECT_EQ(value_after(text, "  mean "), fixed(steps["mean_ns"].get<double>(), 1));
  EXPECT_EQ(value_after(text, "  clock "), integer_text(json["clock"]["reading_p50_ns"]));
  // The known answers of the fixture: the tail's three slow steps are the
  // p99.99 and the maximum.
  EXPECT_EQ(steps["max_ns"], 157437);
  EXPECT_EQ(steps["p99_99_ns"], 157437);
  EXPECT_EQ(steps["min_ns"], 783);

  // The histogram rows, in the same order with the same counts.
  const Json& histogram = json["histogram"];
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
    ASSERT_LT(row, histogram.size());
    const std::vector<std::string> words = words_of(text[i]);
    ASSERT_GE(words.size(), 4U);
    EXPECT_EQ(words[0], integer_text(histogram[row]["from_ns"]));
    EXPECT_EQ(words[1], integer_text(histogram[row]["to_ns"]));
    EXPECT_EQ(words[2], integer_text(histogram[row]["count"]));
    counted += histogram[row]["count"].get<std::uint64_t>();
  }
  EXPECT_EQ(row, histogram.size());
  EXPECT_EQ(counted, 3003U);

  // The curve: every sample once, in rising order, up to the maximum.
  std::uint64_t on_curve = 0;
  std::uint64_t previous = 0;
  for (const Json& point : json["curve"]) {
    EXPECT_GT(point["value_ns"].get<std::uint64_t>(), previous);
    previous = point["value_ns"].get<std::uint64_t>();
    on_curve += point["count"].get<std::uint64_t>();
  }
  EXPECT_EQ(on_curve, 3003U);
  EXPECT_EQ(previous, 157437U);

  // The runs, row by row.
  const Json& runs = json["runs"];
  ASSERT_EQ(runs.size(), 3U);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& run = runs[i];
    const std::vector<std::string> words = words_of(after(text, pad_left(decimal(i + 1), 6) + " "));
    ASSERT_EQ(words.size(), 7U);
    EXPECT_EQ(words[0], fixed(run["mean_ns"].get<double>(), 1));
    EXPECT_EQ(words[1], integer_text(run["min_ns"]));
    EXPECT_EQ(words[2], integer_text(run["p50_ns"]));
    EXPECT_EQ(words[3], integer_text(run["p99_ns"]));
    EXPECT_EQ(words[4], integer_text(run["max_ns"]));
    EXPECT_EQ(words[5], fixed(run["step_to_bound_ratio"].get<double>(), 3));
    EXPECT_DOUBLE_EQ(run["step_to_bound_ratio"].get<double>(),
                     run["mean_ns"].get<double>() / run["bound_mean_ns"].get<double>());
    EXPECT_EQ(words[6], fixed(run["checksum"].get<double>(), 4));
    EXPECT_EQ(run["checksum"].get<double>(), testing::FIXTURE_CHECKSUM);  // round-trips exactly
    EXPECT_EQ(run["iterations"], 1001);
  }

  const Json& repetitions = json["repetitions"];
  EXPECT_EQ(value_after(text, "  median of the runs' means"),
            fixed(repetitions["mean_median_ns"].get<double>(), 1));
  EXPECT_EQ(after(text, "  median absolute deviation  "),
            fixed(repetitions["mean_mad_ns"].get<double>(), 1) + " ns (" +
                fixed(repetitions["spread_percent"].get<double>(), 2) + "% of the median)");
  EXPECT_EQ(after(text, "  lowest and highest mean    "),
            fixed(repetitions["mean_min_ns"].get<double>(), 1) + " ns, " +
                fixed(repetitions["mean_max_ns"].get<double>(), 1) + " ns");
  EXPECT_TRUE(repetitions["checksums_equal"].get<bool>());
  EXPECT_EQ(after(text, "  checksum                   "), "3177711982.4648 in every run");
  // The fixture's slow steps (52 us in run 1, 105 us in run 2, 157 us in
  // run 3) move each run's mean by 5%: above the threshold.
  EXPECT_TRUE(repetitions["unstable"].get<bool>());
  EXPECT_GT(repetitions["spread_percent"].get<double>(), 5.0);

  const Json& bound = json["bound"];
  EXPECT_EQ(bound["sine_calls_per_set"], 64);
  EXPECT_EQ(after(text, "  3000 sets: "), "mean " + fixed(bound["mean_ns"].get<double>(), 1) + " ns, p50 " +
                                              integer_text(bound["p50_ns"]) + " ns, min " +
                                              integer_text(bound["min_ns"]) + " ns");
  EXPECT_EQ(value_after(text, "  step mean / sine bound"),
            fixed(bound["step_to_bound_ratio"].get<double>(), 3));
  EXPECT_DOUBLE_EQ(bound["step_to_bound_ratio"].get<double>(),
                   steps["mean_ns"].get<double>() / bound["mean_ns"].get<double>());
  double lowest = 1e300;
  double highest = 0.0;
  for (const Json& run : runs) {
    lowest = std::min(lowest, run["step_to_bound_ratio"].get<double>());
    highest = std::max(highest, run["step_to_bound_ratio"].get<double>());
  }
  EXPECT_EQ(bound["run_ratio_min"].get<double>(), lowest);
  EXPECT_EQ(bound["run_ratio_max"].get<double>(), highest);
  EXPECT_EQ(after(text, "  run by run                 "),
            "from " + fixed(lowest, 3) + " to " + fixed(highest, 3));

  // The warnings and the notes, the same sentences in both: what the
  // fixture's slow steps do; not pinned, and a governor other than
  // "performance".
  const auto listed = [&](std::string_view heading) {
    std::vector<std::string> items;
    bool inside = false;
    for (const std::string& line : text) {
      if (line == heading) {
        inside = true;
      } else if (inside && line.starts_with("  - ")) {
        items.push_back(line.substr(4));
      } else {
        inside = false;
      }
    }
    return items;
  };
  EXPECT_EQ(json["noise"]["stall_count"], 3);
  EXPECT_TRUE(json["noise"]["unstable"].get<bool>());
  // The spread, the stalls, and the runs' ratios, which the stalls move.
  EXPECT_EQ(json["warnings"].size(), 3U);
  EXPECT_EQ(listed("Warnings"), json["warnings"].get<std::vector<std::string>>());
  EXPECT_EQ(json["notes"].size(), 2U);
  EXPECT_EQ(listed("Notes"), json["notes"].get<std::vector<std::string>>());
}

TEST_F(ProfileWriters, JsonKeepsItsSchema) {
  const Json json = Json::parse(json_report(summary_));
  std::vector<std::string> keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"bound",    "break",    "break_before", "clock",    "config",
                                            "curve",    "deadline", "histogram",    "noise",    "not_running",
                                            "notes",    "platform", "provenance",   "realtime", "repetitions",
                                            "response", "runs",     "schema",       "steps",    "version",
                                            "wakeup",   "warnings"}));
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

TEST_F(ProfileWriters, CsvHasARowPerRunAndAMarkedSummaryRow) {
  const std::vector<std::string> lines = lines_of(csv_report(summary_));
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
    EXPECT_EQ(values[column("schema")], "quendrix-profile/2");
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
  EXPECT_EQ(after(text, "  after an overrun "), std::string(AFTER_OVERRUN));
  EXPECT_EQ(after(text, "Stopped at step "),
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
  const std::vector<std::string> lines = lines_of(csv_report(summary_));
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
