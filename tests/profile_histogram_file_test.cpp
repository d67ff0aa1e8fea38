// The histogram file: byte for byte against files laid out by hand as
// cyclictest -h lays its own (a line per microsecond below the cap, TABs
// between the columns, totals of the lines alone, the overflows and their
// steps' numbers after them), for one CPU and for two; and the exact
// counts by the microsecond that it is written from.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/measure/microsecond_counts.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/summary.hpp"

namespace quendrix {
namespace {

std::string data_file(const std::string& name) {
  std::ifstream file(std::string(QUENDRIX_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A periodic profile of one loop per CPU, CPUs 3 and 5, with these wake-up
// latencies (each response 100 ns later), counted by the microsecond below
// `cap` as the runs count them.
ProfileResults two_cpus(std::uint64_t cap, const std::vector<std::uint64_t>& cpu3,
                        const std::vector<std::uint64_t>& cpu5) {
  ProfileResults results;
  results.options.period_ns = 1000000;
  results.options.cpus = {3, 5};
  results.options.histogram_cap_us = cap;
  results.setup.provenance.version = "1.2.3";
  results.periodic.emplace();
  for (const auto& [cpu, wakeups] : {std::pair{3U, cpu3}, std::pair{5U, cpu5}}) {
    CpuResults loop;
    loop.cpu = cpu;
    loop.periodic.emplace();
    loop.microseconds = MicrosecondCounts(cap);
    std::uint64_t step = 0;
    for (const std::uint64_t wakeup : wakeups) {
      loop.periodic->wakeup.record(wakeup);
      loop.periodic->response.record(wakeup + 100);
      loop.steps.record(100);
      loop.microseconds.record(wakeup, step++);
    }
    results.periodic->wakeup.merge(loop.periodic->wakeup);
    results.periodic->response.merge(loop.periodic->response);
    results.steps.merge(loop.steps);
    results.cpus.push_back(std::move(loop));
  }
  return results;
}

TEST(HistogramFile, TwoCpusAreTwoColumnsLaidOutAsTheTesterLaysThem) {
  // Lines 0 to 4 us. CPU 3: 1503 and 1503 ns in line 1, 2991 in line 2 (cut,
  // not rounded), 4000 in line 4; 7200 and 5000 (exactly the cap) overflow,
  // steps 4 and 5. CPU 5: 500 and 3200, then seven overflows, of which the
  // first five are numbered and the rest counted.
  const ProfileSummary summary = summarize_profile(two_cpus(
      5, {1503, 1503, 2991, 4000, 7200, 5000}, {500, 3200, 9000, 9000, 9000, 9000, 9000, 9000, 9000}));
  EXPECT_EQ(histogram_file(summary), data_file("histogram-two-cpus.txt"));
}

TEST(HistogramFile, OneLoopBackToBackIsOneColumnOfTheStepsTimes) {
  ProfileResults results;
  results.setup.provenance.version = "1.2.3";
  results.setup.pinned_cpu = 7;
  results.options.histogram_cap_us = 3;
  results.microseconds = MicrosecondCounts(3);
  std::uint64_t step = 0;
  for (const std::uint64_t time : std::vector<std::uint64_t>{700, 1200, 1999, 250000}) {
    results.steps.record(time);
    results.microseconds.record(time, step++);
  }
  EXPECT_EQ(histogram_file(summarize_profile(results)), data_file("histogram-one-cpu.txt"));
}

TEST(HistogramFile, TheCapSetsTheLinesWhateverTheLargestTime) {
  // A wake-up of 150 ms makes no more lines: it is one overflow.
  const std::string text = histogram_file(summarize_profile(two_cpus(1000, {2000, 150000000}, {2000})));
  EXPECT_NE(text.find("\n000999 000000\t000000\n# Total: 000000001 000000001\n"), std::string::npos);
  EXPECT_EQ(text.find("\n001000 "), std::string::npos);
  EXPECT_NE(text.find("# Max Latencies: 150000 00002\n# Histogram Overflows: 00001 00000\n"),
            std::string::npos);
}

TEST(MicrosecondCounts, RunsMergedNumberTheirStepsOnAndKeepAsManyNumbersAsLines) {
  MicrosecondCounts loop(2);
  MicrosecondCounts run(2);
  run.record(999, 0);
  run.record(2000, 1);  // the cap: an overflow
  loop.merge(run, 0);
  run.clear();
  EXPECT_EQ(run.total() + run.overflows(), 0U);
  run.record(1999, 0);
  run.record(5000, 1);
  run.record(6000, 2);
  loop.merge(run, 2);  // the second run's steps follow the first's two
  EXPECT_EQ(loop.count_at(0), 1U);
  EXPECT_EQ(loop.count_at(1), 1U);
  EXPECT_EQ(loop.total(), 2U);
  EXPECT_EQ(loop.overflows(), 3U);
  EXPECT_EQ(std::vector<std::uint64_t>(loop.overflow_steps().begin(), loop.overflow_steps().end()),
            (std::vector<std::uint64_t>{1, 3}));
}

}  // namespace
}  // namespace quendrix
