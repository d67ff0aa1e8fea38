// Where the clock is read, in sine calls: each reading of the clock is
// recorded with the number of sine calls made before it, so the tests see
// which steps lie between two readings. The benchmark's figure and the
// profile's per-step samples are only worth anything if exactly the timed
// work lies between their readings. (The profile's clock on Linux is
// clock_gettime, the benchmark's.)
//
// This test is linked with -Wl,--wrap=sin and -Wl,--wrap=clock_gettime
// (sine_counter.hpp, clock_recorder.hpp).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "bench/run.hpp"
#include "clock_recorder.hpp"
#include "model/control_loop.hpp"
#include "profile/measure/runs.hpp"
#include "profile/results/statistics.hpp"
#include "profile/results/summary.hpp"
#include "sine_counter.hpp"

namespace quendrix {
namespace {

// Runs the profile of `options` and returns the sine calls at each reading
// of its runs: after the clock's own cost, whose readings come first and
// have no sine call at all.
std::vector<std::uint64_t> readings_of_the_runs(const RunOptions& options) {
  LiveProgress progress;
  testing::reset_sine_calls();
  testing::reset_clock_readings();
  static_cast<void>(run_profile(options, ProfileSetup{}, progress));
  const std::vector<std::uint64_t>& readings = testing::sine_calls_at_clock_readings();
  const auto first_run =
      std::find_if(readings.begin(), readings.end(), [](std::uint64_t calls) { return calls != 0; });
  EXPECT_GE(static_cast<std::uint64_t>(first_run - readings.begin()), 2 * CLOCK_PAIRS);
  return {first_run, readings.end()};
}

TEST(ClockReadings, TheBenchmarkReadsTheClockOnceBeforeAndOnceAfterTheTimedSteps) {
  testing::reset_sine_calls();
  testing::reset_clock_readings();
  static_cast<void>(run_benchmark());
  // The whole warm-up before the first reading, every timed step between the
  // two, nothing after the second.
  const std::vector<std::uint64_t> expected = {SENSOR_COUNT * WARMUP_ITERATIONS,
                                               SENSOR_COUNT * (WARMUP_ITERATIONS + MEASURED_ITERATIONS)};
  EXPECT_EQ(testing::sine_calls_at_clock_readings(), expected);
  EXPECT_EQ(testing::sine_calls(), expected.back());
}

TEST(ClockReadings, BackToBackEachStepAndSineSetLiesBetweenTwoConsecutiveReadings) {
  RunOptions options;
  options.repetitions = 2;
  options.warmup = 50;
  options.iterations = 300;  // one chunk, after which 30 sets of the bound are timed
  constexpr std::uint64_t SETS = 30;
  const std::vector<std::uint64_t> readings = readings_of_the_runs(options);

  // Then each run: the warm-up's first half, a reading, its second half
  // (one chunk of steps timed only at its ends) and a reading; a reading
  // before the first timed step and one after every step, each the end of
  // one step and the start of the next, so that exactly one step's 64 sines
  // lie between two consecutive readings; the same for the sine sets; and
  // no other reading (the live line is drawn by a thread of its own).
  std::vector<std::uint64_t> expected;
  std::uint64_t calls = 0;
  const std::uint64_t unobserved = unobserved_steps_of(options.warmup);
  for (std::uint64_t run = 0; run < options.repetitions; ++run) {
    calls += SENSOR_COUNT * (options.warmup - unobserved);
    expected.push_back(calls);
    calls += SENSOR_COUNT * unobserved;
    expected.push_back(calls);
    for (const std::uint64_t timed : {options.iterations, SETS}) {
      expected.push_back(calls);
      for (std::uint64_t i = 0; i < timed; ++i) {
        calls += SENSOR_COUNT;
        expected.push_back(calls);
      }
    }
  }
  // After the last run: the end of the profile's wall time and the thread's
  // CPU time, which tell whether the process was running all along (their
  // starts are among the readings before the first run).
  expected.push_back(calls);
  expected.push_back(calls);
  EXPECT_EQ(readings, expected);
  EXPECT_EQ(testing::sine_calls(), calls);
}

// On a clock that moves 7 ns at every reading, every figure of a profile
// back to back is the time between its own two readings: one step of the
// clock for the clock's cost, for each step and for each sine set.
TEST(ClockReadings, EachFigureIsTheTimeFromItsFirstReadingToItsSecond) {
  RunOptions options;
  options.repetitions = 2;
  options.warmup = 10;
  options.iterations = 100;
  LiveProgress progress;
  testing::script_monotonic_clock(7);
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  testing::script_monotonic_clock(0);
  const struct {
    const char* name;
    const LatencyHistogram& histogram;
    std::uint64_t count;
  } figures[] = {
      {"clock", results->clock, CLOCK_PAIRS},
      {"steps", results->steps, 200},
      {"bound", results->bound, 20},
  };
  for (const auto& figure : figures) {
    SCOPED_TRACE(figure.name);
    EXPECT_EQ(figure.histogram.count(), figure.count);
    EXPECT_EQ(figure.histogram.min(), 7U);
    EXPECT_EQ(figure.histogram.max(), 7U);
  }
  for (const RunResult& run : results->runs) {
    EXPECT_EQ(run.steps.mean_ns, 7.0);
    EXPECT_EQ(run.bound_mean_ns, 7.0);
  }
  // From the first reading of the clock's cost to the last of the runs.
  EXPECT_GT(results->wall_ns, std::uint64_t{7} * 2 * CLOCK_PAIRS);
  EXPECT_EQ(results->wall_ns % 7, 0U);
}

// On a clock that moves 3 ns with every sine call and 7 ns at every reading:
// the warm-up's steps timed only at their ends cost what the benchmark's
// steps cost, the work's 192 ns and their two readings' 7 ns spread over
// them; the steps timed one by one cost a reading more; and the summary
// gives the difference as what the readings add.
TEST(ClockReadings, TheStepsTimedOnlyAtTheirEndsCostWhatTheBenchmarksDo) {
  constexpr std::uint64_t NS_PER_SINE = 3;
  constexpr std::uint64_t NS_PER_READING = 7;
  constexpr auto WORK_NS = static_cast<double>(SENSOR_COUNT * NS_PER_SINE);
  testing::script_monotonic_clock(NS_PER_READING, NS_PER_SINE);
  const BenchmarkResults bench = run_benchmark();
  RunOptions options;
  options.repetitions = 3;
  options.warmup = 1000;  // 500 steps timed only at their ends, in one chunk
  options.iterations = 200;
  LiveProgress progress;
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  testing::script_monotonic_clock(0);

  EXPECT_DOUBLE_EQ(bench.average_ns, WORK_NS + static_cast<double>(NS_PER_READING) / MEASURED_ITERATIONS);
  const std::uint64_t unobserved = unobserved_steps_of(options.warmup);
  ASSERT_EQ(results->runs.size(), options.repetitions);
  for (const RunResult& run : results->runs) {
    EXPECT_EQ(run.unobserved_steps, unobserved);
    EXPECT_EQ(run.unobserved_ns, unobserved * SENSOR_COUNT * NS_PER_SINE + NS_PER_READING);
    EXPECT_DOUBLE_EQ(run.steps.mean_ns, WORK_NS + NS_PER_READING);
  }
  const UnobservedSummary summary = summarize_unobserved(results->runs);
  EXPECT_EQ(summary.steps, options.repetitions * unobserved);
  ASSERT_TRUE(summary.mean_ns);
  EXPECT_DOUBLE_EQ(*summary.mean_ns,
                   WORK_NS + static_cast<double>(NS_PER_READING) / static_cast<double>(unobserved));
  EXPECT_NEAR(*summary.mean_ns, bench.average_ns,
              static_cast<double>(NS_PER_READING) / static_cast<double>(unobserved));
  const std::vector<Section> sections = summary_sections(summarize_profile(*results));
  const auto steps = std::find_if(sections.begin(), sections.end(),
                                  [](const Section& section) { return section.key == "steps"; });
  ASSERT_NE(steps, sections.end());
  const auto overhead = std::find_if(steps->fields.begin(), steps->fields.end(),
                                     [](const Field& field) { return field.key == "per_step_overhead_ns"; });
  ASSERT_NE(overhead, steps->fields.end());
  EXPECT_NEAR(std::get<double>(overhead->value),
              static_cast<double>(NS_PER_READING) -
                  static_cast<double>(NS_PER_READING) / static_cast<double>(unobserved),
              1e-9);
}

// On the scripted clock, back to back: a step at the break's threshold is not
// above it; the step above it, here the fifth of the second run, ends the
// profile, with the four before it of its own run; and a run for a time
// ends by its time, whatever --iterations says.
TEST(ClockReadings, ABreakAndARunForATimeOnTheScriptedClock) {
  LiveProgress progress;
  RunOptions options;
  options.repetitions = 3;
  options.warmup = 10;
  options.iterations = 30;  // 3 sine sets after them
  options.break_above_ns = 7;
  testing::script_monotonic_clock(7);
  EXPECT_FALSE(run_profile(options, ProfileSetup{}, progress)->broke);

  options.break_above_ns = 500;
  testing::reset_sine_calls();
  testing::script_monotonic_clock(7);
  // The second run's fifth step ends after its warm-up, its first four steps
  // and the whole first run.
  testing::script_monotonic_jump(SENSOR_COUNT * (10 + 30 + 3 + 10 + 5), 1000);
  const std::unique_ptr<ProfileResults> broke = run_profile(options, ProfileSetup{}, progress);
  ASSERT_TRUE(broke->broke);
  EXPECT_EQ(broke->broke->run, 2U);
  EXPECT_EQ(broke->broke->step.step, 5U);
  EXPECT_EQ(broke->broke->step.compute_ns, 1007U);
  ASSERT_EQ(broke->broke->before.size(), 4U);
  for (std::uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(broke->broke->before[i].step, i + 1);
    EXPECT_EQ(broke->broke->before[i].compute_ns, 7U);
  }
  EXPECT_EQ(broke->runs.size(), 2U);

  options = RunOptions{};
  options.repetitions = 1;
  options.warmup = 10;
  options.iterations = 10;
  options.duration_ns = 7000;
  testing::script_monotonic_clock(7);
  const std::unique_ptr<ProfileResults> timed = run_profile(options, ProfileSetup{}, progress);
  testing::script_monotonic_clock(0);
  EXPECT_GT(timed->steps.count(), 100U);
  EXPECT_EQ(timed->steps.max(), 7U);
}

TEST(ClockReadings, EachPeriodicStepAndSineSetLiesBetweenItsOwnTwoReadings) {
  RunOptions options;
  options.repetitions = 1;
  options.warmup = 5;
  options.iterations = 25;
  options.period_ns = 100000;
  const std::vector<std::uint64_t> readings = readings_of_the_runs(options);
  // The warm-up's steps timed only at their ends, its second half, between
  // a pair; after the warm-up a reading for the schedule's origin; then no
  // reading but the sleep's look whether the release has passed, the pair of
  // each step, and the pair of a sine set after every tenth step; at the end
  // the wall time's and the CPU time's.
  const std::uint64_t unobserved = unobserved_steps_of(options.warmup);
  std::uint64_t calls = SENSOR_COUNT * options.warmup;
  std::vector<std::uint64_t> expected = {calls - SENSOR_COUNT * unobserved, calls, calls};
  for (std::uint64_t step = 1; step <= options.iterations; ++step) {
    expected.push_back(calls);
    const std::uint64_t pairs = step % STEPS_PER_BOUND_SET == 0 ? 2 : 1;
    for (std::uint64_t pair = 0; pair < pairs; ++pair) {
      expected.push_back(calls);
      calls += SENSOR_COUNT;
      expected.push_back(calls);
    }
  }
  expected.push_back(calls);
  expected.push_back(calls);
  EXPECT_EQ(readings, expected);
  EXPECT_EQ(testing::sine_calls(), calls);
}

}  // namespace
}  // namespace quendrix
