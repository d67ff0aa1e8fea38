// Fuzzes the reader of result files. Whatever the bytes, reading them ends
// with a result or with a ResultError, never with a crash, another
// exception or a sanitizer's report. A file that reads is compared with
// itself and with a copy of its runs made slower by a factor the input
// picks, and every format of the comparison is written: the statistics and
// the writers take whatever such a file holds, the interval excludes 1
// exactly when the test is significant, and no text holds a byte that a
// terminal would obey or a character that XML forbids (the file's texts and
// a name made of its first bytes go into all of them).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/text_checks.hpp"
#include "profile/compare/comparison.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"

namespace {

using quendrix::fuzzing::broken;
using quendrix::fuzzing::numbers_in_attributes;
using quendrix::fuzzing::safe_text;

bool positive_number(double value) { return std::isfinite(value) && value > 0.0; }

void check_comparison(const quendrix::Comparison& comparison) {
  if (!positive_number(comparison.ratio)) {
    broken("a ratio that is not a positive number");
  }
  if (comparison.interval &&
      !(positive_number(comparison.interval->low) && positive_number(comparison.interval->high))) {
    broken("an interval whose ends are not positive numbers");
  }
  if (comparison.interval) {
    const quendrix::RatioInterval& interval = *comparison.interval;
    if (!(interval.low <= interval.estimate && interval.estimate <= interval.high)) {
      broken("the estimate is outside its interval");
    }
    if ((interval.low > 1.0 || interval.high < 1.0) != comparison.test.significant) {
      broken("the interval and the test disagree on whether the ratio is 1");
    }
  }
  if (!(comparison.test.p_two_sided >= 0.0 && comparison.test.p_two_sided <= 1.0)) {
    broken("a p outside 0 to 1");
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quendrix::ResultFile base;
  try {
    base = quendrix::parse_result(text, "base.json");
  } catch (const quendrix::ResultError&) {
    return 0;
  }
  quendrix::ResultFile other = base;
  other.path = std::string(text.substr(0, std::min<std::size_t>(text.size(), 24))) + ".json";
  const double factor = 1.0 + static_cast<double>(size % 13) / 100.0;
  for (double& mean : other.run_means_ns) {
    mean *= factor;
  }
  std::vector<quendrix::ResultFile> files;
  files.push_back(base);
  files.push_back(base);
  files.push_back(std::move(other));
  const quendrix::CompareReport report = quendrix::compare_results(std::move(files), 5.0);
  for (const quendrix::Comparison& comparison : report.comparisons) {
    check_comparison(comparison);
  }
  if (!safe_text(quendrix::compare_text(report), false)) {
    broken("the text of the comparison holds a control byte");
  }
  if (!safe_text(quendrix::compare_markdown(report), false)) {
    broken("the Markdown of the comparison holds a control byte");
  }
  const std::string plot = quendrix::compare_plot(report);
  if (!safe_text(plot, true)) {
    broken("the plot of the comparison holds what XML forbids");
  }
  if (!numbers_in_attributes(plot)) {
    broken("the plot has a coordinate that is no number");
  }
  static_cast<void>(quendrix::compare_json(report));
  return 0;
}
