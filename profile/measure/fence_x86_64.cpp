// The fence around a reading on x86-64: LFENCE, which finishes every
// earlier instruction and starts no later one before it is done. GCC and
// Clang get the sequence as one asm statement, so that nothing the compiler
// schedules can come between the fences and the reading; Microsoft's
// compiler, which has no inline assembly here, the same instructions as
// intrinsics, between compiler barriers.
#if defined(__GNUC__)
#include <cstdint>
#else
#include <intrin.h>
#endif

#include "profile/measure/fence.hpp"
#include "profile/measure/profile_clock.hpp"

namespace quendrix {
namespace {

// The monotonic clock the fenced reading calls: an object of no stack frame,
// so that nothing (not even a sanitizer's bookkeeping of a frame) needs to
// come between the fences and the call.
constexpr MonotonicClock MONOTONIC_CLOCK{};

// Inlined even unoptimised, so that the fence lies in the reading's own
// instructions.
#if defined(__GNUC__)
[[gnu::always_inline]] inline void fence() noexcept { asm volatile("lfence" : : : "memory"); }
#else
inline void fence() noexcept {
  _ReadWriteBarrier();
  _mm_lfence();
  _ReadWriteBarrier();
}
#endif

}  // namespace

std::uint64_t fenced_time_stamp_counter() noexcept {
#if defined(__GNUC__)
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm volatile("lfence\n\trdtsc\n\tlfence" : "=a"(low), "=d"(high) : : "memory");
  return (static_cast<std::uint64_t>(high) << 32U) | low;
#else
  fence();
  const std::uint64_t ticks = __rdtsc();
  fence();
  return ticks;
#endif
}

ClockReading read_time_stamp_counter(const ProfileClock& clock) {
  return ClockReading{clock.scale().nanoseconds(fenced_time_stamp_counter())};
}

ClockReading read_fenced_monotonic_clock(const ProfileClock& /*clock*/) {
  fence();
  const ClockReading reading = MONOTONIC_CLOCK.now();
  fence();
  return reading;
}

std::string_view counter_reading_text() noexcept { return "lfence; rdtsc; lfence"; }

std::string_view monotonic_fence_text() noexcept { return "between two lfences"; }

}  // namespace quendrix
