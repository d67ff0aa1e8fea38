// A result file read back: the JSON document of a profile, of this schema or
// an older one, as far as a comparison needs it. A field an older schema
// lacks reads as unknown (provenance) or absent (a figure).
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/measure/provenance.hpp"
#include "profile/results/statistics.hpp"
#include "profile/results/summary.hpp"

namespace quendrix {

// What is wrong with a result file: one line, without the file's name.
class ResultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document whose schema this reader does not read: another program's, or
// another of this program's documents (ab's rounds), which its own reader
// takes.
class UnknownSchemaError : public ResultError {
 public:
  UnknownSchemaError(const std::string& what, std::string schema)
      : ResultError(what), schema_(std::move(schema)) {}
  [[nodiscard]] const std::string& schema() const noexcept { return schema_; }

 private:
  std::string schema_;
};

// The run means a result may hold: a picosecond to eleven days a step, so
// that no ratio of two leaves a double's range.
inline constexpr double MIN_RUN_MEAN_NS = 1e-3;
inline constexpr double MAX_RUN_MEAN_NS = 1e15;

// A curve rises: each point is the latency at or below which a larger share
// of the steps lies. The refusal of a point below the one before it, after
// the point's name (the readers of results and of ab's rounds both say it).
inline constexpr std::string_view CURVE_FALLS =
    ".value_ns is below the value before it: a curve's values rise from point to point";

struct ResultFile {
  std::string path;
  std::string schema;
  Provenance provenance;
  // Per run, in the order they ran: the mean step, the checksum and the
  // step/bound ratio (absent where the bound measured nothing).
  std::vector<double> run_means_ns;
  std::vector<double> run_checksums;
  std::vector<std::optional<double>> run_ratios;
  // Every number of the document's sections, by "section.key"
  // ("steps.p99_ns", "bound.step_to_bound_ratio"); nothing for a field the
  // file does not have.
  std::map<std::string, double, std::less<>> figures;
  // The latency-against-percentile curve of the steps: the curve of schema
  // 2, or the histogram's rows of schema 1, each at its highest value.
  std::vector<CurvePoint> curve;
  // The profile's warnings of noise, as it gave them (none in schema 1).
  std::vector<std::string> warnings;

  [[nodiscard]] std::optional<double> figure(std::string_view key) const;
};

// The mean step without its stalls (the steps above 10 times the p99,
// during which the thread was not running): the steps' exact total less
// the stalls', over the steps that did not stall. Nothing where the file
// lacks a figure of it or no step was left. What ab compares of a profile,
// and the history's steady figure.
std::optional<double> steady_mean_ns(const ResultFile& file);

// Reads the result file `path`; raises ResultError when it cannot be read,
// is not JSON, is not a profile, has a schema this program does not read, no
// runs, or a field of the wrong kind.
ResultFile read_result(const std::string& path);

// The same for a document already read.
ResultFile parse_result(std::string_view text, std::string path);

// The whole of the file `path`, as read_result reads it: at most 64 MiB
// (more is no result); raises ResultError when it cannot be read.
std::string read_result_text(const std::string& path);

}  // namespace quendrix
