// Numbers as the profile's texts write them.
#include "profile/text/number_text.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "report/number_format.hpp"

namespace quendrix {
namespace {

// Room for the digits of every 64-bit value: 18446744073709551615 has twenty.
constexpr std::size_t UINT64_DIGITS = std::numeric_limits<std::uint64_t>::digits10 + 1;
// Room for the shortest form of any double, which has at most 24 characters.
constexpr std::size_t SHORTEST_DOUBLE_ROOM = 32;

}  // namespace

std::string decimal(std::uint64_t value) {
  std::array<char, UINT64_DIGITS> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  // The room holds every 64-bit value, so to_chars cannot fail.
  return error == std::errc{} ? std::string(digits.data(), end) : std::string();
}

std::string zero_padded(std::uint64_t value, std::size_t width) {
  std::string digits = decimal(value);
  digits.insert(0, digits.size() < width ? width - digits.size() : 0, '0');
  return digits;
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  std::string text = decimal(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

std::string fixed(double value, int decimals) { return std::string(format_fixed(value, decimals).view()); }

std::string shortest(double value) {
  std::array<char, SHORTEST_DOUBLE_ROOM> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} ? std::string(digits.data(), end) : std::string();
}

}  // namespace quendrix
