// Counts the allocations of a test executable: the quendrix_allocation_counter
// target replaces the global operator new with one that counts, for every
// object of the executables that link it, the project's libraries included.
#pragma once

#include <cstdint>

namespace quendrix::testing {

// Calls of operator new since the start of the process; only differences
// are looked at.
[[nodiscard]] std::uint64_t allocations() noexcept;

}  // namespace quendrix::testing
