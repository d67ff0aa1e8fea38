// One timed step of the control loop, as every profiled step is timed, back
// to back or released on a period: the step of the timed phase
// (bench/step.hpp) between two readings of the clock.
//
// The work must stay between the step's two clock readings. The readings
// are calls the compiler cannot see into, so it keeps the loads of the
// sensors (whose address has escaped through the barrier) and the sine calls
// in order with them; but the arithmetic after the last sine (the
// controller, actuator 0 and the checksum) works on locals only and could be
// moved past the second reading. Passing the checksum through the barrier
// before that reading pins all of it: the checksum depends on every part of
// the step.
#pragma once

#include "bench/clock.hpp"
#include "bench/step.hpp"
#include "model/opaque_barrier.hpp"

namespace quendrix {

// The two clock readings of a timed step.
struct StepReadings {
  ClockReading start;
  ClockReading stop;
};

// A timed step: a reading of `clock`, the step, actuator 0 into the
// checksum, a reading. `Clock` has `ClockReading now()`: the profile's
// MonotonicClock, or a test's scripted clock.
template <typename Clock>
inline StepReadings timed_step(Clock& clock, const LoopParts& loop) {
  const ClockReading start = clock.now();
  checksummed_step(loop);
  opaque_barrier(loop.checksum);
  const ClockReading stop = clock.now();
  return {start, stop};
}

}  // namespace quendrix
