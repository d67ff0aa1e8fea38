// One loop per CPU on a scripted clock: the loops meet at the barrier, share
// one origin (offset per loop), keep their own figures, and the figures of
// all of them together have the worst of each; a loop that fails or leaves
// early does not keep the others waiting.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "profile/measure/loop_threads.hpp"
#include "profile/measure/periodic.hpp"
#include "profile/measure/stop_request.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t PERIOD = 1000;
constexpr std::uint64_t ORIGIN = 50000;  // the common release 0, as the barrier sets it
constexpr std::uint64_t OFFSET = 100;    // loop i's releases come i x OFFSET later
constexpr std::size_t LOOPS = 3;
constexpr std::uint64_t STEPS = 6;

// A loop's own scripted clock: every sleep wakes `late_ns` after its release
// (step `slow_step`, from 1, wakes `slow_late_ns` after it), and a step
// computes for `compute_ns`. Each loop's thread has its own.
class LoopTimer {
 public:
  LoopTimer(std::uint64_t late_ns, std::uint64_t slow_step, std::uint64_t slow_late_ns,
            std::uint64_t compute_ns)
      : late_(late_ns), slow_step_(slow_step), slow_late_(slow_late_ns), compute_(compute_ns) {}

  ClockReading now() {
    if (reads_since_sleep_ == 1) {
      time_ += compute_;
    }
    ++reads_since_sleep_;
    return ClockReading{time_};
  }

  bool sleep_until(ClockReading release) {
    releases_.push_back(release.nanoseconds);
    time_ = std::max(time_, release.nanoseconds) + (releases_.size() == slow_step_ ? slow_late_ : late_);
    reads_since_sleep_ = 0;
    return true;
  }

  [[nodiscard]] const std::vector<std::uint64_t>& releases() const noexcept { return releases_; }

 private:
  std::uint64_t late_;
  std::uint64_t slow_step_;
  std::uint64_t slow_late_;
  std::uint64_t compute_;
  std::uint64_t time_ = 0;
  unsigned reads_since_sleep_ = 2;
  std::vector<std::uint64_t> releases_;
};

struct Loop {
  std::unique_ptr<PeriodicHistograms> histograms = std::make_unique<PeriodicHistograms>();
  RecentSteps recent;
  PeriodicOutcome outcome;
  std::vector<std::uint64_t> releases;
};

TEST(CpuLoops, ShareOneScheduleOffsetPerLoopAndKeepTheirOwnFiguresWhoseWorstIsTheWhole) {
  reset_stop_request();
  // Loop 1 wakes late at its step 4; loop 2 computes longest.
  const std::array<LoopTimer, LOOPS> scripts = {LoopTimer{10, 0, 0, 200}, LoopTimer{20, 4, 650, 300},
                                                LoopTimer{5, 0, 0, 700}};
  std::array<Loop, LOOPS> loops;
  LoopBarrier barrier(LOOPS);
  std::uint64_t origin = 0;
  std::atomic<int> completions{0};
  on_loop_threads(LOOPS, &barrier, [&](std::size_t index) {
    LoopTimer timer = scripts[index];
    SensorArray sensors = SensorArray::make();
    PidController controller;
    ActuatorBank actuators;
    double checksum = 0.0;
    const LoopParts parts{sensors, controller, actuators, checksum};
    // As the runs do: the last loop to arrive sets the common origin.
    barrier.arrive_and_wait([&] {
      origin = ORIGIN;
      ++completions;
    });
    PeriodicSchedule schedule;
    schedule.period_ns = PERIOD;
    schedule.deadline_ns = 900;
    schedule.steps = STEPS;
    schedule.origin_ns = origin + OFFSET * index;
    loops[index].outcome =
        periodic_steps(timer, parts, schedule, *loops[index].histograms, loops[index].recent,
                       [](const StepRecord&, const DeadlineCounts&) {});
    loops[index].releases = timer.releases();
  });
  EXPECT_EQ(completions.load(), 1);

  PeriodicHistograms all;
  DeadlineCounts deadline;
  for (std::size_t i = 0; i < LOOPS; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t k = 0; k < STEPS; ++k) {
      expected.push_back(ORIGIN + OFFSET * i + k * PERIOD);
    }
    EXPECT_EQ(loops[i].releases, expected);
    EXPECT_EQ(loops[i].outcome.steps, STEPS);
    all.wakeup.merge(loops[i].histograms->wakeup);
    all.compute.merge(loops[i].histograms->compute);
    all.response.merge(loops[i].histograms->response);
    deadline.merge(loops[i].outcome.deadline);
  }
  // Each loop's own figures.
  EXPECT_EQ(loops[0].histograms->wakeup.max(), 10U);
  EXPECT_EQ(loops[1].histograms->wakeup.max(), 650U);
  EXPECT_EQ(loops[1].histograms->wakeup.min(), 20U);
  EXPECT_EQ(loops[2].histograms->compute.max(), 700U);
  // Loop 1's late step (650 + 300) missed its deadline of 900; so did none
  // other: 5 + 700 and 10 + 200 are within it.
  EXPECT_EQ(loops[1].outcome.deadline.misses, 1U);
  EXPECT_EQ(loops[0].outcome.deadline.misses + loops[2].outcome.deadline.misses, 0U);
  // All together: every step, and the worst of each figure.
  EXPECT_EQ(all.wakeup.count(), LOOPS * STEPS);
  EXPECT_EQ(all.wakeup.max(), 650U);
  EXPECT_EQ(all.compute.max(), 700U);
  EXPECT_EQ(all.response.max(), 950U);
  EXPECT_EQ(all.wakeup.min(), 5U);
  EXPECT_EQ(deadline.misses, 1U);
  EXPECT_TRUE(all.response.sum() == all.wakeup.sum() + all.compute.sum());
}

TEST(CpuLoops, AFailingLoopEndsTheOthersAndNoneWaitsForIt) {
  reset_stop_request();
  LoopBarrier barrier(3);
  std::array<int, 3> meetings{};
  EXPECT_THROW(on_loop_threads(3, &barrier,
                               [&](std::size_t index) {
                                 if (index == 1) {
                                   throw std::runtime_error("pinning failed");
                                 }
                                 // The others meet twice, then go on until the loops end.
                                 barrier.arrive_and_wait();
                                 ++meetings.at(index);
                                 barrier.arrive_and_wait();
                                 ++meetings.at(index);
                                 while (!stop_requested()) {
                                 }
                               }),
               std::runtime_error);
  EXPECT_EQ(meetings, (std::array<int, 3>{2, 0, 2}));
  // The failure ended the loops, but no one asked to stop.
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(stop_cause(), StopCause::none);
  clear_loops_end();
  EXPECT_FALSE(stop_requested());
}

TEST(StopRequest, OnlyTheFirstInterruptWhileArmedAsksAndTheCauseStays) {
  reset_stop_request();
  EXPECT_FALSE(request_stop(StopCause::sigint));  // not armed: the process ends instead
  EXPECT_FALSE(stop_requested());
  arm_stop_request();
  end_loops();  // a loop that ended them all is no request
  EXPECT_TRUE(request_stop(StopCause::sigterm));
  EXPECT_FALSE(request_stop(StopCause::sigint));  // a second one: the process ends
  EXPECT_EQ(stop_cause(), StopCause::sigterm);
  EXPECT_EQ(stop_cause_name(stop_cause()), "SIGTERM");
  clear_loops_end();
  EXPECT_TRUE(stop_requested());  // the request stays
  reset_stop_request();
  EXPECT_FALSE(stop_requested());
}

}  // namespace
}  // namespace quendrix
