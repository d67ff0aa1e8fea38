// The number formats of the report, through std::to_chars: exact, and the
// same bytes whatever the locale.
#pragma once

#include <cstdint>

#include "report/fixed_text.hpp"

namespace quendrix {

// Longest decimal integer: "-9223372036854775808".
using IntegerText = FixedText<20>;

// A decimal integer: a minus sign when negative, no leading zeros, no
// grouping, no padding.
IntegerText format_integer(std::int64_t value) noexcept;

inline constexpr int MAX_FIXED_DECIMALS = 9;

// Longest fixed-point text: sign, 309 integer digits (DBL_MAX), point, and
// MAX_FIXED_DECIMALS digits; "-inf" and "nan" are shorter.
using FixedPointText = FixedText<1 + 309 + 1 + MAX_FIXED_DECIMALS>;

// `value` rounded to `decimals` digits after the point from its exact binary
// value, ties to even (0.25 gives 0.2, 0.75 gives 0.8, and the double nearest
// 0.35 lies below it and gives 0.3); no exponent, no grouping, at least one
// digit before the point, a minus sign when negative.
FixedPointText format_fixed(double value, int decimals) noexcept;

}  // namespace quendrix
