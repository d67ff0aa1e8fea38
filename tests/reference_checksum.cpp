// Prints the report's checksum line as the independent evaluation computes
// it, for the program tests to compare against the program's own line.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <system_error>

#include "reference_loop.hpp"

int main() {
  std::array<char, 400> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), reference::checksum(),
                                          std::chars_format::fixed, 4);
  if (error != std::errc{}) {
    return 1;
  }
  std::fwrite("Checksum sum: ", 1, 14, stdout);
  std::fwrite(digits.data(), 1, static_cast<std::size_t>(end - digits.data()), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
