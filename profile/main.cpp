// quendrix-profile: the latency profile of the quendrix control loop; see
// --help.
#include <string_view>
#include <thread>
#include <vector>

#include "profile/entry.hpp"
#include "profile/platform.hpp"
#include "report/output_sink.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
  }
  quendrix::OutputSink standard_output = quendrix::standard_output_sink();
  quendrix::ReportStream out{quendrix::strict_output_sink(standard_output)};
  const quendrix::ProgramEnvironment environment{quendrix::write_diagnostic,
                                                 quendrix::standard_error_is_terminal(),
                                                 std::thread::hardware_concurrency()};
  return quendrix::run_profile_program(arguments, out, environment);
}
