// Counts the calls of sin made by a real run of the benchmark code: every
// step of both phases must evaluate all 64 sines at run time, none folded at
// compile time and none hoisted out of the loops.
//
// This test is linked with -Wl,--wrap=sin: every call of sin in the linked
// objects, the benchmark library's included, is counted (sine_counter.hpp).
#include <cstdint>

#include <gtest/gtest.h>

#include "bench/run.hpp"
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

}  // namespace
}  // namespace quendrix
