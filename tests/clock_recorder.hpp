// Records every reading of the monotonic clock with the count of sine calls
// made before it (sine_counter.hpp). A test executable that links the
// quendrix_clock_recorder target is linked with -Wl,--wrap=clock_gettime, so
// every call of clock_gettime in its objects, the project's libraries
// included, is recorded. POSIX only: the Windows clock is another call.
#pragma once

#include <cstdint>
#include <vector>

namespace quendrix::testing {

// For each reading of the clock since the start of the process or the last
// reset, in order: the calls of sin made before it.
[[nodiscard]] const std::vector<std::uint64_t>& sine_calls_at_clock_readings() noexcept;
void reset_clock_readings() noexcept;

}  // namespace quendrix::testing
