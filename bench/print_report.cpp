// The report's lines.
#include "bench/print_report.hpp"

#include "bench/report_labels.hpp"
#include "report/elapsed_text.hpp"
#include "report/number_format.hpp"

namespace quendrix {

void print_report(const BenchmarkResults& results, ReportStream& out) {
  // The marker goes out whole, in one piece; the other lines are assembled
  // in the stream's buffer and go out at their line feed.
  out.write_line(REPORT_MARKER_LINE);

  out.write(ITERATIONS_LABEL);
  out.write(format_integer(results.iterations).view());
  out.write("\n");

  out.write(CHECKSUM_LABEL);
  out.write(format_fixed(results.checksum, CHECKSUM_DECIMALS).view());
  out.write("\n");

  out.write(ELAPSED_LABEL);
  out.write(format_elapsed(results.elapsed).view());
  out.write("\n");

  out.write(AVERAGE_LABEL);
  out.write(format_fixed(results.average_us, AVERAGE_US_DECIMALS).view());
  out.write(AVERAGE_US_UNIT);
  out.write(format_fixed(results.average_ns, AVERAGE_NS_DECIMALS).view());
  out.write(AVERAGE_NS_UNIT);
  out.write("\n");
}

}  // namespace quendrix
