// The clock on Windows is the performance counter, scaled to nanoseconds.
#include <cstdint>

#include <windows.h>

#include <gtest/gtest.h>

#include "bench/clock.hpp"

namespace quendrix {
namespace {

// Brackets each reading of the clock between two direct readings of the performance counter, all
// three in nanoseconds, and expects it to lie between them, ends included, as neighbouring
// readings may fall on one tick.
std::uint64_t counter_nanoseconds(std::uint64_t frequency) {
  LARGE_INTEGER ticks{};
  EXPECT_NE(::QueryPerformanceCounter(&ticks), 0);
  return ticks_to_nanoseconds(static_cast<std::uint64_t>(ticks.QuadPart), frequency);
}

TEST(MonotonicClock, ReadsThePerformanceCounter) {
  LARGE_INTEGER frequency{};
  ASSERT_NE(::QueryPerformanceFrequency(&frequency), 0);
  // An assertion that ends the test: the signed frequency is cast to unsigned next and then scales
  // both ends of every bracket.
  ASSERT_GT(frequency.QuadPart, 0);
  const auto hertz = static_cast<std::uint64_t>(frequency.QuadPart);
  const MonotonicClock clock;
  for (int i = 0; i < 100; ++i) {
    const std::uint64_t before = counter_nanoseconds(hertz);
    const ClockReading reading = clock.now();
    const std::uint64_t after = counter_nanoseconds(hertz);
    EXPECT_LE(before, reading.nanoseconds);
    EXPECT_LE(reading.nanoseconds, after);
  }
}

}  // namespace
}  // namespace quendrix
