// quendrix-profile: the latency profile of the quendrix control loop; see
// --help.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "profile/cli/entry.hpp"
#include "profile/cli/strict_sink.hpp"
#include "profile/measure/granularity.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/timer.hpp"
#include "report/output_sink.hpp"
#include "report/standard_streams.hpp"

int main(int argc, char** argv) {
  // An exception that nothing catches ends the program with its own status
  // and line, never with an abort.
  quendrix::install_last_resort_handler();
  // Before anything opens a file.
  const quendrix::StandardStreams streams = quendrix::prepare_standard_streams();
  const std::span<char*> command_line(argv, static_cast<std::size_t>(argc));
  std::vector<std::string_view> arguments;
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    arguments.emplace_back(command_line[i]);
  }
  quendrix::OutputSink standard_output = quendrix::standard_output_sink(streams);
  quendrix::ReportStream out{quendrix::strict_output_sink(standard_output)};
  // The step the monotonic clock really moves in, where it shows one, bounds
  // --period from below; else the resolution the platform claims.
  const std::uint64_t granularity =
      quendrix::clock_granularity_ns(quendrix::ProfileClock{}).value_or(quendrix::clock_resolution_ns());
  const quendrix::ProgramEnvironment environment{quendrix::write_diagnostic,
                                                 quendrix::standard_error_is_terminal(),
                                                 quendrix::machine_cpu_count(),
                                                 streams,
                                                 granularity,
                                                 quendrix::standard_error_columns};
  return quendrix::run_profile_program(arguments, out, environment);
}
