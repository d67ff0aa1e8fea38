// Fuzzes the command line. The input is the arguments, each ended by a NUL
// byte. Whatever they are, parsing ends with a command or with one line of
// usage error (a value echoed with its control bytes escaped), never with a
// crash, an exception or a sanitizer's report; a command's numbers are in
// their ranges.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/text_checks.hpp"
#include "profile/cli/options.hpp"

namespace {

using quendrix::fuzzing::broken;

constexpr std::size_t MAX_ARGUMENTS = 64;
constexpr unsigned CPU_COUNT = 8;

void check(const quendrix::ParsedCommand& command) {
  if (command.action == quendrix::CommandAction::usage_error) {
    if (!command.error.starts_with("quendrix-profile: ") ||
        !quendrix::fuzzing::safe_text(command.error, false) ||
        command.error.find('\n') != std::string::npos) {
      broken("a usage error that is not one safe line");
    }
    return;
  }
  const quendrix::ProfileOptions& options = command.options;
  if (options.repetitions < quendrix::MIN_REPETITIONS || options.repetitions > quendrix::MAX_REPETITIONS ||
      options.iterations < quendrix::MIN_ITERATIONS || options.iterations > quendrix::MAX_ITERATIONS ||
      options.warmup > quendrix::MAX_WARMUP || (options.cpu && *options.cpu >= CPU_COUNT)) {
    broken("a number out of its range");
  }
  if (command.action == quendrix::CommandAction::compare && command.compare.files.size() < 2) {
    broken("a comparison of fewer than two files");
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  while (!rest.empty() && arguments.size() < MAX_ARGUMENTS) {
    const std::size_t end = rest.find('\0');
    arguments.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  check(quendrix::parse_command_line(arguments, CPU_COUNT));
  return 0;
}
