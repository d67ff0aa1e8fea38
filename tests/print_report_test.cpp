// The whole report of given results, byte for byte, and the averages.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bench/print_report.hpp"
#include "bench/run.hpp"
#include "scripted_sink.hpp"

namespace quendrix {
namespace {

// Prints into a fresh sink for each call, so no text carries over between cases. The flush must
// come before delivered() is read, or the comparison could miss what the stream still holds.
std::string report_of(const BenchmarkResults& results) {
  testing::ScriptedSink sink;
  ReportStream out{sink.sink()};
  print_report(results, out);
  out.flush();
  return sink.delivered();
}

BenchmarkResults results_of(double checksum, ElapsedTime elapsed) {
  BenchmarkResults results;
  results.iterations = MEASURED_ITERATIONS;
  results.checksum = checksum;
  set_elapsed_and_averages(results, elapsed);
  return results;
}

TEST(PrintReport, WritesTheFiveLinesExactly) {
  const struct {
    const char* name;
    BenchmarkResults results;
    // Compared byte for byte, so unit, rounding and line ends all count. In the tie case 25000 ns
    // over 100000 iterations is exactly 0.25 ns, which prints as 0.2, not 0.3.
    std::string_view report;
  } cases[] = {
      {"typical", results_of(3177711982.46484375, ElapsedTime{0, 77955828}),
       "QUENDRIX_BENCH_RESULTS:\n"
       "Total iterations: 100000\n"
       "Checksum sum: 3177711982.4648\n"
       "Total elapsed: 77.955828ms\n"
       "Average loop latency: 0.780 \xC2\xB5s (779.6 ns)\n"},
      {"zero elapsed", results_of(0.0, ElapsedTime{}),
       "QUENDRIX_BENCH_RESULTS:\n"
       "Total iterations: 100000\n"
       "Checksum sum: 0.0000\n"
       "Total elapsed: 0ns\n"
       "Average loop latency: 0.000 \xC2\xB5s (0.0 ns)\n"},
      {"microseconds, ties to even", results_of(-1.5, ElapsedTime{0, 25000}),
       "QUENDRIX_BENCH_RESULTS:\n"
       "Total iterations: 100000\n"
       "Checksum sum: -1.5000\n"
       "Total elapsed: 25\xC2\xB5s\n"
       "Average loop latency: 0.000 \xC2\xB5s (0.2 ns)\n"},
      {"seconds", results_of(1.0, ElapsedTime{12, 345000000}),
       "QUENDRIX_BENCH_RESULTS:\n"
       "Total iterations: 100000\n"
       "Checksum sum: 1.0000\n"
       "Total elapsed: 12.345s\n"
       "Average loop latency: 123.450 \xC2\xB5s (123450.0 ns)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report_of(c.results), c.report);
  }
}

// The expected values repeat the order of the divisions, first by 100000 and then by 1000, because
// one division by their product may round differently.
TEST(SetElapsedAndAverages, DividesTheExactTotalTwice) {
  const struct {
    ElapsedTime elapsed;
    double average_ns = 0.0;
    double average_us = 0.0;
  } cases[] = {
      {ElapsedTime{0, 0}, 0.0, 0.0},
      {ElapsedTime{0, 25000}, 0.25, 0.25 / 1000.0},
      {ElapsedTime{0, 75000}, 0.75, 0.75 / 1000.0},
      {ElapsedTime{0, 77955828}, 77955828.0 / 100000.0, (77955828.0 / 100000.0) / 1000.0},
      // 2^64 - 1 seconds: the total needs more than 64 bits.
      {ElapsedTime{18446744073709551615ULL, 999999999}, 1.8446744073709552e28 / 100000.0,
       (1.8446744073709552e28 / 100000.0) / 1000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.average_ns);
    BenchmarkResults results;
    set_elapsed_and_averages(results, c.elapsed);
    EXPECT_EQ(results.elapsed, c.elapsed);
    // Exact equality, with no tolerance: even the largest total, 2^64 * 10^9 - 1 ns, must round to
    // the nearest double before it is divided.
    EXPECT_EQ(results.average_ns, c.average_ns);
    EXPECT_EQ(results.average_us, c.average_us);
  }
}

}  // namespace
}  // namespace quendrix
