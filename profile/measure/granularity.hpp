// The granularity of a clock: the smallest step its readings really move in,
// measured, which can be coarser than the resolution the platform claims
// (clock_getres says 1 ns where the readings move in 10 ns).
//
// Back-to-back readings show it only when they are quicker than the step;
// when a reading takes longer, every difference is a reading's time rounded
// to the step. So each pair of readings has a short spin between them, of
// 0 to GRANULARITY_DITHER turns, which moves the true time between them
// across a step and more. The differences then cluster on multiples of the
// step (or fill every nanosecond for a fine clock), and the step is the
// distance between the clusters (granularity_of).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "profile/measure/profile_clock.hpp"

namespace quendrix {

inline constexpr std::uint64_t GRANULARITY_PAIRS = 8192;
inline constexpr std::uint64_t GRANULARITY_DITHER = 64;

// The granularity of `clock` in nanoseconds, from GRANULARITY_PAIRS pairs
// of readings; nothing when the clock did not move (or moved only in
// ways that show no step). Reads the clock 2 * GRANULARITY_PAIRS times,
// whatever it reads.
std::optional<std::uint64_t> clock_granularity_ns(const ProfileClock& clock);

// The step in the differences of pairs of readings. The differences that
// occur only rarely (a reading interrupted) are left out; then a clock that
// shows three consecutive nanoseconds moves in 1 ns; otherwise the
// differences form clusters of one or two consecutive values (a step that
// is not a whole number of nanoseconds, 10.4 ns, gives 10 and 11, 20 and 21),
// and the step is the median distance between the clusters' starts, or the
// smallest difference above zero when there is only one cluster.
std::optional<std::uint64_t> granularity_of(std::vector<std::uint64_t> differences);

}  // namespace quendrix
