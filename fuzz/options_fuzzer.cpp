// Fuzzes the command line. The input is the arguments, each ended by a NUL
// byte. Whatever they are, parsing ends with a command or with one line of
// usage error (a value echoed with its control bytes escaped), never with a
// crash, an exception or a sanitizer's report; a command's numbers are in
// their ranges.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fuzz/text_checks.hpp"
#include "profile/cli/option_table.hpp"
#include "profile/cli/options.hpp"

namespace {

using quendrix::fuzzing::broken;

constexpr std::size_t MAX_ARGUMENTS = 64;
constexpr unsigned CPU_COUNT = 8;

// The values of one field of an option of a range, against it: a number,
// one that may be absent, or a list of CPUs.
template <typename InRange>
void check_field(const quendrix::ProfileOptions& options, const quendrix::OptionRow& row, InRange in_range) {
  quendrix::with_field(options, row, [&](const auto& field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::uint64_t>) {
      if (!in_range(field)) {
        broken("a number out of its range");
      }
    } else if constexpr (std::is_same_v<Field, std::optional<unsigned>> ||
                         std::is_same_v<Field, std::optional<std::uint64_t>>) {
      if (field && !in_range(*field)) {
        broken("a number out of its range");
      }
    } else if constexpr (std::is_same_v<Field, std::vector<unsigned>>) {
      for (const unsigned cpu : field) {
        if (!in_range(cpu)) {
          broken("a CPU out of its range");
        }
      }
    }
  });
}

// Every number the table gives a range is in it (a CPU below the count the
// parser was told; a period's least value is the clock's, not checked).
void check_ranges(const quendrix::ProfileOptions& options) {
  for (const quendrix::OptionRow& row : quendrix::option_table()) {
    if (row.kind != quendrix::ValueKind::integer && row.kind != quendrix::ValueKind::duration &&
        row.kind != quendrix::ValueKind::cpu_list) {
      continue;
    }
    const std::uint64_t max = row.limit == quendrix::RangeLimit::cpu_count ? CPU_COUNT - 1 : row.max;
    const std::uint64_t min = row.limit == quendrix::RangeLimit::clock_resolution ? 0 : row.min;
    check_field(options, row, [&](std::uint64_t value) { return value >= min && value <= max; });
  }
}

void check(const quendrix::ParsedCommand& command) {
  if (command.action == quendrix::CommandAction::usage_error) {
    if (!command.error.starts_with("quendrix-profile: ") ||
        !quendrix::fuzzing::safe_text(command.error, false) ||
        command.error.find('\n') != std::string::npos) {
      broken("a usage error that is not one safe line");
    }
    return;
  }
  check_ranges(command.options);
  // One file may be the rounds of ab, which the command tells when it reads
  // it; none is never a comparison.
  if (command.action == quendrix::CommandAction::compare && command.compare.files.empty()) {
    broken("a comparison of no file");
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
