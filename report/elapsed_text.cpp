// The elapsed-time text.
#include "report/elapsed_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "report/number_format.hpp"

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

std::string duration_text(std::uint64_t nanoseconds) {
  const ElapsedText elapsed = format_elapsed(ElapsedTime::from_nanoseconds(nanoseconds));
  const std::string_view text = elapsed.view();
  constexpr std::string_view MICRO_SIGN = "\xC2\xB5";
  const std::size_t at = text.find(MICRO_SIGN);
  if (at == std::string_view::npos) {
    return std::string(text);
  }
  std::string result(text.substr(0, at));
  result += 'u';
  result.append(text.substr(at + MICRO_SIGN.size()));
  return result;
}

std::string time_text(double ns) {
  struct Unit {
    double scale;
    std::string_view name;
  };
  constexpr std::array<Unit, 4> UNITS = {{{1e9, " s"}, {1e6, " ms"}, {1e3, " \xC2\xB5s"}, {1.0, " ns"}}};
  for (const Unit& unit : UNITS) {
    if (ns >= unit.scale || unit.scale == 1.0) {
      const double value = ns / unit.scale;
      // Whole numbers print without a point (a value this close to one is
      // one); others with one decimal.
      const bool whole = std::fabs(value - std::round(value)) < 1e-9;
      return fixed(value, whole ? 0 : 1) + std::string(unit.name);
    }
  }
  return fixed(ns, 0) + " ns";
}

}  // namespace quendrix
