// The statistics of a comparison against published values: the Mann-Whitney
// test of Hollander and Wolfe's textbook example, the table of critical
// values of U, the tie correction against the exact distribution with ties,
// and the coverage of the interval of a ratio on synthetic samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "profile/compare/rank_statistics.hpp"

namespace quendrix {
namespace {

// Hollander & Wolfe, Nonparametric Statistical Methods (1973), p. 69:
// permeability constants of the human chorioamnion at term (x) and between
// 12 and 26 weeks (y). Published: W (= U of x) = 35, exact one-sided
// p = 0.1272 for x larger.
const std::vector<double> TERM = {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46};
const std::vector<double> EARLY = {1.15, 0.88, 0.90, 0.74, 1.21};

TEST(MannWhitney, TextbookExampleExactly) {
  const RankTest test = mann_whitney(TERM, EARLY);
  EXPECT_EQ(test.method, RankMethod::exact);
  EXPECT_EQ(test.u, 35.0);
  EXPECT_NEAR(test.p_greater, 0.1272, 0.00005);
  EXPECT_NEAR(test.p_two_sided, 2 * 0.1272, 0.0001);
  EXPECT_NEAR(test.p_less, 1.0 - test.p_greater + exact_u_at_most(10, 5, 35) - exact_u_at_most(10, 5, 34),
              1e-12);
  // The other way round: U is 10 * 5 - 35, the one-sided p the same.
  const RankTest reversed = mann_whitney(EARLY, TERM);
  EXPECT_EQ(reversed.u, 15.0);
  EXPECT_NEAR(reversed.p_less, test.p_greater, 1e-12);
  EXPECT_NEAR(reversed.p_two_sided, test.p_two_sided, 1e-12);
}

// `count` values from `first` on, `step` apart.
std::vector<double> counting(double first, std::size_t count, double step = 1.0) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(first + step * static_cast<double>(i));
  }
  return values;
}

// The remainders of 0, 1, 2, ... by `modulus`, plus `offset`: few distinct
// values, many ties.
std::vector<double> cycling(std::size_t count, std::size_t modulus, double offset) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(static_cast<double>(i % modulus) + offset);
  }
  return values;
}

TEST(MannWhitney, SmallCasesWithKnownAnswers) {
  const struct {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    double u;
    double p_two_sided;
    RankMethod method;
  } cases[] = {
      // The finishing places of six tortoises and six hares, T H H H H H T
      // T T T T H: the tortoises' U is 25 (11 the other way), far from the
      // table's 5 for 6 and 6, so no difference at 5%. Of the 924 ways to
      // split 12 places into 6 and 6, 143 give U <= 11.
      {"tortoises and hares",
       {1, 7, 8, 9, 10, 11},
       {2, 3, 4, 5, 6, 12},
       25.0,
       2.0 * 143.0 / 924.0,
       RankMethod::exact},
      {"every x above every y", {6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, 25.0, 2.0 / 252.0, RankMethod::exact},
      {"one against one", {2}, {1}, 1.0, 1.0, RankMethod::exact},
      {"equal samples", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 12.5, 1.0, RankMethod::normal},
      {"every value the same", {7, 7, 7}, {7, 7, 7, 7}, 6.0, 1.0, RankMethod::normal},
      // The rows below are SciPy's (1.10.1, Debian 12), computed once with
      // scipy.stats.mannwhitneyu(x, y, method=M, use_continuity=True), M
      // "exact" for the exact rows and "asymptotic" for the others. A p of
      // 1e-17 comes out to its last digits only from the small tail itself,
      // never as 1 minus the rest.
      {"30 against 30, every x larger", counting(200, 30), counting(100, 30), 900.0, 1.691123389214474e-17,
       RankMethod::exact},
      {"30 against 30, every x smaller", counting(100, 30), counting(200, 30), 0.0, 1.691123389214474e-17,
       RankMethod::exact},
      {"49 against 49, every x larger", counting(100, 49), counting(0, 49), 2401.0, 7.850029192963322e-29,
       RankMethod::exact},
      {"39 against 1, every x larger: p is 5% exactly",
       counting(200, 39),
       {100},
       39.0,
       0.05,
       RankMethod::exact},
      {"tied run means",
       {1005, 997, 1003, 1000, 1004, 1000, 1002, 999, 1000},
       {998, 997, 998, 997, 1001, 1002, 998, 997},
       57.0,
       0.045935240981598166,
       RankMethod::normal},
      {"60 against 60, interleaved",
       [] {
         std::vector<double> x = counting(1, 40, 2);
         const std::vector<double> tail = counting(200, 20);
         x.insert(x.end(), tail.begin(), tail.end());
         return x;
       }(),
       counting(0, 60, 2), 2020.0, 0.24928975438390877, RankMethod::normal},
      {"55 against 52, few distinct values", cycling(55, 7, 0), cycling(52, 9, 1), 831.0,
       0.00017246634471276045, RankMethod::normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RankTest test = mann_whitney(c.x, c.y);
    EXPECT_EQ(test.u, c.u);
    EXPECT_NEAR(test.p_two_sided, c.p_two_sided, c.p_two_sided * 1e-12);
    EXPECT_EQ(test.method, c.method);
    EXPECT_EQ(test.significant, c.p_two_sided < 0.05);
    // The one-sided p of the direction the samples lean to is half of it.
    if (c.p_two_sided < 0.5) {
      EXPECT_NEAR(std::min(test.p_greater, test.p_less), c.p_two_sided / 2, c.p_two_sided * 1e-3);
    }
  }
}

// The published table of critical values of U for a two-sided test at 5%:
// U at or below it is significant, one more is not.
const struct {
  std::size_t m;
  std::size_t n;
  double critical;
} CRITICAL_VALUES[] = {{5, 5, 2},  {6, 6, 5},    {7, 7, 8},  {8, 8, 13},
                       {9, 9, 17}, {10, 10, 23}, {5, 10, 8}, {20, 20, 127}};

TEST(MannWhitney, ExactDistributionGivesThePublishedCriticalValues) {
  for (const auto& row : CRITICAL_VALUES) {
    SCOPED_TRACE(testing::Message() << row.m << " and " << row.n);
    EXPECT_LE(2.0 * exact_u_at_most(row.m, row.n, row.critical), 0.05);
    EXPECT_GT(2.0 * exact_u_at_most(row.m, row.n, row.critical + 1), 0.05);
    // Symmetric about m n / 2.
    const auto mn = static_cast<double>(row.m * row.n);
    EXPECT_NEAR(exact_u_at_most(row.m, row.n, row.critical),
                1.0 - exact_u_at_most(row.m, row.n, mn - row.critical - 1), 1e-12);
  }
  EXPECT_NEAR(exact_u_at_most(49, 49, 49.0 * 49.0), 1.0, 1e-9);
}

// Samples without ties of `m` and `n` values whose U (pairs x > y) is `u`:
// ranks for x from the top down, each as high as the rest allows.
std::pair<std::vector<double>, std::vector<double>> samples_with_u(std::size_t m, std::size_t n,
                                                                   std::size_t u) {
  std::vector<std::size_t> ranks(m);
  std::iota(ranks.begin(), ranks.end(), 1);
  std::size_t rest = u;
  for (std::size_t i = m; i-- > 0 && rest > 0;) {
    const std::size_t room = n + i + 1 - ranks[i];
    const std::size_t step = std::min(room, rest);
    ranks[i] += step;
    rest -= step;
  }
  std::vector<double> x;
  std::vector<double> y;
  for (std::size_t rank = 1; rank <= m + n; ++rank) {
    (std::find(ranks.begin(), ranks.end(), rank) != ranks.end() ? x : y).push_back(static_cast<double>(rank));
  }
  return {x, y};
}

TEST(MannWhitney, NormalApproximationAgreesWithThePublishedTableAt20And20) {
  for (const std::size_t u : {127U, 128U, 400U - 127U, 400U - 128U}) {
    SCOPED_TRACE(u);
    const auto [x, y] = samples_with_u(20, 20, u);
    const RankTest exact = mann_whitney(x, y);
    const RankTest normal = mann_whitney(x, y, RankMethod::normal);
    ASSERT_EQ(exact.u, static_cast<double>(u));
    EXPECT_EQ(exact.method, RankMethod::exact);
    const bool significant = u == 127 || u == 400 - 127;
    EXPECT_EQ(exact.p_two_sided <= 0.05, significant);
    EXPECT_EQ(normal.p_two_sided <= 0.05, significant);
    EXPECT_NEAR(normal.p_two_sided, exact.p_two_sided, 0.002);
  }
  // Fifty runs each: the approximation by itself.
  const auto [x, y] = samples_with_u(50, 50, 900);
  EXPECT_EQ(mann_whitney(x, y).method, RankMethod::normal);
  EXPECT_LT(mann_whitney(x, y).p_two_sided, 0.05);
}

// The normal approximation with its continuity correction of one half,
// against scipy.stats.mannwhitneyu(x, y, use_continuity=True,
// method="asymptotic") of scipy 1.10 for each alternative. Without the
// correction 3 runs against 3 would give p = 0.0495 rather than 0.0809, and
// turn a difference that no 3 runs can show into a significant one.
TEST(MannWhitney, TheNormalApproximationHasItsContinuityCorrection) {
  const struct {
    std::vector<double> x;
    std::vector<double> y;
    double u;
    double p_two_sided;
    double p_greater;
    double p_less;
  } cases[] = {
      {{4, 5, 6}, {1, 2, 3}, 9.0, 0.08085559837005224, 0.04042779918502612, 0.9854518341293739},
      {{1, 2, 3}, {4, 5, 6}, 0.0, 0.08085559837005224, 0.9854518341293739, 0.04042779918502612},
      {{10, 11, 12, 13},
       {1, 2, 3, 4, 5},
       20.0,
       0.019964453305216043,
       0.009982226652608022,
       0.9949438330393333},
      // With ties: the variance's correction too.
      {{1, 2, 2, 3, 5},
       {2, 3, 4, 4, 6, 7},
       6.5,
       0.13862587987892763,
       0.9521476244125593,
       0.06931293993946382},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    const RankTest test = mann_whitney(c.x, c.y, RankMethod::normal);
    EXPECT_EQ(test.method, RankMethod::normal);
    EXPECT_EQ(test.u, c.u);
    EXPECT_NEAR(test.p_two_sided, c.p_two_sided, 1e-12);
    EXPECT_NEAR(test.p_greater, c.p_greater, 1e-12);
    EXPECT_NEAR(test.p_less, c.p_less, 1e-12);
  }
}

// The exact two-sided p of U with ties: every way of drawing m of the pooled
// values, counted group by group of equal values.
double exact_p_with_ties(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> pooled = x;
  pooled.insert(pooled.end(), y.begin(), y.end());
  std::sort(pooled.begin(), pooled.end());
  // Twice the rank sum stays whole with midranks.
  std::map<std::pair<std::size_t, std::int64_t>, double> ways = {{{0, 0}, 1.0}};
  std::int64_t observed = 0;
  for (std::size_t start = 0; start < pooled.size();) {
    std::size_t end = start;
    while (end < pooled.size() && pooled[end] == pooled[start]) {
      ++end;
    }
    const auto twice_midrank = static_cast<std::int64_t>(start + 1 + end);
    const std::size_t tied = end - start;
    observed += twice_midrank * std::count(x.begin(), x.end(), pooled[start]);
    std::map<std::pair<std::size_t, std::int64_t>, double> next;
    for (const auto& [state, count] : ways) {
      double choose = 1.0;
      for (std::size_t k = 0; k <= tied && state.first + k <= x.size(); ++k) {
        next[{state.first + k, state.second + static_cast<std::int64_t>(k) * twice_midrank}] +=
            count * choose;
        choose = choose * static_cast<double>(tied - k) / static_cast<double>(k + 1);
      }
    }
    ways = std::move(next);
    start = end;
  }
  const auto centre = static_cast<double>(x.size() * (pooled.size() + 1));  // twice the mean rank sum
  double extreme = 0.0;
  double total = 0.0;
  for (const auto& [state, count] : ways) {
    if (state.first == x.size()) {
      total += count;
      const bool as_far = std::fabs(static_cast<double>(state.second) - centre) >=
                          std::fabs(static_cast<double>(observed) - centre) - 1e-9;
      extreme += as_far ? count : 0.0;
    }
  }
  return extreme / total;
}

TEST(MannWhitney, TieCorrectionMatchesTheExactDistributionWithTies) {
  // Fifteen values of 1 to 3 against fifteen of 2 to 4: few distinct values,
  // so the correction matters (without it the approximation gives 0.028).
  const std::vector<double> x = {1, 3, 3, 1, 2, 3, 2, 3, 3, 1, 3, 1, 2, 2, 3};
  const std::vector<double> y = {2, 2, 4, 3, 4, 4, 3, 3, 4, 2, 2, 4, 2, 4, 3};
  const RankTest test = mann_whitney(x, y);
  EXPECT_EQ(test.method, RankMethod::normal);
  EXPECT_EQ(test.u, 59.0);
  const double exact = exact_p_with_ties(x, y);
  EXPECT_NEAR(exact, 0.02037, 0.00001);
  EXPECT_NEAR(test.p_two_sided, exact, 0.0015);
  EXPECT_GT(test.p_greater, 0.5);
  EXPECT_NEAR(test.p_less, test.p_two_sided / 2, 0.001);
}

TEST(CanDecide, NeedsEnoughRunsForPBelowFivePercent) {
  const struct {
    std::size_t m;
    std::size_t n;
    bool decidable;
  } cases[] = {{1, 1, false}, {3, 3, false},  {3, 4, false},  {3, 5, true},  {4, 4, true},  {2, 7, false},
               {2, 8, true},  {1, 19, false}, {1, 39, false}, {1, 40, true}, {20, 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " and " << c.n);
    EXPECT_EQ(can_decide(c.m, c.n), c.decidable);
    EXPECT_EQ(can_decide(c.n, c.m), c.decidable);
    EXPECT_EQ(ratio_interval(std::vector<double>(c.m, 1.0), std::vector<double>(c.n, 2.0)).has_value(),
              c.decidable);
  }
}

// Every ratio y_j / x_i, in ascending order: the interval's ends are two of
// them.
std::vector<double> sorted_ratios(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> ratios;
  for (const double base : x) {
    for (const double other : y) {
      ratios.push_back(other / base);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

TEST(RatioInterval, EndsAtTheRanksOfThePublishedCriticalValue) {
  // 10 and 10 values without ties: U's critical value is 23, so the interval
  // runs from the 24th to the 77th of the 100 sorted pairwise ratios.
  const std::vector<double> x = {101, 97, 103, 99, 105, 96, 102, 98, 100, 104.5};
  const std::vector<double> y = {108, 111, 104, 109, 113, 107, 110, 106, 112, 105.5};
  const std::vector<double> ratios = sorted_ratios(x, y);
  const std::optional<RatioInterval> interval = ratio_interval(x, y);
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->method, RankMethod::exact);
  EXPECT_EQ(interval->low, ratios[23]);
  EXPECT_EQ(interval->high, ratios[76]);
  EXPECT_DOUBLE_EQ(interval->estimate, std::sqrt(ratios[49] * ratios[50]));
  EXPECT_FALSE(ratio_interval(x, std::vector<double>{1.0, 0.0, 2.0, 3.0, 4.0}));
}

TEST(RatioInterval, ExcludesOneWhenTiedRunMeansMakeTheTestSignificant) {
  // The run means of the test above: four of the 72 pairs of NEW's and
  // BASE's are equal (997 and 1002), so four pairwise ratios are exactly 1.
  // Those count as half a pair each in U, which is significant (p =
  // 0.0459). The 16th ratio, the interval's low end by the test's own
  // normal approximation, is one of them; the test rejects 1, so the
  // interval starts at the least ratio above it, 1003 / 1002 (worked out
  // once by hand with SciPy's normal distribution for the ranks).
  const std::vector<double> base = {998, 997, 998, 997, 1001, 1002, 998, 997};
  const std::vector<double> other = {1005, 997, 1003, 1000, 1004, 1000, 1002, 999, 1000};
  ASSERT_TRUE(mann_whitney(other, base).significant);
  const std::optional<RatioInterval> interval = ratio_interval(base, other);
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->method, RankMethod::normal);
  EXPECT_EQ(interval->low, 1003.0 / 1002.0);
  EXPECT_EQ(interval->high, 1002.0 / 997.0);
}

// Uniform doubles in [0, 1) from a 64-bit generator, and normal ones by
// Box and Muller: the same sequence on every platform.
class Samples {
 public:
  explicit Samples(std::uint64_t seed) : state_(seed) {}
  double uniform() {
    // splitmix64
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    z ^= z >> 31U;
    return static_cast<double>(z >> 11U) * 0x1.0p-53;
  }
  double normal() {
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    return radius * std::cos(2.0 * 3.141592653589793 * uniform());
  }
  // Run means around `scale`, spread by a few percent with a long tail.
  std::vector<double> means(std::size_t count, double scale) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
      values.push_back(scale * std::exp(0.03 * normal()) * (uniform() < 0.1 ? 1.2 : 1.0));
    }
    return values;
  }

 private:
  std::uint64_t state_;
};

TEST(RatioInterval, TheNormalApproximationEndsWhereTheExactDistributionDoes) {
  // 50 and 50 values without ties, so the normal approximation decides. The
  // exact distribution of U for 50 and 50 (its counts computed with exact
  // integers) puts the interval's ends at the 966th smallest and the 966th
  // largest of the 2500 pairwise ratios: P(U <= 965) = 0.02477.
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i < 50; ++i) {
    x.push_back(1000.0 + 2.0 * i);
    y.push_back(1001.5 + 2.0 * i);
  }
  const std::vector<double> ratios = sorted_ratios(x, y);
  const std::optional<RatioInterval> interval = ratio_interval(x, y);
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->method, RankMethod::normal);
  EXPECT_EQ(interval->low, ratios[965]);
  EXPECT_EQ(interval->high, ratios[2500 - 966]);
}

// The interval of the ratio as the profile has always given it: the c-th
// and the (mn + 1 - c)-th of the sorted pairwise ratios, c - 1 the largest
// U with P(U <= c - 1) <= 2.5% (exact), or Phi's 2.5% point with the
// continuity correction (normal). The interval now selects its ends without
// forming the pairs; on samples without ties the ends are the same doubles.
TEST(RatioInterval, SelectsTheOrderStatisticsOfTheSortedPairs) {
  constexpr double Z_975 = 1.959963984540054;
  const struct {
    std::size_t m;
    std::size_t n;
    double factor;
  } cases[] = {{4, 4, 1.3}, {5, 7, 1.0}, {12, 12, 1.02}, {40, 45, 0.97}, {60, 80, 1.01}, {150, 120, 1.0}};
  Samples samples(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " and " << c.n);
    const std::vector<double> x = samples.means(c.m, 800.0);
    const std::vector<double> y = samples.means(c.n, 800.0 * c.factor);
    std::vector<double> ratios;
    for (const double base : x) {
      for (const double other : y) {
        ratios.push_back(other / base);
      }
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t pairs = ratios.size();
    std::size_t rank = 0;
    if (c.m < EXACT_LIMIT && c.n < EXACT_LIMIT) {
      // The least rank with P(U <= rank) above 2.5%, by halving.
      std::size_t high = c.m * c.n;
      while (rank < high) {
        const std::size_t middle = (rank + high) / 2;
        if (exact_u_at_most(c.m, c.n, static_cast<double>(middle)) <= 0.025) {
          rank = middle + 1;
        } else {
          high = middle;
        }
      }
    } else {
      const auto mn = static_cast<double>(pairs);
      const auto total = static_cast<double>(c.m + c.n);
      rank =
          static_cast<std::size_t>(std::floor(mn * 0.5 - Z_975 * std::sqrt(mn / 12.0 * (total + 1.0)) + 0.5));
    }
    ASSERT_GT(rank, 0U);
    const std::optional<RatioInterval> interval = ratio_interval(x, y);
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->low, ratios[rank - 1]);
    EXPECT_EQ(interval->high, ratios[pairs - rank]);
    const std::size_t middle = pairs / 2;
    EXPECT_EQ(interval->estimate,
              pairs % 2 == 1 ? ratios[middle] : std::sqrt(ratios[middle - 1] * ratios[middle]));
  }
}

TEST(RatioInterval, CoversTheTrueRatioNinetyFivePercentOfTheTime) {
  const struct {
    std::size_t runs;
    RankMethod method;
  } cases[] = {{6, RankMethod::exact}, {20, RankMethod::exact}, {60, RankMethod::normal}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runs);
    Samples samples(c.runs);
    constexpr int TRIALS = 2000;
    constexpr double RATIO = 1.07;
    int covered = 0;
    int significant = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
      const std::vector<double> base = samples.means(c.runs, 800.0);
      const std::vector<double> slower = samples.means(c.runs, 800.0 * RATIO);
      const std::optional<RatioInterval> interval = ratio_interval(base, slower);
      ASSERT_TRUE(interval);
      EXPECT_EQ(interval->method, c.method);
      covered += interval->low <= RATIO && RATIO <= interval->high ? 1 : 0;
      // The interval and the test agree on whether the ratio is not 1.
      const bool excludes_one = interval->low > 1.0 || interval->high < 1.0;
      significant += mann_whitney(slower, base).p_two_sided < 0.05 ? 1 : 0;
      EXPECT_EQ(excludes_one, mann_whitney(slower, base).p_two_sided < 0.05) << trial;
    }
    const double coverage = static_cast<double>(covered) / TRIALS;
    EXPECT_GE(coverage, 0.93);
    EXPECT_LE(coverage, 0.985);
    EXPECT_GT(significant, 0);
  }
}

// Run means in whole nanoseconds, a few apart: many ties, and pairwise
// ratios of exactly 1 that U counts as half a pair. The interval excludes 1
// exactly when the test is significant, in every trial.
TEST(RatioInterval, AgreesWithTheTestOnTiedRunMeans) {
  Samples samples(11);
  int tied_end_moved = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const auto whole = [&samples](std::size_t count, double centre) {
      std::vector<double> values;
      for (std::size_t i = 0; i < count; ++i) {
        values.push_back(std::round(centre + 3.0 * samples.normal()));
      }
      return values;
    };
    const std::size_t m = 4 + static_cast<std::size_t>(samples.uniform() * 40.0);
    const std::size_t n = 4 + static_cast<std::size_t>(samples.uniform() * 40.0);
    const std::vector<double> base = whole(m, 1000.0);
    const std::vector<double> other = whole(n, 1000.0 + 4.0 * samples.uniform());
    const std::optional<RatioInterval> interval = ratio_interval(base, other);
    ASSERT_TRUE(interval);
    const bool significant = mann_whitney(other, base).significant;
    EXPECT_EQ(interval->low > 1.0 || interval->high < 1.0, significant) << trial;
    EXPECT_LE(interval->low, interval->estimate);
    EXPECT_LE(interval->estimate, interval->high);
    // An end beside 1 although some ratios are 1: the case of the ties.
    const bool ratio_of_one = std::any_of(base.begin(), base.end(), [&other](double value) {
      return std::find(other.begin(), other.end(), value) != other.end();
    });
    tied_end_moved += significant && ratio_of_one ? 1 : 0;
  }
  EXPECT_GT(tied_end_moved, 0);
}

// A hundred thousand runs against as many: 10^10 pairs, never formed.
TEST(RatioInterval, TakesAHundredThousandRunsEach) {
  Samples samples(13);
  const std::vector<double> base = samples.means(100000, 800.0);
  const std::vector<double> slower = samples.means(100000, 800.0 * 1.01);
  const std::optional<RatioInterval> interval = ratio_interval(base, slower);
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->method, RankMethod::normal);
  EXPECT_LT(interval->low, 1.01);
  EXPECT_GT(interval->high, 1.01);
  EXPECT_GT(interval->low, 1.0);
  EXPECT_TRUE(mann_whitney(slower, base).significant);
}

// The exact distribution of U holds while both samples are below
// EXACT_LIMIT and no value occurs twice; the interval's ends follow it.
TEST(MannWhitney, TheExactMethodEndsAtItsLimit) {
  const auto values = [](std::size_t n, double start) {
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
  };
  const struct {
    const char* name = "";
    std::vector<double> x;
    std::vector<double> y;
    RankMethod method = RankMethod::exact;
  } cases[] = {
      {"49 and 49", values(49, 1000.0), values(49, 1020.5), RankMethod::exact},
      {"50 and 10", values(50, 1000.0), values(10, 1020.5), RankMethod::normal},
      {"10 and 50", values(10, 1000.0), values(50, 1020.5), RankMethod::normal},
      {"a value in both", values(10, 1000.0), values(10, 1005.0), RankMethod::normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mann_whitney(c.x, c.y).method, c.method);
    const std::optional<RatioInterval> interval = ratio_interval(c.x, c.y);
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->method, c.method);
  }
}

}  // namespace
}  // namespace quendrix
