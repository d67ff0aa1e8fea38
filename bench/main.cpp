// quendrix-bench: times 100000 steps of a fixed control loop and prints a
// five-line report. Arguments are ignored; nothing is read.
#include "bench/entry.hpp"
#include "report/standard_streams.hpp"

int main() {
  const quendrix::StandardStreams streams = quendrix::prepare_standard_streams();
  quendrix::ReportStream out{quendrix::standard_output_sink(streams)};
  return quendrix::run_program(out, quendrix::write_diagnostic);
}
