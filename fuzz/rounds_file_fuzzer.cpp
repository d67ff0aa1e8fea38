// Fuzzes the reader of ab's rounds. Whatever the bytes, reading them ends
// with a record or with a ResultError, never with a crash, another exception
// or a sanitizer's report. A record that reads is compared round by round,
// with a threshold and a gate, and every format is written: the statistics
// and the writers take whatever such a file holds, every estimate and end is
// a positive number (or, for a confidence sequence not yet bounded, says
// so), and no text holds a byte that a terminal would obey or a character
// that XML forbids.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/text_checks.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/rounds/rounds_file.hpp"

namespace {

using quendrix::fuzzing::broken;
using quendrix::fuzzing::numbers_in_attributes;
using quendrix::fuzzing::safe_text;

bool positive_number(double value) { return std::isfinite(value) && value > 0.0; }

void check_comparison(const quendrix::PairedComparison& comparison) {
  for (const double ratio : comparison.ratios) {
    if (!positive_number(ratio)) {
      broken("a round's ratio that is not a positive number");
    }
  }
  if (!comparison.ratios.empty() && !positive_number(comparison.estimate)) {
    broken("an estimate that is not a positive number");
  }
  if (comparison.interval && comparison.kind == quendrix::IntervalKind::walsh &&
      !(positive_number(comparison.interval->low) && comparison.interval->low <= comparison.estimate &&
        comparison.estimate <= comparison.interval->high && std::isfinite(comparison.interval->high))) {
    broken("an interval that does not hold its estimate between positive ends");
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
  quendrix::RoundsRecord record;
  try {
    record = quendrix::parse_rounds(text);
  } catch (const quendrix::ResultError&) {
    return 0;
  }
  const quendrix::RoundsReport report = quendrix::compare_rounds(std::move(record), {2.0, 5.0});
  for (const quendrix::PairedComparison& comparison : report.comparisons) {
    check_comparison(comparison);
  }
  if (!safe_text(quendrix::rounds_text(report), false)) {
    broken("the text of the rounds holds a control byte");
  }
  if (!safe_text(quendrix::rounds_markdown(report), false)) {
    broken("the Markdown of the rounds holds a control byte");
  }
  const std::string plot = quendrix::rounds_plot(report);
  if (!safe_text(plot, true)) {
    broken("the plot of the rounds holds what XML forbids");
  }
  if (!numbers_in_attributes(plot)) {
    broken("the plot has a coordinate that is no number");
  }
  // Written again, the JSON reads back as the same rounds.
  const std::string json = quendrix::rounds_json(report);
  const quendrix::RoundsReport again = quendrix::compare_rounds(quendrix::parse_rounds(json), {2.0, 5.0});
  if (quendrix::rounds_json(again) != json) {
    broken("the JSON of the rounds does not read back as the same rounds");
  }
  return 0;
}
