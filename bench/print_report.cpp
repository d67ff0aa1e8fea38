// The report's lines.
#include "bench/print_report.hpp"

#include "report/elapsed_text.hpp"
#include "report/number_format.hpp"

namespace quendrix {

void print_report(const BenchmarkResults& results, ReportStream& out) {
  // The marker goes out whole, in one piece; the other lines are assembled
  // in the stream's buffer and go out at their line feed.
  out.write_line(REPORT_MARKER_LINE);

  out.write("Total iterations: ");
  out.write(format_integer(results.iterations).view());
  out.write("\n");

  out.write("Checksum sum: ");
  out.write(format_fixed(results.checksum, 4).view());
  out.write("\n");

  out.write("Total elapsed: ");
  out.write(format_elapsed(results.elapsed).view());
  out.write("\n");

  out.write("Average loop latency: ");
  out.write(format_fixed(results.average_us, 3).view());
  out.write(" \xC2\xB5s (");  // U+00B5 MICRO SIGN in UTF-8
  out.write(format_fixed(results.average_ns, 1).view());
  out.write(" ns)\n");
}

}  // namespace quendrix
