// The signed-rank test, the Walsh averages' estimate and interval, and the
// confidence sequence of a median.
#include "profile/compare/paired_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace quendrix {
namespace {

// The standard normal's 97.5% quantile: a two-sided 95% interval.
constexpr double Z_975 = 1.959963984540054;

// The level as one in LEVEL_DENOMINATOR, so that the exact distribution
// decides on whole counts: a two-sided p of 2 count / 2^n is below 1 / 20
// when 2 * 20 * count < 2^n.
constexpr unsigned LEVEL_DENOMINATOR = 20;
static_assert(1.0 / LEVEL_DENOMINATOR == SIGNIFICANCE_LEVEL);
constexpr std::uint64_t TWO_SIDED_FACTOR = std::uint64_t{2} * LEVEL_DENOMINATOR;

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// The number of subsets of {1, ..., n} with each sum from 0 to n (n + 1) / 2:
// the sign patterns of n ranks by their W+. Each rank k joins the subsets
// without it: counts[s] += counts[s - k], from the top down.
std::vector<std::uint64_t> signed_rank_counts(std::size_t n) {
  const std::size_t total = n * (n + 1) / 2;
  std::vector<std::uint64_t> counts(total + 1, 0);
  counts[0] = 1;
  for (std::size_t k = 1; k <= n; ++k) {
    for (std::size_t s = k * (k + 1) / 2; s >= k; --s) {
      counts[s] += counts[s - k];
    }
  }
  return counts;
}

std::uint64_t count_at_most(const std::vector<std::uint64_t>& counts, std::uint64_t w) {
  std::uint64_t sum = 0;
  for (std::size_t s = 0; s < counts.size() && s <= w; ++s) {
    sum += counts[s];
  }
  return sum;
}

// The ranks of the sizes of `values` (midranks for ties): the sum of those
// of the positive values, and the tie term sum(t^3 - t) over the groups of
// equal sizes.
struct SignedRanking {
  double positive_rank_sum = 0.0;
  double tie_term = 0.0;
};

SignedRanking rank_sizes(std::vector<double> values) {
  std::sort(values.begin(), values.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  SignedRanking ranking;
  for (std::size_t start = 0; start < values.size();) {
    std::size_t end = start + 1;
    while (end < values.size() && std::fabs(values[end]) == std::fabs(values[start])) {
      ++end;
    }
    const double midrank = (static_cast<double>(start + 1) + static_cast<double>(end)) * 0.5;
    for (std::size_t i = start; i < end; ++i) {
      ranking.positive_rank_sum += values[i] > 0.0 ? midrank : 0.0;
    }
    const auto tied = static_cast<double>(end - start);
    ranking.tie_term += tied * tied * tied - tied;
    start = end;
  }
  return ranking;
}

double signed_rank_mean(std::size_t n) { return static_cast<double>(n * (n + 1)) * 0.25; }

double signed_rank_deviation(std::size_t n, double tie_term) {
  const auto size = static_cast<double>(n);
  return std::sqrt(size * (size + 1.0) * (2.0 * size + 1.0) / 24.0 - tie_term / 48.0);
}

// Doubles in an order of unsigned integers: a < b exactly when
// key(a) < key(b), so that bisection runs on the integers (at most 64
// steps) rather than on the values, whose spacing varies.
std::uint64_t order_key(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t SIGN = std::uint64_t{1} << 63U;
  return (bits & SIGN) != 0 ? ~bits : bits | SIGN;
}

double from_order_key(std::uint64_t key) {
  constexpr std::uint64_t SIGN = std::uint64_t{1} << 63U;
  return std::bit_cast<double>((key & SIGN) != 0 ? key & ~SIGN : ~key);
}

// The Walsh averages of the sorted `values` that are at most `limit`, counted
// in O(n): for each i, the j >= i whose average with it is not above the
// limit are a run from i, and where that run ends falls as i grows.
std::uint64_t walsh_at_most(const std::vector<double>& values, double limit) {
  std::uint64_t count = 0;
  std::size_t high = values.size();
  for (std::size_t i = 0; i < values.size(); ++i) {
    while (high > i && (values[i] + values[high - 1]) * 0.5 > limit) {
      --high;
    }
    if (high <= i) {
      break;
    }
    count += high - i;
  }
  return count;
}

// The `rank`-th smallest Walsh average (from 1) of the sorted `values`: the
// least double with at least `rank` averages at or below it, which is one of
// them.
double walsh_order_statistic(const std::vector<double>& values, std::uint64_t rank) {
  std::uint64_t low = order_key(values.front());  // below it: fewer than `rank`, unless it is the answer
  std::uint64_t high = order_key(values.back());  // at it: all of them
  if (walsh_at_most(values, from_order_key(low)) >= rank) {
    return values.front();
  }
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (walsh_at_most(values, from_order_key(middle)) >= rank) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return from_order_key(high);
}

double log_binomial(std::size_t n, std::size_t k) {
  return std::lgamma(static_cast<double>(n) + 1.0) - std::lgamma(static_cast<double>(k) + 1.0) -
         std::lgamma(static_cast<double>(n - k) + 1.0);
}

}  // namespace

std::uint64_t signed_rank_count_at_most(std::size_t n, std::uint64_t w) {
  return count_at_most(signed_rank_counts(n), w);
}

bool pairs_can_decide(std::size_t n) noexcept {
  // 2 / 2^n < 1 / 20: 2^n > 40.
  return n >= 6;
}

SignedRankTest signed_rank_test(std::span<const double> differences, std::optional<RankMethod> method) {
  std::vector<double> used;
  used.reserve(differences.size());
  SignedRankTest test;
  for (const double difference : differences) {
    if (difference == 0.0) {
      ++test.zeros;
    } else {
      used.push_back(difference);
    }
  }
  const std::size_t n = used.size();
  test.used = n;
  const SignedRanking ranking = rank_sizes(used);
  test.w_plus = ranking.positive_rank_sum;
  test.method = method.value_or(ranking.tie_term == 0.0 && n < SIGNED_RANK_EXACT_LIMIT ? RankMethod::exact
                                                                                       : RankMethod::normal);
  if (n == 0) {
    return test;
  }
  if (test.method == RankMethod::exact) {
    const std::vector<std::uint64_t> counts = signed_rank_counts(n);
    const std::uint64_t patterns = std::uint64_t{1} << n;
    const auto total = static_cast<std::uint64_t>(counts.size() - 1);
    const auto w = static_cast<std::uint64_t>(test.w_plus);
    // P(W+ >= w) = P(W+ <= total - w): the distribution is symmetric.
    const std::uint64_t at_most = count_at_most(counts, w);
    const std::uint64_t at_least = count_at_most(counts, total - w);
    const std::uint64_t tail = std::min(at_most, at_least);
    const auto whole = static_cast<double>(patterns);
    test.p_less = static_cast<double>(at_most) / whole;
    test.p_greater = static_cast<double>(at_least) / whole;
    test.p_two_sided = std::min(1.0, 2.0 * static_cast<double>(tail) / whole);
    test.significant = TWO_SIDED_FACTOR * tail < patterns;
    return test;
  }
  const double deviation = signed_rank_deviation(n, ranking.tie_term);
  if (!(deviation > 0.0)) {
    return test;
  }
  const double difference = test.w_plus - signed_rank_mean(n);
  const double towards = difference > 0.0 ? 0.5 : difference < 0.0 ? -0.5 : 0.0;
  const double z = (difference - towards) / deviation;
  test.p_two_sided = std::min(1.0, 2.0 * std::min(normal_cdf(z), normal_cdf(-z)));
  test.p_greater = normal_cdf(-(difference - 0.5) / deviation);
  test.p_less = normal_cdf((difference + 0.5) / deviation);
  test.significant = test.p_two_sided < SIGNIFICANCE_LEVEL;
  return test;
}

std::optional<ShiftInterval> walsh_interval(std::span<const double> differences) {
  const std::size_t n = differences.size();
  if (!pairs_can_decide(n) ||
      !std::all_of(differences.begin(), differences.end(), [](double d) { return std::isfinite(d); })) {
    return std::nullopt;
  }
  std::vector<double> values(differences.begin(), differences.end());
  std::sort(values.begin(), values.end());
  const auto averages = static_cast<std::uint64_t>(n * (n + 1) / 2);

  ShiftInterval interval;
  interval.method = n < SIGNED_RANK_EXACT_LIMIT ? RankMethod::exact : RankMethod::normal;
  std::uint64_t c = 0;
  if (interval.method == RankMethod::exact) {
    // c - 1 is the largest w with P(W+ <= w) <= 1/40, on whole counts.
    const std::vector<std::uint64_t> counts = signed_rank_counts(n);
    const std::uint64_t patterns = std::uint64_t{1} << n;
    std::uint64_t below = 0;
    while (c < counts.size() && TWO_SIDED_FACTOR * (below + counts[c]) <= patterns) {
      below += counts[c];
      ++c;
    }
  } else {
    // P(W+ <= c - 1) ~ Phi((c - 1 + 1/2 - mean) / deviation) <= 1/40.
    const double bound = signed_rank_mean(n) - Z_975 * signed_rank_deviation(n, 0.0) + 0.5;
    c = bound >= 1.0 ? static_cast<std::uint64_t>(std::floor(bound)) : 0;
  }
  if (c == 0) {
    return std::nullopt;
  }
  c = std::min(c, (averages + 1) / 2);
  interval.rank = c;
  interval.low = walsh_order_statistic(values, c);
  interval.high = walsh_order_statistic(values, averages + 1 - c);
  if (averages % 2 == 1) {
    interval.estimate = walsh_order_statistic(values, (averages + 1) / 2);
  } else {
    interval.estimate =
        (walsh_order_statistic(values, averages / 2) + walsh_order_statistic(values, averages / 2 + 1)) * 0.5;
  }
  return interval;
}

std::size_t sequence_rank(std::size_t n) noexcept {
  // The ratio for k values below m, (2^n / (n + 1)) / C(n, k), falls as k
  // nears n / 2: the least k whose ratio is below 20, by bisection.
  const double threshold = std::log(static_cast<double>(LEVEL_DENOMINATOR));
  const double top = static_cast<double>(n) * std::numbers::ln2 - std::log(static_cast<double>(n) + 1.0);
  const auto kept = [&](std::size_t k) { return top - log_binomial(n, k) < threshold; };
  if (kept(0)) {
    return 0;
  }
  std::size_t low = 0;       // not kept
  std::size_t high = n / 2;  // kept: C(n, n / 2) >= 2^n / (n + 1) makes the ratio at most 1
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    (kept(middle) ? high : low) = middle;
  }
  return high;
}

MedianSequence median_sequence(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  MedianSequence sequence;
  const std::size_t n = sorted.size();
  if (n == 0) {
    return sequence;
  }
  sequence.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
  const std::size_t k = sequence_rank(n);
  if (k > 0) {
    sequence.low = sorted[k - 1];
    sequence.high = sorted[n - k];
  }
  return sequence;
}

namespace {

// The continued fraction of the incomplete beta function (Lentz's method),
// as in Numerical Recipes' betacf: converges fast for x < (a + 1) / (a + b + 2).
double beta_fraction(double a, double b, double x) {
  constexpr int MOST_TERMS = 300;
  constexpr double TINY = 1e-300;
  constexpr double EPSILON = 1e-16;
  const double sum = a + b;
  double c = 1.0;
  double d = 1.0 - sum * x / (a + 1.0);
  d = std::fabs(d) < TINY ? TINY : d;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= MOST_TERMS; ++m) {
    const auto step = static_cast<double>(m);
    const double twice = 2.0 * step;
    const double even = step * (b - step) * x / ((a + twice - 1.0) * (a + twice));
    d = 1.0 + even * d;
    d = std::fabs(d) < TINY ? TINY : d;
    c = 1.0 + even / c;
    c = std::fabs(c) < TINY ? TINY : c;
    d = 1.0 / d;
    h *= d * c;
    const double odd = -(a + step) * (sum + step) * x / ((a + twice) * (a + twice + 1.0));
    d = 1.0 + odd * d;
    d = std::fabs(d) < TINY ? TINY : d;
    c = 1.0 + odd / c;
    c = std::fabs(c) < TINY ? TINY : c;
    d = 1.0 / d;
    const double change = d * c;
    h *= change;
    if (std::fabs(change - 1.0) < EPSILON) {
      break;
    }
  }
  return h;
}

// The regularized incomplete beta function I_x(a, b).
double incomplete_beta(double a, double b, double x) {
  if (x <= 0.0) {
    return 0.0;
  }
  if (x >= 1.0) {
    return 1.0;
  }
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  if (x < (a + 1.0) / (a + b + 2.0)) {
    return front * beta_fraction(a, b, x) / a;
  }
  return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

// P(|T| > t) for Student's t with `degrees` degrees of freedom.
double student_two_tail(double t, double degrees) {
  return incomplete_beta(degrees * 0.5, 0.5, degrees / (degrees + t * t));
}

double hodges_lehmann(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const auto averages = static_cast<std::uint64_t>(sorted.size() * (sorted.size() + 1) / 2);
  if (averages % 2 == 1) {
    return walsh_order_statistic(sorted, (averages + 1) / 2);
  }
  return (walsh_order_statistic(sorted, averages / 2) + walsh_order_statistic(sorted, averages / 2 + 1)) *
         0.5;
}

}  // namespace

double student_t_975(std::size_t degrees) {
  const auto d = static_cast<double>(std::max<std::size_t>(degrees, 1));
  // The tail falls as t grows: 5% lies between the normal's quantile and
  // the Cauchy's (d = 1, 12.7).
  double low = Z_975;
  double high = 13.0;
  constexpr int STEPS = 200;
  for (int i = 0; i < STEPS && high - low > 1e-15 * high; ++i) {
    const double middle = (low + high) * 0.5;
    (student_two_tail(middle, d) > SIGNIFICANCE_LEVEL ? low : high) = middle;
  }
  return (low + high) * 0.5;
}

std::vector<UnitBlock> unit_blocks(std::size_t n, std::size_t cycle) {
  cycle = std::max<std::size_t>(cycle, 1);
  // The whole turns shared out as evenly as they go: block b starts at turn
  // floor(b turns / count); the units of a turn begun join the last block.
  const std::size_t turns = n / cycle;
  const std::size_t fewest_turns = (BLOCK_MIN_UNITS + cycle - 1) / cycle;
  const std::size_t count = std::min(BLOCK_COUNT, turns / fewest_turns);
  std::vector<UnitBlock> blocks;
  if (count < BLOCK_MIN_COUNT) {
    return blocks;
  }
  for (std::size_t b = 0; b < count; ++b) {
    blocks.push_back({b * turns / count * cycle, b + 1 == count ? n : (b + 1) * turns / count * cycle});
  }
  return blocks;
}

std::optional<BlockInterval> block_interval(std::span<const double> differences, std::size_t cycle) {
  if (!std::all_of(differences.begin(), differences.end(), [](double d) { return std::isfinite(d); })) {
    return std::nullopt;
  }
  BlockInterval interval;
  interval.blocks = unit_blocks(differences.size(), cycle);
  if (interval.blocks.empty()) {
    return std::nullopt;
  }
  for (const UnitBlock& block : interval.blocks) {
    interval.estimates.push_back(hodges_lehmann(differences.subspan(block.begin, block.end - block.begin)));
  }
  const auto count = static_cast<double>(interval.estimates.size());
  const double mean = std::accumulate(interval.estimates.begin(), interval.estimates.end(), 0.0) / count;
  double squares = 0.0;
  for (const double estimate : interval.estimates) {
    squares += (estimate - mean) * (estimate - mean);
  }
  interval.estimate = mean;
  interval.spread = std::sqrt(squares / (count - 1.0));
  interval.t = student_t_975(interval.estimates.size() - 1);
  const double half = interval.t * interval.spread / std::sqrt(count);
  interval.low = mean - half;
  interval.high = mean + half;
  return interval;
}

double order_correlation(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n < 2) {
    return 0.0;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(n);
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && values[order[end]] == values[order[start]]) {
      ++end;
    }
    const double midrank = (static_cast<double>(start + 1) + static_cast<double>(end)) * 0.5;
    for (std::size_t i = start; i < end; ++i) {
      ranks[order[i]] = midrank;
    }
    start = end;
  }
  // Pearson's correlation of the ranks with 1, 2, ..., n.
  const double mean = (static_cast<double>(n) + 1.0) * 0.5;
  double product = 0.0;
  double rank_squares = 0.0;
  double position_squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double position = static_cast<double>(i + 1) - mean;
    const double rank = ranks[i] - mean;
    product += position * rank;
    rank_squares += rank * rank;
    position_squares += position * position;
  }
  return rank_squares > 0.0 ? product / std::sqrt(rank_squares * position_squares) : 0.0;
}

}  // namespace quendrix
