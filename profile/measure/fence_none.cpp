// The fence around a reading where the processor is not x86-64: none is
// known here, so the monotonic clock is read as it is (and says so in the
// outputs), and no counter is read: tsc_support finds none usable.
#include "profile/measure/fence.hpp"
#include "profile/measure/profile_clock.hpp"

namespace quendrix {

std::uint64_t fenced_time_stamp_counter() noexcept { return 0; }

// Not reached: no clock of the counter is made here. The monotonic clock,
// should one be.
ClockReading read_time_stamp_counter(const ProfileClock& /*clock*/) { return MonotonicClock{}.now(); }

ClockReading read_fenced_monotonic_clock(const ProfileClock& /*clock*/) { return MonotonicClock{}.now(); }

std::string_view counter_reading_text() noexcept { return "no counter"; }

std::string_view monotonic_fence_text() noexcept { return "unfenced: no fence is known on this processor"; }

}  // namespace quendrix
