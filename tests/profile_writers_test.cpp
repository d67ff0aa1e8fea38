// The profile's outputs: the JSON parses and holds what the text shows, the
// CSV has a row per run and a summary row, every format carries the whole
// provenance, and the SVG plot carries the figures.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/output/summary_text.hpp"
#include "profile/output/svg_drawing.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/notes.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile_fixture.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// Checks that the text, JSON, CSV, Markdown and SVG written for a profile agree with one another
// and with known figures. Fixture results go through summarize_profile, the writers render that
// one summary, and the small readers at the top take lines, words, paragraphs and fields back out
// of the output. The JSON is the reference: its values are checked against the fixture, and the
// other formats largely against it. The test classes render once per test object, so a test that
// replaces summary_ has to render again, since text_ and json_ keep the first summary's output.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Splits at runs of white space, so the padding of columns disappears and two lines can be
// compared whatever their alignment.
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
  // The first match wins, so a prefix has to be long enough not to fit an earlier line.
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) {
      return line.substr(prefix.size());
    }
  }
  // A failure that does not return: googletest's fatal assertions need a function returning void,
  // and this one goes on to hand back an empty string.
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
    // Measured before the iterator moves on. A paragraph that starts two columns in, such as "
    // woken by", continues on lines with four spaces.
    const std::string more(line->find_first_not_of(' ') + 2, ' ');
    // A line belongs to the paragraph if it has text exactly at that column. A deeper indent
    // starts something else, and the size is tested before the character at that column is read.
    for (++line; line != lines.end() && line->starts_with(more) && line->size() > more.size() &&
                 (*line)[more.size()] != ' ';
         ++line) {
      // Puts back the one space that the line break replaced.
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
    // The space after the label keeps a label from matching a longer one that begins with it.
    const std::string start = "  " + std::string(label) + " ";
    if (line.starts_with(start)) {
      const std::size_t value = line.find_first_not_of(' ', start.size());
      // A field with nothing after its label gives an empty string; substr from npos would throw.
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
  // A missing heading gives an empty list without a failure of its own; the comparison with the
  // JSON's list then reports it.
  for (auto line = start == lines.end() ? start : start + 1; line != lines.end(); ++line) {
    if (line->starts_with("  - ")) {
      items.push_back(line->substr(4));
    } else if (line->starts_with("    ") && !items.empty()) {
      // The text after "  - " starts at column 4, as does a continuation line, so both drop four
      // characters. The check for an earlier item matters because back() of an empty vector is
      // undefined.
      items.back() += ' ' + line->substr(4);
    } else {
      break;
    }
  }
  return items;
}

// A JSON integer as the text shows it; fails the test for anything else.
std::string integer_text(const Json& value) {
  // The JSON library parses an integer without a minus sign as unsigned, so a negative number or
  // one with a decimal point fails here. The check is not fatal, hence the second test before the
  // value is read.
  EXPECT_TRUE(value.is_number_unsigned()) << value.dump();
  return value.is_number_unsigned() ? decimal(value.get<std::uint64_t>()) : std::string();
}

// The text report with --verbose: the answer, then everything.
std::string full_text(ProfileSummary summary) {
  summary.verbose = true;
  return text_report(summary);
}

// The back-to-back fixture's summary, its text report's lines (in full, and
// at defaults) and its JSON document.
class ProfileWriters : public ::testing::Test {
 protected:
  ProfileSummary summary_ =
      summarize_profile(testing::profile_fixture(testing::options_fixture(), testing::setup_fixture()));
  std::vector<std::string> text_ = lines_of(full_text(summary_));
  std::vector<std::string> short_ = lines_of(text_report(summary_));
  Json json_ = Json::parse(json_report(summary_));
};

// The figure of the JSON at `path` ("/steps/mean_ns"), as the text shows
// it: an integer in decimal, another number with `decimals` digits after
// the point, yes or no, a text as it is, and "-" for null.
std::string json_text(const Json& json, std::string_view path, int decimals) {
  // A path that does not exist throws here, so a misspelt row fails instead of being compared as
  // an empty text.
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
  // An integer for which decimals are asked is printed with them too; with none asked it goes on
  // to integer_text, which checks its type.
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
    // At the last character compare() sees one character instead of two and reports a difference,
    // so nothing past the end is read.
    if (row.line.compare(at, 2, "{}") != 0) {
      text += row.line[at];
      continue;
    }
    // at() throws if the line has more {} than paths; the check after the loop finds paths left
    // over.
    const std::string& path = row.paths.at(next++);
    const std::size_t colon = path.find(':');
    // "/steps/mean_ns:1" becomes the path "/steps/mean_ns" and one decimal. Without a colon the
    // whole string is the path, and the figure has no decimals.
    text += json_text(json, path.substr(0, colon),
                      colon == std::string::npos ? 0 : std::stoi(path.substr(colon + 1)));
    // Skips the closing brace; the loop's own increment has passed the opening one.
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
    // The size is tested first because std::equal reads as many words from the shown line as the
    // expected one has.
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
  // The answer at defaults, and the same at the top of the full text.
  const std::vector<TextOfJson> answer = {
      {"Per-step latency of {} timed steps, each with one clock reading ({} ns)",
       {"/steps/count", "/clock/reading_p50_ns"}},
      {"p50 {} ns", {"/steps/p50_ns"}},
      {"p99 {} ns", {"/steps/p99_ns"}},
      {"p99.9 {} ns", {"/steps/p99_9_ns"}},
      {"max {} ns", {"/steps/max_ns"}},
      {"mean {} ns the runs' means: median {} ns, spread {}%",
       {"/steps/mean_ns:1", "/repetitions/mean_median_ns:1", "/repetitions/spread_percent:2"}},
      {"step/bound {} the mean step over the mean of its 64 sine calls alone ({} ns)",
       {"/bound/step_to_bound_ratio:3", "/bound/mean_ns:1"}},
      {"checksum {} in every run", {"/runs/0/checksum:4"}},
      {"Ran on {}, not pinned (started on CPU {}), at {}",
       {"/provenance/cpu_model", "/platform/start_cpu", "/provenance/start_time_utc"}},
  };
  for (const TextOfJson& row : answer) {
    const std::string expected = expected_line(json_, row);
    EXPECT_TRUE(has_line(short_, expected)) << "no line of the short text starts with '" << expected << "'";
    if (!row.line.starts_with("Ran on")) {
      EXPECT_TRUE(has_line({text_.begin(), text_.begin() + 12}, expected))
          << "no line at the top of the full text starts with '" << expected << "'";
    }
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
  // Of the three runs' means: the middle one, the middle of the deviations
  // from it, the extremes, and the deviation in percent of the median.
  std::vector<double> means;
  for (const Json& run : runs) {
    means.push_back(run["mean_ns"].get<double>());
  }
  std::sort(means.begin(), means.end());
  std::vector<double> deviations = {means[1] - means[0], 0.0, means[2] - means[1]};
  std::sort(deviations.begin(), deviations.end());
  EXPECT_EQ(repetitions["count"], 3);
  EXPECT_EQ(repetitions["mean_median_ns"].get<double>(), means[1]);
  EXPECT_EQ(repetitions["mean_mad_ns"].get<double>(), deviations[1]);
  EXPECT_EQ(repetitions["mean_min_ns"].get<double>(), means[0]);
  EXPECT_EQ(repetitions["mean_max_ns"].get<double>(), means[2]);
  EXPECT_DOUBLE_EQ(repetitions["spread_percent"].get<double>(), deviations[1] / means[1] * 100.0);
}

TEST_F(ProfileWriters, TheHistogramRowsInTextAndJson) {
  // The same rows in the same order with the same counts, each run of
  // empty rows of the JSON one line of the text.
  const Json& histogram = json_["histogram"];
  std::size_t row = 0;
  std::uint64_t counted_samples = 0;
  std::size_t folded = 0;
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
    EXPECT_EQ(words[2], integer_text(histogram[row]["count"]));
    while (histogram[row]["count"] == 0 && row + 1 < histogram.size() && histogram[row + 1]["count"] == 0) {
      ++row;
      ++folded;
    }
    EXPECT_EQ(words[1], integer_text(histogram[row]["to_ns"]));
    counted_samples += histogram[row]["count"].get<std::uint64_t>();
  }
  EXPECT_EQ(row, histogram.size());
  EXPECT_EQ(counted_samples, 3003U);
  EXPECT_GT(folded, 10U);  // the empty rows between the body and the three slow steps
  EXPECT_EQ(std::find(short_.begin(), short_.end(), *header), short_.end()) << "a histogram at defaults";
}

TEST_F(ProfileWriters, TheJsonCurveHoldsEverySampleOnceInRisingOrder) {
  std::uint64_t on_curve = 0;
  std::uint64_t previous = 0;
  for (const Json& point : json_["curve"]) {
    // Strictly greater, so a value cannot appear twice; starting from 0 also means the first point
    // has to be above 0 ns.
    EXPECT_GT(point["value_ns"].get<std::uint64_t>(), previous);
    previous = point["value_ns"].get<std::uint64_t>();
    on_curve += point["count"].get<std::uint64_t>();
  }
  EXPECT_EQ(on_curve, 3003U);
  // After the loop this is the last point, which has to be the profile's maximum.
  EXPECT_EQ(previous, 157437U);
}

TEST_F(ProfileWriters, TheWarningsAndNotesInTextAndJson) {
  // The same sentences in both: what the fixture's slow steps do; not
  // pinned, and a governor other than "performance".
  EXPECT_EQ(json_["noise"]["stall_count"], 3);
  EXPECT_TRUE(json_["noise"]["unstable"].get<bool>());
  // The spread, the stalls, and the runs' ratios, which the stalls move.
  EXPECT_EQ(json_["warnings"].size(), 3U);
  // listed() joins the lines of a wrapped sentence, so whole sentences are compared and the
  // report's width does not matter.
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
  const std::vector<std::string> text = lines_of(full_text(summary_));
  EXPECT_EQ(after(text, "  checksum                   "),
            "DIFFERS between runs that all start from the same state");
  EXPECT_EQ(after(lines_of(text_report(summary_)), "  checksum   "),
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
  // The text names the CPU it was pinned to, and no other it started on.
  setup.provenance.pinned_cpu = "2";
  summary_ = summarize_profile(testing::profile_fixture(options, setup));
  EXPECT_EQ(field_value(lines_of(full_text(summary_)), "pinned to CPU"), "2");
}

// RFC 4180 fields of one line.
std::vector<std::string> csv_fields(std::string_view line) {
  // Starts with one empty field, so a line has one field more than it has separating commas, and a
  // comma at the end yields a last empty field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Has to come before the test for a single quote: inside quotes a doubled one stands for the
    // character itself and does not end the field. "a ""b"", c" reads as the one field a "b", c.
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
  // Goes on one character after each find, so matches that overlap are counted as well: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// `text` with a backslash before each underscore, as the Markdown escapes
// it.
std::string underscores_escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c == '_' ? "\\_" : std::string(1, c);
  }
  return escaped;
}

// Every format names every field of the provenance with its value, each as
// the format writes such a text.
TEST_F(ProfileWriters, EveryFormatCarriesTheWholeProvenance) {
  const Provenance& provenance = summary_.setup.provenance;
  const Json json = Json::parse(json_report(summary_));
  const std::vector<std::string> text = lines_of(full_text(summary_));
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
    // In the folded line of its section, Markdown's marks escaped.
    const std::string cell = brand ? R"(CPU \<model\> \| \& \\ "brand")" : underscores_escaped(value);
    EXPECT_NE(markdown.find(std::string(field.label) + ": " + cell), std::string::npos) << cell;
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

// A text that is not UTF-8 is written with U+FFFD in its JSON; a CSV field
// with a line break of either kind is quoted.
TEST_F(ProfileWriters, TextsAreWrittenSafelyInEachFormat) {
  summary_.setup.provenance.host = "bad\xFFhost";
  summary_.setup.provenance.kernel = "Linux\r6.1";
  summary_.setup.provenance.os = "two\nlines";
  const Json json = Json::parse(json_report(summary_));
  EXPECT_EQ(json["provenance"]["host"], "bad\xEF\xBF\xBDhost");
  const std::string csv = csv_report(summary_);
  EXPECT_NE(csv.find(",\"Linux\r6.1\","), std::string::npos);
  EXPECT_NE(csv.find(",\"two\nlines\","), std::string::npos);
}

// A warning or a note that holds a terminal's control bytes (a machine's
// name in it, say) reaches the text report escaped, as every list of the
// text writers is.
TEST_F(ProfileWriters, TheTextsListsAreEscapedForATerminal) {
  summary_.notes.emplace_back("a note with \x1b[31mcolour");
  summary_.noise.warnings.emplace_back("a warning with \x07 a bell");
  const std::string text = text_report(summary_);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_NE(text.find("a note with \\x1b[31mcolour"), std::string::npos) << text;
}

// Every output of every fixed profile, the text also in full: each field a
// writer looks up by its key is one the summary has (a key that names none
// is UnknownField, never a "-" printed in its place).
TEST(EveryWriter, LooksUpOnlyFieldsTheSummaryHas) {
  for (const auto& [name, results] : testing::fixed_profiles()) {
    SCOPED_TRACE(name);
    const ProfileSummary summary = summarize_profile(results);
    for (const ProfileFormat& format : PROFILE_FORMATS) {
      SCOPED_TRACE(format.name);
      EXPECT_NO_THROW(static_cast<void>(format.write(summary)));
    }
    EXPECT_NO_THROW(static_cast<void>(full_text(summary)));
  }
  const ProfileSummary summary = summarize_profile(testing::fixed_profiles().front().second);
  const Sections sections(summary);
  EXPECT_THROW(static_cast<void>(sections.at("config", "period")), UnknownField);
  EXPECT_THROW(static_cast<void>(sections.at("configuration", "period_ns")), UnknownField);
  EXPECT_EQ(sections.text("config", "period_ns"), "-");  // absent, and known
}

// A profile read with the time-stamp counter, calibrated before the runs
// at 2596.126 MHz within 2 ppm over 20 ms, and over the whole profile at
// `run_ticks` per second within 0.02 ppm.
ProfileSummary tsc_summary(std::uint64_t run_ticks) {
  ProfileSetup setup = testing::setup_fixture();
  setup.provenance.clock = "TSC (lfence; rdtsc; lfence), calibrated against QueryPerformanceCounter";
  ClockChoice& clock = setup.clock;
  clock.uses_tsc = true;
  clock.source = setup.provenance.clock;
  clock.tsc = "invariant (CPUID); used, read with lfence; rdtsc; lfence";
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
  EXPECT_EQ(clock["tsc"], "invariant (CPUID); used, read with lfence; rdtsc; lfence");
  EXPECT_DOUBLE_EQ(clock["tsc_frequency_hz"].get<double>(), 2596126000.0);
  EXPECT_EQ(clock["calibration_ns"], 20000000);
  EXPECT_DOUBLE_EQ(clock["calibration_uncertainty_ppm"].get<double>(), 100.0 / 51922520 * 1e6);
  EXPECT_DOUBLE_EQ(clock["run_tsc_frequency_hz"].get<double>(), 2596126000.0);
  EXPECT_DOUBLE_EQ(clock["run_drift_ppm"].get<double>(), 0.0);
  EXPECT_EQ(json["provenance"]["clock"],
            "TSC (lfence; rdtsc; lfence), calibrated against QueryPerformanceCounter");

  const std::vector<std::string> text = lines_of(full_text(summary));
  EXPECT_EQ(after(text, "Clock: "),
            "TSC (lfence; rdtsc; lfence), calibrated against QueryPerformanceCounter");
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
  EXPECT_NE(markdown.find("\n- **Clock**: "), std::string::npos);
  EXPECT_NE(markdown.find("; moves in steps of (ns): 10; "), std::string::npos);
  EXPECT_NE(markdown.find("; its rate (Hz): 2596126000; "), std::string::npos);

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
  EXPECT_EQ(column("clock"), "TSC (lfence; rdtsc; lfence), calibrated against QueryPerformanceCounter");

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
  // 2596385613 - 2596126000 is 259613 ticks a second, 100 ppm of the calibrated rate and far more
  // than the 1.9 ppm by which that rate is uncertain.
  const std::vector<std::string> drifted = notes_of(tsc_summary(2596385613));
  EXPECT_TRUE(has(drifted, DRIFT));
  EXPECT_NE(std::find(drifted.begin(), drifted.end(),
                      "The time-stamp counter ran at 2596.386 MHz over the whole profile, 100.00 ppm from "
                      "the rate it was calibrated at before the runs (2596.126 MHz, uncertain by 1.9 ppm): "
                      "the steps' times may be off by that share."),
            drifted.end());
  // Steps of 10 ns are fine enough beside the median step, so a drifting clock is not called
  // coarse as well.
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
  // The clock's own note has to appear word for word among the profile's notes.
  EXPECT_NE(std::find(coarse.begin(), coarse.end(), setup.clock.note), coarse.end());
  EXPECT_FALSE(has(coarse, DRIFT));
}

// The Markdown opens with the summary: a table of the figures that
// matter, then the lines of the answer as the text says them; then the
// warnings, the notes and a table for each section that has a value, and
// only those: run back to back, no periodic section, no break and no early
// stop.
TEST_F(ProfileWriters, MarkdownHasTheSummaryFirstAndOnlyTheSectionsWithData) {
  const std::vector<std::string> lines = lines_of(markdown_report(summary_));
  const Json json = Json::parse(json_report(summary_));
  const std::vector<std::string> top = {
      "# quendrix-profile 9.9.9: 3 runs of 100 warm-up and 1001 timed steps",
      "",
      "| per-step latency (ns) | p50 | p99 | p99.9 | max | mean |",
      "|---|---:|---:|---:|---:|---:|",
      "| step | " + integer_text(json["steps"]["p50_ns"]) + " | " + integer_text(json["steps"]["p99_ns"]) +
          " | " + integer_text(json["steps"]["p99_9_ns"]) + " | " + integer_text(json["steps"]["max_ns"]) +
          " | " + json_text(json, "/steps/mean_ns", 1) + " |",
      "",
      "- step/bound: " + json_text(json, "/bound/step_to_bound_ratio", 3) +
          ", the mean step over the mean of its 64 sine calls alone (" +
          json_text(json, "/bound/mean_ns", 1) + " ns)",
      "- checksum: 3177711982.4648 in every run",
      "- Built by compiler of the fixture (Release, flags of the fixture) from commit commit of the fixture",
      std::string(R"(- Ran on CPU <model> | & \ "brand", not pinned (started on CPU 4), at )") +
          "start_time_utc of the fixture",
      "",
      "## Warnings",
  };
  ASSERT_GT(lines.size(), top.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(top.size())),
            top);
  const auto item_of = [&lines](std::string_view title) {
    return std::find_if(lines.begin(), lines.end(), [title](const std::string& line) {
      return line.starts_with("- **" + std::string(title) + "**: ");
    });
  };
  const auto fold = [&lines](std::string_view summary) {
    return std::find(lines.begin(), lines.end(), "<details><summary>" + std::string(summary) + "</summary>");
  };
  EXPECT_LT(fold("Notes: 2 notes"), fold("Every figure, section by section"));
  EXPECT_LT(fold("Every figure, section by section"), item_of("Configuration"));
  EXPECT_LT(item_of("Configuration"), fold("Runs (times in ns): 3 runs"));
  for (const Section& section : summary_sections(summary_)) {
    const bool empty = section.key == "wakeup" || section.key == "response" || section.key == "deadline" ||
                       section.key == "break" || section.key == "stopped";
    EXPECT_EQ(item_of(section.title) == lines.end(), empty) << section.title;
  }
  // An item has the fields with a value, and only those.
  EXPECT_EQ(
      *item_of("Configuration"),
      "- **Configuration**: runs: 3; timed steps per run: 1001; warm-up steps per run: 100; memory locked: "
      "no; break on: response");
  // A periodic profile that broke has every section but that of an early
  // stop.
  const std::string periodic = markdown_report(summarize_profile(testing::periodic_fixture(
      [] {
        ProfileSetup setup = testing::setup_fixture();
        setup.realtime = testing::realtime_fixture();
        return setup;
      }(),
      true)));
  for (const Section& section : summary_sections(summary_)) {
    EXPECT_EQ(periodic.find("\n- **" + std::string(section.title) + "**: ") == std::string::npos,
              section.key == "stopped")
        << section.title;
  }
  EXPECT_EQ(periodic.find("| per-step latency (ns) |"), std::string::npos);
  EXPECT_NE(
      periodic.find("\n| times (ns) | p50 | p99 | p99.9 | max | mean |\n|---|---:|---:|---:|---:|---:|\n| "
                    "wake-up | "),
      std::string::npos);
  EXPECT_NE(periodic.find("\n**Deadline 30us missed in 7 of 506 periods (1.383%): 5 of 504 steps"),
            std::string::npos);
}

// A profile of the default twenty runs fits a pull request's comment: the
// summary and the warnings in the open, everything else folded in
// <details> blocks (each opened and closed on a line of its own, with the
// empty lines Markdown needs inside), at most 80 lines in all.
TEST_F(ProfileWriters, MarkdownFoldsAllButTheAnswerAndStaysShort) {
  ProfileSummary summary = summary_;
  while (summary.runs.size() < DEFAULT_REPETITIONS) {
    RunSummary run = summary.runs.back();
    run.run = summary.runs.size() + 1;
    summary.runs.push_back(run);
  }
  const std::vector<std::string> lines = lines_of(markdown_report(summary));
  EXPECT_LE(lines.size(), 80U);
  const auto first_fold = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.starts_with("<details>"); });
  ASSERT_NE(first_fold, lines.end());
  EXPECT_LT(std::find(lines.begin(), lines.end(), "## Warnings"), first_fold);
  std::vector<std::string> summaries;
  bool open = false;
  for (auto line = first_fold; line != lines.end(); ++line) {
    SCOPED_TRACE(*line);
    if (line->starts_with("<details><summary>")) {
      EXPECT_FALSE(open);
      EXPECT_TRUE(line->ends_with("</summary>"));
      EXPECT_TRUE(line + 1 != lines.end() && line[1].empty());
      summaries.push_back(line->substr(18, line->size() - 18 - 10));
      open = true;
    } else if (*line == "</details>") {
      EXPECT_TRUE(open);
      EXPECT_TRUE(line[-1].empty());
      open = false;
    } else if (!open) {
      EXPECT_TRUE(line->empty());  // nothing between the folds
    }
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(summaries, (std::vector<std::string>{"Notes: 2 notes", "Every figure, section by section",
                                                 "Runs (times in ns): 20 runs"}));
}

TEST_F(ProfileWriters, MarkdownHasARowPerRun) {
  const std::vector<std::string> lines = lines_of(markdown_report(summary_));
  const Json json = Json::parse(json_report(summary_));
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [&json](const std::string& line) {
                           return line.find("; p99.9: " + integer_text(json["steps"]["p99_9_ns"]) + ";") !=
                                  std::string::npos;
                         }),
            lines.end());
  const auto runs =
      std::find(lines.begin(), lines.end(), "<details><summary>Runs (times in ns): 3 runs</summary>");
  ASSERT_NE(runs, lines.end());
  ASSERT_GT(lines.end() - runs, 6);
  EXPECT_TRUE(runs[2].starts_with("| run | count | min | mean | p50 |"));
  EXPECT_TRUE(runs[6].starts_with("| 3 | 1001 | "));
  // Its figures to the right, a column each.
  EXPECT_EQ(
      runs[3], "|" + [&] {
        std::string rule;
        for (std::size_t i = 0; i < occurrences(runs[2], " |"); ++i) {
          rule += "---:|";
        }
        return rule;
      }());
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
  // The list of a range-based for needs a single type, so the plain literal is made a std::string
  // like the labels built beside it.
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
  // The path moves to its first point and then draws a horizontal and a vertical line for each
  // bucket, less one: three buckets give five lines.
  EXPECT_EQ(occurrences(svg, " L"), 2 * summary_.curve.size() - 1);

  ProfileResults empty = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
  // The runs stay in the results while the steps go, so the plot has to handle an empty curve by
  // itself and say so instead of drawing one.
  empty.steps.clear();
  summary_ = summarize_profile(empty);
  EXPECT_NE(svg_plot(summary_).find(">no timed steps</text>"), std::string::npos);
}

// The y axis' grid: the 1-2-5 series, or the powers of ten alone on an axis
// of more than four decades; the provenance below the plot in lines that fit
// its width (about 135 characters).
TEST_F(ProfileWriters, SvgGridAndFooterFitThePlot) {
  const auto labelled = [](const std::string& svg, const std::string& label) {
    return svg.find("text-anchor=\"end\">" + label + "</text>") != std::string::npos;
  };
  const std::string svg = svg_plot(summary_);
  EXPECT_TRUE(labelled(svg, "1 \xC2\xB5s"));
  EXPECT_TRUE(labelled(svg, "2 \xC2\xB5s"));
  EXPECT_TRUE(labelled(svg, "5 \xC2\xB5s"));
  std::size_t footer_lines = 0;
  const std::string footer_start = R"(font-size="11" fill="#555">)";
  for (std::size_t at = svg.find(footer_start); at != std::string::npos;
       at = svg.find(footer_start, at + 1)) {
    std::string line = svg.substr(at + footer_start.size());
    line = line.substr(0, line.find("</text>"));
    for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                            {"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&amp;", "&"}}) {
      for (std::size_t found = line.find(entity); found != std::string::npos; found = line.find(entity)) {
        line.replace(found, entity.size(), character);
      }
    }
    EXPECT_LE(line.size(), 135U) << line;
    ++footer_lines;
  }
  EXPECT_GE(footer_lines, 3U);

  ProfileResults wide = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
  wide.steps.clear();
  wide.steps.record(10);
  wide.steps.record(1000000);
  const std::string decades = svg_plot(summarize_profile(wide));
  EXPECT_TRUE(labelled(decades, "100 ns"));
  EXPECT_TRUE(labelled(decades, "1 ms"));
  EXPECT_FALSE(labelled(decades, "2 \xC2\xB5s"));
  EXPECT_FALSE(labelled(decades, "50 ns"));
}

TEST_F(ProfileWriters, SvgOverlayHasACurveAndALabelForEachResult) {
  // The names hold characters that XML reserves, so the labels show whether they are escaped. The
  // two texts of the last argument are joined by a semicolon on one line.
  const std::vector<PlotCurve> curves = {{"base <a>", summary_.curve}, {"new & b", {{900, 10}, {2000, 1}}}};
  const std::string svg = svg_overlay("Two results", "a subtitle", curves, {"one", "two"});
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 2U);
  EXPECT_NE(svg.find(">base &lt;a&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">new &amp; b</text>"), std::string::npos);
  EXPECT_NE(svg.find(">one; two</text>"), std::string::npos);
}

// The body panel spans 0 to the slowest curve's p99, whatever the tails do
// above it, so that the curves' heights are in proportion; each median is a
// dot at 50%, each mean a line across where it lies within the panel.
TEST(SvgOverlay, TheBodyPanelSpansZeroToTheHighestP99) {
  PlotCurve fast{"fast", {{600, 50}, {700, 49}, {10000000, 1}}};
  fast.median_ns = 650.0;
  fast.mean_ns = 100650.0;  // above the body: no line
  PlotCurve slow{"slow", {{800, 99}, {900, 1}}};
  slow.median_ns = 800.0;
  slow.mean_ns = 790.0;
  const std::string svg =
      svg_overlay_with_body({"fast against slow"}, "two curves", {fast, slow}, {"a footer"});
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_NE(svg.find(">fast against slow</text>"), std::string::npos);
  // The body's axis: 0 to 800 ns in steps of 200, and says so; the tails'
  // plot below it.
  for (const char* tick :
       {">0 ns<", ">200 ns<", ">600 ns<", ">800 ns<", ">latency of one step, from 0 ns<"}) {
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  }
  EXPECT_EQ(svg.find(">1000 ns<"), std::string::npos);
  EXPECT_NE(svg.find(">99%</text>"), std::string::npos);
  // Each curve twice (its body, its tail); both medians at 50%.
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 4U);
  EXPECT_EQ(occurrences(svg, "<circle cx=\"468.79\""), 2U);
  // The slow curve's mean, dotted across the body at its height; the fast
  // one's lies above the body and is not drawn.
  EXPECT_EQ(occurrences(svg, R"(stroke-width="1" stroke-dasharray="1 3")"), 1U);
}

// The verdict is a plot's title: a sentence too wide for the canvas goes on
// two lines, broken where they are most even, each within the canvas, and
// everything under the title is lowered by the second line.
TEST(SvgTitle, ALongVerdictTakesTwoLinesAndLowersTheRest) {
  const std::string verdict =
      "build/branch-with-a-long-name/profile/quendrix-profile is 1.52x faster than "
      "build/release/profile/quendrix-profile (95% CI 1.50 to 1.54, p < 0.001, 12 rounds)";
  const std::vector<std::string> lines = svg::title_lines({verdict, "short"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0] + " " + lines[1], verdict);
  EXPECT_EQ(lines[2], "short");
  for (const std::string& line : lines) {
    EXPECT_LE(svg::text_width(line, svg::TITLE_SIZE * svg::BOLD_WIDTH), svg::LINE_ROOM) << line;
  }
  EXPECT_LT(std::abs(svg::text_width(lines[0], svg::TITLE_SIZE) - svg::text_width(lines[1], svg::TITLE_SIZE)),
            svg::text_width("1.52x faster than build/", svg::TITLE_SIZE));
  const std::string plot =
      svg_overlay_with_body({verdict}, "the subtitle", {{"a", {{600, 99}, {700, 1}}}}, {});
  for (const std::string& line : {lines[0], lines[1]}) {
    EXPECT_NE(
        plot.find(R"(class="title" font-size="18" font-weight="bold">)" + svg::xml_text(line) + "</text>"),
        std::string::npos)
        << line;
  }
  // The subtitle a line lower, and the rest in a group lowered as much.
  EXPECT_NE(plot.find(R"(<text x="440.00" y="72.00" text-anchor="middle" fill="#333">the subtitle</text>)"),
            std::string::npos);
  EXPECT_NE(plot.find(R"svg(<g transform="translate(0 22.00)">)svg"), std::string::npos);
  EXPECT_EQ(svg::title_lines({"short"}), std::vector<std::string>{"short"});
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
    for (const std::string& line : lines_of(text_report(summarize_profile(*results)))) {
      EXPECT_LE(display_width(line), TEXT_COLUMNS) << line;
    }
    const std::vector<std::string> lines = lines_of(full_text(summarize_profile(*results)));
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
  EXPECT_EQ(paragraph_after(lines_of(full_text(summarize_profile(periodic))), "  woken by "),
            "clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME), timer slack 1 ns");
}

// The histogram of the full text from a table of counts: each row's bar in
// proportion to its count (one mark at least), each run of empty rows one
// line, and the share at or below each row's end.
TEST(TextReport, TheHistogramsBarsAreLinearAndItsEmptyRowsFolded) {
  const struct {
    std::uint64_t value_ns;  // the start of a row
    std::uint64_t count;
  } samples[] = {{640, 2484}, {768, 52322}, {896, 26161}, {1024, 13}, {2048, 1}, {6144, 2}, {1 << 20, 1}};
  ProfileResults results = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
  results.steps.clear();
  for (const auto& sample : samples) {
    for (std::uint64_t i = 0; i < sample.count; ++i) {
      results.steps.record(sample.value_ns);
    }
  }
  const std::vector<std::string> expected = {
      "         640         768         2484      3.067%  ##",
      "         768         896        52322     67.675%  ########################################",
      "         896        1024        26161     99.979%  ####################",
      "        1024        1280           13     99.995%  #",
      "        1280        2048            0     99.995%",
      "        2048        2560            1     99.996%  #",
      "        2560        6144            0     99.996%",
      "        6144        7168            2     99.998%  #",
      "        7168     1048576            0     99.998%",
      "     1048576     1310720            1    100.000%  #",
  };
  const std::vector<std::string> text = lines_of(full_text(summarize_profile(results)));
  const auto header = std::find_if(text.begin(), text.end(), [](const std::string& line) {
    return line.find("from ns") != std::string::npos;
  });
  ASSERT_NE(header, text.end());
  EXPECT_EQ(header[-1], "the bars in proportion to the count, one mark at least for a row that has any");
  EXPECT_EQ(std::vector<std::string>(header + 1, std::find(header, text.end(), std::string())), expected);
}

// The histogram's "at or below" column: the share of all steps in a row and
// the rows before it, in thousandths of a percent, cut rather than rounded,
// so that only the last row reads 100.000%.
TEST(TextReport, TheShareAtOrBelowIsCutToAThousandthOfAPercent) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> samples;
    std::vector<std::string> shares;  // of the rows, from the first
  } cases[] = {
      {"thirds", {16, 20, 24}, {"33.333%", "66.666%", "100.000%"}},
      {"a seventh, then the rest", {16, 20, 20, 20, 20, 20, 20}, {"14.285%", "100.000%"}},
      {"an empty row between", {16, 24, 24, 24}, {"25.000%", "25.000%", "100.000%"}},
      {"one step", {800}, {"100.000%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileResults results = testing::profile_fixture(testing::options_fixture(), testing::setup_fixture());
    results.steps.clear();
    for (const std::uint64_t sample : c.samples) {
      results.steps.record(sample);
    }
    const std::vector<std::string> text = lines_of(full_text(summarize_profile(results)));
    const auto header = std::find_if(text.begin(), text.end(), [](const std::string& line) {
      return line.find("count  at or below") != std::string::npos;
    });
    ASSERT_NE(header, text.end());
    std::vector<std::string> shares;
    for (auto line = header + 1; line != text.end() && !line->empty(); ++line) {
      const std::vector<std::string> words = words_of(*line);
      ASSERT_GE(words.size(), 4U) << *line;
      shares.push_back(words[3]);
    }
    EXPECT_EQ(shares, c.shares);
  }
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
  const std::vector<std::string> text = lines_of(full_text(summary));
  EXPECT_EQ(text.front(), "quendrix-profile 9.9.9: 1 run of 1 warm-up and 1 timed step");
  EXPECT_EQ(after(text, "Per-step latency of "), "1 timed step, each with one clock reading (20 ns)");
  EXPECT_EQ(after(text, "Per-step latency of 1 timed step, "), "each with one clock reading (20 ns)");
  EXPECT_TRUE(has_line(
      text, "Per-step latency of 1 timed step, each from the clock reading that ended the step before"));
  EXPECT_NE(after(text, "                         (median of ").find("1 back-to-back pair;"),
            std::string::npos);
  EXPECT_TRUE(after(text, "  1 ").starts_with("set: mean 700.0 ns"));
  EXPECT_TRUE(after(text, "Repetitions: ").starts_with("1 run of "));
  EXPECT_EQ(field_value(text, "checksum"), "3177711982.4648 (one run)");
  // No stall: the plural for none; one run has no range of runs' ratios.
  EXPECT_TRUE(after(text, "  stalls  ").starts_with("         0 steps above ")) << after(text, "  stalls  ");
  EXPECT_EQ(std::find_if(text.begin(), text.end(),
                         [](const std::string& line) { return line.starts_with("  run by run"); }),
            text.end());
  EXPECT_EQ(lines_of(markdown_report(summary)).front(),
            "# quendrix-profile 9.9.9: 1 run of 1 warm-up and 1 timed step");
  EXPECT_NE(svg_plot(summary).find(">1 timed step in 1 run of 1 (after 1 warm-up step each); "),
            std::string::npos);
}

// What the text tells of how the profile was set up and run: an unoptimised
// build, a run for a time, a bound that measured nothing.
TEST(TextReport, TellsTheSetupAndWhatCouldNotBeMeasured) {
  ProfileSetup setup = testing::setup_fixture();
  setup.optimized = false;
  RunOptions options = testing::options_fixture();
  options.duration_ns = 1500000000;
  ProfileResults results = testing::profile_fixture(options, setup);
  results.bound.clear();
  results.bound.record(0);
  for (RunResult& run : results.runs) {
    run.bound_mean_ns = 0.0;
  }
  const ProfileSummary summary = summarize_profile(results);
  const std::vector<std::string> text = lines_of(full_text(summary));
  EXPECT_EQ(text.front(), "quendrix-profile 9.9.9: 3 runs of 100 warm-up and timed steps for 1.5s");
  EXPECT_EQ(field_value(text, "build type"), "Release (not optimised)");
  EXPECT_EQ(field_value(text, "step mean / sine bound"), "not measurable (the bound measured 0 ns)");
  EXPECT_EQ(words_of(after(text, "     1 ")).at(5), "-");  // the first run's step/bound
  const Json json = Json::parse(json_report(summary));
  EXPECT_TRUE(json["bound"]["step_to_bound_ratio"].is_null());
  EXPECT_TRUE(json["runs"][0]["step_to_bound_ratio"].is_null());
}

// The real-time setup's fields, each from its own note (the values distinct,
// so that one shown for another would show), in the text and the JSON.
TEST(TextReport, TheRealTimeSetupFieldByField) {
  ProfileSetup setup = testing::setup_fixture();
  setup.realtime = testing::realtime_fixture();
  setup.realtime.cpus.front().notes = {true, false, std::vector<unsigned>{10, 11}};
  setup.realtime.throttling = RealtimeThrottling{0, 1000000};
  setup.realtime.cpu_dma_latency_us = 0;
  const ProfileSummary summary = summarize_profile(testing::periodic_fixture(setup));
  const std::vector<std::string> text = lines_of(full_text(summary));
  EXPECT_EQ(field_value(text, "memory locked"), "yes");
  EXPECT_EQ(field_value(text, "memory locked by"), memory_lock_mechanism());
  EXPECT_EQ(field_value(text, "isolated (isolcpus)"), "yes");
  EXPECT_EQ(field_value(text, "tickless (nohz_full)"), "no");
  EXPECT_EQ(field_value(text, "SMT siblings online"), "10,11");
  EXPECT_EQ(field_value(text, "real-time throttling"), "yes");  // a runtime of 0 of every second
  EXPECT_EQ(field_value(text, "throttled after (us)"), "0");
  EXPECT_EQ(field_value(text, "of every (us)"), "1000000");
  EXPECT_EQ(field_value(text, "idle wake-up limit (us)"), "0");
  EXPECT_EQ(field_value(text, "notes on CPU"), "3");
  const Json realtime = Json::parse(json_report(summary))["realtime"];
  EXPECT_EQ(realtime["cpu_isolated"], true);
  EXPECT_EQ(realtime["cpu_nohz_full"], false);
  EXPECT_EQ(realtime["rt_throttled"], true);
  EXPECT_EQ(realtime["rt_runtime_us"], 0);
  EXPECT_EQ(realtime["cpu_dma_latency_held_us"], 0);
  setup.realtime.memory_locked = false;
  setup.realtime.throttling = RealtimeThrottling{-1, 1000000};
  const std::vector<std::string> unlocked =
      lines_of(full_text(summarize_profile(testing::periodic_fixture(setup))));
  EXPECT_EQ(field_value(unlocked, "memory locked"), "no");
  EXPECT_EQ(field_value(unlocked, "real-time throttling"), "no");
  // A runtime of the whole period never throttles.
  setup.realtime.throttling = RealtimeThrottling{1000000, 1000000};
  const ProfileSummary whole = summarize_profile(testing::periodic_fixture(setup));
  EXPECT_EQ(field_value(lines_of(full_text(whole)), "real-time throttling"), "no");
  EXPECT_EQ(Json::parse(json_report(whole))["realtime"]["rt_throttled"], false);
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

  // Comes before summary_, which is made from it. The tests compare the outputs with these raw
  // histograms, not just with the summary.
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
  // The byte 0xFF cannot occur in UTF-8, and the quote, backslash and line feed each need an
  // escape in JSON.
  odd.setup.provenance.host = "h\xff\"st\\\n";
  // Empty lists have a form of their own in the library's output, so one of the two documents has
  // to contain some.
  odd.notes.clear();
  odd.noise.warnings.clear();
  for (const ProfileSummary* summary : {&summary_, &odd}) {
    const std::string text = json_report(*summary);
    // The ordered variant keeps the keys as they were read; the plain one would sort them, and the
    // texts would differ. Parsing also throws if the invalid byte was written as it is.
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
    // 500 steps of the first run and 4 of the second, which ended at the break.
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
  // Five misses, but no two of them in a row.
  EXPECT_EQ(deadline["longest_miss_run"], 1U);
  EXPECT_EQ(deadline["overruns"], 1U);
  // One overrun can pass over several releases, so the two counts differ.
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
  // The first step is released at 0, so step 4 comes three periods later: 3 ms at a period of 1
  // ms.
  EXPECT_EQ(broke["since_start_ns"], 3 * testing::FIXTURE_PERIOD_NS);
  // 39000 ns of wake-up and 1600 ns of compute, which is 600 ns above the threshold.
  EXPECT_EQ(broke["response_ns"], 40600U);
  EXPECT_EQ(broke["threshold_ns"], 40000U);
  // The steps that led up to the break, without the one that broke: the last of them is step 3.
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
  const std::string report = full_text(summary_);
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
  EXPECT_NE(markdown.find("\n- **Wake-up latency: release to the step's first reading (ns)**: count: "),
            std::string::npos);
  EXPECT_NE(markdown.find("\n- **Deadline**: "), std::string::npos);
  EXPECT_NE(markdown.find("| 4 | 3000000 | 39000 | 1600 | 40600 |"), std::string::npos);

  const std::string svg = svg_plot(summary_);
  EXPECT_EQ(occurrences(svg, "<path d=\"M"), 3U);
  for (const std::string_view label : {">wake-up (release to the step's first reading): p50 ",
                                       ">compute (the step between its two readings): p50 ",
                                       ">response (release to the step's end): p50 "}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_NE(svg.find("scheduling obtained: SCHED_FIFO at priority 80"), std::string::npos);
  // The wake-up drawn first, wide and pale, so that the response just above
  // it does not hide it; the deadline across; every curve's style its own.
  const std::size_t under = svg.find(R"(stroke-width="6" stroke-opacity="0.45")");
  const std::size_t first_path = svg.find("<path d=\"M");
  ASSERT_NE(under, std::string::npos);
  EXPECT_EQ(svg.find("/>", first_path), svg.find("/>", under));
  EXPECT_NE(svg.find(R"(stroke="#000000" stroke-width="1.5" stroke-dasharray="9 3 2 3"/>)"),
            std::string::npos);
  EXPECT_NE(svg.find(">deadline: 30us</text>"), std::string::npos);
  std::vector<std::string> styles;
  for (std::size_t at = svg.find("<path d=\"M"); at != std::string::npos;
       at = svg.find("<path d=\"M", at + 1)) {
    const std::size_t style = svg.find("stroke=", at);
    styles.push_back(svg.substr(style, svg.find("/>", at) - style));
  }
  ASSERT_EQ(styles.size(), 3U);
  EXPECT_NE(styles[0], styles[1]);
  EXPECT_NE(styles[1], styles[2]);
  EXPECT_NE(styles[0], styles[2]);
  EXPECT_NE(svg.find("; deadline 30us missed in 7 of 506 periods (1.383%); "), std::string::npos);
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
  const std::string text = full_text(summary_);
  for (const std::string_view absent : {"Periodic steps", "wake-up p99", "Stopped at step", "Deadline"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

// The two lines of where it ran, as one paragraph each: the commit as
// people read it (twelve digits, and the mark of local changes); loops per
// CPU named as such, without the CPU the program started on.
TEST(TextReport, WhereItRanGivesTheCommitsDigitsAndTheLoopsCpus) {
  const auto paragraph = [](const std::string& text, std::string_view start) {
    const std::size_t at = text.find("\n" + std::string(start));
    std::string joined;
    for (std::size_t i = at + 1; i < text.size() && !(text[i] == '\n' && text[i + 1] != ' '); ++i) {
      joined += text[i] == '\n' ? ' ' : text[i];
    }
    return joined;
  };
  const struct {
    std::string commit;
    std::string shown;
  } commits[] = {
      {"0123456789abcdef0123456789abcdef01234567", "0123456789ab"},
      {"fedcba9876543210fedcba9876543210fedcba98-dirty", "fedcba987654-dirty"},
      {"abc1234-dirty", "abc1234-dirty"},
      {"unknown", "unknown"},
  };
  for (const auto& c : commits) {
    SCOPED_TRACE(c.commit);
    ProfileSetup setup = testing::setup_fixture();
    setup.provenance.commit = c.commit;
    const std::string text =
        text_report(summarize_profile(testing::profile_fixture(testing::options_fixture(), setup)));
    EXPECT_TRUE(paragraph(text, "Built by ").ends_with(" from commit " + c.shown))
        << paragraph(text, "Built by ");
  }
  // An unoptimised build says so in the line of the build too.
  ProfileSetup unoptimised = testing::setup_fixture();
  unoptimised.optimized = false;
  const std::string unoptimised_text =
      text_report(summarize_profile(testing::profile_fixture(testing::options_fixture(), unoptimised)));
  EXPECT_TRUE(
      paragraph(unoptimised_text, "Built by ")
          .starts_with("Built by compiler of the fixture (Release (not optimised), flags of the fixture) "))
      << paragraph(unoptimised_text, "Built by ");
  ProfileSetup setup = testing::setup_fixture();
  ASSERT_TRUE(setup.start_cpu.has_value());
  RunOptions options = testing::options_fixture();
  options.cpus = {2, 5};
  const std::string ran_on =
      paragraph(text_report(summarize_profile(testing::profile_fixture(options, setup))), "Ran on ");
  EXPECT_NE(ran_on.find(", one loop on each of CPUs "), std::string::npos) << ran_on;
  EXPECT_EQ(ran_on.find("started on"), std::string::npos) << ran_on;
}

// At defaults the text is the answer: the figures that matter (of a
// periodic profile the deadline's verdict first), then the warnings and the
// notes, then where it ran. Each line of the fixtures' reports, in order,
// by its start ("  " or "    " for a sentence carried on); with --verbose the same
// answer, warnings and notes come first, and the details after them.
TEST(TextReport, AtDefaultsTheAnswerComesFirstAndFitsAScreen) {
  ProfileSetup setup = testing::setup_fixture();
  const ProfileResults back_to_back = testing::profile_fixture(testing::options_fixture(), setup);
  setup.pinned_cpu = 3;
  setup.realtime = testing::realtime_fixture();
  const ProfileResults periodic = testing::periodic_fixture(setup, false);
  const std::vector<std::string> warnings_and_notes = {"Warnings",
                                                       "  - The runs' means spread",
                                                       "    ",
                                                       "  - 3 steps stalled",
                                                       "    ",
                                                       "    ",
                                                       "  - The runs' step/bound ratios",
                                                       "    ",
                                                       "    ",
                                                       "",
                                                       "Notes",
                                                       "  - The thread is not pinned",
                                                       "    ",
                                                       "  - The CPU frequency governor",
                                                       "    ",
                                                       ""};
  const std::vector<std::string> where = {"Built by ", "Ran on ", "--verbose adds "};
  std::vector<std::string> expected_back_to_back = {"quendrix-profile 9.9.9: 3 runs",
                                                    "",
                                                    "Per-step latency of 3003 timed steps",
                                                    "  p50 ",
                                                    "  p99 ",
                                                    "  p99.9 ",
                                                    "  max ",
                                                    "  mean ",
                                                    "  step/bound ",
                                                    "  checksum ",
                                                    ""};
  expected_back_to_back.insert(expected_back_to_back.end(), warnings_and_notes.begin(),
                               warnings_and_notes.end());
  expected_back_to_back.insert(expected_back_to_back.end(), where.begin(), where.end());
  std::vector<std::string> expected_periodic = {"quendrix-profile 9.9.9: 2 runs",
                                                "",
                                                "Deadline 30us missed in 7 of 1002 periods",
                                                "  ",
                                                "  ",
                                                "  ",
                                                "",
                                                "Times of 1000 periodic steps",
                                                "                   wake-up     compute    response",
                                                "  p50 ",
                                                "  p99 ",
                                                "  p99.9 ",
                                                "  max ",
                                                "  mean ",
                                                "  step/bound ",
                                                "  checksum ",
                                                "",
                                                "Notes",
                                                "  - The CPU frequency governor",
                                                "    ",
                                                "  - The CPUs' idle wake-up limit",
                                                "    ",
                                                "  - CPU 3 is not isolated",
                                                "  - CPU 3 keeps the periodic timer tick",
                                                "  - CPU 3 shares its core",
                                                "  - Real-time throttling",
                                                "    ",
                                                ""};
  expected_periodic.insert(expected_periodic.end(), where.begin(), where.end());
  struct Case {
    const char* name;
    const ProfileResults* results;
    const std::vector<std::string>* lines;
  };
  const auto cases = std::to_array<Case>(
      {{"back to back", &back_to_back, &expected_back_to_back}, {"periodic", &periodic, &expected_periodic}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileSummary summary = summarize_profile(*c.results);
    const std::vector<std::string> text = lines_of(text_report(summary));
    ASSERT_EQ(text.size(), c.lines->size()) << text_report(summary);
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_TRUE((*c.lines)[i].empty() ? text[i].empty() : text[i].starts_with((*c.lines)[i]))
          << "line " << i + 1 << ": '" << text[i] << "', expected it to start with '" << (*c.lines)[i] << "'";
    }
    // --verbose: the same lines up to where it ran, then the details.
    const std::vector<std::string> full = lines_of(full_text(summary));
    const std::size_t answer = text.size() - where.size();
    ASSERT_GT(full.size(), answer);
    EXPECT_EQ(std::vector<std::string>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(answer)),
              std::vector<std::string>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(answer)));
    EXPECT_EQ(full[answer], "Where it ran");
  }
}

// The deadline's verdict: held or missed in words, counted in periods (a
// release an overrun skipped is a period without a step, as one whose step
// missed is), the steps, the most periods in a row without a step in time,
// the worst response, and after a miss what the setup lacks; none run back
// to back.
TEST(DeadlineVerdict, SaysHeldOrMissedAndWhatMayHelp) {
  ProfileSetup bare = testing::setup_fixture();
  ProfileSetup tuned = bare;
  tuned.pinned_cpu = 3;
  tuned.realtime = testing::realtime_fixture();
  tuned.realtime.cpu_dma_latency_us = 0;
  tuned.realtime.cpus.front().notes = {true, true, std::vector<unsigned>{}};
  const struct {
    const char* name;
    std::uint64_t misses;
    std::uint64_t skipped;
    std::uint64_t in_a_row;  // periods missed or skipped
    std::uint64_t steps;
    std::uint64_t worst_ns;
    const ProfileSetup& setup;
    std::string verdict;
  } cases[] = {
      {"held", 0, 0, 0, 2000, 85503, bare,
       "Deadline 1ms held: all 2000 steps ended within 1ms of their release; the worst response took 85.5 "
       "\u00b5s (8.6% of the deadline). A miss rarer than one in 2000 steps would not show in a run this "
       "long."},
      {"held by one step", 0, 0, 0, 1, 999000, tuned,
       "Deadline 1ms held: the one step ended within 1ms of its release; the worst response took 999 \u00b5s "
       "(99.9% of the deadline). A miss rarer than one in 1 step would not show in a run this long."},
      {"missed, the setup bare", 3, 0, 1, 2000, 3518882, bare,
       "Deadline 1ms missed: 3 of 2000 steps (0.150%) ended more than 1ms after their release, at most 1 in "
       "a "
       "row; the worst response took 3.5 ms. What may help, as the notes below say: --cpu K, --priority N, "
       "--mlock and --cpu-dma-latency 0."},
      {"missed by one step", 1, 0, 1, 2000, 1000001, tuned,
       "Deadline 1ms missed: 1 of 2000 steps (0.050%) ended more than 1ms after their release, at most 1 in "
       "a row; the worst response took 1.0 ms. The setup lacks nothing this program looks for: the misses "
       "are the machine's (its interrupts, its firmware, a hypervisor)."},
      {"misses side by side", 3, 0, 2, 2000, 3518882, tuned,
       "Deadline 1ms missed: 3 of 2000 steps (0.150%) ended more than 1ms after their release, at most 2 in "
       "a row (2 ms); the worst response took 3.5 ms. The setup lacks nothing this program looks for: the "
       "misses are the machine's (its interrupts, its firmware, a hypervisor)."},
      // Every step within the deadline of 1 ms (longer than the period),
      // but one of them ran past three releases.
      {"missed by skipped releases only", 0, 3, 3, 1997, 930000, tuned,
       "Deadline 1ms missed in 3 of 2000 periods (0.150%): all 1997 steps ended within 1ms of their release, "
       "but 3 releases were skipped after an overrun, with no step; at most 3 periods in a row (3 ms) went "
       "without a step in time; the worst response took 930 \u00b5s. The setup lacks nothing this program "
       "looks for: the misses are the machine's (its interrupts, its firmware, a hypervisor)."},
      {"a gap of several periods, misses and skips", 4, 30, 31, 1970, 6000000, bare,
       "Deadline 1ms missed in 34 of 2000 periods (1.700%): 4 of 1970 steps ended more than 1ms after their "
       "release, and 30 releases were skipped after an overrun, with no step; at most 31 periods in a row "
       "(31 ms) went without a step in time; the worst response took 6 ms. What may help, as the notes "
       "below say: --cpu K, --priority N, --mlock and --cpu-dma-latency 0."},
      {"one release skipped", 1, 1, 2, 1, 1500000, tuned,
       "Deadline 1ms missed in 2 of 2 periods (100.000%): the one step ended more than 1ms after its "
       "release, and 1 release was skipped after an overrun, with no step; at most 2 periods in a row (2 "
       "ms) went without a step in time; the worst response took 1.5 ms. The setup lacks nothing this "
       "program looks for: the misses are the machine's (its interrupts, its firmware, a hypervisor)."},
      {"no step", 0, 0, 0, 0, 0, bare, "Deadline 1ms: not judged, no step ran."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeadlineCounts counts;
    counts.misses = c.misses;
    counts.longest_miss_run = c.misses > 0 ? 1 : 0;
    counts.skipped_releases = c.skipped;
    counts.overruns = c.skipped > 0 ? 1 : 0;
    counts.longest_missed_periods = c.in_a_row;
    const DeadlineSummary deadline = summarize_deadline(counts, c.steps, 1000000, 1000000);
    EXPECT_EQ(deadline_verdict(deadline, c.worst_ns, c.setup, c.setup.pinned_cpu.has_value()), c.verdict);
    // Held only when every period had its step in time; not judged (no
    // verdict at all) when no step ran.
    EXPECT_EQ(deadline.held, c.steps == 0 ? std::nullopt : std::optional<bool>(c.misses + c.skipped == 0));
    EXPECT_EQ(deadline.periods, c.steps + c.skipped);
  }
  // A periodic profile has it at the top of its report, and in its files.
  ProfileSummary periodic = summarize_profile(testing::periodic_fixture(tuned));
  EXPECT_TRUE(periodic.deadline.verdict.starts_with(
      "Deadline 30us missed in 7 of 1002 periods (0.699%): 5 of 1000 steps ended more than 30us after their "
      "release, and 2 releases were skipped after an overrun, with no step; at most 3 periods in a row (3 "
      "ms)"));
  EXPECT_TRUE(lines_of(text_report(periodic))[2].starts_with("Deadline 30us missed in 7 of 1002 periods"));
  const Json json = Json::parse(json_report(periodic));
  EXPECT_EQ(json["deadline"]["verdict"], periodic.deadline.verdict);
  EXPECT_EQ(json["deadline"]["held"], false);
  EXPECT_EQ(json["deadline"]["periods"], 1002U);
  EXPECT_EQ(json["deadline"]["missed_periods"], 7U);
  // Back to back there is no deadline to judge.
  const ProfileSummary back_to_back =
      summarize_profile(testing::profile_fixture(testing::options_fixture(), bare));
  EXPECT_TRUE(back_to_back.deadline.verdict.empty());
  EXPECT_EQ(text_report(back_to_back).find("Deadline"), std::string::npos);
  EXPECT_TRUE(Json::parse(json_report(back_to_back))["deadline"]["held"].is_null());
}

// The table of one loop per CPU has a line per CPU as cyclictest has a line
// per thread: its steps, the least, mean and largest wake-up, and the
// percentiles beside them (a percentile is the highest value of its bucket:
// 2511 for 2500, 803 for 800); back to back, the same of the steps' times.
TEST(TextReport, PerCpuLinesHaveTheLeastAndTheMeanBesideTheLargest) {
  ProfileResults results;
  results.setup = testing::setup_fixture();
  results.setup.pinned_cpu.reset();
  results.options.cpus = {3, 5};
  results.options.repetitions = 1;
  struct Loop {
    unsigned cpu;
    std::vector<std::uint64_t> wakeups;
  };
  for (const bool periodic : {true, false}) {
    SCOPED_TRACE(periodic ? "periodic" : "back to back");
    results.cpus.clear();
    results.runs.clear();
    results.periodic.reset();
    results.steps.clear();
    results.options.period_ns = periodic ? std::optional<std::uint64_t>(1000000) : std::nullopt;
    if (periodic) {
      results.periodic.emplace();
    }
    for (const Loop& loop : {Loop{3, {1500, 2500, 9000}}, Loop{5, {800, 1000}}}) {
      CpuResults cpu;
      cpu.cpu = loop.cpu;
      if (periodic) {
        cpu.periodic.emplace();
      }
      for (const std::uint64_t wakeup : loop.wakeups) {
        if (periodic) {
          cpu.periodic->wakeup.record(wakeup);
          cpu.periodic->response.record(wakeup + 700);
          cpu.steps.record(700);
        } else {
          cpu.steps.record(wakeup);
        }
      }
      RunResult run = summarize_run(cpu.steps, cpu.bound, 1.0);
      run.cpu = loop.cpu;
      if (periodic) {
        run.wakeup = summarize(cpu.periodic->wakeup);
        run.response = summarize(cpu.periodic->response);
        results.periodic->wakeup.merge(cpu.periodic->wakeup);
        results.periodic->response.merge(cpu.periodic->response);
      }
      cpu.runs = {run};
      results.runs.push_back(run);
      results.steps.merge(cpu.steps);
      results.cpus.push_back(std::move(cpu));
    }
    const std::vector<std::string> lines = lines_of(text_report(summarize_profile(results)));
    const auto table = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("Per CPU: "); });
    ASSERT_NE(table, lines.end());
    const std::vector<std::string> rows(table + 1, table + (periodic ? 5 : 4));
    const std::vector<std::string> expected =
        periodic
            ? std::vector<std::string>{"   (ns)          ------------------- wake-up --------------------  "
                                       "---- response ----",
                                       "   CPU     steps      min      mean       p50       p99       max       "
                                       "p99       max misses skipped",
                                       "     3         3     1500    4333.3      2511      9000      9000      "
                                       "9700      9700      0       0",
                                       "     5         2      800     900.0       803      1000      1000      "
                                       "1700      1700      0       0"}
            : std::vector<std::string>{"   CPU     steps      min ns     mean ns      p50 ns      p99 ns      max ns",
                                       "     3         3        1500      4333.3        2511        9000        9000",
                                       "     5         2         800       900.0         803        1000        1000"};
    EXPECT_EQ(rows, expected);
  }
}

}  // namespace
}  // namespace quendrix

namespace quendrix {
namespace {

// A profile stopped before any timed step: nothing measured is shown as not
// measured in every format, never as a time of 0, and the deadline's
// verdict is absent, not false. A stop before the first run says so, not
// "run 0".
TEST(StoppedBeforeAnyStep, EveryFormatSaysNothingWasMeasured) {
  struct Case {
    const char* name;
    bool periodic;
    std::uint64_t run;  // the run it stopped in, 0 before the first
    const char* stopped;
  };
  const auto cases = std::to_array<Case>({
      {"during the warm-up of a periodic run", true, 1,
       "Stopped early at SIGTERM, in run 1 of 1, before any timed step: nothing was measured."},
      {"before the first run", false, 0,
       "Stopped early at SIGTERM, before the first run: nothing was measured."},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileResults results;
    results.options = testing::options_fixture();
    results.setup = testing::setup_fixture();
    if (c.periodic) {
      results.options.period_ns = 200000;
      results.options.repetitions = 1;
      results.periodic.emplace();
    }
    for (std::uint64_t i = 0; i < 100; ++i) {
      results.clock.record(20);  // measured before the runs
    }
    results.stopped = EarlyStop{StopCause::sigterm, c.run, 0};
    ProfileSummary summary = summarize_profile(results);
    summary.verbose = true;
    const std::string text = text_report(summary);
    EXPECT_NE(text.find("\n" + std::string(c.stopped) + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 0 ns"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 0.0 "), std::string::npos) << text;
    EXPECT_NE(text.find(c.periodic ? "\nTimes of the periodic steps: not measured, no step ran.\n"
                                   : "\nPer-step latency: not measured, no timed step ran.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  checksum   not measured, no timed step ran\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("run 0"), std::string::npos) << text;

    const Json json = Json::parse(json_report(summary));
    for (const char* path : {"/steps/p50_ns", "/steps/max_ns", "/steps/mean_ns", "/bound/mean_ns",
                             "/repetitions/mean_median_ns", "/noise/stall_threshold_ns"}) {
      SCOPED_TRACE(path);
      EXPECT_TRUE(json.at(Json::json_pointer(path)).is_null());
    }
    EXPECT_EQ(json["steps"]["count"], 0U);
    EXPECT_EQ(json["stopped"]["steps"], 0U);
    EXPECT_EQ(json["stopped"]["run"].is_null(), c.run == 0);
    // Not judged: no verdict of held or not.
    EXPECT_TRUE(json["deadline"]["held"].is_null());
    if (c.periodic) {
      EXPECT_TRUE(json["wakeup"]["p99_ns"].is_null());
      EXPECT_EQ(json["deadline"]["verdict"], "Deadline 200us: not judged, no step ran.");
    }

    const std::vector<std::string> csv = csv_rows(csv_report(summary), {"summary"});
    ASSERT_EQ(csv.size(), 2U);
    const std::vector<std::string> header = csv_fields(csv[0]);
    const std::vector<std::string> row = csv_fields(csv[1]);
    const auto column = [&](std::string_view key) {
      return row.at(static_cast<std::size_t>(std::find(header.begin(), header.end(), key) - header.begin()));
    };
    EXPECT_EQ(column("p50_ns"), "");
    EXPECT_EQ(column("deadline_held"), "");

    const std::string markdown = markdown_report(summary);
    EXPECT_NE(markdown.find("not measured, no"), std::string::npos) << markdown;
    EXPECT_EQ(markdown.find("| p50 | 0 |"), std::string::npos) << markdown;
  }
}

}  // namespace
}  // namespace quendrix

namespace quendrix {
namespace {

// One loop on each of two CPUs that did other numbers of steps: every
// sentence is about the loops' CPUs, each named, and claims no more than
// was measured.
class CpuLoopsWriters : public ::testing::Test {
 protected:
  ProfileResults results_ = testing::cpus_fixture(testing::setup_fixture());
};

// The checksum: equal in every run only where the runs did the same work;
// runs of other step counts each against the single loop's for its own
// count, or not compared where that check would cost as much as the runs.
TEST_F(CpuLoopsWriters, TheChecksumSaysWhatWasCompared) {
  struct Case {
    const char* name;
    ChecksumCheck check;
    std::string checksum;
  };
  const auto cases = std::to_array<Case>({
      {"checked against each count's reference",
       {2, true, std::nullopt, 0.0},
       "each run's equal to the single loop's for its own step count (the runs did 2 step counts)"},
      {"not checked",
       {2, false, std::nullopt, 0.0},
       "equal where the runs did the same step count; the runs did 2 step counts, and a loop computed again "
       "for each would take about as long as they did"},
      {"a run unlike its count's reference",
       {2, true, std::size_t{1}, 1.5},
       "DIFFERS in run 1 on CPU 8 from the single loop's for its own step count"},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results_.checksums = c.check;
    ProfileSummary summary = summarize_profile(results_);
    EXPECT_EQ(paragraph_after(lines_of(text_report(summary)), "  checksum   "), c.checksum);
    EXPECT_NE(markdown_report(summary).find("- checksum: " + c.checksum + "\n"), std::string::npos);
    const Json json = Json::parse(json_report(summary));
    EXPECT_EQ(json["repetitions"]["checksums_equal"], !c.check.mismatched_run);
    EXPECT_EQ(json["repetitions"]["checksum_step_counts"], 2U);
    EXPECT_EQ(json["repetitions"]["checksums_against_reference"], c.check.against_reference);
    // Each CPU's own checksum, in the JSON and the CSV; no common one.
    ASSERT_EQ(json["cpus"].size(), 2U);
    EXPECT_DOUBLE_EQ(json["cpus"][0]["checksum"].get<double>(), testing::FIXTURE_CHECKSUM + 500.0);
    EXPECT_DOUBLE_EQ(json["cpus"][1]["checksum"].get<double>(), testing::FIXTURE_CHECKSUM + 480.0);
    const std::vector<std::string> rows = csv_rows(csv_report(summary), {"cpu", "summary"});
    const std::vector<std::string> header = csv_fields(rows.front());
    const auto checksum =
        static_cast<std::size_t>(std::find(header.begin(), header.end(), "checksum") - header.begin());
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(csv_fields(rows[1]).at(checksum), shortest(testing::FIXTURE_CHECKSUM + 500.0));
    EXPECT_EQ(csv_fields(rows[2]).at(checksum), shortest(testing::FIXTURE_CHECKSUM + 480.0));
    EXPECT_EQ(csv_fields(rows[3]).at(checksum), "");
  }
  // The same work on both: one checksum, in every run.
  results_.runs[1].checksum = results_.runs[0].checksum;
  results_.runs[1].steps.count = results_.runs[0].steps.count;
  results_.checksums = {1, false, std::nullopt, 0.0};
  EXPECT_EQ(paragraph_after(lines_of(text_report(summarize_profile(results_))), "  checksum   "),
            display_text({"", "", testing::FIXTURE_CHECKSUM + 500.0, 4}) + " in every run");
}

// Where it ran, the plot, the stop and the noise are the loops': pinned
// each to its CPU, each CPU's steps, and runs compared only with runs of
// their own CPU.
TEST_F(CpuLoopsWriters, EveryLineIsAboutTheLoopsCpus) {
  results_.stopped = EarlyStop{StopCause::sigint, 1, 980};
  ProfileSummary summary = summarize_profile(results_);
  summary.verbose = true;
  const std::string text = text_report(summary);
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(paragraph_after(lines, "Stopped early at "),
            "SIGINT, in run 1 of 1, after 980 timed steps of 2 loops (500 on CPU 7, 480 on CPU 8): the "
            "figures below are those of the steps done.");
  EXPECT_EQ(field_value(lines, "pinned to CPU"), "7,8, one loop on each");
  EXPECT_EQ(text.find("not pinned"), std::string::npos) << text;
  EXPECT_EQ(text.find("started on CPU"), std::string::npos) << text;
  // Two runs on two CPUs are no repetitions of each other: CPU 8's mean,
  // twice CPU 7's, is no spread of the runs.
  EXPECT_FALSE(summary.repetitions.unstable);
  for (const std::string& warning : summary.noise.warnings) {
    EXPECT_EQ(warning.find("spread"), std::string::npos) << warning;
  }
  // The notes name the loops' CPUs, not the CPU the program started on.
  EXPECT_NE(
      std::find(summary.notes.begin(), summary.notes.end(),
                "CPUs 7 and 8 are not isolated from the scheduler (isolcpus): other tasks may run on them."),
      summary.notes.end());
  EXPECT_EQ(text.find("CPU 4 is"), std::string::npos) << text;
  const std::string svg = svg_plot(summary);
  EXPECT_EQ(svg.find("not pinned"), std::string::npos);
  EXPECT_NE(svg.find("one loop per CPU: 7, 8"), std::string::npos);
  // Each CPU's skipped releases beside its misses; the verdict counts both
  // CPUs' periods.
  EXPECT_EQ(after(lines, "     8       480"), after(lines, "     8       480"));
  EXPECT_TRUE(words_of(after(lines, "     8       480")).back() == "20") << after(lines, "     8       480");
  EXPECT_TRUE(
      summary.deadline.verdict.starts_with("Deadline 1ms missed in 23 of 1000 periods (2.300%): 3 of "
                                           "980 steps"))
      << summary.deadline.verdict;
}

// The spread of runs is of the runs of one CPU, named.
TEST(CpuLoopsNoise, TheSpreadOfRunsIsAmongEachCpusRunsAndNamesTheCpu) {
  std::vector<RunResult> runs;
  for (const auto& [cpu, mean] : std::to_array<std::pair<unsigned, double>>(
           {{7, 1000.0}, {8, 2000.0}, {7, 1010.0}, {8, 2600.0}, {7, 1005.0}, {8, 2300.0}})) {
    RunResult run;
    run.cpu = cpu;
    run.steps.count = 100;
    run.steps.mean_ns = mean;
    runs.push_back(run);
  }
  const RepetitionSummary repetitions = summarize_runs(runs);
  EXPECT_EQ(repetitions.spread_cpu, 8U);
  EXPECT_NEAR(repetitions.spread_percent, 300.0 / 2300.0 * 100.0, 1e-9);
  const NoiseSummary noise = analyse_noise(LatencyHistogram{}, runs, repetitions);
  ASSERT_FALSE(noise.warnings.empty());
  EXPECT_TRUE(noise.warnings.front().starts_with("On CPU 8 the runs' means spread by 13.04%"))
      << noise.warnings.front();
}

}  // namespace
}  // namespace quendrix
