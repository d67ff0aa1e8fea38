// An independent evaluation of the control loop, written straight from its
// description and sharing no code with the model: the tests compare the
// model and the program against it.
//
// The sine is called through a volatile function pointer, so the compiler
// can neither fold it nor substitute its own correctly rounded value for the
// library's: the reference uses the same library sin as the program.
#pragma once

#include <cmath>

namespace reference {

inline double (*volatile library_sin)(double) = [](double x) { return std::sin(x); };

// Sensor i is the product i * 0.01; the sum runs in index order, each
// product rounded on its own.
inline double reading() {
  double sum = 0.0;
  for (int i = 0; i < 64; ++i) {
    const double sensor = static_cast<double>(i) * 0.01;
    const double argument = static_cast<double>(i) * 0.1;
    const double weighted = sensor * 0.05;
    const double sine = library_sin(argument);
    const double term = weighted * sine;
    sum = sum + term;
  }
  return sum;
}

struct LoopState {
  double integral = 0.0;
  double previous_error = 0.0;
  double actuators[8] = {};
};

// One step; returns the controller output.
inline double step(LoopState& state, double reading_value) {
  const double error = 0.0 - reading_value;
  state.integral = state.integral + error * 0.0001;
  const double derivative = (error - state.previous_error) / 0.0001;
  const double proportional_term = 1500.0 * error;
  const double integral_term = 50.0 * state.integral;
  const double derivative_term = 25.0 * derivative;
  const double output = (proportional_term + integral_term) + derivative_term;
  state.previous_error = error;
  for (int j = 0; j < 8; ++j) {
    const double gain = (j % 2 == 0) ? 0.001 : -0.001;
    const double delta = output * gain;
    state.actuators[j] = state.actuators[j] + delta;
  }
  return output;
}

// The checksum of a run: `warmup` steps, then the sum of actuator 0 over
// `steps` steps that continue from the warm-up's state.
inline double checksum(long long warmup, long long steps) {
  LoopState state;
  for (long long i = 0; i < warmup; ++i) {
    step(state, reading());
  }
  double sum = 0.0;
  for (long long i = 0; i < steps; ++i) {
    step(state, reading());
    sum = sum + state.actuators[0];
  }
  return sum;
}

// The checksum of a full run: 10000 steps of warm-up, then 100000.
inline double checksum() { return checksum(10000, 100000); }

}  // namespace reference
