// One step of the control loop behind the barrier, and the warm-up: the rule
// every measured step of both programs rests on, written once. quendrix-bench's
// run and every step of quendrix-profile, back to back or periodic, timed or
// in the warm-up, are these functions.
//
// The sensor array's address goes through opaque_barrier before every step,
// so the compiler cannot know that the sensors are the same as in the step
// before: no reading (and no sine) can be hoisted out of a loop of steps, and
// none computed at compile time. In the warm-up nothing reads the actuator
// bank, so it goes through the barrier after every step, which keeps the
// steps from being dropped as unused. In a timed phase actuator 0 goes into
// the checksum, which the caller reports.
#pragma once

#include <cstdint>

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

// One control step on sensors that went through the barrier.
inline void step_behind_barrier(const LoopParts& loop) noexcept {
  const SensorArray* input = &loop.sensors;
  opaque_barrier(input);
  control_step(*input, loop.controller, loop.actuators);
}

// A step of a timed phase: the step behind the barrier, then actuator 0
// into the checksum.
inline void checksummed_step(const LoopParts& loop) noexcept {
  step_behind_barrier(loop);
  loop.checksum = loop.checksum + loop.actuators.at(0);
}

// `steps` untimed steps of a warm-up, each followed by the actuator bank
// through the barrier.
inline void warm_up(const LoopParts& loop, std::uint64_t steps) noexcept {
  for (std::uint64_t i = 0; i < steps; ++i) {
    step_behind_barrier(loop);
    opaque_barrier(loop.actuators);
  }
}

}  // namespace quendrix
