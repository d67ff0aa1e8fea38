// One timed step of the control loop, as every profiled step is timed, back
// to back or released on a period: the barrier discipline of a step in one
// place.
//
// The sensor array's address goes through opaque_barrier before the step,
// so no reading (and no sine) can be hoisted out of the loop. The work must
// stay between the step's two clock readings. The readings are calls the
// compiler cannot see into, so it keeps the loads of the sensors (whose
// address has escaped through the barrier) and the sine calls in order with
// them; but the arithmetic after the last sine (the controller, actuator 0
// and the checksum) works on locals only and could be moved past the second
// reading. Passing the checksum through the barrier before that reading pins
// all of it: the checksum depends on every part of the step.
#pragma once

#include "bench/clock.hpp"
#include "model/control_loop.hpp"
#include "model/opaque_barrier.hpp"

namespace quendrix {

// The parts of the loop a run works on. They are the caller's own locals,
// held here by reference: kept apart, the controller and the checksum can
// stay in registers, since only the sensors' (and in the warm-up the
// actuators') address escapes through the barrier.
struct LoopParts {
  // Not const: the barrier tells the compiler that this memory may change,
  // which it may not assume of a const object.
  SensorArray& sensors;
  PidController& controller;
  ActuatorBank& actuators;
  double& checksum;  // of the timed steps so far
};

// The two clock readings of a timed step.
struct StepReadings {
  ClockReading start;
  ClockReading stop;
};

// The same saturation as the clock's elapsed time: never negative.
constexpr std::uint64_t nanoseconds_between(ClockReading start, ClockReading stop) noexcept {
  return stop.nanoseconds > start.nanoseconds ? stop.nanoseconds - start.nanoseconds : 0;
}

// An untimed step of the warm-up: nothing reads the actuator bank there, so
// it goes through the barrier after the step.
inline void untimed_step(const LoopParts& loop) noexcept {
  const SensorArray* input = &loop.sensors;
  opaque_barrier(input);
  control_step(*input, loop.controller, loop.actuators);
  opaque_barrier(loop.actuators);
}

// A timed step: a reading of `clock`, the step, actuator 0 into the
// checksum, a reading. `Clock` has `ClockReading now()`: the profile's
// MonotonicClock, or a test's scripted clock.
template <typename Clock>
inline StepReadings timed_step(Clock& clock, const LoopParts& loop) {
  const ClockReading start = clock.now();
  const SensorArray* input = &loop.sensors;
  opaque_barrier(input);
  control_step(*input, loop.controller, loop.actuators);
  loop.checksum = loop.checksum + loop.actuators.at(0);
  opaque_barrier(loop.checksum);
  const ClockReading stop = clock.now();
  return {start, stop};
}

}  // namespace quendrix
