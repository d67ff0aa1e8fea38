// The number formats of the report, through std::to_chars: exact, and the
// same bytes whatever the locale. Each comes in a fixed buffer, for the
// report and its failure, which must not allocate (the profile's text takes
// the same formats as std::string: profile/text/number_text.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "report/fixed_text.hpp"

namespace quendrix {

// Longest decimal integer: "-9223372036854775808".
inline constexpr std::size_t INTEGER_TEXT_CAPACITY = 20;
using IntegerText = FixedText<INTEGER_TEXT_CAPACITY>;

// A decimal integer: a minus sign when negative, no leading zeros, no
// grouping, no padding.
IntegerText format_integer(std::int64_t value) noexcept;

inline constexpr int MAX_FIXED_DECIMALS = 9;

// The integer digits of DBL_MAX, about 1.8e308: 309.
inline constexpr std::size_t MAX_DOUBLE_INTEGER_DIGITS = std::numeric_limits<double>::max_exponent10 + 1;

// Longest fixed-point text: sign, MAX_DOUBLE_INTEGER_DIGITS, point, and
// MAX_FIXED_DECIMALS digits; "-inf" and "nan" are shorter.
using FixedPointText = FixedText<1 + MAX_DOUBLE_INTEGER_DIGITS + 1 + MAX_FIXED_DECIMALS>;

// `value` rounded to `decimals` digits after the point from its exact binary
// value, ties to even (0.25 gives 0.2, 0.75 gives 0.8, and the double nearest
// 0.35 lies below it and gives 0.3); no exponent, no grouping, at least one
// digit before the point, a minus sign when negative.
FixedPointText format_fixed(double value, int decimals) noexcept;

}  // namespace quendrix
