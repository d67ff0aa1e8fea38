// The guarded entry point.
#include "bench/entry.hpp"

#include "bench/print_report.hpp"
#include "report/fixed_text.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

constexpr std::string_view FAILURE_HEADING = "quendrix-bench: the benchmark did not complete\n";

// Writes the diagnostic of `failure`, gives the stream its one last flush
// (errors ignored) and returns the failure's status. Built in a fixed
// buffer: the failure may be that memory is exhausted.
int report_failure(const RunFailure& failure, ReportStream& out, TextWriter diagnose) noexcept {
  FixedText<FAILURE_HEADING.size() + RunFailure::CAPACITY + 1> text;
  text.append(FAILURE_HEADING);
  text.append(failure.text());
  text.push_back('\n');
  diagnose(text.view());
  out.flush_at_exit();
  return RUN_FAILURE_STATUS;
}

}  // namespace

int run_program(ReportStream& out, TextWriter diagnose, BenchmarkFunction run) {
  try {
    const BenchmarkResults results = run();
    print_report(results, out);
  } catch (const RunFailure& failure) {
    // The clock failed, before any line was written.
    return report_failure(failure, out, diagnose);
  }
  // Every report line ends with its line feed, so nothing is left in the
  // buffer here; were anything left, a failure to write it must not end as
  // success, so this flush is checked like the lines themselves.
  out.flush();
  if (const RunFailure* failure = out.failure()) {
    return report_failure(*failure, out, diagnose);
  }
  return SUCCESS_STATUS;
}

}  // namespace quendrix
