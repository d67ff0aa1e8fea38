// The verdict of a comparison and its gate, from the 95% interval of the
// ratio NEW / BASE, never from its estimate alone: a difference is claimed
// only where the whole interval claims it, and a verdict that admits doubt
// says so.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quendrix {

enum class Verdict {
  slower,          // the interval lies above 1, or above the threshold 1 + P / 100
  faster,          // the interval lies below 1, or below 1 / (1 + P / 100)
  same,            // no threshold: the interval holds 1 (no significant difference)
  within,          // the interval lies within the threshold both ways
  inconclusive,    // the interval spans the threshold or its inverse
  undecided,       // too few runs or rounds for any interval at 95%
  different_work,  // the checksums differ with the same settings: no ratio is given
};

struct RatioBounds {
  double low = 0.0;
  double high = 0.0;
};

// The ratio 1 + `percent` / 100 of a threshold.
constexpr double threshold_ratio(double percent) noexcept { return 1.0 + percent / 100.0; }

// The verdict of an interval: without a threshold slower, faster or same;
// with one (a percentage) slower or faster by more than it, within it, or
// inconclusive. The threshold's ends count as inside it. Faster by more than
// P% is a speed-up above 1 + P / 100: NEW / BASE below its inverse.
Verdict verdict_of(RatioBounds interval, std::optional<double> threshold_percent) noexcept;

enum class GateResult {
  passed,        // the interval lies at or below 1 + P / 100
  failed,        // it lies above
  inconclusive,  // it spans 1 + P / 100, or there is none
};

// The worse of two gates, as several comparisons' gate is: failed before
// inconclusive before passed.
constexpr GateResult worse_gate(GateResult a, GateResult b) noexcept {
  if (a == GateResult::failed || b == GateResult::failed) {
    return GateResult::failed;
  }
  return a == GateResult::inconclusive || b == GateResult::inconclusive ? GateResult::inconclusive
                                                                        : GateResult::passed;
}

// The gate of --fail-above `percent` on `interval` (nothing: too few to tell).
GateResult gate_of(std::optional<RatioBounds> interval, double percent) noexcept;

// The decimals the sentence gives its ratios: two, or three when one of
// them is near 1, so that none reads as 1.00 that is not; more (up to six)
// while one that is not 1 would still read as 1.000.
int ratio_decimals(std::initializer_list<double> ratios);

// "p = 0.002", or "p < 0.001".
std::string p_text(double p);

// What a verdict's sentence says: the two sides' names, the verdict (one
// with an interval: not undecided or different_work), the estimate of
// `other` / `base` and the interval it is built around, the interval's
// name ("95% CI"), the threshold, what follows the interval in the
// parentheses (", p = 0.002, 30 rounds") and what more would decide ("run
// more rounds").
struct SentenceParts {
  std::string_view other;
  std::string_view base;
  Verdict verdict = Verdict::same;
  double estimate = 1.0;
  RatioBounds interval;
  std::string_view interval_name = "95% CI";
  // What the interval covers ("within this sitting"), after its ends; or
  // nothing.
  std::string_view scope;
  std::optional<double> threshold_percent;
  std::string tail;
  std::string_view advice;
};

// "NEW is 1.07x slower than BASE (95% CI 1.05 to 1.09, p = 0.002)"; with a
// threshold "NEW is slower than BASE by more than 5%: 1.07x (...)", "NEW is
// within 5% of BASE: ratio 1.01 (...)" or "inconclusive: the interval 0.98
// to 1.07 spans the threshold of 5%; run more rounds (NEW against BASE:
// ratio 1.02, ...)"; faster in the same words, the ratio then BASE / NEW.
// An interval not bounded yet (a confidence sequence's first rounds) reads
// so.
std::string verdict_sentence(const SentenceParts& parts);

}  // namespace quendrix
