// The comparison of result files: on files written by the profile's own JSON
// writer (and one of the first schema), a clearly slower file is slower with
// p below 0.05, files of one distribution show no difference, the gate fails
// only when it should, and every bad file gets its one line and status 2.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/cli/entry.hpp"
#include "profile/cli/strict_sink.hpp"
#include "profile/compare/comparison.hpp"
#include "profile/compare/verdict.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile_fixture.hpp"
#include "report/os_error.hpp"
#include "report/utf8.hpp"
#include "scratch_folder.hpp"
#include "scripted_sink.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// Run means of about 800 ns, a few percent apart.
const std::vector<double> BASE_MEANS = {792, 796, 800, 804, 808, 812, 788, 798, 802, 806};

// Each mean is multiplied alike, so the median moves by exactly `factor` and the relative spread
// stays. The median of BASE_MEANS is 801 (between 800 and 802), so a factor of 1.075 gives about
// 861.1.
std::vector<double> scaled(const std::vector<double>& means, double factor) {
  std::vector<double> result;
  result.reserve(means.size());
  for (const double mean : means) {
    result.push_back(mean * factor);
  }
  return result;
}

// The JSON of a profile whose runs have `means`, as the profile writes it.
std::string result_document(const std::vector<double>& means, const Provenance& provenance,
                            double checksum = testing::FIXTURE_CHECKSUM,
                            const RunOptions& options = testing::options_fixture()) {
  ProfileSetup setup = testing::setup_fixture();
  setup.provenance = provenance;
  ProfileResults results = testing::profile_fixture(options, setup);
  const RunResult shape = results.runs.front();
  results.runs.clear();
  for (const double mean : means) {
    RunResult run = shape;
    run.steps.mean_ns = mean;
    run.checksum = checksum;
    results.runs.push_back(run);
  }
  return json_report(summarize_profile(results));
}

// Goes through the JSON text and the parser, so the comparisons below also rest on the writer and
// the reader agreeing. `path` is only the name the result carries: nothing is opened or written on
// disk.
ResultFile result(const std::vector<double>& means, std::string path = "file.json",
                  const Provenance& provenance = testing::provenance_fixture()) {
  return parse_result(result_document(means, provenance), std::move(path));
}

// The order matters: the first file is the base and the second is measured against it.
// `fail_above` is the gate in percent, and nullopt means no gate.
CompareReport compare_two(const std::vector<double>& base, const std::vector<double>& other,
                          std::optional<double> fail_above = std::nullopt) {
  std::vector<ResultFile> files;
  files.push_back(result(base, "base.json"));
  files.push_back(result(other, "new.json"));
  return compare_results(std::move(files), fail_above);
}

// The numbers of a sentence: the ratio after " is " (or after "ratio "),
// and the interval's ends after "95% CI ".
struct SentenceNumbers {
  double ratio = 0.0;
  double low = 0.0;
  double high = 0.0;
};

SentenceNumbers numbers_of(const std::string& sentence) {
  SentenceNumbers numbers;
  const std::size_t is = sentence.find(" is ");
  const std::size_t ratio = is != std::string::npos ? is + 4 : sentence.find("ratio ") + 6;
  numbers.ratio = std::stod(sentence.substr(ratio));
  const std::size_t interval = sentence.find("95% CI ") + 7;
  numbers.low = std::stod(sentence.substr(interval));
  numbers.high = std::stod(sentence.substr(sentence.find(" to ", interval) + 4));
  return numbers;
}

// The first byte of `text` that a terminal could take for a command (or,
// for XML, that XML forbids), described, or "" when there is none: every
// character is well-formed UTF-8, and none is a control character (C0, DEL,
// C1) but the line feed, nor (for XML) U+FFFE or U+FFFF.
std::string unsafe_byte(std::string_view text, bool xml) {
  // The header has no increment, since the step is the length of the character just decoded.
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = utf8_character(text.substr(at));
    const char32_t code = character.code_point;
    // A length of 0 marks bytes that are not UTF-8. It must end the search, as `at` would
    // otherwise never move on. A tab counts as a control character here too, because only the line
    // feed is exempt.
    if (character.length == 0 || (code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F) ||
        (xml && (code == 0xFFFE || code == 0xFFFF))) {
      // The excerpt starts up to 40 bytes before the place and is at most 80 long: for byte 100 it
      // shows bytes 60 to 139. The test that guards `at - 40` keeps the unsigned value from
      // wrapping near the start.
      return "byte " + std::to_string(at) + " (" + std::to_string(static_cast<unsigned char>(text[at])) +
             ") in: " + std::string(text.substr(at > 40 ? at - 40 : 0, 80));
    }
    at += character.length;
  }
  return "";
}

// A file name and a provenance with what a hostile file or name could hold:
// a terminal's escape sequences (recolouring, setting the title with BEL),
// line breaks, C1 controls, bytes that are not UTF-8 and U+FFFE.
TEST(CompareWriters, EscapeTheControlBytesOfFilesAndNames) {
  Provenance hostile = testing::provenance_fixture();
  hostile.compiler = "GNU\x1b]0;owned\x07 12\x1b[31m";
  hostile.host = "two\nlines\r";
  hostile.c_library = "glibc \xff\xfe 2.36";
  // The literal is split after \x9b because a hex escape takes every hex digit that follows, and
  // would swallow the 31. The bytes c2 9b are the C1 control U+009B, and ef bf be is U+FFFE, which
  // is well-formed UTF-8 but forbidden in XML.
  hostile.os =
      "Debian \xc2\x9b"
      "31m \xef\xbf\xbe";
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "base\n.json"));
  files.push_back(result(scaled(BASE_MEANS, 1.1), "new\x1b[2J.json", hostile));
  // A gate is set so that the gate's wording, which can name files as well, is among the text
  // checked.
  const CompareReport report = compare_results(std::move(files), 5.0);
  const struct {
    const char* name;
    std::string document;
    bool xml;
  } cases[] = {
      {"text", compare_text(report), false},
      {"markdown", compare_markdown(report), false},
      {"svg", compare_plot(report), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing with "" instead of testing a bool makes a failure print the place and the bytes
    // around it.
    EXPECT_EQ(unsafe_byte(c.document, c.xml), "");
    // Shown as the escapes of a diagnostic.
    EXPECT_NE(c.document.find("new\\x1b[2J.json"), std::string::npos);
    // The doubled backslash is one in the document: the name must show a visible backslash and an
    // n where the file name had a real line break.
    EXPECT_NE(c.document.find("base\\n.json"), std::string::npos);
    EXPECT_NE(c.document.find("GNU\\x1b]0;owned\\x07 12"), std::string::npos);
  }
  // The JSON escapes them itself, and reads back as they were.
  const Json json = Json::parse(compare_json(report));
  // `comparisons` leaves the base out, so index 0 is the second file. The expected strings hold
  // the raw control bytes, which shows that the escaping loses nothing. Json::parse throws on
  // ill-formed UTF-8, so getting here also means that the document is well-formed.
  EXPECT_EQ(json["comparisons"][0]["path"], "new\x1b[2J.json");
  EXPECT_EQ(json["comparisons"][0]["file"]["provenance"]["compiler"], hostile.compiler);
}

// A case of a comparison with the base's means. (The tables of this file
// are std::arrays: clang-tidy 14 takes a range-for over a plain array of
// these cases for a decay to a pointer.)
struct VerdictCase {
  const char* name;
  std::vector<double> other;
  // The expected sentence below is only its beginning, since the rest holds the computed interval
  // and p.
  Verdict verdict;
  std::string sentence_start;
};

TEST(CompareResults, TellsSlowerFasterSameAndTooFew) {
  const auto cases = std::to_array<VerdictCase>({
      {"7.5% slower", scaled(BASE_MEANS, 1.075), Verdict::slower,
       "new.json is 1.07x slower than base.json (95% CI "},
      {"10% faster", scaled(BASE_MEANS, 1.0 / 1.1), Verdict::faster,
       "new.json is 1.10x faster than base.json (95% CI "},
      {"the same distribution, other draws",
       {790, 794, 799, 803, 807, 811, 789, 797, 801, 809},
       Verdict::same,
       "no significant difference between new.json and base.json: ratio "},
      {"two runs against three",
       {900, 901},
       Verdict::undecided,
       "too few runs to decide between new.json and base.json (2 and 3 runs cannot give p < 0.05"},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> base =
        c.verdict == Verdict::undecided ? std::vector<double>{800, 801, 802} : BASE_MEANS;
    const CompareReport report = compare_two(base, c.other);
    ASSERT_EQ(report.comparisons.size(), 1U);
    const Comparison& comparison = report.comparisons.front();
    EXPECT_EQ(comparison.verdict, c.verdict);
    EXPECT_EQ(comparison.sentence.substr(0, c.sentence_start.size()), c.sentence_start)
        << comparison.sentence;
    EXPECT_DOUBLE_EQ(comparison.ratio, median(c.other) / median(base));
    if (c.verdict == Verdict::slower || c.verdict == Verdict::faster) {
      EXPECT_LT(comparison.test.p_two_sided, 0.05);
      ASSERT_TRUE(comparison.interval);
      EXPECT_TRUE(comparison.interval->low > 1.0 || comparison.interval->high < 1.0);
      EXPECT_LE(comparison.interval->low, comparison.ratio);
      EXPECT_GE(comparison.interval->high, comparison.ratio);
      EXPECT_TRUE(comparison.sentence.ends_with(", " + p_text(comparison.test.p_two_sided) + ")"));
    }
    if (c.verdict != Verdict::undecided) {
      // The interval reads from its low end to its high end, around the
      // ratio it gives (for "faster": of the base over the new file).
      const SentenceNumbers words = numbers_of(comparison.sentence);
      EXPECT_LT(words.low, words.high) << comparison.sentence;
      EXPECT_LE(words.low, words.ratio) << comparison.sentence;
      EXPECT_LE(words.ratio, words.high) << comparison.sentence;
      const bool faster = c.verdict == Verdict::faster;
      EXPECT_NEAR(words.ratio, faster ? 1.0 / comparison.ratio : comparison.ratio, 0.005);
      EXPECT_NEAR(words.low, faster ? 1.0 / comparison.interval->high : comparison.interval->low, 0.005);
      EXPECT_NEAR(words.high, faster ? 1.0 / comparison.interval->low : comparison.interval->high, 0.005);
    }
    if (c.verdict == Verdict::same) {
      EXPECT_GE(comparison.test.p_two_sided, 0.05);
      ASSERT_TRUE(comparison.interval);
      EXPECT_LT(comparison.interval->low, 1.0);
      EXPECT_GT(comparison.interval->high, 1.0);
    }
    EXPECT_FALSE(comparison.checksums_differ);
    EXPECT_TRUE(comparison.differences.empty());
    EXPECT_FALSE(report.gate.has_value());
    // The JSON names the verdict in words of its own.
    const std::string named = c.verdict == Verdict::slower   ? "slower"
                              : c.verdict == Verdict::faster ? "faster"
                              : c.verdict == Verdict::same   ? "no significant difference"
                                                             : "too few runs";
    EXPECT_EQ(Json::parse(compare_json(report))["comparisons"][0]["verdict"], named);
  }
}

// The gate reads the interval, not the estimate: 7.5% slower has the
// interval 1.0644 to 1.0858 (the 24th and 77th of the 100 pairwise ratios,
// U's exact critical value for 10 and 10 being 23), the same distribution
// 0.9889 to 1.0088.
TEST(CompareResults, TheGateFailsAboveItAndIsInconclusiveWhereTheIntervalSpansIt) {
  const struct {
    const char* name;
    std::vector<double> base;
    std::vector<double> other;
    double percent;
    GateResult gate;
  } cases[] = {
      {"7.5% slower, gate at 5%", BASE_MEANS, scaled(BASE_MEANS, 1.075), 5.0, GateResult::failed},
      {"7.5% slower, gate at 7%", BASE_MEANS, scaled(BASE_MEANS, 1.075), 7.0, GateResult::inconclusive},
      {"7.5% slower, gate at 10%", BASE_MEANS, scaled(BASE_MEANS, 1.075), 10.0, GateResult::passed},
      {"7.5% slower, gate at 0%", BASE_MEANS, scaled(BASE_MEANS, 1.075), 0.0, GateResult::failed},
      {"10% faster, gate at 0%", BASE_MEANS, scaled(BASE_MEANS, 1.0 / 1.1), 0.0, GateResult::passed},
      {"the same, gate at 0%",
       BASE_MEANS,
       {790, 794, 799, 803, 807, 811, 789, 797, 801, 809},
       0.0,
       GateResult::inconclusive},
      {"the same, gate at 1%",
       BASE_MEANS,
       {790, 794, 799, 803, 807, 811, 789, 797, 801, 809},
       1.0,
       GateResult::passed},
      {"too few runs to tell", {800, 801, 802}, {1000, 1001, 1002}, 50.0, GateResult::inconclusive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CompareReport report = compare_two(c.base, c.other, c.percent);
    EXPECT_EQ(report.comparisons.front().gate, c.gate);
    EXPECT_EQ(report.gate, c.gate);
  }
  // Any file that fails fails the gate, wherever it stands, and the gate's
  // line names it.
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "base.json"));
  files.push_back(result(scaled(BASE_MEANS, 1.075), "slower.json"));
  files.push_back(result(BASE_MEANS, "same.json"));
  const CompareReport report = compare_results(std::move(files), 5.0);
  EXPECT_EQ(report.comparisons[0].gate, GateResult::failed);
  EXPECT_EQ(report.comparisons[1].gate, GateResult::passed);
  EXPECT_EQ(report.gate, GateResult::failed);
  const std::string text = compare_text(report);
  const std::string gate_line = text.substr(text.rfind("\n--fail-above") + 1);
  EXPECT_TRUE(gate_line.starts_with("--fail-above 5%: FAILED: slower.json (1.0")) << text;
  EXPECT_TRUE(gate_line.ends_with(" lies above 1.0500)\n")) << text;
  EXPECT_EQ(gate_line.find("same.json"), std::string::npos) << text;
  EXPECT_TRUE(compare_markdown(report).ends_with("\n" + gate_line));
  const CompareReport passed = compare_two(BASE_MEANS, BASE_MEANS, 5.0);
  EXPECT_TRUE(
      compare_text(passed).ends_with("\n--fail-above 5%: passed: every interval lies at or below 1.0500\n"))
      << compare_text(passed);
}

// Several files: the gate is the worst of theirs, whichever comes first.
TEST(CompareResults, TheGateOfSeveralFilesIsTheWorstOfTheirs) {
  const struct {
    const char* name;
    std::vector<double> factors;  // of the files after the base
    GateResult gate;              // at 5%
  } cases[] = {
      {"slower, then inconclusive", {1.075, 1.05}, GateResult::failed},
      {"inconclusive, then slower", {1.05, 1.075}, GateResult::failed},
      {"inconclusive, then passed", {1.05, 1.0}, GateResult::inconclusive},
      {"passed, then inconclusive", {1.0, 1.05}, GateResult::inconclusive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResultFile> files;
    files.push_back(result(BASE_MEANS, "base.json"));
    for (const double factor : c.factors) {
      files.push_back(result(scaled(BASE_MEANS, factor), std::to_string(factor) + ".json"));
    }
    const CompareReport report = compare_results(std::move(files), 5.0);
    EXPECT_EQ(report.gate, c.gate);
  }
}

// The threshold's ends count as inside it: an interval that ends exactly at
// 1 + P/100 is within P% and passes the gate at P%; one that begins there is
// not slower by more than P%. Faster by more than P% is a speed-up above
// 1 + P/100, so the lower edge is 1/(1 + P/100), not 1 - P/100.
TEST(Verdict, TheThresholdsEndsCountAsInside) {
  const double above = std::nextafter(1.05, 2.0);
  const double below = std::nextafter(1.0 / 1.05, 0.0);
  const struct {
    const char* name = "";
    RatioBounds interval;
    std::optional<double> threshold;
    Verdict verdict = Verdict::same;
  } cases[] = {
      {"ends at 1 + P/100", {1.01, 1.05}, 5.0, Verdict::within},
      {"ends just past it", {1.01, above}, 5.0, Verdict::inconclusive},
      {"begins at 1 + P/100", {1.05, 1.2}, 5.0, Verdict::inconclusive},
      {"begins just past it", {above, 1.2}, 5.0, Verdict::slower},
      {"begins at 1/(1 + P/100)", {1.0 / 1.05, 1.0}, 5.0, Verdict::within},
      {"begins just below it", {below, 1.0}, 5.0, Verdict::inconclusive},
      {"begins between 1 - P/100 and 1/(1 + P/100)", {0.951, 1.0}, 5.0, Verdict::inconclusive},
      {"ends at 1/(1 + P/100)", {0.8, 1.0 / 1.05}, 5.0, Verdict::inconclusive},
      {"ends just below it", {0.8, below}, 5.0, Verdict::faster},
      {"ends between 1 - P/100 and 1/(1 + P/100)", {0.8, 0.951}, 5.0, Verdict::faster},
      {"a threshold of 0: ends at 1", {0.9, 1.0}, 0.0, Verdict::inconclusive},
      {"a threshold of 0: exactly 1", {1.0, 1.0}, 0.0, Verdict::within},
      {"no threshold: begins at 1", {1.0, 1.1}, std::nullopt, Verdict::same},
      {"no threshold: begins just past 1", {std::nextafter(1.0, 2.0), 1.1}, std::nullopt, Verdict::slower},
      {"no threshold: ends at 1", {0.9, 1.0}, std::nullopt, Verdict::same},
      {"no threshold: ends just below 1", {0.9, std::nextafter(1.0, 0.0)}, std::nullopt, Verdict::faster},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict_of(c.interval, c.threshold), c.verdict);
  }
}

TEST(Verdict, TheGatesLimitPasses) {
  const double above = std::nextafter(1.05, 2.0);
  const struct {
    const char* name = "";
    std::optional<RatioBounds> interval;
    GateResult gate = GateResult::passed;  // at 5%
  } cases[] = {
      {"ends at 1 + P/100", RatioBounds{1.01, 1.05}, GateResult::passed},
      {"ends just past it", RatioBounds{1.01, above}, GateResult::inconclusive},
      {"begins at 1 + P/100", RatioBounds{1.05, 1.2}, GateResult::inconclusive},
      {"begins just past it", RatioBounds{above, 1.2}, GateResult::failed},
      {"all of it faster", RatioBounds{0.5, 0.6}, GateResult::passed},
      {"no interval", std::nullopt, GateResult::inconclusive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gate_of(c.interval, 5.0), c.gate);
  }
  EXPECT_EQ(gate_of(RatioBounds{1.0, 1.0}, 0.0), GateResult::passed);
  EXPECT_EQ(gate_of(RatioBounds{std::nextafter(1.0, 2.0), 1.1}, 0.0), GateResult::failed);
}

TEST(CompareResults, NamesWhatDiffersInProvenanceAndDifferingChecksums) {
  Provenance clang = testing::provenance_fixture();
  clang.compiler = "Clang 14.0.6";
  clang.start_time_utc = "another time";  // not part of the setup
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "gcc.json"));
  files.push_back(
      parse_result(result_document(BASE_MEANS, clang, testing::FIXTURE_CHECKSUM + 1.0), "clang.json"));
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  const Comparison& comparison = report.comparisons.front();
  ASSERT_EQ(comparison.differences.size(), 1U);
  EXPECT_EQ(comparison.differences[0].field->key, "compiler");
  EXPECT_EQ(comparison.differences[0].other, "Clang 14.0.6");
  EXPECT_TRUE(comparison.checksums_differ);
  const std::string text = compare_text(report);
  EXPECT_NE(text.find("  compiler:                 compiler of the fixture  |  Clang 14.0.6\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  warning: the checksums differ (3177711982.4648438 and 3177711983.4648438): "),
            std::string::npos)
      << text;
  const Json json = Json::parse(compare_json(report));
  EXPECT_EQ(json["comparisons"][0]["provenance_differences"][0]["key"], "compiler");
  EXPECT_TRUE(json["comparisons"][0]["checksums_differ"].get<bool>());
  const std::string markdown = compare_markdown(report);
  EXPECT_NE(markdown.find("\n| differs | base | new |\n|---|---|---|\n"
                          "| compiler | compiler of the fixture | Clang 14.0.6 |\n"),
            std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("**Warning:** the checksums differ"), std::string::npos);
  // The same setup has no table of differences.
  EXPECT_EQ(compare_markdown(compare_two(BASE_MEANS, BASE_MEANS)).find("| differs |"), std::string::npos);
}

// The test in full, in every format: U, the two-sided p (for ten runs
// against ten, every new one slower than every base one, exactly 2 in
// C(20, 10)) and the method.
TEST(CompareResults, EveryFormatGivesTheTwoSidedP) {
  const CompareReport report = compare_two(BASE_MEANS, scaled(BASE_MEANS, 1.075));
  const Comparison& comparison = report.comparisons.front();
  const double p = 2.0 / 184756.0;
  EXPECT_EQ(comparison.test.u, 100.0);
  EXPECT_NEAR(comparison.test.p_two_sided, p, 1e-15);
  const std::string line =
      "test: Mann-Whitney U = 100 of 100 pairs of run means (exact), two-sided p = 1.083e-05";
  EXPECT_NE(compare_text(report).find("  " + line + "\n"), std::string::npos) << compare_text(report);
  EXPECT_NE(compare_markdown(report).find("\n" + line + "\n"), std::string::npos);
  const Json json = Json::parse(compare_json(report))["comparisons"][0];
  EXPECT_NEAR(json["p"].get<double>(), p, 1e-15);
  EXPECT_EQ(json["u"].get<double>(), 100.0);
  EXPECT_EQ(json["test_method"], "exact");
  EXPECT_EQ(json["verdict"], "slower");
  EXPECT_DOUBLE_EQ(json["ci_low"].get<double>(), comparison.interval->low);
  EXPECT_DOUBLE_EQ(json["ci_high"].get<double>(), comparison.interval->high);
  // Each file's median of its runs' means (of BASE_MEANS: 801).
  const Json document = Json::parse(compare_json(report));
  EXPECT_EQ(document["base"]["median_run_mean_ns"].get<double>(), 801.0);
  EXPECT_DOUBLE_EQ(json["file"]["median_run_mean_ns"].get<double>(), 801.0 * 1.075);
}

// The sentence's ratios get a third decimal near 1, so that none reads as
// 1.00 that is not; p gets three decimals, four where three would round a
// significant p up to the level, and "p < 0.001" below a thousandth.
TEST(CompareText, TheSentencesNumbersHaveTheDigitsTheyNeed) {
  const struct {
    std::initializer_list<double> ratios;
    int decimals = 0;
  } ratios[] = {
      {{1.07, 1.05, 1.09}, 2}, {{1.005}, 3}, {{0.995}, 3},
      {{1.0099}, 3},           {{1.011}, 2}, {{1.2, 1.004, 1.3}, 3},
  };
  for (const auto& c : ratios) {
    SCOPED_TRACE(*c.ratios.begin());
    EXPECT_EQ(ratio_decimals(c.ratios), c.decimals);
  }
  const struct {
    double p;
    std::string text;
  } ps[] = {
      {0.43, "p = 0.430"},    {0.0504, "p = 0.050"}, {0.04996, "p = 0.0500"},
      {0.0495, "p = 0.0495"}, {0.001, "p = 0.001"},  {0.00099, "p < 0.001"},
  };
  for (const auto& c : ps) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(p_text(c.p), c.text);
  }
}

// The interval of a sentence has the digits it takes for its two ends to
// read apart, and, when the verdict is a difference, for each to read apart
// from 1 or from the threshold it rests on: never "1.30 to 1.30", nor a
// faster verdict whose interval ends at "1.000000".
TEST(CompareText, AnIntervalsEndsReadApartFromEachOtherAndFromWhatTheVerdictRestsOn) {
  struct Case {
    const char* name;
    Verdict verdict;
    double estimate;
    RatioBounds interval;
    std::optional<double> threshold;
    std::string sentence;  // the whole sentence, where it is given
  };
  const auto cases = std::to_array<Case>({
      {"slower by a narrow interval",
       Verdict::slower,
       1.30462,
       {1.30412, 1.30488},
       std::nullopt,
       "B is 1.305x slower than A (95% CI 1.304 to 1.305)"},
      {"faster just below 1",
       Verdict::faster,
       0.99999983,
       {0.99999972, 0.99999991},
       std::nullopt,
       "B is 1.0000002x faster than A (95% CI 1.0000001 to 1.0000003)"},
      {"slower than a threshold by a hair",
       Verdict::slower,
       1.0500012,
       {1.0500004, 1.060},
       5.0,
       "B is slower than A by more than 5%: 1.0500012x (95% CI 1.0500004 to 1.0600000)"},
      {"within a threshold by a hair", Verdict::within, 1.0, {0.97, 1.0499996}, 5.0, ""},
      {"no difference, a narrow interval", Verdict::same, 1.00001, {0.999996, 1.000024}, std::nullopt, ""},
      {"a wide interval keeps two digits",
       Verdict::slower,
       1.07,
       {1.05, 1.09},
       std::nullopt,
       "B is 1.07x slower than A (95% CI 1.05 to 1.09)"},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SentenceParts parts;
    parts.other = "B";
    parts.base = "A";
    parts.verdict = c.verdict;
    parts.estimate = c.estimate;
    parts.interval = c.interval;
    parts.threshold_percent = c.threshold;
    const std::string sentence = verdict_sentence(parts);
    if (!c.sentence.empty()) {
      EXPECT_EQ(sentence, c.sentence);
    }
    const std::size_t from = sentence.find("CI ") + 3;
    const std::size_t to = sentence.find(" to ", from);
    ASSERT_NE(to, std::string::npos) << sentence;
    const std::string low = sentence.substr(from, to - from);
    const std::string high = sentence.substr(to + 4, sentence.find_first_of(",)", to + 4) - to - 4);
    EXPECT_NE(low, high) << sentence;
    const bool faster = c.verdict == Verdict::faster;
    const double threshold = c.threshold ? 1.0 + *c.threshold / 100.0 : 1.0;
    for (const auto& [text, value] : {std::pair{low, faster ? 1.0 / c.interval.high : c.interval.low},
                                      std::pair{high, faster ? 1.0 / c.interval.low : c.interval.high}}) {
      const int decimals = static_cast<int>(text.size() - text.find('.') - 1);
      EXPECT_EQ(text, fixed(value, decimals));
      if (c.verdict != Verdict::same) {
        EXPECT_NE(text, fixed(threshold, decimals)) << sentence;
        EXPECT_NE(text, fixed(1.0 / threshold, decimals)) << sentence;
      }
    }
  }
}

// Each file's commit as people read it: its first twelve digits, and the
// mark of local changes.
struct CommitCase {
  std::string commit;
  std::string shown;
};

TEST(CompareText, ShortensEachCommitAndKeepsTheMarkOfLocalChanges) {
  const auto cases = std::to_array<CommitCase>({
      {"0123456789abcdef0123456789abcdef01234567", "0123456789ab"},
      {"fedcba9876543210fedcba9876543210fedcba98-dirty", "fedcba987654-dirty"},
      {"unknown", "unknown"},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commit);
    Provenance provenance = testing::provenance_fixture();
    provenance.commit = c.commit;
    std::vector<ResultFile> files;
    files.push_back(result(BASE_MEANS, "base.json", provenance));
    files.push_back(result(BASE_MEANS, "new.json"));
    const CompareReport report = compare_results(std::move(files), std::nullopt);
    EXPECT_NE(compare_text(report).find("; commit " + c.shown + "; "), std::string::npos)
        << compare_text(report);
    EXPECT_NE(compare_markdown(report).find("; commit " + c.shown + "; "), std::string::npos);
  }
}

// `text` with its wrapped lines joined again: a line feed and the indent
// of the next line become one space.
std::string unwrapped(std::string_view text) {
  std::string result;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && at + 1 < text.size() && text[at + 1] == ' ') {
      result += ' ';
      while (at + 1 < text.size() && text[at + 1] == ' ') {
        ++at;
      }
    } else {
      result += text[at];
    }
  }
  return result;
}

// The Markdown says what the text says: each file and its setup, the
// sentence, how it was found, whether the setups differ, the warnings and
// the gate.
TEST(CompareResults, TheMarkdownHasTheLinesOfTheText) {
  Provenance clang = testing::provenance_fixture();
  clang.compiler = "Clang 14.0.6";
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "same setup" : "another compiler");
    std::vector<ResultFile> files;
    files.push_back(result(BASE_MEANS, "base.json"));
    files.push_back(result({600, 700, 800, 900, 1000, 1100, 1200, 800, 850, 750}, "noisy.json",
                           same ? testing::provenance_fixture() : clang));
    const CompareReport report = compare_results(std::move(files), 5.0);
    const std::string text = unwrapped(compare_text(report));
    const std::string markdown = compare_markdown(report);
    // Each file's setup, the second's of its own compiler where it differs.
    std::vector<std::string> pieces = {
        report.comparisons.front().sentence, "10 runs; compiler of the fixture",
        "test: Mann-Whitney U = ", "interval: Hodges-Lehmann, 95%", "--fail-above 5%: "};
    pieces.emplace_back(same ? "same setup: no field of the provenance differs" : "10 runs; Clang 14.0.6");
    ASSERT_FALSE(report.warnings.empty());
    pieces.insert(pieces.end(), report.warnings.begin(), report.warnings.end());
    for (const std::string& piece : pieces) {
      EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
      EXPECT_NE(markdown.find(piece), std::string::npos) << piece << "\n" << markdown;
    }
    EXPECT_EQ(markdown.find(".."), std::string::npos) << markdown;
  }
}

TEST(CompareResults, SeveralFilesASideAreOneUnitEach) {
  // Four files a side, each of ten runs: each file is a unit, its median
  // run mean; four against four can decide (2 in 70 below 5%), two against
  // two cannot.
  std::vector<ResultFile> files;
  for (const char* side : {"a", "b"}) {
    for (int i = 0; i < 4; ++i) {
      const double factor = (side[0] == 'a' ? 1.0 : 1.1) * (1.0 + 0.002 * i);
      files.push_back(result(scaled(BASE_MEANS, factor), std::string(side) + std::to_string(i) + ".json"));
    }
  }
  const CompareReport report = compare_results(std::move(files), {0, 4}, {});
  ASSERT_EQ(report.sides.size(), 2U);
  ASSERT_EQ(report.comparisons.size(), 1U);
  const Comparison& comparison = report.comparisons.front();
  EXPECT_EQ(comparison.unit, CompareUnit::file);
  ASSERT_EQ(comparison.base_units.size(), 4U);
  EXPECT_DOUBLE_EQ(comparison.base_units[2], median(scaled(BASE_MEANS, 1.004)));
  EXPECT_EQ(comparison.verdict, Verdict::slower);
  EXPECT_TRUE(
      comparison.sentence.starts_with("b0.json + b1.json + b2.json + b3.json is 1.10x slower than a0.json + "
                                      "a1.json + a2.json + a3.json (95% CI"))
      << comparison.sentence;
  const std::string text = compare_text(report);
  EXPECT_NE(text.find("\n  files                                  4             4\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("of 16 pairs of file medians (exact)"), std::string::npos);

  std::vector<ResultFile> two;
  for (const char* name : {"a0.json", "a1.json", "b0.json", "b1.json"}) {
    two.push_back(result(scaled(BASE_MEANS, name[0] == 'a' ? 1.0 : 1.1), name));
  }
  const CompareReport few = compare_results(std::move(two), {0, 2}, {std::nullopt, 5.0});
  EXPECT_EQ(few.comparisons.front().verdict, Verdict::undecided);
  EXPECT_TRUE(
      few.comparisons.front().sentence.starts_with("too few files to decide between b0.json + b1.json and "
                                                   "a0.json + a1.json (2 and 2 files cannot give p < "
                                                   "0.05; give 4 files a side or more)"))
      << few.comparisons.front().sentence;
  EXPECT_EQ(few.gate, GateResult::inconclusive);
}

TEST(CompareResults, RunSettingsThatDifferAreListedAndTheChecksumsNotCompared) {
  // 1000 steps at a 200 us period against 1001 back to back: another
  // checksum, and no other arithmetic.
  RunOptions periodic = testing::options_fixture();
  periodic.iterations = 1000;
  periodic.period_ns = 200000;
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "back-to-back.json"));
  files.push_back(parse_result(result_document(scaled(BASE_MEANS, 1.68), testing::provenance_fixture(),
                                               testing::FIXTURE_CHECKSUM - 3.0, periodic),
                               "periodic.json"));
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  const Comparison& comparison = report.comparisons.front();
  EXPECT_FALSE(comparison.checksums_compared);
  EXPECT_FALSE(comparison.checksums_differ);
  ASSERT_GE(comparison.settings.size(), 2U);
  EXPECT_EQ(comparison.settings[0].name, "timed steps per run");
  EXPECT_EQ(comparison.settings[0].base, "1001");
  EXPECT_EQ(comparison.settings[0].other, "1000");
  EXPECT_EQ(comparison.settings[1].name, "period");
  EXPECT_EQ(comparison.settings[1].base, "none (back to back)");
  EXPECT_EQ(comparison.settings[1].other, "200us");
  const std::string text = compare_text(report);
  EXPECT_EQ(text.find("arithmetic itself differs"), std::string::npos) << text;
  EXPECT_NE(text.find("  run settings differ: timed steps per run 1001 | 1000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  the checksums are not compared: the runs count different steps"), std::string::npos);
}

// A setting that is a flag, or a CPU, is read from a file's configuration
// and listed by its label where it differs; the checksums are compared.
TEST(CompareResults, TheMemoryLockAndTheCpuAreSettingsToo) {
  RunOptions locked = testing::options_fixture();
  locked.mlock = true;
  locked.cpu = 3;
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "unlocked.json"));
  files.push_back(parse_result(
      result_document(BASE_MEANS, testing::provenance_fixture(), testing::FIXTURE_CHECKSUM, locked),
      "locked.json"));
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  const Comparison& comparison = report.comparisons.front();
  EXPECT_TRUE(comparison.checksums_compared);
  ASSERT_EQ(comparison.settings.size(), 2U);
  EXPECT_EQ(comparison.settings[0].name, "CPU to pin to");
  EXPECT_EQ(comparison.settings[0].other, "3");
  EXPECT_EQ(comparison.settings[1].name, "memory locked");
  EXPECT_EQ(comparison.settings[1].base, "no");
  EXPECT_EQ(comparison.settings[1].other, "yes");
}

TEST(CompareResults, TheFilesOwnWarningsAreCarriedIntoTheComparison) {
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "quiet.json"));
  files.push_back(result({600, 700, 800, 900, 1000, 1100, 1200, 800, 850, 750}, "noisy.json"));
  // The noisy runs add a warning of their spread to the fixture's own.
  ASSERT_GT(files[1].warnings.size(), files[0].warnings.size());
  std::vector<std::string> expected;
  for (const ResultFile& file : files) {
    for (const std::string& warning : file.warnings) {
      expected.push_back(file.path + ": " + warning);
    }
  }
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  EXPECT_EQ(report.warnings, expected);
  EXPECT_NE(compare_text(report).find("\nwarning: noisy.json: "), std::string::npos);
  EXPECT_EQ(Json::parse(compare_json(report))["warnings"].get<std::vector<std::string>>(), expected);
}

// Every line of the comparison's text fits TEXT_COLUMNS: the files' setups,
// the sentences, the method lines, a provenance that differs at length,
// the checksums' warning and the gate's line.
TEST(CompareText, EveryLineFitsTheColumns) {
  Provenance other = testing::provenance_fixture();
  other.flags =
      "-O2 -ffp-contract=off -march=x86-64-v3 -mtune=znver4 -fno-omit-frame-pointer -fsanitize=address";
  std::vector<ResultFile> files;
  files.push_back(result(BASE_MEANS, "results/the-base-build-of-the-release-branch.json"));
  files.push_back(
      parse_result(result_document(scaled(BASE_MEANS, 1.2), other, testing::FIXTURE_CHECKSUM + 1.0),
                   "results/a-new-build-with-other-flags-on-the-same-machine.json"));
  files.push_back(result({900, 901, 902}, "results/three-runs-only.json"));
  const CompareReport report = compare_results(std::move(files), 5.0);
  ASSERT_EQ(report.gate, GateResult::failed);
  const std::string text = compare_text(report);
  // The gate's line is the last, whole however long, for a script's tail -n
  // 1; every other line fits.
  const std::string gate = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_TRUE(gate.starts_with("--fail-above 5%: FAILED: results/a-new-build")) << text;
  EXPECT_TRUE(gate.ends_with("three-runs-only.json (1.1139 to 1.1389 lies above 1.0500)\n")) << text;
  std::istringstream lines(text.substr(0, text.size() - gate.size()));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(display_width(line), TEXT_COLUMNS) << line;
  }
  EXPECT_GT(count, 40U);
  // The long ones went on below, none lost: the flags of both, the
  // warning's end.
  EXPECT_NE(text.find("-fno-omit-frame-pointer"), std::string::npos);
  EXPECT_NE(text.find("compares different work\n"), std::string::npos);
}

TEST(CompareResults, ComparesThePeriodicFiguresOfPeriodicFilesOnly) {
  const auto keys_of = [](const Comparison& comparison) {
    std::vector<std::string_view> keys;
    for (const FigureComparison& row : comparison.figures) {
      keys.push_back(row.figure->key);
    }
    return keys;
  };
  // Back to back: the figures of the steps, the bound and the clock, and
  // none of a periodic run.
  const CompareReport back_to_back = compare_two(BASE_MEANS, BASE_MEANS);
  EXPECT_EQ(keys_of(back_to_back.comparisons.front()),
            (std::vector<std::string_view>{"steps.p50_ns", "steps.p99_ns", "steps.p99_9_ns", "steps.max_ns",
                                           "bound.step_to_bound_ratio", "clock.reading_p50_ns",
                                           "clock.granularity_ns", "clock.bookkeeping_ns"}));

  // Periodic: the wake-up, response and deadline figures too, each with its
  // ratio.
  ProfileSetup setup = testing::setup_fixture();
  setup.realtime = testing::realtime_fixture();
  const std::string base = json_report(summarize_profile(testing::periodic_fixture(setup)));
  ProfileResults slower_results = testing::periodic_fixture(setup);
  slower_results.periodic->wakeup.record(5000000);  // one step woke 5 ms late
  const std::string slower = json_report(summarize_profile(slower_results));
  std::vector<ResultFile> files;
  files.push_back(parse_result(base, "base.json"));
  files.push_back(parse_result(slower, "late.json"));
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  const Comparison& comparison = report.comparisons.front();
  // All but the bookkeeping, which lies outside a periodic step's readings.
  EXPECT_EQ(comparison.figures.size(), COMPARED_FIGURES.size() - 1);
  const auto row = [&](std::string_view key) {
    const auto found =
        std::find_if(comparison.figures.begin(), comparison.figures.end(),
                     [key](const FigureComparison& figure) { return figure.figure->key == key; });
    EXPECT_NE(found, comparison.figures.end()) << key;
    return found == comparison.figures.end() ? FigureComparison{} : *found;
  };
  EXPECT_EQ(row("wakeup.max_ns").other, 5000000.0);
  ASSERT_TRUE(row("wakeup.max_ns").ratio);
  EXPECT_DOUBLE_EQ(*row("wakeup.max_ns").ratio, 5000000.0 / (29000.0 + 499.0));
  EXPECT_EQ(row("deadline.miss_rate_percent").base, 5.0 * 100.0 / 1000.0);
  EXPECT_NE(compare_text(report).find("wake-up max"), std::string::npos);

  // A figure of 0 in the base (no overrun) has no ratio: "-", not inf.
  std::vector<ResultFile> zero;
  zero.push_back(parse_result(base, "base.json"));
  zero.push_back(parse_result(slower, "late.json"));
  zero.front().figures["deadline.overruns"] = 0.0;
  const CompareReport zero_report = compare_results(std::move(zero), std::nullopt);
  const auto overruns = std::find_if(
      zero_report.comparisons.front().figures.begin(), zero_report.comparisons.front().figures.end(),
      [](const FigureComparison& figure) { return figure.figure->key == "deadline.overruns"; });
  ASSERT_NE(overruns, zero_report.comparisons.front().figures.end());
  EXPECT_FALSE(overruns->ratio);
  EXPECT_NE(compare_text(zero_report)
                .find("\n  overruns                               0             1          -\n"),
            std::string::npos)
      << compare_text(zero_report);
}

// QUENDRIX_TEST_DATA is a macro that the build must define as the folder of the stored result
// files.
std::string data_file(std::string_view name) {
  return (std::filesystem::path(QUENDRIX_TEST_DATA) / name).string();
}

TEST(ReadResult, ReadsTheFirstSchemaWithWhatItLacksUnknown) {
  const ResultFile old = read_result(data_file("profile-schema-1.json"));
  EXPECT_EQ(old.schema, "quendrix-profile/1");
  EXPECT_EQ(old.provenance.version, "1.0.0");
  EXPECT_EQ(old.provenance.build_type, "Release");
  EXPECT_EQ(old.provenance.pinned_cpu, "not pinned");
  EXPECT_EQ(old.provenance.governor, "not reported");
  EXPECT_EQ(old.provenance.compiler, "unknown");
  EXPECT_EQ(old.provenance.commit, "unknown");
  EXPECT_EQ(old.run_means_ns.size(), 5U);
  ASSERT_TRUE(old.figure("steps.p99_9_ns"));
  ASSERT_TRUE(old.figure("bound.step_to_bound_ratio"));
  // The curve from the histogram's rows: every step, up to the largest.
  std::uint64_t steps = 0;
  for (const CurvePoint& point : old.curve) {
    steps += point.count;
  }
  EXPECT_EQ(steps, 15000U);
  EXPECT_EQ(static_cast<double>(old.curve.back().value_ns), *old.figure("steps.max_ns"));

  // A pinned CPU and a governor of the first schema.
  const ResultFile pinned = parse_result(
      R"({"schema": "quendrix-profile/1", "version": "1.0.0", "runs": [{"mean_ns": 800, "checksum": 1}],
          "platform": {"build_type": "Debug", "pinned_cpu": 3, "governor": "performance"}})",
      "pinned.json");
  EXPECT_EQ(pinned.provenance.pinned_cpu, "3");
  EXPECT_EQ(pinned.provenance.governor, "performance");
  EXPECT_EQ(pinned.provenance.build_type, "Debug");

  // And compares with a file of the new schema.
  std::vector<ResultFile> files;
  files.push_back(old);
  files.push_back(result(BASE_MEANS));
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  const Comparison& comparison = report.comparisons.front();
  EXPECT_NE(comparison.verdict, Verdict::undecided);
  const auto compiler =
      std::find_if(comparison.differences.begin(), comparison.differences.end(),
                   [](const ProvenanceDifference& d) { return d.field->key == "compiler"; });
  ASSERT_NE(compiler, comparison.differences.end());
  EXPECT_EQ(compiler->base, "unknown");
}

TEST(ReadResult, ReadsTheSecondSchemaWithTheClockItLacksUnknown) {
  // A profile of the version before, whose steps had two readings of their
  // own, of a clock it did not name.
  const ResultFile old = read_result(data_file("profile-schema-2.json"));
  EXPECT_EQ(old.schema, "quendrix-profile/2");
  EXPECT_EQ(old.provenance.compiler, "GNU 12.2.0");
  EXPECT_EQ(old.provenance.clock, "unknown");
  EXPECT_EQ(old.run_means_ns.size(), 4U);
  // An optional compared with a number is equal only if it holds that number, so this checks
  // presence and value at once.
  EXPECT_EQ(old.figure("clock.reading_p50_ns"), 20.0);
  EXPECT_FALSE(old.figure("clock.granularity_ns"));

  // Against a file of this version, the comparison names the clock, and
  // lists its figures with the old file's missing.
  std::vector<ResultFile> files;
  files.push_back(old);
  files.push_back(result(BASE_MEANS));
  const CompareReport report = compare_results(std::move(files), std::nullopt);
  const Comparison& comparison = report.comparisons.front();
  const auto clock = std::find_if(comparison.differences.begin(), comparison.differences.end(),
                                  [](const ProvenanceDifference& d) { return d.field->key == "clock"; });
  ASSERT_NE(clock, comparison.differences.end());
  EXPECT_EQ(clock->base, "unknown");
  EXPECT_EQ(clock->other, "clock of the fixture");
  const auto granularity =
      std::find_if(comparison.figures.begin(), comparison.figures.end(),
                   [](const FigureComparison& row) { return row.figure->key == "clock.granularity_ns"; });
  ASSERT_NE(granularity, comparison.figures.end());
  // A figure that one side lacks keeps its row with that side empty, so the new file's value is
  // still shown.
  EXPECT_FALSE(granularity->base);
  EXPECT_EQ(granularity->other, 10.0);
  const std::string text = compare_text(report);
  EXPECT_NE(text.find("  steps timed by:           unknown  |  clock of the fixture\n"), std::string::npos)
      << text;
  // The base's missing value is printed as a dash, and so is the ratio, which needs both values.
  EXPECT_NE(text.find("  clock moves in steps of                -         10 ns          -\n"),
            std::string::npos)
      << text;
}

// What the program reported during the latest `run_program`, which clears it first. Read it before
// the next run.
std::string diagnostics;
void capture_diagnostic(std::string_view text) noexcept { diagnostics.append(text); }

std::unique_ptr<ProfileResults> no_profile(const RunOptions& /*options*/, const ProfileSetup& /*setup*/,
                                           LiveProgress& /*progress*/) {
  ADD_FAILURE() << "compare ran a profile";
  return nullptr;
}

struct ProgramRun {
  // Stays -1 until the program has returned a status.
  int status = -1;
  std::string out;
};

ProgramRun run_program(const std::vector<std::string>& arguments,
                       std::vector<testing::Scripted> script = {}) {
  diagnostics.clear();
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  testing::ScriptedSink scripted{std::move(script)};
  OutputSink inner = scripted.sink();
  ProgramRun run;
  {
    ReportStream out{strict_output_sink(inner)};
    const ProgramEnvironment environment{capture_diagnostic, false, 8, StandardStreams{}};
    run.status = run_profile_program(views, out, environment, no_profile);
  }
  run.out = scripted.delivered();
  return run;
}

class CompareProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = testing::make_scratch_folder(testing::current_test_label());
    write("base.json", result_document(BASE_MEANS, testing::provenance_fixture()));
    write("slower.json", result_document(scaled(BASE_MEANS, 1.075), testing::provenance_fixture()));
    // One run against ten can never differ at 5% (two in eleven).
    write("one.json", result_document({1000}, testing::provenance_fixture()));
    write("noisy.json", result_document({600, 700, 800, 900, 1000, 1100, 1200, 800, 850, 750},
                                        testing::provenance_fixture()));
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  [[nodiscard]] std::string path(std::string_view name) const { return (directory_ / name).string(); }
  void write(std::string_view name, std::string_view text) const {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program opens it. Binary mode keeps each line feed one byte, and the view is written by its
    // length, so a NUL byte inside it is kept.
    std::ofstream(path(name), std::ios::binary) << text;
  }

 private:
  std::filesystem::path directory_;
};

struct ProgramCase {
  const char* name;
  std::vector<std::string> options;
  // The name of a file in the scratch folder, compared with base.json. The options are put after
  // both files on the command line.
  std::string other;
  int status;
};

TEST_F(CompareProgram, WritesTheComparisonAndEndsWithTheGatesStatus) {
  const auto cases = std::to_array<ProgramCase>({
      {"text", {}, "slower.json", PROFILE_SUCCESS},
      {"json", {"--format", "json"}, "slower.json", PROFILE_SUCCESS},
      {"markdown", {"--format=markdown"}, "slower.json", PROFILE_SUCCESS},
      {"slower beyond the gate", {"--fail-above", "5"}, "slower.json", PROFILE_SLOWER},
      {"slower within the gate", {"--fail-above=10"}, "slower.json", PROFILE_SUCCESS},
      {"too few runs for the gate", {"--fail-above", "50"}, "one.json", PROFILE_INCONCLUSIVE},
      {"too few runs, no gate", {}, "one.json", PROFILE_SUCCESS},
      {"a file warns of noise", {"--fail-if-unstable"}, "noisy.json", PROFILE_UNSTABLE},
      {"a file warns, no flag", {}, "noisy.json", PROFILE_SUCCESS},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"compare", path("base.json"), path(c.other)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(run.status, c.status);
    const ParsedCommand command =
        parse_command_line(std::vector<std::string_view>(arguments.begin(), arguments.end()), 8);
    std::vector<ResultFile> files;
    files.push_back(read_result(path("base.json")));
    files.push_back(read_result(path(c.other)));
    const CompareReport report = compare_results(std::move(files), command.compare.fail_above_percent);
    EXPECT_EQ(run.out, command.compare.format->write(report));
    // The sentence as it stands (JSON escapes the backslashes of a Windows path).
    const std::string sentence = command.compare.format->name == "json"
                                     ? Json::parse(run.out)["comparisons"][0]["sentence"].get<std::string>()
                                     : report.comparisons.front().sentence;
    // The text breaks it into lines that fit, the others have it whole.
    const std::string_view format = command.compare.format->name;
    EXPECT_NE(run.out.find(format == "json"   ? std::string("\"sentence\": ")
                           : format == "text" ? wrapped(sentence, TEXT_COLUMNS, "", "  ")
                                              : sentence),
              std::string::npos);
    EXPECT_EQ(sentence, report.comparisons.front().sentence);
    EXPECT_EQ(diagnostics,
              c.status == PROFILE_UNSTABLE
                  ? "quendrix-profile: compare: --fail-if-unstable: the comparison warns of noise (" +
                        counted(report.warnings.size(), "warning", "warnings") + ")\n"
                  : std::string());
  }
}

// Standard output that cannot be written is a failure of its own status,
// told in one line, whatever the gate says; the plot is still written.
TEST_F(CompareProgram, AStandardOutputThatFailsEndsWithStatusFour) {
  for (const char* gate : {"0", "50"}) {
    SCOPED_TRACE(gate);
    std::filesystem::remove(path("all.svg"));
    const ProgramRun run = run_program(
        {"compare", path("base.json"), path("slower.json"), "--fail-above", gate, "--svg", path("all.svg")},
        {testing::os_error(ENOSPC), testing::os_error(ENOSPC)});
    EXPECT_EQ(run.status, PROFILE_OUTPUT_FAILURE);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(diagnostics, "quendrix-profile: failed printing to stdout: " +
                               std::string(os_error_text(ENOSPC).view()) + "\n");
    EXPECT_TRUE(std::filesystem::exists(path("all.svg")));
  }
}

TEST_F(CompareProgram, PlotsEveryFileOnOneOverlay) {
  const ProgramRun run = run_program(
      {"compare", path("base.json"), path("slower.json"), path("one.json"), "--svg", path("all.svg")});
  EXPECT_EQ(run.status, PROFILE_SUCCESS);
  std::ifstream file(path("all.svg"), std::ios::binary);
  std::ostringstream svg;
  svg << file.rdbuf();
  EXPECT_TRUE(svg.str().ends_with("</svg>\n"));
  std::size_t curves = 0;
  for (std::size_t at = svg.str().find("<path d=\"M"); at != std::string::npos;
       at = svg.str().find("<path d=\"M", at + 1)) {
    ++curves;
  }
  // Each curve twice: its body above, its whole tail below.
  EXPECT_EQ(curves, 6U);
  EXPECT_NE(svg.str().find(">new 2: " + path("one.json")), std::string::npos);
}

// The command line's sides reach the comparison: the base's files before
// --vs, each side's after it.
TEST_F(CompareProgram, PoolsTheFilesOfEachSideOfVs) {
  write("base2.json", result_document(scaled(BASE_MEANS, 1.01), testing::provenance_fixture()));
  const ProgramRun run = run_program({"compare", path("base.json"), path("base2.json"), "--vs",
                                      path("slower.json"), path("one.json"), "--format", "json"});
  EXPECT_EQ(run.status, PROFILE_SUCCESS);
  const Json json = Json::parse(run.out);
  ASSERT_EQ(json["comparisons"].size(), 1U);
  EXPECT_EQ(json["base_files"].size(), 2U);
  EXPECT_EQ(json["base_files"][1]["path"], path("base2.json"));
  const Json& comparison = json["comparisons"][0];
  EXPECT_EQ(comparison["unit"], "file");
  EXPECT_EQ(comparison["units"]["base"], 2);
  EXPECT_EQ(comparison["units"]["new"], 2);
  EXPECT_EQ(comparison["files"][0]["path"], path("slower.json"));
}

// One file is a comparison only when it holds the rounds of ab; one profile
// has nothing to be compared with.
TEST_F(CompareProgram, OneResultFileIsNoComparison) {
  write("base.json", result_document(BASE_MEANS, testing::provenance_fixture()));
  const ProgramRun run = run_program({"compare", path("base.json")});
  EXPECT_EQ(run.status, PROFILE_USAGE_ERROR);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(diagnostics,
            "quendrix-profile: compare needs the base and at least one more result file: compare BASE.json "
            "NEW.json [MORE.json...]\n");
}

// A file given twice would count twice (its runs on both sides, or twice
// on one): refused, by its name, another name of it, a link, or a copy of
// its content (the same start, host and figures), with status 2 and one
// line, whatever the gate would say.
TEST_F(CompareProgram, AFileGivenTwiceIsRefused) {
  std::filesystem::copy_file(path("base.json"), path("copy.json"));
  std::filesystem::create_hard_link(path("base.json"), path("hard.json"));
  std::error_code no_symlinks;
  std::filesystem::create_symlink(path("base.json"), path("soft.json"), no_symlinks);
  const std::string folder = std::filesystem::path(path("base.json")).parent_path().string() + "/";
  const std::string one_file = "are one file, which would count twice; give each file once";
  const std::string one_result =
      "hold the same result (the same start, host and figures), which would count twice; give it once";
  struct Twice {
    const char* name;
    std::vector<std::string> files;  // after compare
    std::string second;              // the path the line names second
    const std::string& says;
  };
  const auto cases = std::to_array<Twice>({
      {"the same name, on both sides", {"base.json", "--vs", "base.json"}, "base.json", one_file},
      {"the same name, four times a side",
       {"base.json", "base.json", "base.json", "base.json", "--vs", "slower.json", "slower.json",
        "slower.json", "slower.json", "--fail-above", "0"},
       "base.json",
       one_file},
      {"another spelling of the name", {"base.json", "slower.json", "./base.json"}, "./base.json", one_file},
      {"a hard link", {"base.json", "slower.json", "hard.json"}, "hard.json", one_file},
      {"a copy", {"base.json", "--vs", "copy.json"}, "copy.json", one_result},
  });
  for (const Twice& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"compare"};
    for (const std::string& file : c.files) {
      arguments.push_back(file.ends_with(".json") ? (file.starts_with("./") ? folder + file : path(file))
                                                  : file);
    }
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(run.status, PROFILE_USAGE_ERROR);
    EXPECT_EQ(run.out, "");
    const std::string second = c.second.starts_with("./") ? folder + c.second : path(c.second);
    EXPECT_EQ(diagnostics,
              "quendrix-profile: compare: '" + path("base.json") + "' and '" + second + "' " + c.says + "\n");
  }
  if (!no_symlinks) {
    const ProgramRun run = run_program({"compare", path("base.json"), path("soft.json")});
    EXPECT_EQ(run.status, PROFILE_USAGE_ERROR);
    EXPECT_EQ(diagnostics, "quendrix-profile: compare: '" + path("base.json") + "' and '" +
                               path("soft.json") + "' " + one_file + "\n");
  }
  // Two results of the same figures from other runs (another start) are
  // two results.
  Provenance later = testing::provenance_fixture();
  later.start_time_utc = "2027-01-01T00:00:01Z";
  write("later.json", result_document(BASE_MEANS, later));
  EXPECT_EQ(run_program({"compare", path("base.json"), path("later.json")}).status, PROFILE_SUCCESS);
}

// Figures no run can have are refused, each with its field: a percentile
// below 0, beyond a double's range or out of order, a negative count.
TEST_F(CompareProgram, FiguresNoRunCanHaveAreRefused) {
  const Json good = Json::parse(result_document(BASE_MEANS, testing::provenance_fixture()));
  struct Figure {
    const char* name;
    const char* section;
    const char* key;
    double value;
    std::string reason;
  };
  const auto cases = std::to_array<Figure>({
      {"a negative percentile", "steps", "p50_ns", -1e300,
       "steps.p50_ns is -1e+300; a time or a count is 0 or more"},
      {"percentiles out of order", "steps", "p99_ns", 10.0,
       "steps.p99_ns is 10, below steps.p90_ns (" + shortest(good["steps"]["p90_ns"].get<double>()) +
           "): a distribution's figures rise from its least to its largest"},
      {"a max below the p99.99", "bound", "max_ns", 1.0,
       "bound.max_ns is 1, below bound.p99_99_ns (" + shortest(good["bound"]["p99_99_ns"].get<double>()) +
           "): a distribution's figures rise from its least to its largest"},
      {"a mean beyond the max", "steps", "mean_ns", 1e12,
       "steps.mean_ns is 1e+12, outside its least and largest step: a mean lies between them"},
      {"a negative count of stalls", "noise", "stall_count", -4.0,
       "noise.stall_count is -4; a time or a count is 0 or more"},
      {"a negative time of stalls", "noise", "stall_total_ns", -500.0,
       "noise.stall_total_ns is -500; a time or a count is 0 or more"},
  });
  for (const Figure& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = good;
    document[c.section][c.key] = c.value;
    write("bad.json", document.dump(2));
    const ProgramRun run = run_program({"compare", path("base.json"), path("bad.json")});
    EXPECT_EQ(run.status, PROFILE_USAGE_ERROR);
    EXPECT_EQ(diagnostics, "quendrix-profile: compare: '" + path("bad.json") + "': " + c.reason + "\n");
  }
  // A difference of two times may lie below 0: what the readings add to a
  // step, where the steps timed only at their ends were the slower.
  Json faster = good;
  faster["provenance"]["start_time_utc"] = "2027-01-01T00:00:01Z";
  faster["steps"]["per_step_overhead_ns"] = -3.5;
  write("faster.json", faster.dump(2));
  EXPECT_EQ(run_program({"compare", path("base.json"), path("faster.json")}).status, PROFILE_SUCCESS);
  EXPECT_EQ(diagnostics, "");
}

TEST_F(CompareProgram, EachBadFileGetsOneLineAndStatusTwo) {
  write("array.json", "[1, 2]");
  write("broken.json", "{\"schema\": ");
  write("other.json", R"({"name": "something else"})");
  write("future.json", R"({"schema": "quendrix-profile/9", "runs": []})");
  write("no-runs.json", R"({"schema": "quendrix-profile/2", "runs": []})");
  write("bad-run.json",
        R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 800, "checksum": 1}, {"checksum": 1}]})");
  write("text-mean.json",
        R"({"schema": "quendrix-profile/1", "runs": [{"mean_ns": "fast", "checksum": 1}]})");
  write(
      "bad-curve.json",
      R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 800, "checksum": 1}], "curve": [{"value_ns": -1, "count": 2}]})");
  // A number beyond a double's range, read or not; a run mean no step can
  // have; a NUL byte, after which the rest would be ignored; a curve of no
  // step; a schema too long to echo whole.
  write("huge-mean.json", R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 1e999, "checksum": 1}]})");
  write("huge-negative.json", R"({"schema": "quendrix-profile/2", "x": [-1e400]})");
  write("huge-unread.json", "{\"schema\": \"quendrix-profile/2\",\n \"clock\": {\"extra\": 1.8e308}}");
  write("zero-mean.json", R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 0, "checksum": 1}]})");
  write("tiny-mean.json",
        R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 1e-300, "checksum": 1}]})");
  write("huge-mean-step.json",
        R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 2e15, "checksum": 1}]})");
  write(
      "negative-mean.json",
      R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 800, "checksum": 1}, {"mean_ns": -5.5, "checksum": 1}]})");
  const std::string good = result_document(BASE_MEANS, testing::provenance_fixture());
  write("with-nul.json",
        good.substr(0, good.size() - 2) + std::string(1, '\0') + good.substr(good.size() - 2));
  write(
      "empty-curve.json",
      R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 800, "checksum": 1}], "curve": [{"value_ns": 700, "count": 0}, {"value_ns": 900, "count": 0}]})");
  write(
      "falling-curve.json",
      R"({"schema": "quendrix-profile/2", "runs": [{"mean_ns": 800, "checksum": 1}], "curve": [{"value_ns": 923, "count": 3000}, {"value_ns": 611, "count": 1500}]})");
  write(
      "falling-rows.json",
      R"({"schema": "quendrix-profile/1", "runs": [{"mean_ns": 800, "checksum": 1}], "histogram": [{"from_ns": 640, "to_ns": 768, "count": 20}, {"from_ns": 768, "to_ns": 448, "count": 128}]})");
  write("long-schema.json", R"({"schema": ")" + std::string(100000, 'x') + R"("})");
  std::filesystem::create_directories(path("directory.json"));
  // Larger than any result (a sparse file: no room taken on the disk).
  write("huge.json", "");
  std::filesystem::resize_file(path("huge.json"), (std::uintmax_t{64} << 20U) + 1);
  const std::size_t good_lines = static_cast<std::size_t>(std::count(good.begin(), good.end(), '\n'));
  struct BadFile {
    std::string file;
    std::string reason;  // a trailing '*' matches any rest of the line
  };
  const auto cases = std::to_array<BadFile>({
      {"missing.json", "cannot open: No such file or directory (os error 2)"},
      {"array.json", "not a quendrix-profile result: no \"schema\""},
      {"broken.json", "not JSON: parse error at line 1, column 12: *"},
      {"other.json", "not a quendrix-profile result: no \"schema\""},
      {"future.json",
       "unknown schema 'quendrix-profile/9'; this program reads quendrix-profile/1, quendrix-profile/2 and "
       "quendrix-profile/3"},
      {"no-runs.json", "no runs"},
      {"bad-run.json", "runs[1].mean_ns is missing"},
      {"text-mean.json", "runs[0].mean_ns is not a number"},
      {"bad-curve.json", "curve[0].value_ns is missing or not a count"},
      {"directory.json", "cannot *"},
      {"huge.json", "larger than 64 MiB: not a result file"},
      {"huge-mean.json", "a number beyond the range of a double at line 1, column 55: '1e999'"},
      {"huge-negative.json", "a number beyond the range of a double at line 1, column 40: '-1e400'"},
      {"huge-unread.json", "a number beyond the range of a double at line 2, column 21: '1.8e308'"},
      {"zero-mean.json", "runs[0].mean_ns is 0; a run's mean step time is above 0"},
      {"tiny-mean.json", "runs[0].mean_ns is 1e-300; a run's mean step time is from 0.001 to 1e+15 ns"},
      {"huge-mean-step.json", "runs[0].mean_ns is 2e+15; a run's mean step time is from 0.001 to 1e+15 ns"},
      {"negative-mean.json", "runs[1].mean_ns is -5.5; a run's mean step time is above 0"},
      {"with-nul.json", "not JSON: a NUL byte at line " + std::to_string(good_lines) + ", column 1"},
      {"empty-curve.json", "curve[].count is 0 in every point: the curve holds no step"},
      {"falling-curve.json",
       "curve[1].value_ns is below the value before it: a curve's values rise from point to point"},
      {"falling-rows.json",
       "histogram[1].to_ns is below the row's before it: a histogram's rows rise from row to row"},
      {"long-schema.json", "unknown schema '" + std::string(64, 'x') +
                               "'... (100000 bytes); this program reads quendrix-profile/1, "
                               "quendrix-profile/2 and quendrix-profile/3"},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const bool as_base : {true, false}) {
      const std::vector<std::string> arguments =
          as_base ? std::vector<std::string>{"compare", path(c.file), path("base.json")}
                  : std::vector<std::string>{"compare", path("base.json"), path(c.file)};
      const ProgramRun run = run_program(arguments);
      EXPECT_EQ(run.status, PROFILE_USAGE_ERROR);
      EXPECT_EQ(run.out, "");
      const std::string start = "quendrix-profile: compare: '" + path(c.file) + "': ";
      if (c.reason.ends_with('*')) {
        EXPECT_EQ(diagnostics.substr(0, start.size() + c.reason.size() - 1),
                  start + c.reason.substr(0, c.reason.size() - 1));
      } else {
        EXPECT_EQ(diagnostics, start + c.reason + "\n");
      }
      EXPECT_EQ(diagnostics.find('\n'), diagnostics.size() - 1) << diagnostics;  // one line
    }
  }
}

}  // namespace
}  // namespace quendrix
