// The benchmark run: warm-up, timed phase, averages.
#pragma once

#include <cstdint>

#include "model/elapsed_time.hpp"

namespace quendrix {

inline constexpr std::int32_t WARMUP_ITERATIONS = 10000;
inline constexpr std::int32_t MEASURED_ITERATIONS = 100000;
inline constexpr double NANOS_PER_MICRO = 1000.0;

struct BenchmarkResults {
  std::int32_t iterations = 0;  // always MEASURED_ITERATIONS
  double checksum = 0.0;        // sum of actuator 0 over the timed steps
  ElapsedTime elapsed;          // of the timed phase
  double average_ns = 0.0;      // mean nanoseconds per timed step
  double average_us = 0.0;      // the same in microseconds
};

// Runs WARMUP_ITERATIONS untimed and MEASURED_ITERATIONS timed control steps
// from a fresh model and returns the results. Raises RunFailure if the clock
// reports an error or the platform's sine cannot be found.
BenchmarkResults run_benchmark();

// Sets the elapsed time of the timed phase to `elapsed` and the averages of
// its steps from it: the total in nanoseconds is formed exactly (128 bits)
// and rounded once to double; the microseconds are the nanoseconds divided
// again.
void set_elapsed_and_averages(BenchmarkResults& results, ElapsedTime elapsed) noexcept;

}  // namespace quendrix
