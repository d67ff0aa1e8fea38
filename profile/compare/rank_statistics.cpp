// The Mann-Whitney U test and the Hodges-Lehmann interval of a ratio.
#include "profile/compare/rank_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "model/uint128.hpp"

namespace quendrix {
namespace {

// U's exact distribution for samples of m and n values without ties, in
// whole numbers: at_most[u] of the C(m + n, m) ways to split the pooled
// ranks give U <= u. Below EXACT_LIMIT each count fits 128 bits (C(98, 49)
// is about 2.5e28).
struct ExactDistribution {
  std::vector<Uint128> at_most;  // u = 0 to m * n
  Uint128 total = 0;             // C(m + n, m)

  // The ways with U <= `u` (a U of ties may be a half: those below it).
  [[nodiscard]] Uint128 ways_at_most(double u) const {
    if (u < 0.0) {
      return 0;
    }
    const auto whole = static_cast<std::size_t>(std::floor(u));
    return at_most[std::min(whole, at_most.size() - 1)];
  }
};

// The ways by U: the largest of the m + n values is one of the first
// sample's, and then beats all n of the second, or one of the second's and
// beats none. So N(m, n, u) = N(m, n - 1, u) + N(m - 1, n, u - n).
ExactDistribution exact_distribution(std::size_t m, std::size_t n) {
  std::vector<std::vector<Uint128>> previous(n + 1, std::vector<Uint128>{1});
  std::vector<std::vector<Uint128>> current(n + 1);
  for (std::size_t i = 1; i <= m; ++i) {
    current[0] = {1};
    for (std::size_t j = 1; j <= n; ++j) {
      std::vector<Uint128>& row = current[j];
      row.assign(i * j + 1, 0);
      for (std::size_t u = 0; u < current[j - 1].size(); ++u) {
        row[u] += current[j - 1][u];
      }
      for (std::size_t u = 0; u < previous[j].size(); ++u) {
        row[u + j] += previous[j][u];
      }
    }
    std::swap(previous, current);
  }
  ExactDistribution distribution;
  distribution.at_most = std::move(previous[n]);
  for (std::size_t u = 1; u < distribution.at_most.size(); ++u) {
    distribution.at_most[u] += distribution.at_most[u - 1];
  }
  distribution.total = distribution.at_most.back();
  return distribution;
}

// Whether a one-sided tail of `tail` ways in `total` makes the two-sided
// test significant: 2 * tail / total < 1 / SIGNIFICANCE_DENOMINATOR.
bool significant_tail(Uint128 tail, Uint128 total) {
  return tail * Uint128{2} * Uint128{SIGNIFICANCE_DENOMINATOR} < total;
}

double probability(Uint128 ways, Uint128 total) {
  return static_cast<double>(ways) / static_cast<double>(total);
}

// The standard normal distribution function.
double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// Ranks of the pooled values (midranks for ties): the sum of the first
// sample's, and the tie term sum(t^3 - t) over the groups of equal values.
struct Ranking {
  double first_rank_sum = 0.0;
  double tie_term = 0.0;
};

Ranking rank(std::span<const double> x, std::span<const double> y) {
  struct Value {
    double value;
    bool first;
  };
  std::vector<Value> pooled;
  pooled.reserve(x.size() + y.size());
  for (const double value : x) {
    pooled.push_back({value, true});
  }
  for (const double value : y) {
    pooled.push_back({value, false});
  }
  std::sort(pooled.begin(), pooled.end(), [](const Value& a, const Value& b) { return a.value < b.value; });
  Ranking ranking;
  for (std::size_t start = 0; start < pooled.size();) {
    std::size_t end = start + 1;
    while (end < pooled.size() && pooled[end].value == pooled[start].value) {
      ++end;
    }
    // Ranks start + 1 to end share their mean.
    const double midrank = (static_cast<double>(start + 1) + static_cast<double>(end)) * 0.5;
    for (std::size_t i = start; i < end; ++i) {
      ranking.first_rank_sum += pooled[i].first ? midrank : 0.0;
    }
    const auto tied = static_cast<double>(end - start);
    ranking.tie_term += tied * tied * tied - tied;
    start = end;
  }
  return ranking;
}

// The standard deviation of U under the null hypothesis, ties corrected.
double u_deviation(std::size_t m, std::size_t n, double tie_term) {
  const auto mn = static_cast<double>(m * n);
  const auto total = static_cast<double>(m + n);
  return std::sqrt(mn / 12.0 * ((total + 1.0) - tie_term / (total * (total - 1.0))));
}

RankMethod default_method(std::size_t m, std::size_t n, double tie_term) {
  return tie_term == 0.0 && m < EXACT_LIMIT && n < EXACT_LIMIT ? RankMethod::exact : RankMethod::normal;
}

// The two-sided p of the normal approximation for U = `u` of `pairs` pairs,
// with a continuity correction of one half towards the mean. The test and
// the interval both call it, so that they draw the line at the same U.
double normal_p_two_sided(double u, double pairs, double deviation) {
  const double difference = u - pairs * 0.5;
  const double towards = difference > 0.0 ? 0.5 : difference < 0.0 ? -0.5 : 0.0;
  const double z = (difference - towards) / deviation;
  return std::min(1.0, 2.0 * std::min(normal_cdf(z), normal_cdf(-z)));
}

// The pairwise ratios y_j / x_i of two sorted samples, counted and selected
// without forming them. For a fixed j the ratio falls as x_i grows, for a
// fixed i it rises with y_j (a correctly rounded division keeps both
// orders), so the pairs at or below a value end, row by row, at a place that
// only moves one way: counting them takes m + n steps.
class PairwiseRatios {
 public:
  PairwiseRatios(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)) {
    std::sort(x_.begin(), x_.end());
    std::sort(y_.begin(), y_.end());
  }

  [[nodiscard]] std::uint64_t size() const { return std::uint64_t{x_.size()} * y_.size(); }

  // The pairs whose ratio is at most `value` (below it, when `strictly`).
  [[nodiscard]] std::uint64_t count_at_most(double value, bool strictly = false) const {
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (const double other : y_) {
      while (i < x_.size() && (strictly ? other / x_[i] >= value : other / x_[i] > value)) {
        ++i;
      }
      count += x_.size() - i;
    }
    return count;
  }

  // The `k`-th smallest ratio, from 1: the least double that at least k
  // ratios are at or below. The ratios of positive values are positive (or
  // +inf, or 0 where the division leaves the range), and the bits of
  // positive doubles are in their order, so a binary search on the bits
  // finds it in at most 64 counts.
  [[nodiscard]] double select(std::uint64_t k) const {
    std::uint64_t low = 0;
    auto high = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      if (count_at_most(std::bit_cast<double>(middle)) >= k) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return std::bit_cast<double>(low);
  }

 private:
  std::vector<double> x_;
  std::vector<double> y_;
};

}  // namespace

double exact_u_at_most(std::size_t m, std::size_t n, double u) {
  const ExactDistribution distribution = exact_distribution(m, n);
  return probability(distribution.ways_at_most(u), distribution.total);
}

bool can_decide(std::size_t m, std::size_t n) noexcept {
  // The smallest p is 2 / C(m + n, m): below the level when C(m + n, m) >
  // 2 * SIGNIFICANCE_DENOMINATOR. C(k + i, i) for i = 1, 2, ... is whole at
  // every step; it is only followed until it passes that.
  const std::uint64_t enough = std::uint64_t{2} * SIGNIFICANCE_DENOMINATOR;
  const std::size_t fewer = std::min(m, n);
  const std::size_t more = std::max(m, n);
  std::uint64_t ways = 1;
  for (std::size_t i = 1; i <= fewer && ways <= enough; ++i) {
    ways = ways * (more + i) / i;
  }
  return ways > enough;
}

RankTest mann_whitney(std::span<const double> x, std::span<const double> y,
                      std::optional<RankMethod> method) {
  const std::size_t m = x.size();
  const std::size_t n = y.size();
  const Ranking ranking = rank(x, y);
  RankTest test;
  test.u = ranking.first_rank_sum - static_cast<double>(m * (m + 1)) * 0.5;
  test.method = method.value_or(default_method(m, n, ranking.tie_term));
  const auto pairs = static_cast<double>(m * n);

  if (test.method == RankMethod::exact) {
    // P(U >= u) is P(U <= mn - u), the distribution being symmetric: a sum
    // of the small tail, never 1 minus the large one, which would cancel.
    const ExactDistribution distribution = exact_distribution(m, n);
    const Uint128 below = distribution.ways_at_most(test.u);
    const Uint128 above = distribution.ways_at_most(pairs - test.u);
    test.p_less = probability(below, distribution.total);
    test.p_greater = probability(above, distribution.total);
    test.p_two_sided = std::min(1.0, 2.0 * std::min(test.p_less, test.p_greater));
    test.significant = significant_tail(std::min(below, above), distribution.total);
    return test;
  }

  const double deviation = u_deviation(m, n, ranking.tie_term);
  if (!(deviation > 0.0)) {
    return test;  // every value the same: nothing to tell them apart
  }
  const double difference = test.u - pairs * 0.5;
  test.p_two_sided = normal_p_two_sided(test.u, pairs, deviation);
  test.p_greater = normal_cdf(-(difference - 0.5) / deviation);
  test.p_less = normal_cdf((difference + 0.5) / deviation);
  test.significant = test.p_two_sided < SIGNIFICANCE_LEVEL;
  return test;
}

std::optional<RatioInterval> ratio_interval(std::span<const double> x, std::span<const double> y) {
  const std::size_t m = x.size();
  const std::size_t n = y.size();
  const auto positive = [](double value) { return value > 0.0 && std::isfinite(value); };
  if (!can_decide(m, n) || !std::all_of(x.begin(), x.end(), positive) ||
      !std::all_of(y.begin(), y.end(), positive)) {
    return std::nullopt;
  }
  const PairwiseRatios ratios(std::vector<double>(x.begin(), x.end()),
                              std::vector<double>(y.begin(), y.end()));
  const std::uint64_t pairs = ratios.size();

  // Just above the k-th smallest ratio, the test of y / r against x sees k
  // pairs with x above: it is not significant from the least such k on, c.
  // The interval runs from the c-th ratio to the (mn + 1 - c)-th.
  RatioInterval interval;
  const double tie_term = rank(x, y).tie_term;
  interval.method = default_method(m, n, tie_term);
  std::uint64_t c = 0;
  if (interval.method == RankMethod::exact) {
    const ExactDistribution distribution = exact_distribution(m, n);
    while (c < distribution.at_most.size() && significant_tail(distribution.at_most[c], distribution.total)) {
      ++c;
    }
  } else {
    // The least U (at most mn / 2, where p is 1) whose p is not below the
    // level, by halving: p grows with U up to mn / 2.
    const double deviation = u_deviation(m, n, tie_term);
    std::uint64_t high = pairs / 2;
    while (c < high) {
      const std::uint64_t middle = c + (high - c) / 2;
      if (normal_p_two_sided(static_cast<double>(middle), static_cast<double>(pairs), deviation) <
          SIGNIFICANCE_LEVEL) {
        c = middle + 1;
      } else {
        high = middle;
      }
    }
  }
  if (c == 0) {
    return std::nullopt;
  }
  c = std::min(c, (pairs + 1) / 2);
  interval.low = ratios.select(c);
  interval.high = ratios.select(pairs + 1 - c);
  // Tied values give ratios of exactly 1, which the test counts as half a
  // pair each. An end at 1 then belongs to the interval only if the test
  // at 1 is not significant; when it is, the ratios just beyond 1 are the
  // interval's, and its end is the nearest ratio there.
  if (interval.low <= 1.0 && 1.0 <= interval.high && mann_whitney(y, x, interval.method).significant) {
    if (interval.low == 1.0 && ratios.count_at_most(1.0) < pairs) {
      interval.low = ratios.select(ratios.count_at_most(1.0) + 1);
    } else if (interval.high == 1.0 && ratios.count_at_most(1.0, true) > 0) {
      interval.high = ratios.select(ratios.count_at_most(1.0, true));
    }
  }
  const std::uint64_t middle = pairs / 2;
  interval.estimate = pairs % 2 == 1 ? ratios.select(middle + 1)
                                     : std::sqrt(ratios.select(middle) * ratios.select(middle + 1));
  return interval;
}

}  // namespace quendrix
