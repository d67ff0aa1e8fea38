// The fence around every reading the profile takes of its steps, its sine
// sets and its own cost: the clock is read only once every instruction
// before the reading has finished, and no instruction after it starts
// before the clock is read. So a step's time holds that step's work whole
// and none of the next step's: consecutive steps cannot overlap across a
// reading.
//
// The fence is the processor's (fence_x86_64.cpp, and fence_none.cpp for a
// processor with none known here); each reading function below is the
// whole reading, fences included, so that the loops reach it through
// ProfileClock's one pointer and a test can read its instructions in the
// built program.
//
// On x86-64 LFENCE waits until every earlier instruction has finished
// (Intel: always; AMD: where the system makes LFENCE dispatch-serializing,
// as Linux and Windows do on every AMD processor that can) and starts no
// later one before it has. The time-stamp counter is read LFENCE; RDTSC;
// LFENCE; the monotonic clock is called between two LFENCEs.
#pragma once

#include <cstdint>
#include <string_view>

#include "bench/clock.hpp"

namespace quendrix {

class ProfileClock;

// The time-stamp counter, fenced on both sides. Only where tsc_support
// (tsc.hpp) finds the counter usable; 0 on a processor without one known.
std::uint64_t fenced_time_stamp_counter() noexcept;

// A reading of the time-stamp counter, fenced, on the clock's scale.
ClockReading read_time_stamp_counter(const ProfileClock& clock);

// A reading of the monotonic clock (MonotonicClock) between two fences.
// Raises RunFailure if the platform's clock reports an error.
ClockReading read_fenced_monotonic_clock(const ProfileClock& clock);

// How a reading of the counter is fenced, as the outputs name it:
// "lfence; rdtsc; lfence".
std::string_view counter_reading_text() noexcept;

// How a reading of the monotonic clock is fenced, as the outputs name it:
// "between two lfences", or "unfenced" where no fence is known.
std::string_view monotonic_fence_text() noexcept;

}  // namespace quendrix
