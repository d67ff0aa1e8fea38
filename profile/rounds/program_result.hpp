// What one run of another build's program printed, read: the five-line
// report of a quendrix-bench or the JSON of a quendrix-profile, told apart
// by what they print, never by the program's name. Both take the same
// command line: the benchmark ignores its arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/measure/histogram_views.hpp"
#include "profile/measure/provenance.hpp"
#include "profile/measure/run_settings.hpp"

namespace quendrix {

enum class ProgramKind { bench, profile };

// The benchmark's fixed run, which its report does not print whole.
inline constexpr std::uint64_t BENCH_WARMUP = 10000;

struct ProgramRun {
  ProgramKind kind = ProgramKind::bench;
  std::string schema;  // the result's schema, or "quendrix-bench" for the report
  // The mean step: the benchmark's average per step (line 5), or the
  // median of a profile's runs' means.
  double latency_ns = 0.0;
  // A profile's mean step without its stalls (the steps above 10 times the
  // p99, during which the thread was not running): from its steps' exact
  // total less the stalls' total (each to the histogram's 1/128), over the
  // steps that did not stall. A benchmark tells no such figure.
  std::optional<double> steady_ns;
  double checksum = 0.0;  // the first run's
  // What it computed and how: the settings of the table that ab has
  // (measure/run_settings.hpp), from a profile's configuration or the
  // benchmark's fixed run; the others as RunOptions leaves them.
  RunOptions settings;
  // A profile's own: where it ran, its steps' percentiles, its curve and
  // its warnings of noise. A benchmark tells none of them. The provenance
  // is shared by the runs that have the same (a long record of rounds read
  // back holds one for each program, and one for each change of a run's
  // own fields, not one a run).
  std::shared_ptr<const Provenance> provenance;
  std::optional<double> p50_ns;
  std::optional<double> p99_ns;
  std::optional<double> max_ns;
  std::vector<CurvePoint> curve;
  std::vector<std::string> warnings;
};

// Reads `output`, what a program printed on standard output; raises
// ResultError (results/result_file.hpp) with one line that says what is
// wrong: nothing printed, something that is neither result, a report or a
// result with a field amiss, a latency that is not above 0.
ProgramRun read_program_output(std::string_view output);

// Whether two runs' checksums are the same: bit for bit between profiles,
// and to the benchmark's four decimals where one is a benchmark's.
bool same_checksum(const ProgramRun& a, const ProgramRun& b);

// A checksum as the outputs show it: the benchmark's four decimals, or a
// profile's in full.
std::string checksum_text(const ProgramRun& run);

}  // namespace quendrix
