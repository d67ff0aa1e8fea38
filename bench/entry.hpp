// The guarded entry point: run, report, and the exit status.
#pragma once

#include "bench/run.hpp"
#include "report/report_stream.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {

inline constexpr int SUCCESS_STATUS = 0;

using BenchmarkFunction = BenchmarkResults (*)();

// Runs `run`, prints its report to `out` and flushes it: SUCCESS_STATUS.
// A RunFailure on the way (raised by the clock, or kept by the stream at
// the first line it could not write) is written through `diagnose`, the
// stream gets its one last flush (errors ignored), and the status is
// RUN_FAILURE_STATUS. The failure's path uses no heap.
int run_program(ReportStream& out, TextWriter diagnose, BenchmarkFunction run = run_benchmark);

}  // namespace quendrix
