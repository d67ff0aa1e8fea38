// Counts the calls of the library's sin. A test executable that links the
// quendrix_sine_counter target is linked with -Wl,--wrap=sin, so every call
// of sin in its objects, the project's libraries included, is counted.
#pragma once

#include <cstdint>

namespace quendrix::testing {

// Calls of sin since the start of the process or the last reset.
[[nodiscard]] std::uint64_t sine_calls() noexcept;
void reset_sine_calls() noexcept;

}  // namespace quendrix::testing
