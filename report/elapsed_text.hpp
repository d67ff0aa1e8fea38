// The texts of a span of time: the report's elapsed time, as in "12.5ms";
// the same spelt as the profile's command line takes it, as in "250us"; and
// a latency in a sentence, as in "1.5 ms".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// `nanoseconds` as the command line spells a duration: format_elapsed's text
// with "us" for the micro sign (1ms, 1.5ms, 250us, 0ns).
std::string duration_text(std::uint64_t nanoseconds);

// A latency as people write it, in the largest unit it reaches, whole or
// with one decimal: "500 ns", "2 µs", "1.5 ms".
std::string time_text(double ns);

}  // namespace quendrix
