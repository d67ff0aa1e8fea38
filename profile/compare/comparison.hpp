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
#include "profile/compare/verdict.hpp"
#include "profile/results/result_file.hpp"

namespace quendrix {

inline constexpr std::string_view COMPARE_SCHEMA = "quendrix-profile-compare/1";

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

inline constexpr std::array<ComparedFigure, 13> COMPARED_FIGURES = {{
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

// One file against the base.
struct Comparison {
  const ResultFile* base = nullptr;
  const ResultFile* other = nullptr;
  double base_median_ns = 0.0;  // the median of the runs' means
  double other_median_ns = 0.0;
  double ratio = 0.0;  // other_median_ns / base_median_ns
  RankTest test;       // the other's run means against the base's
  std::optional<RatioInterval> interval;
  Verdict verdict = Verdict::undecided;
  std::string sentence;  // "NEW is 1.07x slower than BASE (95% CI 1.05 to 1.09, p = 0.002)"
  std::vector<FigureComparison> figures;
  std::vector<ProvenanceDifference> differences;
  bool checksums_differ = false;
  bool fails_gate = false;  // with a gate: significantly slower beyond it, or undecided
};

struct CompareReport {
  CompareReport() = default;
  // The comparisons point into `files`: a move keeps the files where they
  // are, a copy would not.
  CompareReport(const CompareReport&) = delete;
  CompareReport& operator=(const CompareReport&) = delete;
  CompareReport(CompareReport&&) = default;
  CompareReport& operator=(CompareReport&&) = default;
  ~CompareReport() = default;

  std::vector<ResultFile> files;  // the base first
  std::vector<Comparison> comparisons;
  std::optional<double> fail_above_percent;
  bool gate_failed = false;
};

// Compares every file after the first with the first (`files` holds at
// least two). With `fail_above_percent`, a file fails the gate when it is
// significantly slower than the base and its ratio is above 1 + percent /
// 100, or when its runs are too few to decide.
CompareReport compare_results(std::vector<ResultFile> files, std::optional<double> fail_above_percent);

// The decimals the sentence gives its ratios: two, or three when one of
// them is near 1, so that none reads as 1.00 that is not; more (up to six)
// while one that is not 1 would still read as 1.000.
int ratio_decimals(std::initializer_list<double> ratios);

// "p = 0.002", or "p < 0.001".
std::string p_text(double p);

}  // namespace quendrix
