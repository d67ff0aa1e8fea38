// quendrix-bench: times 100000 steps of a fixed control loop and prints a
// five-line report. Arguments are ignored; nothing is read.
#include "bench/entry.hpp"
#include "report/output_sink.hpp"

int main() {
  quendrix::ReportStream out{quendrix::standard_output_sink()};
  return quendrix::run_program(out, quendrix::write_diagnostic);
}
