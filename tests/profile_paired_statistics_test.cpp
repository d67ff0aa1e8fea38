// The statistics of paired rounds against published values and SciPy: the
// signed-rank test of Hollander and Wolfe's example, the table of critical
// values of W+, ties and zeros, tiny p in both directions, the Walsh
// averages' estimate and interval against every average sorted, the
// confidence sequence of a median, and the interval of blocks of rounds
// with Student's t.
//
// The SciPy figures were computed once with SciPy 1.10.1 (Debian's
// python3-scipy) and are written here: scipy.stats.wilcoxon(d, mode=...,
// zero_method="wilcox", correction=True). The intervals were computed in
// Python by forming every Walsh average, sorting them, and taking c from the
// exact distribution of W+ counted by brute force (below 50 differences) or
// from floor(n(n+1)/4 - 1.959963984540054 sqrt(n(n+1)(2n+1)/24) + 0.5).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "profile/compare/paired_statistics.hpp"

namespace quendrix {
namespace {

// Hollander & Wolfe, Nonparametric Statistical Methods (1973), p. 29: the
// Hamilton depression scale of nine patients at the first and the second
// visit, x - y. Published: T+ = 40, one-sided P(T+ >= 40) = 0.020; the
// estimate 0.46, and the 96.1% interval from 0.010 to 0.786.
const std::vector<double> HAMILTON = {1.83 - 0.878, 0.50 - 0.647, 1.62 - 0.598, 2.48 - 2.05, 1.68 - 1.06,
                                      1.88 - 1.29,  1.55 - 1.06,  3.06 - 3.14,  1.30 - 1.29};

TEST(SignedRank, TextbookExampleExactly) {
  const SignedRankTest test = signed_rank_test(HAMILTON);
  EXPECT_EQ(test.method, RankMethod::exact);
  EXPECT_EQ(test.w_plus, 40.0);
  EXPECT_EQ(test.used, 9U);
  EXPECT_EQ(test.zeros, 0U);
  // SciPy: 0.01953125 one-sided, 0.0390625 two-sided (10 of 512 patterns).
  EXPECT_DOUBLE_EQ(test.p_greater, 10.0 / 512.0);
  EXPECT_DOUBLE_EQ(test.p_two_sided, 20.0 / 512.0);
  // P(W+ <= 40) = 1 - P(W+ >= 41) = 1 - P(W+ <= 4), 7 patterns.
  EXPECT_DOUBLE_EQ(test.p_less, 1.0 - 7.0 / 512.0);
  EXPECT_TRUE(test.significant);
  // The other way round: W+ is 45 - 40, and the same two-sided p.
  std::vector<double> negated = HAMILTON;
  for (double& d : negated) {
    d = -d;
  }
  const SignedRankTest reversed = signed_rank_test(negated);
  EXPECT_EQ(reversed.w_plus, 5.0);
  EXPECT_DOUBLE_EQ(reversed.p_less, test.p_greater);
  EXPECT_DOUBLE_EQ(reversed.p_two_sided, test.p_two_sided);
}

// The published critical values of W+ for a two-sided test at 5%: W+ at or
// below it is significant, one more is not (P at most 2.5% on each side).
TEST(SignedRank, CriticalValuesOfTheTable) {
  const struct {
    std::size_t n;
    std::uint64_t critical;
  } table[] = {{6, 0}, {10, 8}, {20, 52}, {30, 137}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.n);
    const std::uint64_t patterns = std::uint64_t{1} << row.n;
    EXPECT_LE(40 * signed_rank_count_at_most(row.n, row.critical), patterns);
    EXPECT_GT(40 * signed_rank_count_at_most(row.n, row.critical + 1), patterns);
  }
  // SciPy's brute force of the counts: 25 of 1024, 25397 of 1048576.
  EXPECT_EQ(signed_rank_count_at_most(10, 8), 25U);
  EXPECT_EQ(signed_rank_count_at_most(20, 52), 25397U);
  EXPECT_EQ(signed_rank_count_at_most(30, 137), 26687918U);
  EXPECT_EQ(signed_rank_count_at_most(49, 49 * 50 / 2), std::uint64_t{1} << 49U);
}

TEST(SignedRank, CasesWithKnownAnswers) {
  std::vector<double> forty(40);
  std::iota(forty.begin(), forty.end(), 1.0);
  std::vector<double> forty_nine(49);
  std::iota(forty_nine.begin(), forty_nine.end(), 1.0);
  for (double& d : forty_nine) {
    d = -d / 100.0;
  }
  const struct {
    const char* name;
    std::vector<double> differences;
    double w_plus;
    double p_two_sided;
    RankMethod method;
    bool significant;
  } cases[] = {
      // Tiny p both ways: every one of 40 positive, every one of 49
      // negative; SciPy: 1.8189894035458565e-12 and 3.552713678800501e-15.
      {"40 positive", forty, 820.0, 1.8189894035458565e-12, RankMethod::exact, true},
      {"49 negative", forty_nine, 0.0, 3.552713678800501e-15, RankMethod::exact, true},
      // Ties and zeros: the two zeros are left out, the tied sizes take
      // midranks; SciPy (approx, corrected): W+ = 67.5, p = 0.027154923896741748.
      {"ties and zeros",
       {0.0, 0.0, 1.5, -1.5, 2.0, 2.0, 2.0, -0.5, 3.0, 3.0, 4.5, -2.0, 6.0, 1.5},
       67.5,
       0.027154923896741748,
       RankMethod::normal,
       true},
      // Five of five positive is the least p five rounds can give, 1/16.
      {"five positive", {1, 2, 3, 4, 5}, 15.0, 0.0625, RankMethod::exact, false},
      {"six positive", {1, 2, 3, 4, 5, 6}, 21.0, 0.03125, RankMethod::exact, true},
      {"only zeros", {0.0, 0.0, 0.0}, 0.0, 1.0, RankMethod::exact, false},
      {"balanced", {-3, -1, 1, 3}, 5.0, 1.0, RankMethod::normal, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SignedRankTest test = signed_rank_test(c.differences);
    EXPECT_EQ(test.w_plus, c.w_plus);
    EXPECT_EQ(test.method, c.method);
    EXPECT_NEAR(test.p_two_sided, c.p_two_sided, c.p_two_sided * 1e-9);
    EXPECT_EQ(test.significant, c.significant);
  }
}

TEST(SignedRank, NormalApproximationAgreesWithSciPy) {
  // 49 negative by the normal approximation: SciPy 1.1451255561765965e-09.
  std::vector<double> forty_nine(49);
  std::iota(forty_nine.begin(), forty_nine.end(), 1.0);
  const SignedRankTest test = signed_rank_test(forty_nine, RankMethod::normal);
  EXPECT_NEAR(test.p_two_sided, 1.1451255561765965e-09, 1e-18);
  EXPECT_NEAR(test.p_greater, test.p_two_sided / 2.0, 1e-18);
}

// 80 rounds' log ratios, from numpy's default_rng(7), normal(0.02, 0.05),
// rounded to six decimals: SciPy's approximate test W+ = 1157 (the smaller
// of the two sums), p = 0.026535554382856562; the interval's c = 1211, from
// 0.001706 to 0.0215345, around 0.01121625.
const std::vector<double> EIGHTY = {
    0.020062,  0.034937,  0.006293,  -0.02453,  -0.002734, -0.029582, 0.023007,  0.087011,  -0.00461,
    -0.011024, 0.044492,  0.037844,  0.025271,  -0.026523, 0.018537,  0.054765,  -0.047211, -0.002881,
    -0.075061, -0.044477, -0.072087, 0.008245,  -0.043372, 0.033563,  0.027838,  0.010653,  -0.105838,
    -0.006935, 0.017575,  0.025665,  -0.056507, -0.003888, -0.028926, -0.020442, 0.073045,  -0.020377,
    0.018374,  0.064219,  -0.00918,  0.014415,  0.025523,  0.023189,  -0.041253, 0.023807,  0.087941,
    -0.057357, 0.062969,  0.025968,  -0.012074, 0.120021,  0.058113,  -0.039964, 0.023726,  0.048834,
    0.010561,  0.054146,  0.016674,  0.053362,  0.091926,  -0.013783, 0.030157,  -0.003165, 0.026363,
    -0.03936,  -0.008965, 0.01019,   0.064938,  0.077261,  -0.046176, -0.019732, 0.052345,  -0.079621,
    -0.003158, 0.015136,  0.082851,  0.05447,   0.003639,  0.001571,  0.00749,   0.096176};

TEST(SignedRank, EightyRoundsByTheNormalApproximation) {
  const SignedRankTest test = signed_rank_test(EIGHTY);
  EXPECT_EQ(test.method, RankMethod::normal);
  EXPECT_EQ(80.0 * 81.0 / 2.0 - test.w_plus, 1157.0);
  EXPECT_NEAR(test.p_two_sided, 0.026535554382856562, 1e-15);
  EXPECT_TRUE(test.significant);
}

// Every Walsh average of `d`, sorted: what the interval must pick from.
std::vector<double> all_walsh_averages(const std::vector<double>& d) {
  std::vector<double> averages;
  for (std::size_t i = 0; i < d.size(); ++i) {
    for (std::size_t j = i; j < d.size(); ++j) {
      averages.push_back((d[i] + d[j]) * 0.5);
    }
  }
  std::sort(averages.begin(), averages.end());
  return averages;
}

TEST(WalshInterval, CasesWithKnownAnswers) {
  const struct {
    const char* name;
    std::vector<double> differences;
    std::uint64_t rank;
    double low;
    double high;
    double estimate;
    RankMethod method;
  } cases[] = {
      // Hollander and Wolfe's 96.1% interval, 0.010 to 0.786, is the one of
      // c = 6 (P(W+ <= 5) = 10 / 512 <= 2.5% < 14 / 512).
      {"textbook", HAMILTON, 6, 1.30 - 1.29, 0.786, 0.46, RankMethod::exact},
      // Ties and zeros count as they are: c = 22 of 105.
      {"ties and zeros",
       {0.0, 0.0, 1.5, -1.5, 2.0, 2.0, 2.0, -0.5, 3.0, 3.0, 4.5, -2.0, 6.0, 1.5},
       22,
       0.0,
       3.0,
       1.5,
       RankMethod::exact},
      {"eighty", EIGHTY, 1211, 0.001706, 0.0215345, 0.01121625, RankMethod::normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ShiftInterval> interval = walsh_interval(c.differences);
    ASSERT_TRUE(interval.has_value());
    EXPECT_EQ(interval->rank, c.rank);
    EXPECT_EQ(interval->method, c.method);
    EXPECT_NEAR(interval->low, c.low, 1e-12);
    EXPECT_NEAR(interval->high, c.high, 1e-12);
    EXPECT_NEAR(interval->estimate, c.estimate, 1e-12);
    // The ends are the averages at those ranks, bit for bit.
    const std::vector<double> averages = all_walsh_averages(c.differences);
    EXPECT_EQ(interval->low, averages[c.rank - 1]);
    EXPECT_EQ(interval->high, averages[averages.size() - c.rank]);
  }
}

TEST(WalshInterval, EveryRankOfManyTiesFound) {
  // Heavily tied values, negative, zero and positive: the bisection on the
  // doubles must land on each average exactly.
  const std::vector<double> d = {-0.5, -0.5, 0.0, 0.0, 0.0, 0.25, 0.25, 0.25, 1e-300, -1e-300, 3.0};
  const std::vector<double> averages = all_walsh_averages(d);
  std::vector<double> shuffled = d;
  std::reverse(shuffled.begin(), shuffled.end());
  const std::optional<ShiftInterval> interval = walsh_interval(shuffled);
  ASSERT_TRUE(interval.has_value());
  EXPECT_EQ(interval->low, averages[interval->rank - 1]);
  EXPECT_EQ(interval->high, averages[averages.size() - interval->rank]);
  EXPECT_EQ(averages.size() % 2, 0U);
  EXPECT_EQ(interval->estimate, (averages[averages.size() / 2 - 1] + averages[averages.size() / 2]) * 0.5);
}

TEST(WalshInterval, NothingBelowSixRoundsOrForANumberThatIsNot) {
  EXPECT_FALSE(walsh_interval(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5}).has_value());
  EXPECT_TRUE(walsh_interval(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}).has_value());
  EXPECT_FALSE(
      walsh_interval(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, std::numeric_limits<double>::quiet_NaN()})
          .has_value());
  EXPECT_FALSE(
      walsh_interval(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, std::numeric_limits<double>::infinity()})
          .has_value());
  EXPECT_FALSE(pairs_can_decide(5));
  EXPECT_TRUE(pairs_can_decide(6));
}

TEST(WalshInterval, ExcludesZeroExactlyWhenTheTestIsSignificantWithoutTies) {
  // Without ties or zeros the interval inverts the exact test: it leaves out
  // 0 just when W+ is in a tail of 2.5%. (No size ties: k - 0.3 and
  // 0.3 - k' never have the same size, and 0 is no Walsh average.)
  for (std::size_t shift = 0; shift <= 12; ++shift) {
    std::vector<double> d;
    for (std::size_t i = 1; i <= 12; ++i) {
      d.push_back(static_cast<double>(i) - static_cast<double>(shift) - 0.3);
    }
    SCOPED_TRACE(shift);
    const std::optional<ShiftInterval> interval = walsh_interval(d);
    ASSERT_TRUE(interval.has_value());
    const bool excludes = interval->low > 0.0 || interval->high < 0.0;
    EXPECT_EQ(excludes, signed_rank_test(d).significant);
  }
}

TEST(MedianSequence, RanksFromTheMixture) {
  // Computed with SciPy's betaln for a uniform mixture: the least k with
  // n log 2 - log(n + 1) - log C(n, k) < log 20.
  const struct {
    std::size_t n;
    std::size_t k;
  } ranks[] = {{1, 0}, {7, 0}, {8, 1}, {10, 1}, {15, 2}, {20, 4}, {30, 7}, {50, 15}, {100, 35}, {200, 77}};
  for (const auto& row : ranks) {
    SCOPED_TRACE(row.n);
    EXPECT_EQ(sequence_rank(row.n), row.k);
  }
}

TEST(MedianSequence, EndsAreTheValuesAtTheRank) {
  const std::vector<double> none;
  EXPECT_FALSE(median_sequence(none).low.has_value());
  const std::vector<double> seven = {7, 1, 6, 2, 5, 3, 4};
  const MedianSequence unbounded = median_sequence(seven);
  EXPECT_FALSE(unbounded.low.has_value());
  EXPECT_FALSE(unbounded.high.has_value());
  EXPECT_EQ(unbounded.median, 4.0);
  std::vector<double> twenty(20);
  std::iota(twenty.begin(), twenty.end(), 1.0);
  std::reverse(twenty.begin(), twenty.end());
  const MedianSequence bounded = median_sequence(twenty);
  EXPECT_EQ(bounded.low, 4.0);
  EXPECT_EQ(bounded.high, 17.0);
  EXPECT_EQ(bounded.median, 10.5);
}

// Student's t's 97.5% quantiles: d = 1 and 2 in closed form (tan(0.475 pi),
// 0.95 / sqrt(2 * 0.975 * 0.025)), the others SciPy's t.ppf(0.975, d),
// checked by integrating the density; the normal's for very many degrees.
TEST(StudentT, QuantilesWithKnownAnswers) {
  const struct {
    std::size_t degrees;
    double quantile;
  } cases[] = {{1, 12.706204736174705}, {2, 4.30265272974946},   {3, 3.182446305284263},
               {4, 2.7764451051977987}, {7, 2.3646242510102993}, {9, 2.2621571627409915},
               {29, 2.045229642132703}, {1000000, 1.959966357}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.degrees);
    EXPECT_NEAR(student_t_975(row.degrees), row.quantile, 1e-9 * row.quantile);
  }
}

TEST(UnitBlocks, WholeTurnsSharedOutEvenly) {
  const struct {
    std::size_t n;
    std::size_t cycle;
    std::size_t blocks;        // 0: none
    std::size_t second_begin;  // where the second block begins
  } cases[] = {
      {300, 1, 6, 50},  // 50 rounds each
      {300, 3, 6, 48},  // 100 turns of 3: 16 or 17 turns each
      {301, 3, 6, 48},  // the round of a turn begun joins the last block
      {24, 1, 4, 6},    // the fewest: four blocks of six
      {23, 1, 0, 0},    // three blocks of six are too few
      {40, 3, 6, 6},    // at least six rounds, two turns of three
      {30, 4, 0, 0},    // seven turns of four: three blocks of two turns
      {63, 1, 6, 10},   // never more than six
      {5000, 1, 6, 833},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.n << " units in turns of " << row.cycle);
    const std::vector<UnitBlock> blocks = unit_blocks(row.n, row.cycle);
    ASSERT_EQ(blocks.size(), row.blocks);
    if (blocks.empty()) {
      continue;
    }
    EXPECT_EQ(blocks.front().begin, 0U);
    EXPECT_EQ(blocks[1].begin, row.second_begin);
    EXPECT_EQ(blocks.back().end, row.n);
    const std::size_t whole = row.n / row.cycle * row.cycle;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::size_t size = (b + 1 == blocks.size() ? whole : blocks[b].end) - blocks[b].begin;
      EXPECT_GE(size, BLOCK_MIN_UNITS);
      EXPECT_EQ(size % row.cycle, 0U);
      // Within a turn of an even share.
      EXPECT_LE(size, (whole / row.blocks / row.cycle + 1) * row.cycle);
      EXPECT_GE(size, whole / row.blocks / row.cycle * row.cycle);
      if (b + 1 < blocks.size()) {
        EXPECT_EQ(blocks[b].end, blocks[b + 1].begin);
      }
    }
  }
}

TEST(BlockInterval, TheTIntervalOfTheBlocksEstimates) {
  // Four blocks of six, each of one value but the third, whose Walsh
  // averages' median is 0.03: the estimates 0.01 to 0.04, mean 0.025,
  // standard deviation sqrt(0.0005 / 3).
  const std::vector<double> d = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02,
                                 0.00, 0.06, 0.03, 0.03, 0.02, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04};
  const std::optional<BlockInterval> interval = block_interval(d, 1);
  ASSERT_TRUE(interval.has_value());
  ASSERT_EQ(interval->estimates.size(), 4U);
  EXPECT_DOUBLE_EQ(interval->estimates[0], 0.01);
  EXPECT_DOUBLE_EQ(interval->estimates[2], 0.03);
  EXPECT_DOUBLE_EQ(interval->estimate, 0.025);
  const double spread = std::sqrt(0.0005 / 3.0);
  EXPECT_NEAR(interval->spread, spread, 1e-15);
  EXPECT_NEAR(interval->t, 3.182446305284263, 1e-9);
  const double half = 3.182446305284263 * spread / 2.0;
  EXPECT_NEAR(interval->low, 0.025 - half, 1e-12);
  EXPECT_NEAR(interval->high, 0.025 + half, 1e-12);

  std::vector<double> short_of_blocks(d.begin(), d.end() - 1);
  EXPECT_FALSE(block_interval(short_of_blocks, 1).has_value());
  std::vector<double> not_finite = d;
  not_finite[5] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(block_interval(not_finite, 1).has_value());
}

TEST(BlockInterval, WidensWithAShiftThatMovesBetweenBlocksAndOnlyThen) {
  // Noise alike in every round; then the same noise with the shift stepping
  // down a little every 80 rounds. The Walsh averages' interval hardly
  // notices; the blocks' interval grows with the steps.
  std::vector<double> steady;
  std::vector<double> moving;
  constexpr std::size_t ROUNDS = 320;
  for (std::size_t r = 0; r < ROUNDS; ++r) {
    const double noise = 0.01 * std::sin(static_cast<double>(r * r % 97));
    steady.push_back(noise);
    moving.push_back(noise - 0.002 * std::floor(static_cast<double>(r) / 80.0));
  }
  const auto width = [](double low, double high) { return high - low; };
  const std::optional<BlockInterval> calm = block_interval(steady, 1);
  const std::optional<BlockInterval> moved = block_interval(moving, 1);
  const std::optional<ShiftInterval> walsh = walsh_interval(moving);
  ASSERT_TRUE(calm && moved && walsh);
  EXPECT_LT(width(calm->low, calm->high), 2.0 * width(walsh->low, walsh->high));
  EXPECT_GT(width(moved->low, moved->high), 2.0 * width(walsh->low, walsh->high));
}

// The values 1, 2, ..., n, each times `scale`.
std::vector<double> counting(std::size_t n, double scale = 1.0) {
  std::vector<double> values(n);
  std::iota(values.begin(), values.end(), 1.0);
  for (double& value : values) {
    value *= scale;
  }
  return values;
}

// The exact distribution holds below SIGNED_RANK_EXACT_LIMIT: for the test,
// of the differences that are not zero, without tied sizes; for the
// interval, of every difference, zeros too.
TEST(PairedStatistics, TheExactMethodEndsAtItsLimit) {
  const auto with_zeros = [](std::vector<double> values, std::size_t zeros) {
    values.insert(values.end(), zeros, 0.0);
    return values;
  };
  const auto with_a_tie = [](std::vector<double> values) {
    values.back() = -values.front();
    return values;
  };
  const struct {
    const char* name = "";
    std::vector<double> differences;
    RankMethod test = RankMethod::exact;
    RankMethod interval = RankMethod::exact;
  } cases[] = {
      {"49", counting(49, -0.01), RankMethod::exact, RankMethod::exact},
      {"50", counting(50, -0.01), RankMethod::normal, RankMethod::normal},
      {"49 and a zero", with_zeros(counting(49, 0.01), 1), RankMethod::exact, RankMethod::normal},
      {"48 and a zero", with_zeros(counting(48, 0.01), 1), RankMethod::exact, RankMethod::exact},
      {"10 with a tied size", with_a_tie(counting(10)), RankMethod::normal, RankMethod::exact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signed_rank_test(c.differences).method, c.test);
    const std::optional<ShiftInterval> interval = walsh_interval(c.differences);
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->method, c.interval);
  }
}

// Spearman's rho against the order: 1 or -1 for a strict trend, 0 for too
// few values or none that differ, and midranks for ties (1, 1, 2, 2 ranks
// as 1.5, 1.5, 3.5, 3.5: rho = 4 / sqrt(20)).
TEST(OrderCorrelation, OfTrendsTiesAndTooFewValues) {
  const struct {
    const char* name = "";
    std::vector<double> values;
    double rho = 0.0;
  } cases[] = {
      {"none", {}, 0.0},
      {"one", {5.0}, 0.0},
      {"all the same", {3.0, 3.0, 3.0}, 0.0},
      {"rising", {1.0, 2.0, 5.0, 9.0}, 1.0},
      {"falling", {0.4, 0.3, 0.2, 0.1}, -1.0},
      {"ties", {1.0, 1.0, 2.0, 2.0}, 4.0 / std::sqrt(20.0)},
      {"two", {2.0, 1.0}, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(order_correlation(c.values), c.rho, 1e-12);
  }
}

}  // namespace
}  // namespace quendrix
