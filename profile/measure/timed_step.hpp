// One timed step of the control loop, as every profiled step is timed: the
// step of the timed phase (bench/step.hpp) between two readings of the
// clock. Released on a period, a step has two readings of its own, the
// first of which ends its sleep (timed_step). Back to back, each reading
// ends one step and starts the next (step_to_next_reading): a run reads the
// clock once a step, and its steps' times add up to the time from its
// first reading to its last. What the run does with a step's time (its
// record in the histogram) then lies between the step's last reading and the
// next step, inside the next step's time: the profile measures that
// bookkeeping alone and reports it beside the cost of a reading.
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
// clock, or a test's scripted one.
template <typename Clock>
inline StepReadings timed_step(Clock& clock, const LoopParts& loop) {
  const ClockReading start = clock.now();
  checksummed_step(loop);
  opaque_barrier(loop.checksum);
  const ClockReading stop = clock.now();
  return {start, stop};
}

// A step back to back, whose first reading is the last one of the step
// before it: the step, actuator 0 into the checksum, a reading, which is
// returned.
template <typename Clock>
inline ClockReading step_to_next_reading(Clock& clock, const LoopParts& loop) {
  checksummed_step(loop);
  opaque_barrier(loop.checksum);
  return clock.now();
}

}  // namespace quendrix
