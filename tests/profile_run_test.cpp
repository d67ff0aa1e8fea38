// The profiling runs for real: the same loop as the benchmark (the same
// checksum as the independent evaluation), every sine of every step and of
// the bound evaluated at run time, and the counts of what was measured.
//
// This test is linked with -Wl,--wrap=sin: every call of sin in the linked
// objects, the profile library's included, is counted (sine_counter.hpp).
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/control_loop.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/runs.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/measure/trace_marker.hpp"
#include "reference_loop.hpp"
#include "scratch_folder.hpp"
#include "sine_counter.hpp"

namespace quendrix {
namespace {

TEST(RunProfile, EveryStepAndEverySetOfTheBoundEvaluatesAllSines) {
  RunOptions options;
  options.repetitions = 3;
  options.warmup = 50;
  options.iterations = 300;
  LiveProgress progress;
  testing::reset_sine_calls();
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  // Three runs of 50 + 300 steps, each with 30 sets of the bound.
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * 3 * (50 + 300 + 30));
  EXPECT_EQ(results->runs.size(), 3U);
  EXPECT_EQ(results->steps.count(), 900U);
  EXPECT_EQ(results->bound.count(), 90U);
  EXPECT_EQ(results->clock.count(), CLOCK_PAIRS);
  // The monotonic clock moves, so it shows its step; back to back, the
  // bookkeeping in every step was measured.
  EXPECT_TRUE(results->clock_granularity_ns);
  EXPECT_TRUE(results->bookkeeping_ns);
  for (const RunResult& run : results->runs) {
    EXPECT_EQ(run.steps.count, 300U);
    EXPECT_LE(run.steps.min_ns, run.steps.at(P50));
    EXPECT_LE(run.steps.at(P99), run.steps.max_ns);
    EXPECT_GT(run.bound_mean_ns, 0.0);
  }
}

TEST(RunProfile, EachRunStartsFreshAndMatchesTheIndependentChecksum) {
  // The defaults are the benchmark's own run: 10000 warm-up and 100000
  // timed steps, so each run's checksum is the benchmark's checksum.
  RunOptions options;
  options.repetitions = 2;
  LiveProgress progress;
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

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(RunProfile, PeriodicStepsDoTheSameWorkAndTheirResponseIsWakeUpPlusCompute) {
  RunOptions options;
  options.repetitions = 2;
  options.warmup = 50;
  options.iterations = 100;
  options.period_ns = 200000;  // 200 us: 20 ms a run
  options.deadline_ns = 150000;
  LiveProgress progress;
  testing::reset_sine_calls();
  const std::unique_ptr<ProfileResults> profile = run_profile(options, ProfileSetup{}, progress);
  const ProfileResults& results = *profile;
  // Each run: 50 warm-up steps, 100 periodic steps, a sine set after every
  // tenth.
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * 2 * (50 + 100 + 10));
  ASSERT_TRUE(results.periodic);
  const PeriodicResults& periodic = *results.periodic;
  EXPECT_FALSE(periodic.timer.empty());
  EXPECT_EQ(results.steps.count(), 200U);
  EXPECT_EQ(periodic.wakeup.count(), 200U);
  EXPECT_EQ(periodic.response.count(), 200U);
  EXPECT_EQ(results.bound.count(), 20U);
  // No step woke before its release (a wake-up below zero would have been
  // cut to zero and broken the sum), and response = wake-up + compute.
  EXPECT_TRUE(periodic.response.sum() == periodic.wakeup.sum() + results.steps.sum());
  EXPECT_GE(periodic.response.min(), results.steps.min());
  // An overrun ends after the next release, a period after its own: above
  // the deadline, which is shorter.
  EXPECT_LE(periodic.deadline.overruns, periodic.deadline.misses);
  EXPECT_LE(periodic.deadline.longest_miss_run, periodic.deadline.misses);
  DeadlineCounts runs;
  for (const RunResult& run : results.runs) {
    EXPECT_EQ(bits(run.checksum), bits(reference::checksum(50, 100)));
    runs.merge(run.deadline);
  }
  EXPECT_EQ(runs, periodic.deadline);
  EXPECT_FALSE(results.broke);
  // A periodic step has two readings of its own: no bookkeeping lies in it.
  EXPECT_FALSE(results.bookkeeping_ns);
}

// The deadline's counts of every run add up in the profile's: with a
// deadline of 1 ns every step misses, each run's misses in one row.
TEST(RunProfile, ThePeriodicCountsOfEveryRunAddUp) {
  RunOptions options;
  options.repetitions = 2;
  options.warmup = 10;
  options.iterations = 20;
  options.period_ns = 100000;
  options.deadline_ns = 1;
  LiveProgress progress;
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  ASSERT_TRUE(results->periodic);
  const DeadlineCounts& deadline = results->periodic->deadline;
  EXPECT_EQ(deadline.misses, 40U);
  EXPECT_EQ(deadline.longest_miss_run, 20U);
  std::uint64_t overruns = 0;
  for (const RunResult& run : results->runs) {
    EXPECT_EQ(run.deadline.misses, 20U);
    overruns += run.deadline.overruns;
  }
  EXPECT_EQ(deadline.overruns, overruns);
}

TEST(RunProfile, ARunForATimeRunsUntilItsEndAndAccountsForEveryStep) {
  RunOptions options;
  options.repetitions = 1;
  options.warmup = 10;
  options.duration_ns = 20000000;  // 20 ms, back to back: some ten thousand steps
  LiveProgress progress;
  testing::reset_sine_calls();
  const std::unique_ptr<ProfileResults> profile = run_profile(options, ProfileSetup{}, progress);
  const ProfileResults& results = *profile;
  const std::uint64_t steps = results.steps.count();
  EXPECT_GT(steps, 1U);
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * (10 + steps + bound_sets_per_run(steps)));
  EXPECT_EQ(bits(results.runs.front().checksum),
            bits(reference::checksum(10, static_cast<long long>(steps))));
  EXPECT_FALSE(results.periodic);
}

TEST(RunProfile, ABreakEndsTheProfileAtTheFirstStepAboveTheThreshold) {
  // Every step takes more than a nanosecond: the first one breaks, in both
  // modes, and no further run starts.
  for (const bool periodic : {false, true}) {
    SCOPED_TRACE(periodic ? "periodic" : "back to back");
    RunOptions options;
    options.repetitions = 3;
    options.warmup = 10;
    options.iterations = 1000;
    options.break_above_ns = 1;
    if (periodic) {
      options.period_ns = 100000;
    }
    LiveProgress progress;
    const std::unique_ptr<ProfileResults> profile = run_profile(options, ProfileSetup{}, progress);
    const ProfileResults& results = *profile;
    ASSERT_TRUE(results.broke);
    EXPECT_EQ(results.broke->run, 1U);
    EXPECT_EQ(results.broke->step.step, 1U);
    if (periodic) {
      EXPECT_EQ(results.broke->step.since_start_ns, 0U);  // the first release
    }
    EXPECT_GT(results.broke->step.response_ns, 1U);
    EXPECT_TRUE(results.broke->before.empty());
    EXPECT_EQ(results.runs.size(), 1U);
    EXPECT_EQ(results.steps.count(), 1U);
    EXPECT_EQ(bits(results.runs.front().checksum), bits(reference::checksum(10, 1)));
  }
}

// The thread's CPU time beside the wall time, which shows a process that was
// not running, is kept for steps back to back; a periodic profile sleeps on
// purpose, and has none (so that its sleeps are not taken for a stop).
TEST(RunProfile, TheCpuTimeIsKeptForBackToBackStepsOnly) {
  for (const bool periodic : {false, true}) {
    SCOPED_TRACE(periodic ? "periodic" : "back to back");
    RunOptions options;
    options.repetitions = 1;
    options.warmup = 10;
    options.iterations = 20;
    if (periodic) {
      options.period_ns = 100000;
    }
    LiveProgress progress;
    const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
    EXPECT_GT(results->wall_ns, 0U);
    // (Windows counts CPU time in ticks of about 16 ms: a short profile may
    // have used none.)
    EXPECT_EQ(results->cpu_ns.has_value(), !periodic);
  }
}

// With the clock the platform chooses (on Windows the calibrated time-stamp
// counter where the processor's is invariant), back to back and periodic:
// the same work, and a counter that was used is calibrated again over the
// whole profile.
TEST(RunProfile, RunsOnThePlatformsClock) {
  ProfileSetup setup;
  setup.clock = choose_profile_clock();
  for (const bool periodic : {false, true}) {
    SCOPED_TRACE(periodic ? "periodic" : "back to back");
    RunOptions options;
    options.repetitions = 2;
    options.warmup = 20;
    options.iterations = 200;
    if (periodic) {
      options.period_ns = 100000;
    }
    LiveProgress progress;
    const std::unique_ptr<ProfileResults> profile = run_profile(options, setup, progress);
    const ProfileResults& results = *profile;
    EXPECT_EQ(results.steps.count(), 400U);
    EXPECT_TRUE(results.clock_granularity_ns);
    EXPECT_EQ(results.run_calibration.has_value(), setup.clock.uses_tsc);
    for (const RunResult& run : results.runs) {
      EXPECT_EQ(bits(run.checksum), bits(reference::checksum(20, 200)));
    }
    if (periodic) {
      EXPECT_TRUE(results.periodic->response.sum() == results.periodic->wakeup.sum() + results.steps.sum());
    }
  }
}

TEST(RunProfile, OneLoopPerCpuComputesTheSameModelOnEachAndKeepsEachCpusFigures) {
  // Two CPUs, as a CI machine has: the first two the process may run on
  // (on Windows a thread is pinned only within the process's affinity, so
  // under `taskset -c 2-5` CPUs 0 and 1 are refused); each loop is the
  // benchmark's run.
  const std::vector<unsigned> allowed = allowed_cpus();
  if (allowed.size() < 2) {
    GTEST_SKIP() << "the process may run on fewer than two CPUs";
  }
  for (const bool periodic : {false, true}) {
    SCOPED_TRACE(periodic ? "periodic" : "back to back");
    RunOptions options;
    options.repetitions = 2;
    options.cpus = {allowed[0], allowed[1]};
    if (periodic) {
      options.warmup = 10;
      options.iterations = 30;
      options.period_ns = 200000;
      options.offset_ns = 50000;
    }
    const double expected = periodic ? reference::checksum(10, 30) : reference::checksum();
    LiveProgress progress;
    testing::reset_sine_calls();
    const std::unique_ptr<ProfileResults> profile = run_profile(options, ProfileSetup{}, progress);
    const ProfileResults& results = *profile;
    // Run by run, each run's loops in the order of the CPUs.
    ASSERT_EQ(results.runs.size(), 4U);
    for (std::size_t i = 0; i < results.runs.size(); ++i) {
      EXPECT_EQ(results.runs[i].cpu, options.cpus[i % 2]);
      EXPECT_EQ(results.runs[i].steps.count, options.iterations);
      EXPECT_EQ(bits(results.runs[i].checksum), bits(expected));
    }
    ASSERT_EQ(results.cpus.size(), 2U);
    std::uint64_t worst = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(results.cpus[i].cpu, options.cpus[i]);
      EXPECT_EQ(results.cpus[i].runs.size(), 2U);
      EXPECT_EQ(results.cpus[i].steps.count(), 2 * options.iterations);
      worst = std::max(worst, results.cpus[i].steps.max());
      EXPECT_EQ(results.cpus[i].periodic.has_value(), periodic);
    }
    // All together: every step of both, and the worst of either.
    EXPECT_EQ(results.steps.count(), 4 * options.iterations);
    EXPECT_EQ(results.steps.max(), worst);
    EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * 4 *
                                         (options.warmup + options.iterations +
                                          (periodic ? options.iterations / STEPS_PER_BOUND_SET
                                                    : bound_sets_per_run(options.iterations))));
    if (periodic) {
      ASSERT_TRUE(results.periodic);
      EXPECT_EQ(results.periodic->wakeup.count(), 4 * options.iterations);
      EXPECT_EQ(results.periodic->wakeup.max(),
                std::max(results.cpus[0].periodic->wakeup.max(), results.cpus[1].periodic->wakeup.max()));
      EXPECT_TRUE(results.periodic->response.sum() == results.periodic->wakeup.sum() + results.steps.sum());
    }
  }
}

// One loop per CPU, every step above the threshold. Released on a long
// period, every loop is past its last look at a request to stop before the
// first release, so each breaks at its first step (unless one woke 100 ms
// late): the break reported is the first CPU's. Back to back, a loop may instead be stopped by another's
// break (the profile is run again until one was, up to 20 times); either
// way the profile was not interrupted.
TEST(RunProfile, WithOneLoopPerCpuTheFirstCpusBreakIsReportedAndNoInterrupt) {
  const std::vector<unsigned> allowed = allowed_cpus();
  if (allowed.size() < 2) {
    GTEST_SKIP() << "the process may run on fewer than two CPUs";
  }
  for (const bool periodic : {true, false}) {
    SCOPED_TRACE(periodic ? "periodic" : "back to back");
    RunOptions options;
    options.repetitions = 2;
    options.warmup = 10;
    options.iterations = 1000;
    options.break_above_ns = 1;
    const std::size_t loops = std::min<std::size_t>(allowed.size(), 4);
    options.cpus.assign(allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(loops));
    if (periodic) {
      options.period_ns = 100000000;  // 100 ms
    }
    bool one_stopped = false;
    for (int sitting = 0; sitting < (periodic ? 1 : 20) && !one_stopped; ++sitting) {
      SCOPED_TRACE(sitting);
      LiveProgress progress;
      const std::unique_ptr<ProfileResults> profile = run_profile(options, ProfileSetup{}, progress);
      const ProfileResults& results = *profile;
      ASSERT_TRUE(results.broke);
      EXPECT_FALSE(results.stopped);
      EXPECT_EQ(results.broke->run, 1U);
      ASSERT_EQ(results.cpus.size(), loops);
      // The first CPU whose loop broke: one that broke kept its one step,
      // one stopped before its first step kept no run.
      std::optional<unsigned> first_broke;
      for (const CpuResults& cpu : results.cpus) {
        EXPECT_LE(cpu.runs.size(), 1U);
        one_stopped = one_stopped || cpu.runs.empty();
        if (!first_broke && !cpu.runs.empty()) {
          first_broke = cpu.cpu;
        }
      }
      EXPECT_EQ(results.broke->cpu, first_broke);
    }
  }
}

// An interrupt while loops run on several CPUs: the profile says it stopped,
// after the timed steps of every loop.
TEST(RunProfile, AnInterruptOfLoopsOnSeveralCpusCountsTheStepsOfAll) {
  const std::vector<unsigned> allowed = allowed_cpus();
  if (allowed.size() < 2) {
    GTEST_SKIP() << "the process may run on fewer than two CPUs";
  }
  reset_stop_request();
  arm_stop_request();
  RunOptions options;
  options.repetitions = 10000;  // far longer than the wait below
  options.warmup = 10;
  options.iterations = 1000;
  options.cpus = {allowed[0], allowed[1]};
  LiveProgress progress;
  std::thread interrupt([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    request_stop(StopCause::sigint);
  });
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  interrupt.join();
  reset_stop_request();
  ASSERT_TRUE(results->stopped);
  EXPECT_EQ(results->stopped->cause, StopCause::sigint);
  EXPECT_FALSE(results->broke);
  ASSERT_EQ(results->cpus.size(), 2U);
  EXPECT_GT(results->cpus[0].steps.count(), 0U);
  EXPECT_GT(results->cpus[1].steps.count(), 0U);
  EXPECT_EQ(results->stopped->steps, results->cpus[0].steps.count() + results->cpus[1].steps.count());
  EXPECT_EQ(results->stopped->steps, results->steps.count());
  EXPECT_GE(results->stopped->run, 1U);
}

TEST(RunProfile, AnInterruptBeforeTheFirstStepLeavesNoRunAndSaysSo) {
  reset_stop_request();
  arm_stop_request();
  ASSERT_TRUE(request_stop(StopCause::sigint));
  RunOptions options;
  options.repetitions = 3;
  options.warmup = 10;
  options.iterations = 1000;
  LiveProgress progress;
  testing::reset_sine_calls();
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  reset_stop_request();
  ASSERT_TRUE(results->stopped);
  EXPECT_EQ(results->stopped->cause, StopCause::sigint);
  EXPECT_EQ(results->stopped->run, 0U);
  EXPECT_EQ(results->stopped->steps, 0U);
  EXPECT_TRUE(results->runs.empty());
  EXPECT_EQ(results->steps.count(), 0U);
  EXPECT_EQ(testing::sine_calls(), 0U);
  EXPECT_EQ(results->clock.count(), CLOCK_PAIRS);  // measured before the runs
}

class RunProfileTrace : public testing::ScratchFolderTest {};

TEST_F(RunProfileTrace, ABreakMarksTheKernelsTraceAndStopsIt) {
  // A stand-in for tracefs: the marker and the switch as files.
  const std::filesystem::path trace = path("tracing");
  std::filesystem::create_directory(trace);
  std::ofstream(trace / "trace_marker").flush();
  std::ofstream(trace / "tracing_on") << "1";
  // Windows has no kernel trace to mark, and says so; every other platform
  // marks this one.
  if (const TraceMarker marker(trace.string()); !marker.ready()) {
    EXPECT_EQ(marker.note(),
              "not marked: Windows has no kernel trace for the program to mark (tracefs is Linux's)");
    GTEST_SKIP() << marker.note();
  }
  RunOptions options;
  options.repetitions = 1;
  options.warmup = 10;
  options.iterations = 1000;
  options.break_above_ns = 1;  // the first step breaks
  options.trace_break = true;
  options.trace_root = trace.string();
  LiveProgress progress;
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  ASSERT_TRUE(results->broke);
  const auto text = [](const std::filesystem::path& file) { return testing::file_text(file.string()); };
  EXPECT_EQ(text(trace / "trace_marker"), break_marker_text(*results->broke, options));
  EXPECT_EQ(text(trace / "trace_marker").rfind("quendrix-profile: break at step 1 of run 1: ", 0), 0U);
  EXPECT_EQ(text(trace / "tracing_on"), "0");
  EXPECT_EQ(results->trace_note, "marked and stopped (" + trace.string() + ")");

  // Without the trace's files: no mark, and the note says why.
  options.trace_root = path("none");
  const std::unique_ptr<ProfileResults> missing = run_profile(options, ProfileSetup{}, progress);
  ASSERT_TRUE(missing->trace_note);
  EXPECT_EQ(missing->trace_note->rfind("not marked: the kernel's trace is not available here (no writable "
                                       "trace_marker and tracing_on in " +
                                           options.trace_root + ": No such file or directory",
                                       0),
            0U);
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

namespace quendrix {
namespace {

// One loop computed again, untimed, for several step counts in one pass: the
// checksum of each count is the reference loop's for it, bit for bit.
TEST(ReferenceChecksums, AreTheLoopsOwnForEachStepCount) {
  const std::vector<std::uint64_t> counts = {0, 1, 30, 200};
  const std::vector<double> checksums = reference_checksums(10, counts);
  ASSERT_EQ(checksums.size(), counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(counts[i]);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(checksums[i]),
              std::bit_cast<std::uint64_t>(reference::checksum(10, static_cast<long long>(counts[i]))));
  }
}

// Runs for a time back to back do other numbers of steps: the checksums are
// not said to be equal in every run, but each run's is checked against the
// single loop's for its own count (cheap here: the runs are short).
TEST(RunProfile, RunsOfOtherStepCountsAreEachCheckedAgainstTheirCountsLoop) {
  RunOptions options;
  options.repetitions = 3;
  options.warmup = 10;
  options.duration_ns = 2000000;  // 2 ms a run
  LiveProgress progress;
  const std::unique_ptr<ProfileResults> results = run_profile(options, ProfileSetup{}, progress);
  std::vector<std::uint64_t> counts;
  for (const RunResult& run : results->runs) {
    counts.push_back(run.steps.count);
  }
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  EXPECT_EQ(results->checksums.step_counts, counts.size());
  EXPECT_EQ(results->checksums.against_reference, counts.size() > 1);
  EXPECT_FALSE(results->checksums.mismatched_run);
}

// Where the calling thread may run and runs, as a script says: the pin of
// CPU `PINNED` held, or lost to every CPU of 0-3 and found on CPU 2.
template <bool HELD>
std::vector<unsigned> scripted_cpus() {
  return HELD ? std::vector<unsigned>{1} : std::vector<unsigned>{0, 1, 2, 3};
}
template <bool HELD>
std::optional<unsigned> scripted_current() {
  return HELD ? 1U : 2U;
}

// A pinned loop's pin is read back at the end of every run: lost, it is
// kept with the first run it was lost in, where the thread could run and
// where it ran.
TEST(RunProfile, APinLostIsReadBackAtTheEndOfTheRun) {
  RunOptions options;
  options.repetitions = 2;
  options.warmup = 10;
  options.iterations = 100;
  options.cpu = 1;
  LiveProgress progress;
  const std::unique_ptr<ProfileResults> held =
      run_profile(options, ProfileSetup{}, progress, PinProbe{scripted_cpus<true>, scripted_current<true>});
  EXPECT_TRUE(held->lost_pins.empty());
  const std::unique_ptr<ProfileResults> lost =
      run_profile(options, ProfileSetup{}, progress, PinProbe{scripted_cpus<false>, scripted_current<false>});
  EXPECT_EQ(lost->lost_pins, (std::vector<LostPin>{{1, 1, {0, 1, 2, 3}, 2U}}));
  // Not pinned: nothing to read back.
  options.cpu.reset();
  EXPECT_TRUE(
      run_profile(options, ProfileSetup{}, progress, PinProbe{scripted_cpus<false>, scripted_current<false>})
          ->lost_pins.empty());
}

}  // namespace
}  // namespace quendrix
