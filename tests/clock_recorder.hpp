// Records every reading of the monotonic clock with the count of sine calls
// made before it (sine_counter.hpp). A test executable that links the
// quendrix_clock_recorder target is linked with -Wl,--wrap=clock_gettime, so
// every call of clock_gettime in its objects, the project's libraries
// included, is recorded; a test may script the monotonic clock's readings.
// POSIX only: the Windows clock is another call.
#pragma once

#include <cstdint>
#include <vector>

namespace quendrix::testing {

// For each reading of the clock since the start of the process or the last
// reset, in order: the calls of sin made before it.
[[nodiscard]] const std::vector<std::uint64_t>& sine_calls_at_clock_readings() noexcept;
void reset_clock_readings() noexcept;

// From now on, every reading of the monotonic clock is `step_ns` after the
// one before it, and `ns_per_sine_call` more for every call of sin made
// since (sine_counter.hpp), whatever time has passed; both 0 give the clock
// back. (The other clocks, the thread's CPU time among them, stay as they
// are.)
void script_monotonic_clock(std::uint64_t step_ns, std::uint64_t ns_per_sine_call = 0) noexcept;

// With the clock scripted: the first reading after `sine_calls` calls of sin
// (sine_counter.hpp) comes `jump_ns` later still, once.
void script_monotonic_jump(std::uint64_t sine_calls, std::uint64_t jump_ns) noexcept;

}  // namespace quendrix::testing
