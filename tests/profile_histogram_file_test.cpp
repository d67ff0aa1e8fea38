// The histogram file: the layout of the latency testers' files, against a
// text written by hand for a small case of two CPUs, and its overflows.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "profile/output/writers.hpp"
#include "profile/results/summary.hpp"

namespace quendrix {
namespace {

// A periodic profile of one loop per CPU, CPUs 3 and 5, with these
// wake-up latencies (each response 100 ns later).
ProfileResults two_cpus(std::initializer_list<std::uint64_t> cpu3,
                        std::initializer_list<std::uint64_t> cpu5) {
  ProfileResults results;
  results.options.period_ns = 1000000;
  results.options.cpus = {3, 5};
  results.setup.provenance.version = "1.2.3";
  results.periodic.emplace();
  for (const auto& [cpu, wakeups] : {std::pair{3U, cpu3}, std::pair{5U, cpu5}}) {
    CpuResults loop;
    loop.cpu = cpu;
    loop.periodic.emplace();
    for (const std::uint64_t wakeup : wakeups) {
      loop.periodic->wakeup.record(wakeup);
      loop.periodic->response.record(wakeup + 100);
      loop.steps.record(100);
    }
    results.periodic->wakeup.merge(loop.periodic->wakeup);
    results.periodic->response.merge(loop.periodic->response);
    results.steps.merge(loop.steps);
    results.cpus.push_back(std::move(loop));
  }
  return results;
}

TEST(HistogramFile, ALinePerMicrosecondAColumnPerCpuThenTheTotalsAndTheExtremes) {
  // Each time is the highest value of its bucket (or the largest sample), so
  // that its line is its own whole microseconds: 1503 ns is in line 1, 2991
  // in line 2, 500 in line 0.
  const ProfileSummary summary =
      summarize_profile(two_cpus({1503, 1503, 2991, 4000}, {500, 3200, 3200, 3200}));
  EXPECT_EQ(histogram_file(summary),
            "# quendrix-profile 1.2.3: histogram of the wake-up latency in microseconds, one line per "
            "microsecond\n"
            "# us cpu3 cpu5\n"
            "000000 000000 000001\n"
            "000001 000002 000000\n"
            "000002 000001 000000\n"
            "000003 000000 000003\n"
            "000004 000001 000000\n"
            "# Total: 000000004 000000004\n"
            "# Min Latencies: 00001 00000\n"
            "# Avg Latencies: 00002 00002\n"
            "# Max Latencies: 00004 00003\n"
            "# Histogram Overflows: 00000 00000\n");
}

TEST(HistogramFile, StepsBeyondTheLastLineAreOverflows) {
  // 150 ms: beyond the last line, 99999 us.
  const ProfileSummary summary = summarize_profile(two_cpus({2000, 150000000}, {2000}));
  const std::string text = histogram_file(summary);
  EXPECT_NE(text.find("\n099999 000000 000000\n# Total: 000000002 000000001\n"), std::string::npos);
  EXPECT_EQ(text.find("\n100000 "), std::string::npos);
  EXPECT_NE(text.find("\n000002 000001 000001\n"), std::string::npos);
  EXPECT_NE(text.find("# Max Latencies: 150000 00002\n# Histogram Overflows: 00001 00000\n"),
            std::string::npos);
}

TEST(HistogramFile, OneLoopBackToBackIsOneColumnOfTheStepsTimes) {
  ProfileResults results;
  results.setup.provenance.version = "1.2.3";
  results.setup.pinned_cpu = 7;
  results.steps.record(700);
  results.steps.record(1200);
  EXPECT_EQ(histogram_file(summarize_profile(results)),
            "# quendrix-profile 1.2.3: histogram of the per-step latency in microseconds, one line per "
            "microsecond\n"
            "# us cpu7\n"
            "000000 000001\n"
            "000001 000001\n"
            "# Total: 000000002\n"
            "# Min Latencies: 00000\n"
            "# Avg Latencies: 00000\n"
            "# Max Latencies: 00001\n"
            "# Histogram Overflows: 00000\n");
}

}  // namespace
}  // namespace quendrix
