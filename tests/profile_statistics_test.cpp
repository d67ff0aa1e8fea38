// The figures derived from a profile and what its notes say of them
// (results/statistics.hpp, results/notes.hpp): the repetitions' median,
// deviation and checksum check, and the noise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/results/notes.hpp"
#include "profile/results/statistics.hpp"
#include "profile/results/summary.hpp"

namespace quendrix {
namespace {

// Checks the figures and warnings a profile derives from its measurements, on hand-made input
// whose results can be worked out on paper. Two helpers make the runs: runs_with_means sets the
// mean and checksum directly, while shaped_runs records steps into histograms and has
// summarize_run reduce them. The runs go through summarize_runs, and its summary is passed on to
// analyse_noise with the merged histogram of all steps. The tests of notes instead fill a
// ProfileSetup or ProfileResults and compare how many notes come back, in which order and how each
// begins.
std::vector<RunResult> runs_with_means(const std::vector<double>& means) {
  std::vector<RunResult> runs;
  for (const double mean : means) {
    RunResult run;
    run.steps.mean_ns = mean;
    // Every run gets the same checksum, so checksums_equal holds until a test changes one of them.
    run.checksum = 3177711982.46484375;
    runs.push_back(run);
  }
  return runs;
}

// The values are given unsorted, and an even count averages the middle two: 4, 1, 3, 2 sorts to 1,
// 2, 3, 4 and gives 2.5. No values give 0.
TEST(Median, OfOddAndEvenCounts) {
  const struct {
    std::vector<double> values;
    double median;
  } cases[] = {
      {{}, 0.0}, {{5.0}, 5.0}, {{3.0, 1.0, 2.0}, 2.0}, {{4.0, 1.0, 3.0, 2.0}, 2.5}, {{7.0, 7.0}, 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.median);
    EXPECT_EQ(median(c.values), c.median);
  }
}

// The deviation is the median of the distances from the median, so a few outliers don't move it.
// For 800, 802, 798, 801, 5000 the median is 801, the distances sort to 0, 1, 1, 3, 4199, and the
// deviation is 1. For 100, 110, 90, 100 they are 0, 0, 10, 10, which gives 5, or exactly 5%, and
// the limit itself is still stable.
TEST(SummarizeRuns, MedianDeviationAndTheUnstableWarning) {
  const struct {
    const char* name;
    std::vector<double> means;
    double median;
    double mad;
    double spread_percent;
    bool unstable;
  } cases[] = {
      {"one run has no spread", {800.0}, 800.0, 0.0, 0.0, false},
      {"a steady set", {100.0, 101.0, 99.0, 100.0, 100.0}, 100.0, 0.0, 0.0, false},
      {"exactly 5% is not above 5%", {100.0, 110.0, 90.0, 100.0}, 100.0, 5.0, 5.0, false},
      {"6% is unstable", {100.0, 112.0, 88.0, 100.0}, 100.0, 6.0, 6.0, true},
      {"one wild run does not move the median",
       {800.0, 802.0, 798.0, 801.0, 5000.0},
       801.0,
       1.0,
       1.0 / 801.0 * 100.0,
       false},
      {"two runs far apart", {700.0, 900.0}, 800.0, 100.0, 12.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RunResult> runs = runs_with_means(c.means);
    const RepetitionSummary summary = summarize_runs(runs);
    EXPECT_EQ(summary.count, c.means.size());
    EXPECT_EQ(summary.median_ns, c.median);
    EXPECT_EQ(summary.mad_ns, c.mad);
    // 1/801 has no exact binary form, so this figure alone is compared with a tolerance of a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(summary.spread_percent, c.spread_percent);
    EXPECT_EQ(summary.unstable, c.unstable);
    EXPECT_EQ(summary.min_ns, *std::min_element(c.means.begin(), c.means.end()));
    EXPECT_EQ(summary.max_ns, *std::max_element(c.means.begin(), c.means.end()));
    EXPECT_TRUE(summary.checksums_equal);
  }
}

TEST(SummarizeRuns, ChecksumsMustBeEqualBitForBit) {
  std::vector<RunResult> runs = runs_with_means({800.0, 801.0, 802.0});
  EXPECT_TRUE(summarize_runs(runs).checksums_equal);
  runs[2].checksum = std::nextafter(runs[2].checksum, 0.0);  // one unit in the last place
  EXPECT_FALSE(summarize_runs(runs).checksums_equal);
  runs[2].checksum = runs[0].checksum;
  // Run 2 has its checksum back, so the sign of run 0 is the only difference left: comparing
  // magnitudes, or leaving out the first run, would miss it.
  runs[0].checksum = -runs[0].checksum;
  EXPECT_FALSE(summarize_runs(runs).checksums_equal);
}

ProfileSetup setup(std::optional<unsigned> pinned, std::optional<unsigned> start,
                   std::optional<std::string> governor, std::string build_type, bool optimized) {
  ProfileSetup result;
  result.pinned_cpu = pinned;
  result.start_cpu = start;
  result.governor = std::move(governor);
  // Kept apart from the build type, so that a case can make the two disagree, as a Debug build
  // with optimisation does.
  result.optimized = optimized;
  result.provenance.build_type = std::move(build_type);
  return result;
}

// The expected notes are listed in the order they must come: the build, then the pinning, then the
// governor.
TEST(NoiseNotes, NameWhatTheSetupTells) {
  const struct {
    const char* name;
    ProfileSetup setup;
    std::vector<std::string> starts;  // the beginnings of the expected notes
  } cases[] = {
      {"pinned, performance, optimised", setup(3, 3, "performance", "Release", true), {}},
      {"pinned, no governor reported", setup(3, 3, std::nullopt, "Release", true), {}},
      {"not pinned", setup(std::nullopt, 5, "performance", "Release", true), {"The thread is not pinned"}},
      {"powersave governor",
       setup(2, 2, "powersave", "Release", true),
       {"The CPU frequency governor is \"powersave\" on CPU 2"}},
      {"Debug build", setup(1, 1, std::nullopt, "Debug", false), {"This is a Debug build, compiled without"}},
      {"unoptimised whatever the name",
       setup(1, 1, std::nullopt, "", false),
       {"This build is compiled without optimisation"}},
      // A Debug build that its flags optimise is not said to be unoptimised.
      {"Debug, optimised",
       setup(1, 1, std::nullopt, "Debug", true),
       {"This is a Debug build, though its flags"}},
      {"everything at once",
       setup(std::nullopt, 0, "schedutil", "Debug", false),
       {"This is a Debug build", "The thread is not pinned",
        "The CPU frequency governor is \"schedutil\" on CPU 0"}},
  };
  const auto results = std::make_unique<ProfileResults>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the setup changes from case to case. No steps are recorded, so no note about a stopped
    // process can join those expected here.
    results->setup = c.setup;
    const std::vector<std::string> notes = noise_notes(*results);
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(notes.size(), c.starts.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].substr(0, c.starts[i].size()), c.starts[i]);
    }
  }
}

// A run of `steps` samples: `body` of them cycle through 800 to 899 ns, the
// others are `slow_ns` each; its sine sets all take `bound_ns`.
struct RunShape {
  std::uint64_t steps;
  // At most `steps`: the difference of the two is taken unsigned in shaped_runs. When they are
  // equal, slow_ns is never recorded and may be 0.
  std::uint64_t body;
  std::uint64_t slow_ns;
  std::uint64_t bound_ns;
};

// The runs of `shapes`, all of their steps in `all`, and the time of the
// steps that stalled (took more than STALL_FACTOR x 1000 ns) in `stalled_ns`.
std::vector<RunResult> shaped_runs(const std::vector<RunShape>& shapes, LatencyHistogram& all,
                                   double& stalled_ns) {
  // `all` and `stalled_ns` are added to, not reset, so the caller must pass an empty histogram and
  // 0.
  std::vector<RunResult> runs;
  for (const RunShape& shape : shapes) {
    LatencyHistogram steps;
    LatencyHistogram bound;
    for (std::uint64_t i = 0; i < shape.steps; ++i) {
      steps.record(i < shape.body ? 800 + i % 100 : shape.slow_ns);
    }
    bound.record(shape.bound_ns);
    all.merge(steps);
    runs.push_back(summarize_run(steps, bound, 1.0));
    // The cutoff uses a fixed 1000 ns, just above the body's 899 ns, rather than a measured
    // percentile, so the expected time does not depend on the code under test.
    if (shape.slow_ns > STALL_FACTOR * 1000) {
      stalled_ns += static_cast<double>((shape.steps - shape.body) * shape.slow_ns);
    }
  }
  return runs;
}

// With 100 steps of 1 ms among 100000, the body's mean of about 850 ns grows by 1000 ns, more than
// twice the median, so both the stalls and the mean are warned of. Five steps of 40000 ns add only
// 0.2 ms to about 170 ms, roughly 0.1%. In the slow body 400 of 1000 steps take 2000 ns: the mean
// is about 1310 ns against a median near 883 ns, yet steps that common raise the 99th percentile
// and are no stalls.
TEST(AnalyseNoise, WarnsOfStallsMeansFarFromTheMedianAndSwingingRatios) {
  const struct {
    const char* name;
    std::vector<RunShape> runs;
    std::uint64_t stalls;
    bool mean_far;
    bool ratio_swings;
  } cases[] = {
      {"steady runs",
       {{10000, 10000, 0, 700}, {10000, 10000, 0, 700}, {10000, 10000, 0, 700}},
       0,
       false,
       false},
      {"a few short interruptions cost nothing worth a warning",
       {{100000, 99990, 9000, 700}, {100000, 100000, 0, 700}},
       0,
       false,
       false},
      {"a hundred steps of 1 ms in one run", {{100000, 99900, 1000000, 700}}, 100, true, false},
      {"stalls whose share is small are counted but not warned of",
       {{100000, 99995, 40000, 700}, {100000, 100000, 0, 700}},
       5,
       false,
       false},
      {"a slow body, not stalls: the mean is far from the median", {{1000, 600, 2000, 700}}, 0, true, false},
      {"the same steps, sine sets of different speeds",
       {{1000, 1000, 0, 600}, {1000, 1000, 0, 700}, {1000, 1000, 0, 800}},
       0,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LatencyHistogram all;
    double stalled_ns = 0.0;
    const std::vector<RunResult> runs = shaped_runs(c.runs, all, stalled_ns);
    const RepetitionSummary repetitions = summarize_runs(runs);
    const NoiseSummary noise = analyse_noise(all, runs, repetitions);
    // At least, not equal: the threshold may be rounded up to the histogram's resolution.
    EXPECT_GE(noise.stall_threshold_ns, STALL_FACTOR * all.value_at(P99));
    EXPECT_EQ(noise.stall_count, c.stalls);
    if (c.stalls > 0) {
      // Steps this long are stored in buckets, not exactly, so the total may be off by 0.4%: for
      // 100 stalls of 1 ms, by 400000 ns of 100000000.
      EXPECT_NEAR(noise.stall_total_ns, stalled_ns, stalled_ns * 0.004);
      EXPECT_NEAR(noise.stall_share_percent, stalled_ns / static_cast<double>(all.sum()) * 100.0, 0.01);
    } else {
      EXPECT_EQ(noise.stall_total_ns, 0.0);
    }
    const bool stall_warned = noise.stall_share_percent > STALL_SHARE_PERCENT;
    EXPECT_EQ(noise.runs_mean_far_from_median > 0, c.mean_far);
    EXPECT_EQ(noise.run_ratio_spread_percent > UNSTABLE_SPREAD_PERCENT, c.ratio_swings);
    // Each finding adds exactly one warning, so a spurious or missing one changes the count. The
    // case of 1 ms steps expects two: the stalls and the mean.
    const std::size_t expected = (repetitions.unstable ? 1U : 0U) + (stall_warned ? 1U : 0U) +
                                 (c.mean_far ? 1U : 0U) + (c.ratio_swings ? 1U : 0U);
    EXPECT_EQ(noise.warnings.size(), expected);
    EXPECT_EQ(noise.unstable, expected > 0);
    for (const std::string& warning : noise.warnings) {
      EXPECT_TRUE(warning.ends_with(".")) << warning;
    }
  }
}

// The warning of the runs' spread gives the spread itself, in percent of the
// median: 12 ns of 200 is 6%.
TEST(AnalyseNoise, TheSpreadsWarningGivesThePercentage) {
  // The distances from the median of 200 are 0, 24, 24, 0, whose median is 12.
  const std::vector<RunResult> runs = runs_with_means({200.0, 224.0, 176.0, 200.0});
  const RepetitionSummary repetitions = summarize_runs(runs);
  ASSERT_EQ(repetitions.mad_ns, 12.0);
  // The empty histogram has no steps that could stall, which leaves the spread as the only
  // warning.
  const NoiseSummary noise = analyse_noise(LatencyHistogram{}, runs, repetitions);
  ASSERT_EQ(noise.warnings.size(), 1U);
  EXPECT_EQ(noise.warnings.front(),
            "The runs' means spread by 6.00% (median absolute deviation / median), more than 5%: repeat with "
            "more runs, pin the thread (--cpu K) or quiet the machine.");
}

TEST(AnalyseNoise, NamesTheRunWhoseMeanIsFarthestFromItsMedian) {
  std::vector<RunResult> runs;
  LatencyHistogram all;
  // Below 256 ns the histogram is exact, so the median step is 200 ns. Run 4
  // is exactly 1.2x (240 ns), which is not more than the limit; run 5 ties
  // with run 2, which stays the one named.
  for (const std::uint64_t slow : {200ULL, 6000ULL, 1000ULL, 600ULL, 6000ULL}) {
    LatencyHistogram steps;
    for (std::uint64_t i = 0; i < 100; ++i) {
      // 90 of 100 steps keep the median at 200 ns, and the mean is 180 ns plus a tenth of `slow`:
      // 6000 gives 780 ns, or 3.9 times the median, and 1000 gives 280 ns, or 1.4 times.
      steps.record(i < 90 ? 200 : slow);
    }
    all.merge(steps);
    runs.push_back(summarize_run(steps, LatencyHistogram{}, 1.0));
  }
  const NoiseSummary noise = analyse_noise(all, runs, summarize_runs(runs));
  // Runs are numbered from 1.
  EXPECT_EQ(noise.largest_mean_to_median_run, 2U);
  EXPECT_DOUBLE_EQ(noise.largest_mean_to_median, 3.9);
  // Runs 2 and 5: 3.9x; run 3: 1.4x; run 4: 1.2x; run 1: 1.0x.
  EXPECT_EQ(noise.runs_mean_far_from_median, 3U);
  ASSERT_FALSE(noise.warnings.empty());
  // The last warning is read, not the first, because the runs' means (200, 780, 280, 240, 780)
  // also spread by 80 of 280, about 29%, which has a warning of its own.
  EXPECT_NE(noise.warnings.back().find("In 3 of 5 runs"), std::string::npos) << noise.warnings.back();
}

// The wall time counts as a sign only when it exceeds the CPU time by more than a tenth and by
// enough in absolute terms. 3000 against 2700 ms fails the first condition; 500 against 410 ms is
// 18% but only 90 ms, and fails the second. Without a CPU time there is nothing to compare.
TEST(NotRunning, IsShownByAStepOf1000MediansOrByWallTimeFarBeyondTheCpuTime) {
  constexpr std::uint64_t MS = 1000000;
  const struct {
    const char* name;
    std::vector<std::uint64_t> slow_steps;  // besides 1000 steps of 200 ns
    std::uint64_t wall_ns;
    std::optional<std::uint64_t> cpu_ns;
    std::uint64_t long_steps;
    bool wall_shows_it;
  } cases[] = {
      {"running all along", {}, 3000 * MS, 3000 * MS, 0, false},
      // 1000 times the median of 200 ns is 200 us; a step in that bucket of
      // the histogram is not above it.
      {"steps up to 1000 medians", {199999, 200000, 200500}, 3000 * MS, 2990 * MS, 0, false},
      {"two stopped steps", {200000, 1000 * MS, 1000 * MS}, 3000 * MS, 2990 * MS, 2, false},
      {"stopped between steps", {}, 3000 * MS, 2000 * MS, 0, true},
      {"a tenth of the wall time is not enough", {}, 3000 * MS, 2700 * MS, 0, false},
      {"nor is less than 100 ms", {}, 500 * MS, 410 * MS, 0, false},
      {"no CPU time reported", {}, 3000 * MS, std::nullopt, 0, false},
      {"both", {5000 * MS}, 7000 * MS, 2000 * MS, 1, true},
  };
  const auto results = std::make_unique<ProfileResults>();
  results->setup.pinned_cpu = 1;  // no other note
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same object serves all cases, so the steps of the one before must go.
    results->steps.clear();
    for (int i = 0; i < 1000; ++i) {
      results->steps.record(200);
    }
    for (const std::uint64_t step : c.slow_steps) {
      results->steps.record(step);
    }
    results->wall_ns = c.wall_ns;
    results->cpu_ns = c.cpu_ns;
    const NotRunning found = not_running(*results);
    // Holds in every case: at most three slow steps beside 1000 of 200 ns cannot move the median.
    EXPECT_EQ(found.long_step_ns, 200000U);
    EXPECT_EQ(found.long_steps, c.long_steps);
    EXPECT_EQ(found.wall_shows_it, c.wall_shows_it);
    // The figures stay as they were measured; the note says why they are off.
    EXPECT_EQ(results->steps.count(), 1000 + c.slow_steps.size());
    // One note even when both signs are found, as in the last case.
    EXPECT_EQ(noise_notes(*results).size(), found.detected() ? 1U : 0U);
  }
  // The limit is 1000 times the median step, not any other percentile.
  results->steps.clear();
  // 600 steps of 200 ns keep the median there while the upper percentiles are 240 ns; a limit
  // taken from one of those would be 240000 ns.
  for (int i = 0; i < 1000; ++i) {
    results->steps.record(i < 600 ? 200 : 240);
  }
  EXPECT_EQ(not_running(*results).long_step_ns, 200000U);
  results->steps.record(1000 * MS);
  // The 7.00 s and 2.00 s are the wall and CPU times left by the last case of the table, so that
  // case must stay last or this text must change with it.
  EXPECT_EQ(
      noise_notes(*results).back(),
      "The process was not running for part of the profile (it was stopped, suspended or waiting for a "
      "CPU), and the figures include that time: 1 timed step took more than 1000 times the median (over "
      "200000 ns), and the profile took 7.00 s but ran for 2.00 s.");
}

// The notes on the real-time setup of a periodic profile: a policy that is
// not real time, the idle limit not held, and throttling, which only a
// real-time thread meets.
TEST(RealtimeNotes, NameWhatTheSetupLacks) {
  // Expected in every case, since no case sets the CPU latency limit in its setup.
  const std::string idle = "The CPUs' idle wake-up limit is not held";
  const std::string throttled = "Real-time throttling is on: a real-time thread may run ";
  const struct {
    const char* name;
    Scheduling scheduling;
    // A note is due only for a runtime from 0 up to one below the period: 999999 of 1000000 is
    // throttled, while 1000000 and -1 are not. Without a value nothing is said.
    std::optional<RealtimeThrottling> throttling;
    std::vector<std::string> starts;  // the beginnings of the expected notes
  } cases[] = {
      {"SCHED_FIFO, throttled",
       {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"},
       RealtimeThrottling{950000, 1000000},
       {idle, throttled + "950000 us of every 1000000 us"}},
      {"SCHED_RR, throttled",
       {"SCHED_RR", 5, "SCHED_RR at priority 5"},
       RealtimeThrottling{950000, 1000000},
       {idle, throttled}},
      {"Windows' real-time class, no throttling told",
       {"REALTIME_PRIORITY_CLASS", 15, "REALTIME_PRIORITY_CLASS, THREAD_PRIORITY_TIME_CRITICAL"},
       std::nullopt,
       {idle}},
      {"a runtime of 0: throttled at once",
       {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"},
       RealtimeThrottling{0, 1000000},
       {idle, throttled + "0 us of every 1000000 us"}},
      {"throttling off",
       {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"},
       RealtimeThrottling{-1, 1000000},
       {idle}},
      {"a runtime of the whole period: never throttled",
       {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"},
       RealtimeThrottling{1000000, 1000000},
       {idle}},
      {"a runtime of one microsecond less: throttled",
       {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"},
       RealtimeThrottling{999999, 1000000},
       {idle, throttled + "999999 us of every 1000000 us"}},
      {"not real time: throttling does not apply",
       {"SCHED_OTHER", std::nullopt, "SCHED_OTHER, nice 0"},
       RealtimeThrottling{950000, 1000000},
       {"The thread is scheduled as SCHED_OTHER, nice 0, not in real time", idle}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case and without CPUs, so no notes on single CPUs appear.
    ProfileSetup setup;
    // Set so that the lists need no note on memory.
    setup.realtime.memory_locked = true;
    setup.realtime.scheduling = c.scheduling;
    setup.realtime.throttling = c.throttling;
    const std::vector<std::string> notes = realtime_notes(setup);
    ASSERT_EQ(notes.size(), c.starts.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_TRUE(notes[i].starts_with(c.starts[i])) << notes[i];
    }
  }
}

}  // namespace
}  // namespace quendrix
