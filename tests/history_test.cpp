// The history's parts that need no store: the digest of identities, the
// change points of series and the series made of entries.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/history/change_points.hpp"
#include "profile/history/series.hpp"
#include "profile/history/sha256.hpp"

namespace quendrix {
namespace {

TEST(Sha256, DigestsTheStandardsExamples) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    EXPECT_EQ(sha256_hex(c.input), c.digest);
  }
}

// The statistic of every split computed from its definition, pair by pair.
BestSplit brute_force_split(const std::vector<double>& x, std::size_t min_segment) {
  BestSplit best;
  best.statistic = -std::numeric_limits<double>::infinity();
  const std::size_t n = x.size();
  for (std::size_t m = min_segment; m + min_segment <= n; ++m) {
    double between = 0.0;
    double left = 0.0;
    double right = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        const double d = std::abs(x[i] - x[j]);
        if (j < m) {
          left += d;
        } else if (i >= m) {
          right += d;
        } else {
          between += d;
        }
      }
    }
    const auto md = static_cast<double>(m);
    const auto kd = static_cast<double>(n - m);
    const double q = md * kd / (md + kd) *
                     (2.0 * between / (md * kd) - left / (md * (md - 1) / 2) - right / (kd * (kd - 1) / 2));
    if (q > best.statistic) {
      best = {m, q};
    }
  }
  return best;
}

TEST(ChangePoints, TheScanOfEverySplitMatchesTheStatisticsDefinition) {
  std::mt19937_64 engine(7);
  std::normal_distribution<double> noise(100.0, 3.0);
  for (const std::size_t n : {8U, 9U, 25U, 60U}) {
    for (const double step : {0.0, 4.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << n << " values, a step of " << step);
      std::vector<double> x;
      for (std::size_t i = 0; i < n; ++i) {
        x.push_back(std::round(noise(engine)) + (i >= n / 3 ? step : 0.0));  // rounded: ties too
      }
      const BestSplit fast = best_split(x, 3);
      const BestSplit slow = brute_force_split(x, 3);
      EXPECT_EQ(fast.index, slow.index);
      EXPECT_NEAR(fast.statistic, slow.statistic, 1e-9 * std::max(1.0, std::abs(slow.statistic)));
    }
  }
}

// A series of `n` values of the noise measured here between profiles of
// one build (a relative spread `spread`), with steps: at each index of
// `steps`, the level is multiplied by its factor.
std::vector<double> planted_series(std::size_t n, double spread,
                                   const std::vector<std::pair<std::size_t, double>>& steps,
                                   std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> noise(0.0, spread);
  std::vector<double> values;
  double level = 500.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& [at, factor] : steps) {
      level *= at == i ? factor : 1.0;
    }
    values.push_back(level * (1.0 + noise(engine)));
  }
  return values;
}

TEST(ChangePoints, FindsPlantedStepsWhereTheyAreAndNothingInNoise) {
  const struct {
    const char* name;
    std::vector<std::pair<std::size_t, double>> steps;
  } cases[] = {
      {"none", {}},
      {"one of 10%", {{40, 1.10}}},
      {"up 5% and down 5%", {{30, 1.05}, {70, 1.0 / 1.05}}},
      {"2%, 5% and 10%", {{25, 1.02}, {50, 1.05}, {75, 1.10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0.3%: the spread of the steady mean of 100 profiles of one build here.
    const std::vector<double> values = planted_series(100, 0.003, c.steps, 11);
    const std::vector<ChangePoint> found = e_divisive(values);
    ASSERT_EQ(found.size(), c.steps.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(found[i].index), static_cast<double>(c.steps[i].first), 1.0);
      EXPECT_LE(found[i].p_value, 0.01);
    }
  }
}

TEST(ChangePoints, AreTheSameFromOneRunToTheNext) {
  const std::vector<double> values = planted_series(80, 0.01, {{40, 1.02}}, 5);
  const std::vector<ChangePoint> first = e_divisive(values);
  const std::vector<ChangePoint> second = e_divisive(values);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].index, second[i].index);
    EXPECT_EQ(first[i].p_value, second[i].p_value);
  }
}

TEST(ChangePoints, TooShortASeriesHasNone) {
  EXPECT_TRUE(e_divisive(std::vector<double>{1, 1, 1, 9, 9, 9}).empty());
  EXPECT_TRUE(e_divisive(std::vector<double>{}).empty());
}

HistoryEntry entry(std::string commit, std::string time, double value, std::string host = "a") {
  HistoryEntry e;
  e.kind = std::string(PROFILE_KIND);
  e.host = std::move(host);
  e.compiler = "GNU 12.2.0";
  e.build_type = "Release";
  e.flags = "-O3";
  e.commit = std::move(commit);
  e.start_time = std::move(time);
  e.settings = {{"iterations", "100000"}};
  e.figures = {{"steady", value, std::nullopt, std::nullopt}};
  return e;
}

TEST(Series, AreMadePerHostInTimeOrCommitOrderWithinACommitRange) {
  const std::vector<HistoryEntry> entries = {
      entry("c1", "2027-01-01T00:00:00Z", 100),      entry("c1", "2027-01-01T00:01:00Z", 104),
      entry("c2", "2027-01-01T00:02:00Z", 110),      entry("c3", "2027-01-01T00:03:00Z", 120),
      entry("c1", "2027-01-01T00:00:30Z", 300, "b"),
  };
  const HistoryFigureRow& steady = *find_history_figure("steady");
  const std::vector<HistorySeries> by_time = make_series(entries, steady, SeriesOrder::time, {});
  ASSERT_EQ(by_time.size(), 2U);
  EXPECT_EQ(by_time[0].key.host, "a");
  EXPECT_EQ(by_time[0].points.size(), 4U);
  const std::vector<HistorySeries> by_commit = make_series(entries, steady, SeriesOrder::commit, {});
  ASSERT_EQ(by_commit[0].points.size(), 3U);
  EXPECT_EQ(by_commit[0].points[0].value, 102.0);
  EXPECT_EQ(by_commit[0].points[0].results, 2U);
  EXPECT_EQ(by_commit[0].points[0].low, 100.0);
  EXPECT_EQ(by_commit[0].points[0].high, 104.0);
  const std::vector<HistorySeries> ranged =
      make_series(entries, steady, SeriesOrder::commit, {std::string("c2"), std::string("c3")});
  ASSERT_EQ(ranged.size(), 1U);  // host b has no c2
  ASSERT_EQ(ranged[0].points.size(), 2U);
  EXPECT_EQ(ranged[0].points[0].commit, "c2");
  EXPECT_TRUE(make_series(entries, *find_history_figure("p99"), SeriesOrder::time, {}).empty());
}

TEST(Series, NameTheCommitsOnEitherSideOfAChangeAndItsSize) {
  std::vector<HistoryEntry> entries;
  const std::vector<double> values = planted_series(40, 0.003, {{20, 1.05}}, 3);
  for (std::size_t i = 0; i < values.size(); ++i) {
    entries.push_back(
        entry("commit" + std::to_string(i), "2027-01-01T00:" + std::to_string(10 + i) + ":00Z", values[i]));
  }
  std::vector<HistorySeries> series =
      make_series(entries, *find_history_figure("steady"), SeriesOrder::commit, {});
  ASSERT_EQ(series.size(), 1U);
  find_changes(series[0], {});
  ASSERT_EQ(series[0].changes.size(), 1U);
  const SeriesChange& change = series[0].changes[0];
  EXPECT_EQ(change.commit_before, "commit19");
  EXPECT_EQ(change.commit_after, "commit20");
  ASSERT_TRUE(change.low && change.high && change.ratio);
  EXPECT_LT(*change.low, 1.05);
  EXPECT_GT(*change.high, 1.05);
  EXPECT_GT(*change.low, 1.03);
  ASSERT_EQ(series[0].stretches.size(), 2U);
  EXPECT_LT(series[0].stretches[0].band_high, series[0].stretches[1].band_low);
}

}  // namespace
}  // namespace quendrix
