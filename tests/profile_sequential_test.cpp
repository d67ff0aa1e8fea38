// The stop when decided keeps its error rate under repeated looks, shown by
// simulation from fixed seeds: rounds of two programs of the same latency
// under the stand-in's model (fake_build_model.hpp: a drift with every run
// and noise), each round in its own random order, looked at after every
// round. The confidence sequence claims a difference in at most its 5% of
// the sequences, where the fixed-n interval looked at as often claims one
// far more often; and a true difference is still found.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "profile/compare/paired_statistics.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/rounds/rounds.hpp"
#include "tests/fake_build_model.hpp"

namespace quendrix {
namespace {

constexpr std::size_t SEQUENCES = 2000;
constexpr std::size_t MAX_ROUNDS = 200;

// The log ratios of B to A in the rounds of one sequence, under a machine
// that drifts with every run: each round runs A and B in its own order.
std::vector<double> simulated_log_ratios(double ratio, std::uint64_t sequence, std::size_t rounds) {
  const fake::LatencyModel a{1000.0, 0.002, 0.03, 2 * sequence + 1};
  fake::LatencyModel b = a;
  b.latency_ns *= ratio;
  b.seed = 2 * sequence + 2;
  const auto orders = round_orders(2, rounds, false, sequence);
  std::vector<double> logs;
  std::uint64_t count = 0;
  for (const auto& order : orders) {
    double latency_a = 0.0;
    double latency_b = 0.0;
    for (const std::size_t program : order) {
      (program == 0 ? latency_a : latency_b) = fake::latency_at(program == 0 ? a : b, ++count);
    }
    logs.push_back(std::log(latency_b / latency_a));
  }
  return logs;
}

// The round at which the confidence sequence first lies wholly away from 0
// when looked at after every round, or 0 if it never does.
std::size_t sequence_decides_at(const std::vector<double>& logs) {
  static const std::vector<std::size_t> ranks = [] {
    std::vector<std::size_t> table(MAX_ROUNDS + 1);
    for (std::size_t n = 0; n <= MAX_ROUNDS; ++n) {
      table[n] = sequence_rank(n);
    }
    return table;
  }();
  std::vector<double> sorted;
  for (std::size_t n = 1; n <= logs.size(); ++n) {
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), logs[n - 1]), logs[n - 1]);
    const std::size_t k = ranks[n];
    if (k > 0 && (sorted[k - 1] > 0.0 || sorted[n - k] < 0.0)) {
      return n;
    }
  }
  return 0;
}

TEST(SequentialStop, KeepsItsErrorRateUnderALookAfterEveryRound) {
  std::size_t claimed = 0;
  for (std::uint64_t sequence = 0; sequence < SEQUENCES; ++sequence) {
    claimed += sequence_decides_at(simulated_log_ratios(1.0, sequence, MAX_ROUNDS)) > 0 ? 1U : 0U;
  }
  // 5% of 2000 is 100, and three standard deviations of the count (29) on
  // top: a procedure whose rate is really above 5% fails this.
  EXPECT_LE(claimed, 130U) << claimed << " of " << SEQUENCES;
}

TEST(SequentialStop, TheFixedIntervalLookedAtAsOftenDoesNot) {
  // The Walsh interval is right for a number of rounds fixed before, and
  // wrong when looked at again and again: after every tenth round here.
  constexpr std::size_t SEQUENCES_LOOKED = 400;
  std::size_t claimed = 0;
  for (std::uint64_t sequence = 0; sequence < SEQUENCES_LOOKED; ++sequence) {
    const std::vector<double> logs = simulated_log_ratios(1.0, sequence, MAX_ROUNDS);
    for (std::size_t n = 10; n <= MAX_ROUNDS; n += 10) {
      const std::optional<ShiftInterval> interval = walsh_interval({logs.data(), n});
      if (interval && (interval->low > 0.0 || interval->high < 0.0)) {
        ++claimed;
        break;
      }
    }
  }
  // Far above 5% of 400 (20).
  EXPECT_GT(claimed, 40U) << claimed << " of " << SEQUENCES_LOOKED;
}

TEST(SequentialStop, FindsATrueDifferenceAndSaysItsSide) {
  std::size_t found = 0;
  std::size_t wrong_side = 0;
  constexpr std::uint64_t TRIES = 200;
  for (std::uint64_t sequence = 0; sequence < TRIES; ++sequence) {
    const std::vector<double> logs = simulated_log_ratios(1.05, sequence, MAX_ROUNDS);
    const std::size_t at = sequence_decides_at(logs);
    if (at > 0) {
      ++found;
      const MedianSequence decided = median_sequence({logs.data(), at});
      wrong_side += *decided.high < 0.0 ? 1U : 0U;
    }
  }
  EXPECT_GT(found, TRIES * 9 / 10);
  EXPECT_EQ(wrong_side, 0U);
}

TEST(SequentialStop, RoundsAreSettledOnceEveryComparisonIs) {
  // Three programs: B 1.5 times the base, C the same as it; without a
  // threshold C never settles, with 5% it settles within.
  RoundsResult so_far;
  for (std::size_t r = 1; r <= 60; ++r) {
    RoundRecord round{r, {0, 1, 2}, {}};
    for (std::size_t program = 0; program < 3; ++program) {
      RunRecord run;
      run.program = program;
      run.round = r;
      const double wobble = 1.0 + 0.01 * fake::unit_noise(program + 1, r);
      run.result.latency_ns = (program == 1 ? 1500.0 : 1000.0) * wobble;
      round.runs.push_back(run);
    }
    so_far.rounds.push_back(std::move(round));
  }
  EXPECT_FALSE(rounds_settled(so_far, 3, {}));
  EXPECT_TRUE(rounds_settled(so_far, 2, {}));
  EXPECT_TRUE(rounds_settled(so_far, 3, {5.0, std::nullopt}));
  EXPECT_TRUE(rounds_settled(so_far, 3, {std::nullopt, 5.0}));
  // A gate at 60% is passed by B's 1.5 and by C: settled; at 50% B's
  // interval spans the limit: not.
  EXPECT_TRUE(rounds_settled(so_far, 3, {std::nullopt, 60.0}));
  EXPECT_FALSE(rounds_settled(so_far, 3, {std::nullopt, 50.0}));
  so_far.rounds.resize(7);
  EXPECT_FALSE(rounds_settled(so_far, 2, {}));
}

}  // namespace
}  // namespace quendrix
