// The text of the report's elapsed time, as in "12.5ms" (the profile spells
// durations from it: profile/text/time_text.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/elapsed_time.hpp"
#include "report/fixed_text.hpp"

namespace quendrix {

// Longest text: 20 digits of seconds, a point, 9 fraction digits and "s".
inline constexpr std::size_t ELAPSED_TEXT_CAPACITY = 32;
using ElapsedText = FixedText<ELAPSED_TEXT_CAPACITY>;

// The elapsed time in the largest of s, ms and µs whose integer part is not
// zero (ns otherwise), with exactly as many fraction digits as the value
// needs: never rounded, never a trailing zero, no point for a whole number.
// The micro sign is U+00B5, in UTF-8.
ElapsedText format_elapsed(ElapsedTime elapsed) noexcept;

}  // namespace quendrix
