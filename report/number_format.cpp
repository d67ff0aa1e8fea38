// The report's number formats.
#include "report/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace quendrix {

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

}  // namespace quendrix
