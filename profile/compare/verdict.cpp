// Verdicts and gates from intervals.
#include "profile/compare/verdict.hpp"

#include <algorithm>
#include <cmath>

#include "profile/compare/rank_statistics.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// Below this distance from 1 a ratio gets a third decimal.
constexpr double NEAR_ONE = 0.01;
// The most decimals a ratio is given so that it does not read as 1.
constexpr int MAX_RATIO_DECIMALS = 6;
constexpr double SMALLEST_SHOWN_P = 0.001;

// The most decimals an interval's end is given so that it reads apart from
// the other end and from the ratios its verdict rests on: a double's.
constexpr int MAX_END_DECIMALS = 16;

// The estimate and its interval with the same digits: "1.07" and "1.05 to
// 1.09", or "not bounded yet".
struct Words {
  std::string ratio;
  std::string range;
};

// With as many digits as it takes for the interval's two ends to read apart
// (where they differ), and for each end to read apart from every ratio of
// `apart_from` (1, or a threshold a verdict of a difference rests on), so
// that an interval never reads as no interval, nor a difference as none.
Words words_of(double estimate, RatioBounds interval, std::initializer_list<double> apart_from) {
  const bool bounded = interval.low > 0.0 && std::isfinite(interval.high);
  int decimals = ratio_decimals({estimate, bounded ? interval.low : 1.0, bounded ? interval.high : 1.0});
  const auto reads_as = [&decimals](double value, double other) {
    return value != other && fixed(value, decimals) == fixed(other, decimals);
  };
  const auto too_few = [&]() {
    if (!bounded) {
      return false;
    }
    return reads_as(interval.low, interval.high) ||
           std::any_of(apart_from.begin(), apart_from.end(), [&](double ratio) {
             return reads_as(interval.low, ratio) || reads_as(interval.high, ratio);
           });
  };
  while (decimals < MAX_END_DECIMALS && too_few()) {
    ++decimals;
  }
  return {fixed(estimate, decimals),
          bounded ? fixed(interval.low, decimals) + " to " + fixed(interval.high, decimals)
                  : std::string("not bounded yet")};
}

}  // namespace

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

std::string verdict_sentence(const SentenceParts& parts) {
  const std::string other(parts.other);
  const std::string base(parts.base);
  const std::string name(parts.interval_name);
  // A verdict of a difference rests on 1 or on the threshold (and its
  // inverse): the interval's ends read apart from them.
  const double high_end = parts.threshold_percent ? threshold_ratio(*parts.threshold_percent) : 1.0;
  const bool difference = parts.verdict == Verdict::slower || parts.verdict == Verdict::faster ||
                          parts.verdict == Verdict::within;
  const RatioBounds inverse{1.0 / parts.interval.high, 1.0 / parts.interval.low};
  const Words slower = difference ? words_of(parts.estimate, parts.interval, {high_end, 1.0 / high_end})
                                  : words_of(parts.estimate, parts.interval, {});
  const Words faster = difference ? words_of(1.0 / parts.estimate, inverse, {high_end, 1.0 / high_end})
                                  : words_of(1.0 / parts.estimate, inverse, {});
  const std::string percent = parts.threshold_percent ? shortest(*parts.threshold_percent) + "%" : "";
  // Appended, not " " + ...: GCC 12 warns wrongly (-Wrestrict) on that form.
  std::string scope;
  if (!parts.scope.empty()) {
    scope += ' ';
    scope += parts.scope;
  }
  const std::string slower_interval = " (" + name + " " + slower.range + scope + parts.tail + ")";
  const std::string faster_interval = " (" + name + " " + faster.range + scope + parts.tail + ")";
  switch (parts.verdict) {
    case Verdict::slower:
      return parts.threshold_percent
                 ? other + " is slower than " + base + " by more than " + percent + ": " + slower.ratio +
                       "x" + slower_interval
                 : other + " is " + slower.ratio + "x slower than " + base + slower_interval;
    case Verdict::faster:
      return parts.threshold_percent
                 ? other + " is faster than " + base + " by more than " + percent + ": " + faster.ratio +
                       "x" + faster_interval
                 : other + " is " + faster.ratio + "x faster than " + base + faster_interval;
    case Verdict::within:
      return other + " is within " + percent + " of " + base + ": ratio " + slower.ratio + slower_interval;
    case Verdict::inconclusive:
      return "inconclusive: the interval " + slower.range + scope + " spans the threshold of " + percent +
             "; " + std::string(parts.advice) + " (" + other + " against " + base + ": ratio " +
             slower.ratio + parts.tail + ")";
    case Verdict::same:
    case Verdict::undecided:
    case Verdict::different_work:
      break;
  }
  return "no significant difference between " + other + " and " + base + ": ratio " + slower.ratio +
         slower_interval;
}

}  // namespace quendrix
