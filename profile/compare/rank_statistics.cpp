// The Mann-Whitney U test and the Hodges-Lehmann interval of a ratio.
#include "profile/compare/rank_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quendrix {
namespace {

// The standard normal's 97.5% quantile: a two-sided 95% interval.
constexpr double Z_975 = 1.959963984540054;

// P(U = u) for u = 0 to m * n, for samples of m and n values without ties.
// The largest of the m + n values is one of the first sample's with
// probability m / (m + n), and then beats all n of the second; else it is
// one of the second's and beats none. So p(m, n, u) = n / (m + n) *
// p(m, n - 1, u) + m / (m + n) * p(m - 1, n, u - n): probabilities, never
// counts, so that nothing grows past what a double holds.
std::vector<double> exact_distribution(std::size_t m, std::size_t n) {
  std::vector<std::vector<double>> previous(n + 1, std::vector<double>{1.0});
  std::vector<std::vector<double>> current(n + 1);
  for (std::size_t i = 1; i <= m; ++i) {
    current[0] = {1.0};
    for (std::size_t j = 1; j <= n; ++j) {
      const auto total = static_cast<double>(i + j);
      const double second = static_cast<double>(j) / total;
      const double first = static_cast<double>(i) / total;
      std::vector<double>& row = current[j];
      row.assign(i * j + 1, 0.0);
      for (std::size_t u = 0; u < current[j - 1].size(); ++u) {
        row[u] += second * current[j - 1][u];
      }
      for (std::size_t u = 0; u < previous[j].size(); ++u) {
        row[u + j] += first * previous[j][u];
      }
    }
    std::swap(previous, current);
  }
  return previous[n];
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

}  // namespace

double exact_u_at_most(std::size_t m, std::size_t n, double u) {
  if (u < 0.0) {
    return 0.0;
  }
  const std::vector<double> distribution = exact_distribution(m, n);
  double sum = 0.0;
  for (std::size_t k = 0; k < distribution.size() && static_cast<double>(k) <= u; ++k) {
    sum += distribution[k];
  }
  return std::min(sum, 1.0);
}

bool can_decide(std::size_t m, std::size_t n) noexcept {
  // C(m + n, m) as the product of (n + i) / i: exact enough for a threshold.
  double ways = 1.0;
  for (std::size_t i = 1; i <= m; ++i) {
    ways = ways * static_cast<double>(n + i) / static_cast<double>(i);
  }
  return 2.0 / ways <= SIGNIFICANCE_LEVEL;
}

RankTest mann_whitney(std::span<const double> x, std::span<const double> y,
                      std::optional<RankMethod> method) {
  const std::size_t m = x.size();
  const std::size_t n = y.size();
  const Ranking ranking = rank(x, y);
  RankTest test;
  test.u = ranking.first_rank_sum - static_cast<double>(m * (m + 1)) * 0.5;
  test.method = method.value_or(default_method(m, n, ranking.tie_term));

  if (test.method == RankMethod::exact) {
    const double at_most = exact_u_at_most(m, n, test.u);
    const double at_least = 1.0 - exact_u_at_most(m, n, test.u - 1.0);
    test.p_less = at_most;
    test.p_greater = std::clamp(at_least, 0.0, 1.0);
    test.p_two_sided = std::min(1.0, 2.0 * std::min(test.p_less, test.p_greater));
    return test;
  }

  const double deviation = u_deviation(m, n, ranking.tie_term);
  if (!(deviation > 0.0)) {
    return test;  // every value the same: nothing to tell them apart
  }
  // A continuity correction of one half towards the mean.
  const double difference = test.u - static_cast<double>(m * n) * 0.5;
  const double towards = difference > 0.0 ? 0.5 : difference < 0.0 ? -0.5 : 0.0;
  const double z = (difference - towards) / deviation;
  test.p_two_sided = std::min(1.0, 2.0 * std::min(normal_cdf(z), normal_cdf(-z)));
  test.p_greater = normal_cdf(-(difference - 0.5) / deviation);
  test.p_less = normal_cdf((difference + 0.5) / deviation);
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
  // The pairwise ratios, in the order of the log differences they stand for.
  std::vector<double> ratios;
  ratios.reserve(m * n);
  for (const double base : x) {
    for (const double other : y) {
      ratios.push_back(other / base);
    }
  }
  std::sort(ratios.begin(), ratios.end());

  // The interval is [D(c), D(mn + 1 - c)] for the largest c (from 1) with
  // P(U <= c - 1) <= alpha / 2.
  RatioInterval interval;
  const double tie_term = rank(x, y).tie_term;
  interval.method = default_method(m, n, tie_term);
  std::size_t c = 0;
  if (interval.method == RankMethod::exact) {
    const std::vector<double> distribution = exact_distribution(m, n);
    double below = 0.0;
    while (c < distribution.size() && below + distribution[c] <= SIGNIFICANCE_LEVEL / 2.0) {
      below += distribution[c];
      ++c;
    }
  } else {
    // P(U <= c - 1) ~ Phi((c - 1 + 1/2 - mean) / deviation) <= alpha / 2.
    const double bound = static_cast<double>(m * n) * 0.5 - Z_975 * u_deviation(m, n, tie_term) + 0.5;
    c = bound >= 1.0 ? static_cast<std::size_t>(std::floor(bound)) : 0;
  }
  if (c == 0) {
    return std::nullopt;
  }
  c = std::min(c, (ratios.size() + 1) / 2);
  interval.low = ratios[c - 1];
  interval.high = ratios[ratios.size() - c];
  const std::size_t middle = ratios.size() / 2;
  interval.estimate =
      ratios.size() % 2 == 1 ? ratios[middle] : std::sqrt(ratios[middle - 1] * ratios[middle]);
  return interval;
}

}  // namespace quendrix
