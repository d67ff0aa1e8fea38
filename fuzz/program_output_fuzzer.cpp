// Fuzzes ab's reader of what its programs print: a benchmark's five lines or
// a profile's JSON. Whatever the bytes, reading them ends with a run or with
// a ResultError, never with a crash, another exception or a sanitizer's
// report. A run that reads has a latency a comparison can divide by, and is
// taken through what ab does with it: two rounds of it against a copy made
// slower by a factor the input picks, compared, and every format written; no
// text holds a byte that a terminal would obey or a character that XML
// forbids, and the JSON reads back as the same rounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/text_checks.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/rounds/program_result.hpp"
#include "profile/rounds/rounds_file.hpp"

namespace {

using quendrix::fuzzing::broken;
using quendrix::fuzzing::numbers_in_attributes;
using quendrix::fuzzing::safe_text;

bool step_time(double value) {
  return value >= quendrix::MIN_RUN_MEAN_NS && value <= quendrix::MAX_RUN_MEAN_NS;
}

// Two rounds of `run` (program A) against `slower` (B), as ab records them.
quendrix::RoundsRecord record_of(const quendrix::ProgramRun& run, const quendrix::ProgramRun& slower) {
  quendrix::RoundsRecord record;
  record.plan.programs = {{{"./a"}, false}, {{"./b"}, false}};
  record.plan.rounds = 2;
  record.plan.rotate = true;
  record.plan.time_limit_ns = 60000000000;
  record.labels = {"./a", "./b"};
  for (std::size_t round = 1; round <= 2; ++round) {
    quendrix::RoundRecord complete;
    complete.round = round;
    complete.order = {0, 1};
    for (std::size_t program = 0; program < 2; ++program) {
      quendrix::RunRecord one;
      one.program = program;
      one.round = round;
      one.position = program;
      one.result = program == 0 ? run : slower;
      complete.runs.push_back(std::move(one));
    }
    record.result.rounds.push_back(std::move(complete));
  }
  return record;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quendrix::ProgramRun run;
  try {
    run = quendrix::read_program_output(text);
  } catch (const quendrix::ResultError&) {
    return 0;
  }
  if (!step_time(run.latency_ns) || (run.steady_ns && !step_time(*run.steady_ns))) {
    broken("a run whose latency no comparison can divide by");
  }
  if (!safe_text(quendrix::checksum_text(run), false)) {
    broken("a checksum's text holds a control byte");
  }
  quendrix::ProgramRun slower = run;
  const double factor = 1.0 + static_cast<double>(size % 13) / 100.0;
  slower.latency_ns = std::fmin(run.latency_ns * factor, quendrix::MAX_RUN_MEAN_NS);
  const quendrix::RoundsReport report = quendrix::compare_rounds(record_of(run, slower), {2.0, 5.0});
  for (const quendrix::PairedComparison& comparison : report.comparisons) {
    if (!(comparison.test.p_two_sided >= 0.0 && comparison.test.p_two_sided <= 1.0)) {
      broken("a p outside 0 to 1");
    }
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
  const std::string json = quendrix::rounds_json(report);
  quendrix::RoundsRecord again;
  try {
    again = quendrix::parse_rounds(json);
  } catch (const quendrix::ResultError& error) {
    broken("the JSON of the rounds does not read back");
  }
  if (quendrix::rounds_json(quendrix::compare_rounds(std::move(again), {2.0, 5.0})) != json) {
    broken("the JSON of the rounds does not read back as the same rounds");
  }
  return 0;
}
