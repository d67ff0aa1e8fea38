// The comparison of result files.
#include "profile/compare/comparison.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "profile/results/statistics.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

constexpr std::string_view CONFIDENCE = "95% CI ";
// Below this distance from 1 a ratio gets a third decimal.
constexpr double NEAR_ONE = 0.01;
// The most decimals a ratio is given so that it does not read as 1.
constexpr int MAX_RATIO_DECIMALS = 6;
constexpr double SMALLEST_SHOWN_P = 0.001;
// The fewest runs of each file that can decide, for the advice.
constexpr std::size_t RUNS_THAT_CAN_DECIDE = 4;

// The ratio `ratio` and its interval from `low` to `high` as the sentence
// gives them: "1.07" and "95% CI 1.05 to 1.09", all with the same digits.
struct RatioWords {
  std::string ratio;
  std::string interval;
};

RatioWords ratio_words(double ratio, double low, double high) {
  const int decimals = ratio_decimals({ratio, low, high});
  return {fixed(ratio, decimals),
          std::string(CONFIDENCE) + fixed(low, decimals) + " to " + fixed(high, decimals)};
}

std::string sentence_of(const Comparison& comparison) {
  const std::string& base = comparison.base->path;
  const std::string& other = comparison.other->path;
  const std::string p = p_text(comparison.test.p_two_sided);
  if (comparison.verdict == Verdict::undecided) {
    return "too few runs to decide between " + other + " and " + base + " (" +
           decimal(comparison.other->run_means_ns.size()) + " and " +
           decimal(comparison.base->run_means_ns.size()) + " runs cannot give p < " +
           fixed(SIGNIFICANCE_LEVEL, 2) + "; repeat with --repetitions " + decimal(RUNS_THAT_CAN_DECIDE) +
           " or more): ratio " + fixed(comparison.ratio, ratio_decimals({comparison.ratio}));
  }
  const RatioInterval& interval = *comparison.interval;
  if (comparison.verdict == Verdict::faster) {
    const RatioWords words = ratio_words(1.0 / comparison.ratio, 1.0 / interval.high, 1.0 / interval.low);
    return other + " is " + words.ratio + "x faster than " + base + " (" + words.interval + ", " + p + ")";
  }
  const RatioWords words = ratio_words(comparison.ratio, interval.low, interval.high);
  if (comparison.verdict == Verdict::slower) {
    return other + " is " + words.ratio + "x slower than " + base + " (" + words.interval + ", " + p + ")";
  }
  return "no significant difference between " + other + " and " + base + ": ratio " + words.ratio + " (" +
         words.interval + ", " + p + ")";
}

Comparison compare_one(const ResultFile& base, const ResultFile& other, std::optional<double> fail_above) {
  Comparison comparison;
  comparison.base = &base;
  comparison.other = &other;
  comparison.base_median_ns = median(base.run_means_ns);
  comparison.other_median_ns = median(other.run_means_ns);
  comparison.ratio =
      comparison.base_median_ns > 0.0 ? comparison.other_median_ns / comparison.base_median_ns : 0.0;
  comparison.test = mann_whitney(other.run_means_ns, base.run_means_ns);
  comparison.interval = ratio_interval(base.run_means_ns, other.run_means_ns);
  if (!comparison.interval) {
    comparison.verdict = Verdict::undecided;
  } else if (comparison.test.significant) {
    // The other's means tend to be larger: more pairs above than below.
    const auto pairs = static_cast<double>(base.run_means_ns.size() * other.run_means_ns.size());
    comparison.verdict = comparison.test.u > pairs * 0.5 ? Verdict::slower : Verdict::faster;
  } else {
    comparison.verdict = Verdict::same;
  }
  comparison.sentence = sentence_of(comparison);

  for (const ComparedFigure& figure : COMPARED_FIGURES) {
    FigureComparison row{&figure, base.figure(figure.key), other.figure(figure.key), std::nullopt};
    if (!row.base && !row.other) {
      continue;
    }
    if (row.base && row.other && *row.base > 0.0) {
      row.ratio = *row.other / *row.base;
    }
    comparison.figures.push_back(row);
  }
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    if (field.describes_setup && base.provenance.*field.value != other.provenance.*field.value) {
      comparison.differences.push_back({&field, base.provenance.*field.value, other.provenance.*field.value});
    }
  }
  // Bit for bit, as the runs of one profile are compared.
  comparison.checksums_differ = std::bit_cast<std::uint64_t>(base.run_checksums.front()) !=
                                std::bit_cast<std::uint64_t>(other.run_checksums.front());
  if (fail_above) {
    comparison.fails_gate =
        comparison.verdict == Verdict::undecided ||
        (comparison.verdict == Verdict::slower && comparison.ratio > 1.0 + *fail_above / 100.0);
  }
  return comparison;
}

}  // namespace

int ratio_decimals(std::initializer_list<double> ratios) {
  const bool near_one = std::any_of(ratios.begin(), ratios.end(),
                                    [](double ratio) { return std::fabs(ratio - 1.0) < NEAR_ONE; });
  int decimals = near_one ? 3 : 2;
  // An end of an interval just beside 1 ("1.0003", the test significant)
  // gets the digits that show which side it is on.
  const auto reads_as_one = [&decimals](double ratio) {
    return ratio != 1.0 && fixed(ratio, decimals) == fixed(1.0, decimals);
  };
  while (decimals < MAX_RATIO_DECIMALS && std::any_of(ratios.begin(), ratios.end(), reads_as_one)) {
    ++decimals;
  }
  return decimals;
}

std::string p_text(double p) {
  if (p < SMALLEST_SHOWN_P) {
    return "p < " + fixed(SMALLEST_SHOWN_P, 3);
  }
  // Three decimals, or four where three would round a significant p up to
  // the level itself.
  const bool at_level = p < SIGNIFICANCE_LEVEL && fixed(p, 3) == fixed(SIGNIFICANCE_LEVEL, 3);
  return "p = " + fixed(p, at_level ? 4 : 3);
}

CompareReport compare_results(std::vector<ResultFile> files, std::optional<double> fail_above_percent) {
  CompareReport report;
  report.files = std::move(files);
  report.fail_above_percent = fail_above_percent;
  for (std::size_t i = 1; i < report.files.size(); ++i) {
    report.comparisons.push_back(compare_one(report.files.front(), report.files[i], fail_above_percent));
    report.gate_failed = report.gate_failed || report.comparisons.back().fails_gate;
  }
  return report;
}

}  // namespace quendrix
