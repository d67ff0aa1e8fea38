// Counts the calls of sin made by a real run of the benchmark code, and by
// the step and the warm-up that both programs share: every step must
// evaluate all 64 sines at run time, none folded at compile time and none
// hoisted out of the loops.
//
// This test is linked with -Wl,--wrap=sin: every call of sin in the linked
// objects, the benchmark library's included, is counted (sine_counter.hpp).
#include <cstdint>

#include <gtest/gtest.h>

#include "bench/run.hpp"
#include "bench/step.hpp"
#include "model/control_loop.hpp"
#include "sine_counter.hpp"

namespace quendrix {
namespace {

TEST(SineCalls, EveryStepOfBothPhasesEvaluatesAllSines) {
  testing::reset_sine_calls();
  const BenchmarkResults results = run_benchmark();
  const std::uint64_t steps = WARMUP_ITERATIONS + MEASURED_ITERATIONS;
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * steps);
  EXPECT_GT(results.checksum, 0.0);
}

// The shared definitions themselves, in loops of this file: from a fresh
// model every step reads the same sensors, which only the barrier keeps the
// compiler from reading once.
TEST(SineCalls, TheSharedWarmUpAndTimedStepEvaluateAllSinesOfEveryStep) {
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  double checksum = 0.0;
  const LoopParts loop{sensors, controller, actuators, checksum};
  testing::reset_sine_calls();
  warm_up(loop, 1000);
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * 1000);
  for (int i = 0; i < 1000; ++i) {
    checksummed_step(loop);
  }
  EXPECT_EQ(testing::sine_calls(), SENSOR_COUNT * 2000);
  EXPECT_NE(checksum, 0.0);
}

}  // namespace
}  // namespace quendrix
