// The five-line report of a benchmark run.
#pragma once

#include <string_view>

#include "bench/report_labels.hpp"
#include "bench/run.hpp"
#include "report/report_stream.hpp"

namespace quendrix {

// Writes the report, one line at a time, each ended by a single line feed
// (its words in report_labels.hpp):
//   QUENDRIX_BENCH_RESULTS:
//   Total iterations: <iterations>
//   Checksum sum: <checksum, 4 decimals>
//   Total elapsed: <elapsed-time text>
//   Average loop latency: <average_us, 3 decimals> µs (<average_ns, 1 decimal> ns)
// At the first line that cannot be written the stream keeps the failure and
// takes no later line.
void print_report(const BenchmarkResults& results, ReportStream& out);

}  // namespace quendrix
