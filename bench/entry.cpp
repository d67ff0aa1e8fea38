// The guarded entry point.
#include "bench/entry.hpp"

#include <string>

#include "bench/print_report.hpp"
#include "report/run_failure.hpp"

namespace quendrix {

int run_program(ReportStream& out, DiagnosticWriter diagnose, BenchmarkFunction run) {
  try {
    const BenchmarkResults results = run();
    print_report(results, out);
    // Every report line ends with its line feed, so nothing is left in the
    // buffer here; were anything left, a failure to write it must not end
    // as success, so this flush is checked like the lines themselves.
    out.flush();
    return SUCCESS_STATUS;
  } catch (const RunFailure& failure) {
    std::string text = "quendrix-bench: the benchmark did not complete\n";
    text += failure.what();
    text += '\n';
    diagnose(text);
    out.flush_at_exit();
    return RUN_FAILURE_STATUS;
  }
}

}  // namespace quendrix
