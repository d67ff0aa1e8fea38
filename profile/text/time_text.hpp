// Spans of time in the profile's texts: a duration spelt as the command
// line takes it, as in "250us", and a latency in a sentence, as in "1.5 ms".
#pragma once

#include <cstdint>
#include <string>

namespace quendrix {

// `nanoseconds` as the command line spells a duration: whole days and hours
// as such (3d, 12h), anything else the report's elapsed time
// (report/elapsed_text.hpp) with "us" for the micro sign (1ms, 1.5ms, 250us,
// 90s, 0ns).
std::string duration_text(std::uint64_t nanoseconds);

// A latency as people write it, in the largest unit it reaches, whole or
// with one decimal: "500 ns", "2 µs", "1.5 ms".
std::string time_text(double ns);

}  // namespace quendrix
