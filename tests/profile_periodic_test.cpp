// The periodic run on a scripted clock and sleep: the release schedule, the
// three figures of every step, the deadline misses, the overruns and the
// releases they skip, a run for a time, and the break above a threshold.
// The steps themselves are the real control step; only time is scripted.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "profile/measure/periodic.hpp"
#include "profile/measure/stop_request.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t START = 5000;  // the first reading of the clock
constexpr std::uint64_t PERIOD = 1000;
constexpr std::uint64_t ORIGIN = START + PERIOD;  // release 0

// How late a step wakes after its release and how long it computes.
struct ScriptedStep {
  std::uint64_t late_ns = 0;
  std::uint64_t compute_ns = 0;
};

constexpr ScriptedStep ON_TIME{0, 100};

// A clock that stands still except where the script moves it: a sleep
// wakes `late_ns` after its release (or after now, if that is later), and a
// step's second reading comes `compute_ns` after its first. Steps beyond
// the script are on time. Every release slept for is kept.
class ScriptedTimer {
 public:
  explicit ScriptedTimer(std::vector<ScriptedStep> script) : script_(std::move(script)) {}

  ClockReading now() {
    if (reads_since_sleep_ == 1) {
      time_ += step().compute_ns;
      ++index_;
    }
    ++reads_since_sleep_;
    return ClockReading{time_};
  }

  bool sleep_until(ClockReading release) {
    releases_.push_back(release.nanoseconds);
    time_ = std::max(time_, release.nanoseconds) + step().late_ns;
    reads_since_sleep_ = 0;
    return true;
  }

  [[nodiscard]] const std::vector<std::uint64_t>& releases() const noexcept { return releases_; }

 private:
  [[nodiscard]] ScriptedStep step() const { return index_ < script_.size() ? script_[index_] : ON_TIME; }

  std::vector<ScriptedStep> script_;
  std::size_t index_ = 0;
  std::uint64_t time_ = START;
  // Before the first sleep, readings do not move the clock.
  unsigned reads_since_sleep_ = 2;
  std::vector<std::uint64_t> releases_;
};

// One periodic run of the script, with fresh histograms and model. The
// histograms are large: on the heap, like the profile's own.
struct ScriptedRun {
  PeriodicOutcome outcome;
  std::unique_ptr<PeriodicHistograms> histograms = std::make_unique<PeriodicHistograms>();
  RecentSteps recent;
  std::vector<std::uint64_t> releases;
  std::vector<std::uint64_t> after_steps;  // the step counts after_step saw
};

ScriptedRun run(const std::vector<ScriptedStep>& script, PeriodicSchedule schedule) {
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  double checksum = 0.0;
  const LoopParts loop{sensors, controller, actuators, checksum};
  ScriptedTimer timer(script);
  ScriptedRun result;
  result.outcome = periodic_steps(timer, loop, schedule, *result.histograms, result.recent,
                                  [&result](const StepRecord& record, const DeadlineCounts& /*counts*/) {
                                    result.after_steps.push_back(record.step);
                                  });
  result.releases = timer.releases();
  return result;
}

PeriodicSchedule schedule(std::uint64_t steps, std::uint64_t deadline = PERIOD) {
  PeriodicSchedule s;
  s.period_ns = PERIOD;
  s.deadline_ns = deadline;
  s.steps = steps;
  return s;
}

// The releases k = first, first + 1, ... of the schedule.
std::vector<std::uint64_t> releases(std::initializer_list<std::uint64_t> indices) {
  std::vector<std::uint64_t> times;
  for (const std::uint64_t k : indices) {
    times.push_back(ORIGIN + k * PERIOD);
  }
  return times;
}

// The histograms hold exactly the steps, and for every step response =
// wake-up + compute, so their exact sums agree.
void expect_consistent(const ScriptedRun& r) {
  EXPECT_EQ(r.histograms->wakeup.count(), r.outcome.steps);
  EXPECT_EQ(r.histograms->compute.count(), r.outcome.steps);
  EXPECT_EQ(r.histograms->response.count(), r.outcome.steps);
  EXPECT_TRUE(r.histograms->response.sum() == r.histograms->wakeup.sum() + r.histograms->compute.sum());
}

TEST(PeriodicSteps, OnTimeStepsAreReleasedOnePeriodApartFromOnePeriodAfterTheStart) {
  const ScriptedRun r = run({}, schedule(5));
  EXPECT_EQ(r.releases, releases({0, 1, 2, 3, 4}));
  EXPECT_EQ(r.outcome.steps, 5U);
  EXPECT_EQ(r.outcome.deadline, DeadlineCounts{});
  EXPECT_FALSE(r.outcome.broke);
  EXPECT_EQ(r.histograms->wakeup.max(), 0U);
  EXPECT_EQ(r.histograms->compute.min(), 100U);
  EXPECT_EQ(r.histograms->compute.max(), 100U);
  EXPECT_EQ(r.histograms->response.max(), 100U);
  // After every step but never inside one.
  EXPECT_EQ(r.after_steps, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  expect_consistent(r);
}

TEST(PeriodicSteps, ALateWakeUpCountsInWakeUpAndResponseAndDoesNotShiftTheReleasesAfterIt) {
  const std::vector<ScriptedStep> script = {ON_TIME, ON_TIME, {300, 100}, ON_TIME};
  const ScriptedRun kept = run(script, schedule(4));
  EXPECT_EQ(kept.releases, releases({0, 1, 2, 3}));
  EXPECT_EQ(kept.histograms->wakeup.max(), 300U);
  EXPECT_EQ(kept.histograms->compute.max(), 100U);
  EXPECT_EQ(kept.histograms->response.max(), 400U);
  EXPECT_EQ(kept.outcome.deadline, DeadlineCounts{});
  EXPECT_EQ(kept.recent.at(2), (StepRecord{3, 2 * PERIOD, 300, 100, 400}));
  expect_consistent(kept);

  // The same step against a deadline of 350 ns: one miss.
  const ScriptedRun missed = run(script, schedule(4, 350));
  EXPECT_EQ(missed.outcome.deadline, (DeadlineCounts{1, 1, 0, 0, 1}));
}

TEST(PeriodicSteps, AnOverrunSkipsTheReleasesThatPassedAndGoesOnAtTheFirstAfterItsEnd) {
  const struct {
    const char* name;
    ScriptedStep second;  // the step released at ORIGIN + PERIOD
    std::vector<std::uint64_t> releases;
    DeadlineCounts deadline;
  } cases[] = {
      // Ends at release 3 + 500: releases 2 and 3 have passed.
      {"ends two and a half periods late", {0, 2500}, releases({0, 1, 4, 5}), {1, 1, 1, 2, 3}},
      // Wakes late and computes past release 2 only: release 2 is skipped.
      {"a late wake-up that overruns", {900, 200}, releases({0, 1, 3, 4}), {1, 1, 1, 1, 2}},
      // Ends exactly at the next release: no overrun, and on the deadline,
      // which is no miss.
      {"ends on the next release", {0, 1000}, releases({0, 1, 2, 3}), {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedRun r = run({ON_TIME, c.second}, schedule(4));
    EXPECT_EQ(r.releases, c.releases);
    EXPECT_EQ(r.outcome.steps, 4U);
    EXPECT_EQ(r.outcome.deadline, c.deadline);
    expect_consistent(r);
  }
  // The last step of a run overruns: no release after it belonged to it.
  const ScriptedRun last = run({ON_TIME, ON_TIME, {0, 2500}}, schedule(3));
  EXPECT_EQ(last.outcome.deadline, (DeadlineCounts{1, 1, 1, 0, 1}));
}

TEST(PeriodicSteps, CountsMissesAndTheLongestRunOfConsecutiveMisses) {
  // Against a deadline of 500 ns: responses 100, 600, 700, 100, 600, 600,
  // 600, 100, 650.
  const std::vector<ScriptedStep> script = {ON_TIME,  {0, 600}, {200, 500}, ON_TIME,  {0, 600},
                                            {0, 600}, {0, 600}, ON_TIME,    {50, 600}};
  const ScriptedRun r = run(script, schedule(9, 500));
  EXPECT_EQ(r.outcome.deadline, (DeadlineCounts{6, 3, 0, 0, 3}));
  EXPECT_EQ(r.histograms->response.max(), 700U);
  expect_consistent(r);
}

// A period goes without a step in time when its step misses the deadline
// or an overrun skips its release; the longest run counts both, and a step
// in time ends it. Steps + skipped releases are the releases covered.
TEST(PeriodicSteps, CountsTheLongestRunOfPeriodsWithoutAStepInTime) {
  const struct {
    const char* name;
    std::vector<ScriptedStep> script;
    std::uint64_t deadline;
    std::uint64_t steps;
    DeadlineCounts deadline_counts;
  } cases[] = {
      // On time throughout: no period missed.
      {"held", {}, PERIOD, 6, {0, 0, 0, 0, 0}},
      // A step in time that runs past two releases (the deadline is longer
      // than the period): no step missed, two periods had none.
      {"skipped releases only", {ON_TIME, {0, 2500}}, 3000, 5, {0, 0, 1, 2, 2}},
      // Against a deadline of 500 ns: a miss that overruns, the two
      // releases it skipped, then a miss that does not overrun: four periods
      // in a row; then a step in time, and one miss alone.
      {"a gap of several periods",
       {ON_TIME, {0, 2500}, {300, 300}, ON_TIME, {200, 400}},
       500,
       5,
       {3, 2, 1, 2, 4}},
      // A step in time between two skips ends the run: two, then one.
      {"runs apart", {ON_TIME, {0, 1500}, ON_TIME, {0, 1600}}, 2000, 5, {0, 0, 2, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedRun r = run(c.script, schedule(c.steps, c.deadline));
    EXPECT_EQ(r.outcome.deadline, c.deadline_counts);
    // The last release run is the (steps + skipped)th.
    ASSERT_FALSE(r.releases.empty());
    EXPECT_EQ(r.releases.back(), ORIGIN + (c.steps + c.deadline_counts.skipped_releases - 1) * PERIOD);
    EXPECT_EQ(r.outcome.deadline.periods(r.outcome.steps), c.steps + c.deadline_counts.skipped_releases);
  }
}

TEST(PeriodicSteps, ARunForATimeRunsTheReleasesBeforeItsEnd) {
  PeriodicSchedule s = schedule(UINT64_MAX);
  s.duration_ns = 3500;  // releases 0 to 3
  EXPECT_EQ(run({}, s).releases, releases({0, 1, 2, 3}));
  s.duration_ns = 3000;  // release 3 is at the end: not run
  EXPECT_EQ(run({}, s).releases, releases({0, 1, 2}));
  // An overrun past the end ends the run.
  // An overrun past the end ends the run; of the releases it passed over,
  // only release 2 lay before the end.
  const ScriptedRun overrun = run({ON_TIME, {0, 5000}}, s);
  EXPECT_EQ(overrun.releases, releases({0, 1}));
  EXPECT_EQ(overrun.outcome.deadline, (DeadlineCounts{1, 1, 1, 1, 2}));
  // An end between two releases: releases 2 and 3 lay before it.
  s.duration_ns = 3500;
  const ScriptedRun between = run({ON_TIME, {0, 5000}}, s);
  EXPECT_EQ(between.releases, releases({0, 1}));
  EXPECT_EQ(between.outcome.deadline, (DeadlineCounts{1, 1, 1, 2, 3}));
  // A count of steps still ends it first.
  s.steps = 2;
  EXPECT_EQ(run({}, s).outcome.steps, 2U);
}

TEST(PeriodicSteps, StopsAfterTheFirstStepAboveTheThresholdWithTheStepsBeforeIt) {
  PeriodicSchedule s = schedule(100);
  s.break_above_ns = 800;
  // Responses 100, 500, 800 (not above), 900 (above), then more.
  const ScriptedRun r = run({ON_TIME, {0, 500}, {300, 500}, {600, 300}, ON_TIME}, s);
  EXPECT_TRUE(r.outcome.broke);
  EXPECT_EQ(r.outcome.steps, 4U);
  EXPECT_EQ(r.releases, releases({0, 1, 2, 3}));
  ASSERT_EQ(r.recent.size(), 4U);
  EXPECT_EQ(r.recent.at(3), (StepRecord{4, 3 * PERIOD, 600, 300, 900}));
  EXPECT_EQ(r.recent.at(0), (StepRecord{1, 0, 0, 100, 100}));
  // Nothing runs after the break, not even the work between steps.
  EXPECT_EQ(r.after_steps, (std::vector<std::uint64_t>{1, 2, 3}));
  expect_consistent(r);
}

// The counts of the runs put together: misses, overruns and skipped
// releases add up; the longest run of misses, and of periods without a step
// in time, is the longest of any run (such a run ends with its run).
TEST(DeadlineCounts, MergeAddsTheCountsAndKeepsTheLongestRuns) {
  const struct {
    DeadlineCounts first;
    DeadlineCounts second;
    DeadlineCounts merged;
  } cases[] = {
      {{5, 3, 2, 7, 9}, {4, 2, 1, 1, 3}, {9, 3, 3, 8, 9}},
      {{1, 1, 0, 0, 1}, {6, 4, 3, 9, 12}, {7, 4, 3, 9, 12}},
      {{}, {2, 2, 1, 3, 4}, {2, 2, 1, 3, 4}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.merged.misses);
    DeadlineCounts merged = c.first;
    merged.merge(c.second);
    EXPECT_EQ(merged, c.merged);
  }
}

TEST(RecentSteps, KeepsTheLastStepsOldestFirst) {
  RecentSteps recent;
  EXPECT_EQ(recent.size(), 0U);
  for (std::uint64_t step = 1; step <= RECENT_STEPS + 3; ++step) {
    recent.push(StepRecord{step, 0, 0, step, step});
  }
  ASSERT_EQ(recent.size(), RECENT_STEPS);
  for (std::size_t i = 0; i < RECENT_STEPS; ++i) {
    EXPECT_EQ(recent.at(i).step, i + 4);
  }
  recent.clear();
  recent.push(StepRecord{99, 0, 0, 1, 1});
  ASSERT_EQ(recent.size(), 1U);
  EXPECT_EQ(recent.at(0).step, 99U);
}

}  // namespace
}  // namespace quendrix

namespace quendrix {
namespace {

// A timer whose sleep before the release of step `interrupt_at` (from 1)
// gets an interrupt: during it (the sleep is cut short) or, with `after`,
// just as it ends (the step runs, and the run stops after it).
class InterruptedTimer {
 public:
  InterruptedTimer(std::uint64_t interrupt_at, bool after) : interrupt_at_(interrupt_at), after_(after) {}

  ClockReading now() {
    time_ += 10;
    return ClockReading{time_};
  }

  bool sleep_until(ClockReading release) {
    ++sleeps_;
    if (sleeps_ == interrupt_at_) {
      static_cast<void>(request_stop(StopCause::sighup));
      if (!after_) {
        return false;
      }
    }
    time_ = std::max(time_, release.nanoseconds);
    return true;
  }

 private:
  std::uint64_t interrupt_at_;
  bool after_;
  std::uint64_t sleeps_ = 0;
  std::uint64_t time_ = 1000;
};

TEST(PeriodicSteps, AnInterruptEndsTheRunAtTheNextStepBoundary) {
  for (const bool after : {false, true}) {
    SCOPED_TRACE(after ? "as the sleep ends" : "during the sleep");
    reset_stop_request();
    arm_stop_request();
    SensorArray sensors = SensorArray::make();
    PidController controller;
    ActuatorBank actuators;
    double checksum = 0.0;
    const LoopParts loop{sensors, controller, actuators, checksum};
    InterruptedTimer timer(4, after);
    const auto histograms = std::make_unique<PeriodicHistograms>();
    RecentSteps recent;
    PeriodicSchedule schedule;
    schedule.period_ns = 1000;
    schedule.deadline_ns = 1000;
    schedule.steps = 100;
    std::uint64_t after_steps = 0;
    const PeriodicOutcome outcome = periodic_steps(
        timer, loop, schedule, *histograms, recent,
        [&after_steps](const StepRecord& /*record*/, const DeadlineCounts& /*counts*/) { ++after_steps; });
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.broke);
    // Cut short in its sleep, step 4 does not run; woken, it runs and is the last.
    EXPECT_EQ(outcome.steps, after ? 4U : 3U);
    EXPECT_EQ(histograms->wakeup.count(), outcome.steps);
    EXPECT_EQ(after_steps, 3U);  // the step after which the run stopped does no work between steps
    EXPECT_EQ(stop_cause(), StopCause::sighup);
  }
  reset_stop_request();
}

}  // namespace
}  // namespace quendrix
