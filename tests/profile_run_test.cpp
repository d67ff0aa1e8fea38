// The profiling runs for real: the same loop as the benchmark (the same
// checksum as the independent evaluation), every sine of every step and of
// the bound evaluated at run time, and the counts of what was measured.
//
// This test is linked with -Wl,--wrap=sin: every call of sin in the linked
// objects, the profile library's included, is counted (sine_counter.hpp).
#include <bit>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "model/control_loop.hpp"
#include "profile/profiler.hpp"
#include "reference_loop.hpp"
#include "sine_counter.hpp"

namespace quendrix {
namespace {

void no_progress(std::string_view /*text*/) noexcept {}

TEST(RunProfile, EveryStepAndEverySetOfTheBoundEvaluatesAllSines) {
  ProfileOptions options;
  options.repetitions = 3;
  options.warmup = 50;
  options.iterations = 300;
  ProgressLine progress(false, no_progress);
  testing::reset_sine_calls();
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  // Three runs of 50 + 300 steps, each with 30 sets of the bound.
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * 3 * (50 + 300 + 30));
  EXPECT_EQ(results->runs.size(), 3U);
  EXPECT_EQ(results->steps.count(), 900U);
  EXPECT_EQ(results->bound.count(), 90U);
  EXPECT_EQ(results->clock.count(), CLOCK_PAIRS);
  for (const RunResult& run : results->runs) {
    EXPECT_EQ(run.iterations, 300U);
    EXPECT_LE(run.min_ns, run.p50_ns);
    EXPECT_LE(run.p99_ns, run.max_ns);
    EXPECT_GT(run.bound_mean_ns, 0.0);
  }
}

TEST(RunProfile, EachRunStartsFreshAndMatchesTheIndependentChecksum) {
  // The defaults are the benchmark's own run: 10000 warm-up and 100000
  // timed steps, so each run's checksum is the benchmark's checksum.
  ProfileOptions options;
  options.repetitions = 2;
  ProgressLine progress(false, no_progress);
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  const double expected = reference::checksum();
  ASSERT_EQ(results->runs.size(), 2U);
  for (const RunResult& run : results->runs) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(run.checksum), std::bit_cast<std::uint64_t>(expected));
  }
  EXPECT_EQ(results->steps.count(), 200000U);
  EXPECT_EQ(results->bound.count(), 2 * 9997U);
  EXPECT_EQ(total_steps(options), 2 * (10000 + 100000 + 9997U));
}

TEST(BoundSets, OneForEveryTenStepsOfEachChunkAndAtLeastOne) {
  const struct {
    std::uint64_t iterations;
    std::uint64_t sets;
  } cases[] = {
      {1, 1},
      {9, 1},
      {10, 1},
      {25, 2},
      {300, 30},
      {16384, 1638},
      {16385, 1639},
      // Whole chunks of 16384 steps, 1638 sets each, and the rest.
      {100000, 9997},
      {1000000000, 61035 * 1638 + 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iterations);
    EXPECT_EQ(bound_sets_per_run(c.iterations), c.sets);
  }
}

}  // namespace
}  // namespace quendrix
