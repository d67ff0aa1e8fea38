// The control-loop model against its arithmetic, bit for bit.
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "model/control_loop.hpp"
#include "reference_loop.hpp"

namespace quendrix {
namespace {

// Checks the model against expressions written out with literal constants, and against the
// reference loop for the sensor reading. Where the last bit counts, doubles are compared as their
// bit patterns, which also tells 0.0 from -0.0. Each test that steps the controller starts from
// its own state, since a step changes the controller and the actuators.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(SensorArray, HoldsTheProductsOfTheIndexAndOneHundredth) {
  const SensorArray sensors = SensorArray::make();
  // The four entries where the product i * 0.01 is one unit in the last place
  // above the quotient i / 100, as their shortest round-trip decimal.
  const struct {
    std::size_t index;
    double value;
  } differing[] = {
      {35, 0.35000000000000003},
      {41, 0.41000000000000003},
      {47, 0.47000000000000003},
      {57, 0.5700000000000001},
  };
  for (const auto& entry : differing) {
    SCOPED_TRACE(entry.index);
    EXPECT_EQ(bits(sensors.values[entry.index]), bits(entry.value));
    EXPECT_NE(bits(sensors.values[entry.index]), bits(static_cast<double>(entry.index) / 100.0));
  }
  int equal_to_quotient = 0;
  for (std::size_t i = 0; i < SENSOR_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bits(sensors.values[i]), bits(static_cast<double>(i) * 0.01));
    equal_to_quotient += bits(sensors.values[i]) == bits(static_cast<double>(i) / 100.0) ? 1 : 0;
  }
  // These 60 and the four entries above make 64, so no other entry may differ from its quotient.
  EXPECT_EQ(equal_to_quotient, 60);
  EXPECT_EQ(bits(sensors.values[0]), bits(0.0));
  EXPECT_EQ(sensors.values[1], 0.01);
  EXPECT_EQ(sensors.values[63], 0.63);
}

TEST(SensorReading, EqualsTheStrictlyOrderedEvaluationBitForBit) {
  const SensorArray sensors = SensorArray::make();
  const double first = sensor_reading(sensors);
  const double second = sensor_reading(sensors);
  EXPECT_EQ(bits(first), bits(reference::reading()));
  EXPECT_EQ(bits(first), bits(second));
  // A rough check on the value itself, which does not rest on the reference loop.
  EXPECT_NEAR(first, -0.31, 0.01);
}

TEST(PidController, FirstStepKicksAndSecondStepHasNoDerivative) {
  const SensorArray sensors = SensorArray::make();
  // The sensors never change, so both steps see this same error, about 0.31.
  const double error = 0.0 - reference::reading();
  PidController controller;
  ActuatorBank actuators;

  control_step(sensors, controller, actuators);
  const double integral_1 = error * 0.0001;
  // The previous error starts at zero, so the whole error counts as change: about 25 * 0.31 /
  // 0.0001 = 77500, against 1500 * 0.31 = 465 from the proportional term.
  const double output_1 = (1500.0 * error + 50.0 * integral_1) + 25.0 * (error / 0.0001);
  EXPECT_EQ(bits(controller.integral), bits(integral_1));
  EXPECT_EQ(bits(controller.previous_error), bits(error));
  EXPECT_EQ(bits(actuators.at(0)), bits(0.0 + output_1 * 0.001));

  control_step(sensors, controller, actuators);
  const double integral_2 = integral_1 + error * 0.0001;
  // The error has not changed, so the derivative term is zero and the output falls to about 465.
  const double output_2 = (1500.0 * error + 50.0 * integral_2) + 25.0 * 0.0;
  EXPECT_EQ(bits(controller.integral), bits(integral_2));
  EXPECT_EQ(bits(controller.previous_error), bits(error));
  // Actuators accumulate: the second output is added to the first sum, in that order, as another
  // grouping could round differently.
  EXPECT_EQ(bits(actuators.at(0)), bits((0.0 + output_1 * 0.001) + output_2 * 0.001));
}

TEST(PidController, UpdateFollowsTheOrderOfOperations) {
  // Values where a multiplication by 1 / TIME_STEP instead of a division, or
  // a different grouping of the three terms, changes the last bits.
  const struct {
    double integral;
    double previous_error;
    double error;
  } cases[] = {
      {0.0, 0.0, 0.3},
      {1.0e-5, 0.1, 0.7},
      {-2.5, 0.31, -0.29},
      {123.456, -7.0, 1.0e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    PidController controller{c.integral, c.previous_error};
    const double integral = c.integral + c.error * 0.0001;
    // In the second case the derivative term is 25 * (0.7 - 0.1) / 0.0001, about 150000.
    const double expected =
        (1500.0 * c.error + 50.0 * integral) + 25.0 * ((c.error - c.previous_error) / 0.0001);
    EXPECT_EQ(bits(controller.update(c.error)), bits(expected));
    EXPECT_EQ(bits(controller.integral), bits(integral));
    EXPECT_EQ(bits(controller.previous_error), bits(c.error));
  }
}

TEST(ActuatorBank, OddActuatorsAreExactNegationsOfEvenOnes) {
  const SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  // Many rounded additions, yet the negation stays exact, because rounding to nearest treats x and
  // -x alike.
  for (int step = 0; step < 1000; ++step) {
    control_step(sensors, controller, actuators);
  }
  EXPECT_GT(actuators.at(0), 0.0);
  for (std::size_t k = 0; k < ACTUATOR_COUNT / 2; ++k) {
    SCOPED_TRACE(k);
    // Each even actuator is tied to the first, and each odd one to its even neighbour, so the
    // whole bank holds one magnitude.
    EXPECT_EQ(bits(actuators.at(2 * k)), bits(actuators.at(0)));
    EXPECT_EQ(bits(actuators.at(2 * k + 1)), bits(-actuators.at(2 * k)));
  }
}

}  // namespace
}  // namespace quendrix
