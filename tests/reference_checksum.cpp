// Prints the report's checksum line as the independent evaluation computes
// it, for the program tests to compare against the program's own line.
#include <charconv>
#include <cstdio>

#include "reference_loop.hpp"

int main() {
  char digits[400];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, reference::checksum(), std::chars_format::fixed, 4);
  if (error != std::errc{}) {
    return 1;
  }
  std::fwrite("Checksum sum: ", 1, 14, stdout);
  std::fwrite(digits, 1, static_cast<std::size_t>(end - digits), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
