// The control loop whose latency the benchmark measures: 64 constant sensors
// read as a sine-weighted sum, a PID controller that drives the reading to
// 0.0, and a bank of eight actuators that integrate the controller's output.
//
// All arithmetic is binary64 in round-to-nearest, in exactly the order written
// here: every product is rounded on its own and every sum runs strictly left
// to right. The build forbids contraction into FMA (-ffp-contract=off is a
// usage requirement of this target), so the results are bit-identical from
// run to run; the only platform-dependent ingredient is the library's sin.
//
// The functions are defined here, inline, so that the compiler sees the whole
// loop it is asked to run fast; opaque_barrier keeps it from computing at
// compile time or hoisting what must be computed on every step.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "model/opaque_barrier.hpp"

namespace quendrix {

inline constexpr std::size_t SENSOR_COUNT = 64;
inline constexpr std::size_t ACTUATOR_COUNT = 8;

inline constexpr double KP = 1500.0;
inline constexpr double KI = 50.0;
inline constexpr double KD = 25.0;
inline constexpr double TIME_STEP = 0.0001;
inline constexpr double SENSOR_WEIGHT = 0.05;
inline constexpr double PHASE_STEP = 0.1;
inline constexpr double ACTUATOR_GAIN = 0.001;
inline constexpr double SETPOINT = 0.0;
inline constexpr double SENSOR_SPACING = 0.01;

// The 64 sensor values, written once and only read afterwards. Sensor i is
// the double product i * SENSOR_SPACING (0.01), which for i = 35, 41, 47 and
// 57 is one unit in the last place above the quotient i / 100.
struct SensorArray {
  std::array<double, SENSOR_COUNT> values{};

  static constexpr SensorArray make() noexcept {
    SensorArray sensors;
    for (std::size_t i = 0; i < SENSOR_COUNT; ++i) {
      sensors.values[i] = static_cast<double>(i) * SENSOR_SPACING;
    }
    return sensors;
  }
};

// The weighted sine sum of the sensors, strictly in index order:
//   sum over i of (sensor[i] * SENSOR_WEIGHT) * sin(i * PHASE_STEP).
// The sine arguments do not depend on the sensors, and from constants the
// compiler would fold sin(0.0) and be free to evaluate or hoist the others
// at compile time. So PHASE_STEP passes through opaque_barrier at the start
// of every reading, and each argument is computed from the value that comes
// out: the same product, bit for bit, but unknown to the compiler, so every
// sine is called at run time on every reading. Once per reading, not once
// per argument: the portable form of the barrier costs a store and a load
// each time (the GNU form costs nothing either way).
inline double sensor_reading(const SensorArray& sensors) noexcept {
  double phase_step = PHASE_STEP;
  opaque_barrier(phase_step);
  double sum = 0.0;
  for (std::size_t i = 0; i < SENSOR_COUNT; ++i) {
    const double argument = static_cast<double>(i) * phase_step;
    const double weighted = sensors.values[i] * SENSOR_WEIGHT;
    const double term = weighted * std::sin(argument);
    sum = sum + term;
  }
  return sum;
}

// A PID controller; the gains and the step are the constants above.
struct PidController {
  double integral = 0.0;
  double previous_error = 0.0;

  // Advances the controller by one step with `error` and returns its output.
  // The derivative divides by TIME_STEP (not a multiplication by its
  // reciprocal, which rounds differently), and uses the integral already
  // updated in this step.
  constexpr double update(double error) noexcept {
    integral = integral + error * TIME_STEP;
    const double derivative = (error - previous_error) / TIME_STEP;
    const double output = (KP * error + KI * integral) + KD * derivative;
    previous_error = error;
    return output;
  }
};

// Eight actuators; even ones take the controller output with gain
// +ACTUATOR_GAIN, odd ones with -ACTUATOR_GAIN. A product with the negated
// gain is the exact negation of the product with the gain, so actuator 2k+1
// is always the exact negation of actuator 2k.
struct ActuatorBank {
  std::array<double, ACTUATOR_COUNT> values{};

  constexpr void apply(double output) noexcept {
    for (std::size_t j = 0; j < ACTUATOR_COUNT; ++j) {
      const double gain = (j % 2 == 0) ? ACTUATOR_GAIN : -ACTUATOR_GAIN;
      values[j] = values[j] + output * gain;
    }
  }

  // The value of actuator `index` (0 to ACTUATOR_COUNT - 1).
  [[nodiscard]] constexpr double at(std::size_t index) const noexcept { return values[index]; }
};

// One iteration of the loop: reading, error against the set-point (a
// subtraction, not a negation: the two differ for a reading of +0.0),
// controller update, actuator update.
inline void control_step(const SensorArray& sensors, PidController& controller,
                         ActuatorBank& actuators) noexcept {
  const double reading = sensor_reading(sensors);
  const double error = SETPOINT - reading;
  const double output = controller.update(error);
  actuators.apply(output);
}

}  // namespace quendrix
