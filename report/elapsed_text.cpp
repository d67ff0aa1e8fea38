// The elapsed-time text.
#include "report/elapsed_text.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace quendrix {
namespace {

constexpr std::uint32_t NANOS_PER_MILLISECOND = 1000000;
constexpr std::uint32_t NANOS_PER_MICROSECOND = 1000;

}  // namespace

ElapsedText format_elapsed(ElapsedTime elapsed) noexcept {
  std::uint64_t integer = 0;
  std::uint32_t fraction = 0;
  std::uint32_t divisor = 1;
  std::string_view unit;
  if (elapsed.seconds > 0) {
    integer = elapsed.seconds;
    fraction = elapsed.nanoseconds;
    divisor = NANOS_PER_SECOND / 10;
    unit = "s";
  } else if (elapsed.nanoseconds >= NANOS_PER_MILLISECOND) {
    integer = elapsed.nanoseconds / NANOS_PER_MILLISECOND;
    fraction = elapsed.nanoseconds % NANOS_PER_MILLISECOND;
    divisor = NANOS_PER_MILLISECOND / 10;
    unit = "ms";
  } else if (elapsed.nanoseconds >= NANOS_PER_MICROSECOND) {
    integer = elapsed.nanoseconds / NANOS_PER_MICROSECOND;
    fraction = elapsed.nanoseconds % NANOS_PER_MICROSECOND;
    divisor = NANOS_PER_MICROSECOND / 10;
    unit = "\xC2\xB5s";  // U+00B5 MICRO SIGN in UTF-8
  } else {
    integer = elapsed.nanoseconds;
    unit = "ns";
  }

  ElapsedText text;
  const auto [end, error] = std::to_chars(text.end(), text.limit(), integer);
  text.grow_to(error == std::errc{} ? end : text.end());

  // The divisor is the place value of the first fraction digit; it reaches 1
  // exactly at the last possible digit, so the digits are exact and the loop
  // ends after the last non-zero one.
  if (fraction > 0) {
    text.push_back('.');
    while (fraction > 0 && divisor > 0) {
      text.push_back(static_cast<char>('0' + fraction / divisor));
      fraction %= divisor;
      divisor /= 10;
    }
  }
  text.append(unit);
  return text;
}

}  // namespace quendrix
