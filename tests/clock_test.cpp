// The clock's arithmetic and the real clock.
#include <cstdint>

#include <gtest/gtest.h>

#include "bench/clock.hpp"

namespace quendrix {
namespace {

TEST(ElapsedBetween, SaturatesAtZeroAndSplitsSeconds) {
  const struct {
    std::uint64_t start = 0;
    std::uint64_t stop = 0;
    ElapsedTime elapsed;
  } cases[] = {
      {100, 100, {0, 0}},
      // A stop before the start: zero, not a wrapped value.
      {100, 99, {0, 0}},
      {UINT64_MAX, 0, {0, 0}},
      {0, 999999999, {0, 999999999}},
      {5, 1000000005, {1, 0}},
      {0, UINT64_MAX, {18446744073, 709551615}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop);
    EXPECT_EQ(elapsed_between(ClockReading{c.start}, ClockReading{c.stop}), c.elapsed);
  }
}

TEST(NanosecondsBetween, SaturatesAtZero) {
  const struct {
    std::uint64_t start;
    std::uint64_t stop;
    std::uint64_t nanoseconds;
  } cases[] = {
      {100, 100, 0},
      {100, 99, 0},
      {UINT64_MAX, 0, 0},
      {5, 1000000005, 1000000000},
      {0, UINT64_MAX, UINT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop);
    EXPECT_EQ(nanoseconds_between(ClockReading{c.start}, ClockReading{c.stop}), c.nanoseconds);
  }
}

TEST(TicksToNanoseconds, SplitsWholeSecondsSoTheProductCannotOverflow) {
  const struct {
    std::uint64_t ticks;
    std::uint64_t frequency;
    std::uint64_t nanoseconds;
  } cases[] = {
      {0, 10000000, 0},
      {1, 10000000, 100},
      {10000001, 10000000, 1000000100},
      {1, 3, 333333333},  // integer division of the remainder
      {2, 3, 666666666},
      {3579545ULL * 86400 * 365, 3579545, 31536000000000000ULL},  // a year at 3.58 MHz
      // Ticks * 10^9 would overflow 64 bits long before this.
      {9000000000000000ULL + 9999999, 10000000, 900000000000000000ULL + 999999900},
      {24000000ULL * 1000 + 12, 24000000, 1000000000000ULL + 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(ticks_to_nanoseconds(c.ticks, c.frequency), c.nanoseconds);
  }
}

TEST(MonotonicClock, NeverRunsBackwards) {
  const MonotonicClock clock;
  ClockReading previous = clock.now();
  for (int i = 0; i < 1000; ++i) {
    const ClockReading next = clock.now();
    EXPECT_GE(next.nanoseconds, previous.nanoseconds);
    previous = next;
  }
}

// elapsed_since reads the clock once, after the reading it is given: what it
// gives lies between the times to the readings taken just before and just
// after the call, the first of which is not zero.
TEST(MonotonicClock, ElapsedSinceLiesBetweenTheReadingsAroundIt) {
  const auto total_ns = [](ElapsedTime time) { return time.seconds * NANOS_PER_SECOND + time.nanoseconds; };
  const MonotonicClock clock;
  const ClockReading start = clock.now();
  ClockReading before = clock.now();
  while (before.nanoseconds == start.nanoseconds) {
    before = clock.now();
  }
  const ElapsedTime elapsed = clock.elapsed_since(start);
  const ClockReading after = clock.now();
  EXPECT_GT(total_ns(elapsed_between(start, before)), 0U);
  EXPECT_LE(total_ns(elapsed_between(start, before)), total_ns(elapsed));
  EXPECT_LE(total_ns(elapsed), total_ns(elapsed_between(start, after)));
}

}  // namespace
}  // namespace quendrix
