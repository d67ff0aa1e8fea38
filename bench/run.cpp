// The benchmark run.
#include "bench/run.hpp"

#include "bench/clock.hpp"
#include "bench/library_sine.hpp"
#include "bench/step.hpp"
#include "model/uint128.hpp"

namespace quendrix {

BenchmarkResults run_benchmark() {
  // The sine the steps call is found before the first of them.
  prepare_library_sine();
  const MonotonicClock clock;

  // Not const: the barrier tells the compiler that this memory may change,
  // which it may not assume of a const object.
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  double checksum = 0.0;
  const LoopParts loop{sensors, controller, actuators, checksum};

  warm_up(loop, WARMUP_ITERATIONS);

  BenchmarkResults results;
  results.iterations = MEASURED_ITERATIONS;

  // Only the timed loop lies between the two readings of the clock. The
  // controller and the actuators go on from the state the warm-up left.
  const ClockReading start = clock.now();
  for (std::int32_t i = 0; i < MEASURED_ITERATIONS; ++i) {
    checksummed_step(loop);
  }
  const ElapsedTime elapsed = clock.elapsed_since(start);

  results.checksum = checksum;
  set_elapsed_and_averages(results, elapsed);
  return results;
}

void set_elapsed_and_averages(BenchmarkResults& results, ElapsedTime elapsed) noexcept {
  results.elapsed = elapsed;
  // No 64-bit integer holds seconds * 10^9 for every 64-bit count of seconds.
  const Uint128 total_ns = static_cast<Uint128>(elapsed.seconds) * NANOS_PER_SECOND + elapsed.nanoseconds;
  results.average_ns = static_cast<double>(total_ns) / static_cast<double>(MEASURED_ITERATIONS);
  results.average_us = results.average_ns / NANOS_PER_MICRO;
}

}  // namespace quendrix
