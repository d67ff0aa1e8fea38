// The verdict of a comparison and its gate, from the 95% interval of the
// ratio NEW / BASE, never from its estimate alone: a difference is claimed
// only where the whole interval claims it, and a verdict that admits doubt
// says so.
#pragma once

#include <optional>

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

// The gate of --fail-above `percent` on `interval` (nothing: too few to tell).
GateResult gate_of(std::optional<RatioBounds> interval, double percent) noexcept;

}  // namespace quendrix
