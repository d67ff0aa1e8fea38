// The time-stamp counter where the processor is not x86-64: none is known,
// so tsc_support never finds one usable and the profile never reads it.
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/tsc.hpp"

namespace quendrix {

std::optional<CpuidAnswers> read_cpuid() noexcept { return std::nullopt; }

std::uint64_t time_stamp_counter() noexcept { return 0; }

// Not reached: no clock of the counter is made here. The monotonic clock,
// should one be.
ClockReading read_time_stamp_counter(const ProfileClock& /*clock*/) { return MonotonicClock{}.now(); }

}  // namespace quendrix
