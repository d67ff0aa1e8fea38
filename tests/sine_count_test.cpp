// Counts the calls of sin made by a real run of the benchmark code: every
// step of both phases must evaluate all 64 sines at run time, none folded at
// compile time and none hoisted out of the loops.
//
// This test is linked with -Wl,--wrap=sin: every call of sin in the linked
// objects, the benchmark library's included, reaches __wrap_sin below.
#include <cstdint>

#include <gtest/gtest.h>

#include "bench/run.hpp"
#include "model/control_loop.hpp"

namespace {
std::uint64_t sine_calls = 0;
}  // namespace

// The names are fixed by the linker's --wrap option (reserved names, as they
// belong to the toolchain), so the naming checks do not apply to them.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" double __real_sin(double x);
extern "C" double __wrap_sin(double x) {
  ++sine_calls;
  return __real_sin(x);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace quendrix {
namespace {

TEST(SineCalls, EveryStepOfBothPhasesEvaluatesAllSines) {
  sine_calls = 0;
  const BenchmarkResults results = run_benchmark();
  const std::uint64_t steps = WARMUP_ITERATIONS + MEASURED_ITERATIONS;
  EXPECT_EQ(sine_calls, SENSOR_COUNT * steps);
  EXPECT_GT(results.checksum, 0.0);
}

}  // namespace
}  // namespace quendrix
