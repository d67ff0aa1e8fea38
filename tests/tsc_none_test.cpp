// The fallbacks of the time-stamp counter and of the fence where the
// processor is not x86-64 (profile/measure/tsc_none.cpp, fence_none.cpp),
// built into this test on any processor: no counter is known, so the choice
// keeps the monotonic clock even where the platform offers the counter, and
// says that its readings are not fenced.
#include <gtest/gtest.h>

#include "profile/measure/fence.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/tsc.hpp"

namespace quendrix {
namespace {

std::uint64_t never_read(void* /*context*/) {
  ADD_FAILURE() << "a counter was read for a calibration";
  return 0;
}

TEST(TscFallback, KnowsNoCounterAndKeepsTheMonotonicClock) {
  EXPECT_FALSE(read_cpuid());
  EXPECT_EQ(fenced_time_stamp_counter(), 0U);
  ClockCandidates candidates;
  candidates.monotonic_source = "the platform's clock";
  candidates.tsc_counters = CalibrationCounters{never_read, never_read, nullptr, 10000000};
  const ClockChoice choice = choose_clock(read_cpuid(), candidates, CALIBRATION_NS);
  EXPECT_FALSE(choice.uses_tsc);
  EXPECT_FALSE(choice.calibration);
  EXPECT_EQ(choice.source, "the platform's clock, unfenced: no fence is known on this processor");
  EXPECT_EQ(choice.tsc, "no time-stamp counter known on this processor (not x86-64); not used");
  EXPECT_TRUE(choice.note.empty());
}

}  // namespace
}  // namespace quendrix
