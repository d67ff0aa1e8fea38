// The report's number formats.
#include "report/number_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace quendrix {
namespace {

// Room for the digits of every 64-bit value: 18446744073709551615 has twenty.
constexpr std::size_t UINT64_DIGITS = std::numeric_limits<std::uint64_t>::digits10 + 1;
// Room for the shortest form of any double, which has at most 24 characters.
constexpr std::size_t SHORTEST_DOUBLE_ROOM = 32;

}  // namespace

IntegerText format_integer(std::int64_t value) noexcept {
  IntegerText text;
  const auto [end, error] = std::to_chars(text.end(), text.limit(), value);
  // The capacity holds the longest 64-bit integer, so to_chars cannot fail.
  text.grow_to(error == std::errc{} ? end : text.end());
  return text;
}

FixedPointText format_fixed(double value, int decimals) noexcept {
  FixedPointText text;
  const int precision = std::clamp(decimals, 0, MAX_FIXED_DECIMALS);
  const auto [end, error] =
      std::to_chars(text.end(), text.limit(), value, std::chars_format::fixed, precision);
  // The capacity holds the longest fixed-point double, so to_chars cannot fail.
  text.grow_to(error == std::errc{} ? end : text.end());
  return text;
}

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
