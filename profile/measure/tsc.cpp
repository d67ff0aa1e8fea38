// The time-stamp counter's support and calibration: arithmetic on what the
// processor's part (tsc_x86_64.cpp, tsc_none.cpp) reads.
#include "profile/measure/tsc.hpp"

#include <limits>

#include "bench/clock.hpp"
#include "model/elapsed_time.hpp"

namespace quendrix {
namespace {

constexpr std::uint32_t LEAF_1 = 1;
constexpr std::uint32_t EXTENDED_7 = 0x80000007U;
constexpr std::uint32_t TSC_BIT = 1U << 4U;            // leaf 1, EDX
constexpr std::uint32_t INVARIANT_TSC_BIT = 1U << 8U;  // leaf 0x80000007, EDX

// The narrowest of this many edges of the reference makes a point: one
// reading of a pair interrupted by the system would widen it.
constexpr unsigned EDGES_PER_POINT = 5;
// Readings of the reference while waiting for one edge, at most: at 10 MHz
// an edge comes within a few; a reference that does not tick over in this
// many is not running.
constexpr std::uint64_t MAX_READINGS_PER_EDGE = 1000000;
// Readings of the reference while waiting out the calibration, at most:
// 20 ms take about 2 * 10^5 readings at 100 ns a reading.
constexpr std::uint64_t MAX_WAIT_READINGS = 100000000;

// The middle of `low` to `high`, on a counter that may have wrapped between
// them.
constexpr std::uint64_t middle(std::uint64_t low, std::uint64_t high) noexcept {
  return low + (high - low) / 2;
}

}  // namespace

TscSupport tsc_support(const std::optional<CpuidAnswers>& answers) {
  if (!answers) {
    return {false, "no time-stamp counter known on this processor (not x86-64)"};
  }
  if (answers->max_leaf < LEAF_1 || (answers->leaf_1_edx & TSC_BIT) == 0) {
    return {false, "no time-stamp counter (CPUID)"};
  }
  if (answers->max_extended_leaf < EXTENDED_7) {
    return {false, "the processor does not say whether its time-stamp counter is invariant (CPUID)"};
  }
  if ((answers->extended_7_edx & INVARIANT_TSC_BIT) == 0) {
    return {false, "not invariant (CPUID): its rate may change with the power state"};
  }
  return {true, "invariant (CPUID)"};
}

TscCalibration calibration_between(const CalibrationPoint& start, const CalibrationPoint& stop,
                                   std::uint64_t reference_frequency) noexcept {
  TscCalibration calibration;
  calibration.start = start;
  calibration.stop = stop;
  calibration.reference_frequency = reference_frequency;
  calibration.uncertainty_ppm = std::numeric_limits<double>::infinity();
  const std::uint64_t start_tsc = middle(start.tsc_low, start.tsc_high);
  // Differences of counters that may wrap: modulo 2^64.
  const std::uint64_t ticks = middle(stop.tsc_low, stop.tsc_high) - start_tsc;
  const std::uint64_t reference_ticks = stop.reference_ticks - start.reference_ticks;
  if (reference_frequency == 0 || reference_frequency > UINT64_MAX / NANOS_PER_SECOND) {
    return calibration;
  }
  calibration.duration_ns = static_cast<std::uint64_t>(static_cast<Uint128>(reference_ticks) *
                                                       NANOS_PER_SECOND / reference_frequency);
  if (ticks == 0 || reference_ticks == 0) {
    return calibration;
  }
  // In double only for the people reading it; the scale is exact integers.
  const auto seconds = static_cast<double>(reference_ticks) / static_cast<double>(reference_frequency);
  calibration.frequency_hz = static_cast<double>(ticks) / seconds;
  const double widths =
      static_cast<double>(start.tsc_high - start.tsc_low) + static_cast<double>(stop.tsc_high - stop.tsc_low);
  calibration.uncertainty_ppm = widths / 2.0 / static_cast<double>(ticks) * 1e6;

  // Nanoseconds per tick, times 2^32: reference_ticks * 10^9 * 2^32 /
  // (ticks * reference_frequency), rounded to nearest. The numerator fits
  // 128 bits (10^9 * 2^32 is below 2^62), and so does the denominator
  // (the frequency is below 2^35).
  const Uint128 numerator = static_cast<Uint128>(reference_ticks) *
                            (static_cast<Uint128>(NANOS_PER_SECOND) << TickScale::FRACTION_BITS);
  const Uint128 denominator = static_cast<Uint128>(ticks) * reference_frequency;
  const Uint128 multiplier = (numerator + denominator / 2) / denominator;
  if (multiplier == 0 || multiplier > UINT64_MAX) {
    return calibration;
  }
  calibration.scale.origin_ticks = start_tsc;
  calibration.scale.origin_ns = ticks_to_nanoseconds(start.reference_ticks, reference_frequency);
  calibration.scale.multiplier = static_cast<std::uint64_t>(multiplier);
  calibration.trusted = calibration.uncertainty_ppm <= MAX_CALIBRATION_PPM;
  return calibration;
}

std::optional<CalibrationPoint> calibration_point(const CalibrationCounters& counters) {
  std::optional<CalibrationPoint> narrowest;
  for (unsigned edge = 0; edge < EDGES_PER_POINT; ++edge) {
    // The TSC before the reference's last unchanged reading.
    std::uint64_t before_unchanged = counters.tsc(counters.context);
    std::uint64_t unchanged = counters.reference(counters.context);
    for (std::uint64_t i = 0; i < MAX_READINGS_PER_EDGE; ++i) {
      const std::uint64_t low = counters.tsc(counters.context);
      const std::uint64_t reference = counters.reference(counters.context);
      const std::uint64_t high = counters.tsc(counters.context);
      if (reference != unchanged) {
        const CalibrationPoint point{reference, before_unchanged, high};
        if (!narrowest || point.tsc_high - point.tsc_low < narrowest->tsc_high - narrowest->tsc_low) {
          narrowest = point;
        }
        break;
      }
      before_unchanged = low;
      unchanged = reference;
    }
    if (!narrowest) {
      return std::nullopt;
    }
  }
  return narrowest;
}

std::optional<TscCalibration> calibrate_tsc(const CalibrationCounters& counters, std::uint64_t duration_ns) {
  const std::optional<CalibrationPoint> start = calibration_point(counters);
  if (!start) {
    return std::nullopt;
  }
  const auto wait_ticks = static_cast<std::uint64_t>(static_cast<Uint128>(duration_ns) *
                                                     counters.reference_frequency / NANOS_PER_SECOND);
  for (std::uint64_t i = 0; i < MAX_WAIT_READINGS; ++i) {
    if (counters.reference(counters.context) - start->reference_ticks >= wait_ticks) {
      break;
    }
  }
  const std::optional<CalibrationPoint> stop = calibration_point(counters);
  if (!stop) {
    return std::nullopt;
  }
  return calibration_between(*start, *stop, counters.reference_frequency);
}

}  // namespace quendrix
