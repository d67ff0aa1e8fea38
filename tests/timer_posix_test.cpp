// The periodic run's timer on POSIX systems, on a scripted clock: a release
// that has passed returns at once, without the system's sleep, and one
// ahead sleeps until it with an absolute deadline, again after an
// interruption; a failed sleep raises RunFailure. And the releases that a
// profile of one loop per CPU asks the timer for: each loop's --offset
// after the one before it.
//
// This test is linked with -Wl,--wrap=clock_nanosleep: every call of the
// timer's goes to the recording wrapper below, which never sleeps, so
// nothing here waits on a clock.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "profile/measure/platform.hpp"
#include "profile/measure/runs.hpp"
#include "profile/measure/timer.hpp"
#include "report/run_failure.hpp"

namespace {

struct Sleep {
  clockid_t clock;
  int flags;
  std::uint64_t deadline_ns;
  std::thread::id thread;  // that slept
  int cpu;                 // the CPU it ran on
};

// The profile's loops sleep on threads of their own.
std::mutex sleeps_lock;
std::vector<Sleep> sleeps;
// A thread's own scripted clock (thread_clock below), which a sleep moves
// on to its deadline.
thread_local std::uint64_t thread_now_ns = 0;
// What the next calls return, in order; 0 once they are used up.
std::vector<int> answers;

}  // namespace

// The name is fixed by the linker's --wrap option (a reserved name, as it
// belongs to the toolchain), so the naming checks do not apply to it.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* deadline,
                                      timespec* /*remaining*/) {
  const std::uint64_t deadline_ns = static_cast<std::uint64_t>(deadline->tv_sec) * 1000000000U +
                                    static_cast<std::uint64_t>(deadline->tv_nsec);
  thread_now_ns = std::max(thread_now_ns, deadline_ns);
  const std::lock_guard<std::mutex> hold(sleeps_lock);
  sleeps.push_back({clock, flags, deadline_ns, std::this_thread::get_id(), ::sched_getcpu()});
  if (answers.empty()) {
    return 0;
  }
  const int answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace quendrix {
namespace {

// A clock that always reads `now_ns`.
ClockReading scripted_now(const ProfileClock& clock) {
  return ClockReading{*static_cast<std::uint64_t*>(clock.context())};
}

TEST(SystemTimer, ReturnsAtOnceWhenTheReleaseHasPassedAndSleepsUntilItOtherwise) {
  std::uint64_t now_ns = 5000000000;
  const ProfileClock clock(scripted_now, &now_ns);
  SystemTimer timer(clock);
  struct Case {
    const char* name = "";
    std::uint64_t release_ns = 0;
    std::vector<int> answers;
    std::vector<std::uint64_t> deadlines;  // of the system's sleeps
  };
  const auto cases = std::to_array<Case>({
      {"passed", 4999999999, {}, {}},
      {"now", 5000000000, {}, {}},
      {"long passed", 0, {}, {}},
      {"ahead", 5000000001, {}, {5000000001}},
      {"ahead by seconds", 7250000000, {}, {7250000000}},
      {"interrupted, then slept", 6000000000, {EINTR, EINTR}, {6000000000, 6000000000, 6000000000}},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sleeps.clear();
    answers = c.answers;
    timer.sleep_until(ClockReading{c.release_ns});
    std::vector<std::uint64_t> deadlines;
    for (const Sleep& sleep : sleeps) {
      EXPECT_EQ(sleep.clock, CLOCK_MONOTONIC);
      EXPECT_EQ(sleep.flags, TIMER_ABSTIME);
      deadlines.push_back(sleep.deadline_ns);
    }
    EXPECT_EQ(deadlines, c.deadlines);
  }
}

// A counter scaled onto the monotonic clock, 10^12 ns off it and moving
// 100 us at every reading.
struct DriftingCounter {
  std::uint64_t now_ns = 1000000000000000;
  std::uint64_t reads = 0;

  static ClockReading read(const ProfileClock& clock) {
    auto& counter = *static_cast<DriftingCounter*>(clock.context());
    ++counter.reads;
    counter.now_ns += 100000;
    return ClockReading{counter.now_ns};
  }
};

// On a counter, the sleep's deadline is the release on the monotonic clock
// as it lies at the sleep: the monotonic clock's reading between two of the
// counter's plus the time from their middle to the release; after the sleep
// the timer reads the counter until it reaches the release.
TEST(SystemTimer, OnACounterSleepsUntilTheReleaseOnTheMonotonicClockThenReadsTheCounterToIt) {
  DriftingCounter counter;
  const ProfileClock clock(DriftingCounter::read, &counter, true);
  SystemTimer timer(clock);
  sleeps.clear();
  answers.clear();
  const std::uint64_t release_ns = counter.now_ns + 1000000;  // 10 readings ahead
  const std::uint64_t before_ns = MonotonicClock{}.now().nanoseconds;
  EXPECT_TRUE(timer.sleep_until(ClockReading{release_ns}));
  const std::uint64_t after_ns = MonotonicClock{}.now().nanoseconds;
  ASSERT_EQ(sleeps.size(), 1U);
  // The counter's readings around the monotonic clock's: 100 us and 200 us
  // after the start, their middle 150 us, so the release lay 850 us ahead.
  EXPECT_GE(sleeps[0].deadline_ns, before_ns + 850000);
  EXPECT_LE(sleeps[0].deadline_ns, after_ns + 850000);
  // The two readings before the sleep, then those to the release.
  EXPECT_EQ(counter.reads, 10U);
  EXPECT_EQ(counter.now_ns, release_ns);
}

TEST(SystemTimer, ASleepThatFailsRaisesRunFailure) {
  std::uint64_t now_ns = 1000;
  const ProfileClock clock(scripted_now, &now_ns);
  SystemTimer timer(clock);
  sleeps.clear();
  answers = {EINVAL};
  EXPECT_THROW(timer.sleep_until(ClockReading{2000}), RunFailure);
  EXPECT_EQ(sleeps.size(), 1U);
}

// Each thread's clock: from an hour, a nanosecond a reading, and on to the
// deadline of each sleep.
ClockReading thread_clock(const ProfileClock& /*clock*/) {
  constexpr std::uint64_t HOUR_NS = 3600000000000;
  thread_now_ns = std::max(thread_now_ns, HOUR_NS) + 1;
  return ClockReading{thread_now_ns};
}

// A profile of one loop per CPU with --offset: each loop's releases are the
// common schedule's (a period after the loops met), loop i's i x the offset
// later, a period apart, as the runs ask the timer for them. Three loops, on
// three CPUs where the process may run on as many (loop i on CPU i of the
// list), else some on one CPU.
TEST(PeriodicRuns, EachLoopIsReleasedItsOffsetAfterTheOneBefore) {
  const std::vector<unsigned> allowed = allowed_cpus();
  ASSERT_FALSE(allowed.empty());
  constexpr std::uint64_t PERIOD = 1000000;
  constexpr std::uint64_t OFFSET = 300000;
  RunOptions options;
  options.repetitions = 1;
  options.warmup = 0;
  options.iterations = 4;
  options.period_ns = PERIOD;
  options.offset_ns = OFFSET;
  options.cpus = {allowed.at(0), allowed.at(1 % allowed.size()), allowed.at(2 % allowed.size())};
  ProfileSetup setup;
  setup.clock.clock = ProfileClock(thread_clock, nullptr);
  LiveProgress progress;
  {
    const std::lock_guard<std::mutex> hold(sleeps_lock);
    sleeps.clear();
    answers.clear();
  }
  const std::unique_ptr<ProfileResults> results = run_profile(options, setup, progress);
  ASSERT_EQ(results->runs.size(), 3U);
  // Each loop's thread's sleeps, the loops in the order of their first.
  std::map<std::thread::id, std::vector<Sleep>> by_thread;
  for (const Sleep& sleep : sleeps) {
    by_thread[sleep.thread].push_back(sleep);
  }
  std::vector<std::vector<Sleep>> loops;
  loops.reserve(by_thread.size());
  for (auto& [thread, its] : by_thread) {
    loops.push_back(std::move(its));
  }
  ASSERT_EQ(loops.size(), 3U);
  std::sort(loops.begin(), loops.end(),
            [](const auto& a, const auto& b) { return a.front().deadline_ns < b.front().deadline_ns; });
  const std::uint64_t origin = loops.front().front().deadline_ns;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::uint64_t> expected;
    std::vector<std::uint64_t> deadlines;
    for (std::uint64_t k = 0; k < options.iterations; ++k) {
      expected.push_back(origin + i * OFFSET + k * PERIOD);
    }
    for (const Sleep& sleep : loops[i]) {
      deadlines.push_back(sleep.deadline_ns);
      EXPECT_EQ(sleep.cpu, static_cast<int>(options.cpus[i]));
    }
    EXPECT_EQ(deadlines, expected);
  }
}

}  // namespace
}  // namespace quendrix
