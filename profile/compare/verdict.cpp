// Verdicts and gates from intervals.
#include "profile/compare/verdict.hpp"

namespace quendrix {

Verdict verdict_of(RatioBounds interval, std::optional<double> threshold_percent) noexcept {
  const double high_end = threshold_percent ? threshold_ratio(*threshold_percent) : 1.0;
  const double low_end = 1.0 / high_end;
  if (interval.low > high_end) {
    return Verdict::slower;
  }
  if (interval.high < low_end) {
    return Verdict::faster;
  }
  if (!threshold_percent) {
    return Verdict::same;
  }
  return interval.low >= low_end && interval.high <= high_end ? Verdict::within : Verdict::inconclusive;
}

GateResult gate_of(std::optional<RatioBounds> interval, double percent) noexcept {
  if (!interval) {
    return GateResult::inconclusive;
  }
  const double limit = threshold_ratio(percent);
  if (interval->low > limit) {
    return GateResult::failed;
  }
  return interval->high <= limit ? GateResult::passed : GateResult::inconclusive;
}

}  // namespace quendrix
