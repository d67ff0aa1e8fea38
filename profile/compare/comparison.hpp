// The comparison of result files: each file against the first, the base.
// Computed once, by compare_results; the writers of output/ only print it.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/compare/rank_statistics.hpp"
#include "profile/compare/run_settings_compared.hpp"
#include "profile/compare/verdict.hpp"
#include "profile/results/result_file.hpp"

namespace quendrix {

inline constexpr std::string_view COMPARE_SCHEMA = "quendrix-profile-compare/2";

// The figures compared besides the runs' means, each by its key in the
// result file (ResultFile::figures): one row each. A file without the
// figure shows it as absent; a figure neither file has (the periodic ones
// of two profiles that ran back to back) is left out.
struct ComparedFigure {
  std::string_view key;
  std::string_view label;
  std::string_view unit;  // " ns", or empty for a ratio
  int decimals;
};

inline constexpr std::array<ComparedFigure, 16> COMPARED_FIGURES = {{
    {"steps.p50_ns", "p50", " ns", 0},
    {"steps.p99_ns", "p99", " ns", 0},
    {"steps.p99_9_ns", "p99.9", " ns", 0},
    {"steps.max_ns", "max", " ns", 0},
    {"bound.step_to_bound_ratio", "step/bound", "", 3},
    {"wakeup.p50_ns", "wake-up p50", " ns", 0},
    {"wakeup.p99_ns", "wake-up p99", " ns", 0},
    {"wakeup.max_ns", "wake-up max", " ns", 0},
    {"response.p50_ns", "response p50", " ns", 0},
    {"response.p99_ns", "response p99", " ns", 0},
    {"response.max_ns", "response max", " ns", 0},
    {"deadline.miss_rate_percent", "deadline misses", " %", 3},
    {"deadline.overruns", "overruns", "", 0},
    // The clock that timed the steps: its cost is in every step, and its
    // steps in every figure.
    {"clock.reading_p50_ns", "clock reading", " ns", 0},
    {"clock.granularity_ns", "clock moves in steps of", " ns", 0},
    {"clock.bookkeeping_ns", "bookkeeping a step", " ns", 1},
}};

struct FigureComparison {
  const ComparedFigure* figure = nullptr;
  std::optional<double> base;
  std::optional<double> other;
  std::optional<double> ratio;  // other / base
};

struct ProvenanceDifference {
  const ProvenanceField* field = nullptr;
  std::string base;
  std::string other;
};

// A side of a comparison: the result files of one build, which a user who
// alternated by hand pools.
struct CompareSide {
  std::vector<const ResultFile*> files;  // into CompareReport::files
  std::string label;                     // its file's name, or their names joined by " + "
};

// What a comparison takes for its unit: with one file a side, each run of
// it; with several, each file (the median of its runs' means), since the
// runs of one file ran in one sitting and drift together.
enum class CompareUnit { run, file };

struct FileCompareOptions {
  std::optional<double> threshold_percent;
  std::optional<double> fail_above_percent;
};

// One side against the base.
struct Comparison {
  const CompareSide* base_side = nullptr;
  const CompareSide* other_side = nullptr;
  const ResultFile* base = nullptr;  // the first file of each side
  const ResultFile* other = nullptr;
  CompareUnit unit = CompareUnit::run;
  std::vector<double> base_units;  // the runs' means, or each file's median
  std::vector<double> other_units;
  double base_median_ns = 0.0;  // the median of the units
  double other_median_ns = 0.0;
  double ratio = 0.0;  // other_median_ns / base_median_ns
  RankTest test;       // the other's units against the base's
  std::optional<RatioInterval> interval;
  Verdict verdict = Verdict::undecided;
  std::optional<GateResult> gate;  // with --fail-above
  // "NEW is 1.07x slower than BASE (95% CI 1.05 to 1.09, p = 0.002)": the
  // estimate the interval is built around.
  std::string sentence;
  std::vector<FigureComparison> figures;  // of the sides' first files
  std::vector<ProvenanceDifference> differences;
  std::vector<SettingDifference> settings;
  // The first runs' checksums are compared only where they count the same
  // steps from the same state.
  bool checksums_compared = false;
  bool checksums_differ = false;
};

struct CompareReport {
  CompareReport() = default;
  // The sides and comparisons point into `files` and `sides`: a move keeps
  // them where they are, a copy would not.
  CompareReport(const CompareReport&) = delete;
  CompareReport& operator=(const CompareReport&) = delete;
  CompareReport(CompareReport&&) = default;
  CompareReport& operator=(CompareReport&&) = default;
  ~CompareReport() = default;

  std::vector<ResultFile> files;  // the base's first
  std::vector<CompareSide> sides;
  std::vector<Comparison> comparisons;
  FileCompareOptions options;
  std::optional<GateResult> gate;  // the worst of the comparisons'
  // The files' own warnings of noise, each after its file's name.
  std::vector<std::string> warnings;
};

// Compares every side after the first with the first. `side_starts` holds
// the index in `files` of each side's first file (the first is 0); empty,
// each file is a side of its own. A side's figures are its files'; the gate
// of --fail-above fails for an interval above 1 + percent / 100 and is
// inconclusive for one that spans it or for units too few to tell.
CompareReport compare_results(std::vector<ResultFile> files, const std::vector<std::size_t>& side_starts,
                              const FileCompareOptions& options);

// Each file a side, against the first, with `fail_above_percent`'s gate.
CompareReport compare_results(std::vector<ResultFile> files, std::optional<double> fail_above_percent);

// A result file's run settings, from its configuration: each setting's
// number, nothing where the file has none.
SettingNumbers setting_numbers(const ResultFile& file);

// The settings of two result files that differ, from their configuration.
std::vector<SettingDifference> setting_differences(const ResultFile& base, const ResultFile& other);

}  // namespace quendrix
