// The processor's time-stamp counter (TSC): whether the processor keeps one
// that can time the steps, reading it, and calibrating it against the
// monotonic clock's counter.
//
// The processor's part is x86-64 code: CPUID (tsc_x86_64.cpp) and the
// fenced reading (fence.hpp), with fallbacks elsewhere (tsc_none.cpp,
// fence_none.cpp) that find no counter; the rest, here and in tsc.cpp, is
// arithmetic on what they read, so that tests can script it.
//
// Calibration. The reference is a counter of known frequency, the one the
// monotonic clock reads (Windows: QueryPerformanceCounter ticks at
// QueryPerformanceFrequency). At the start and at the end of a span the
// reference is watched until it ticks over; the moment it does lies
// between the TSC read before the reference's last unchanged reading and
// the TSC read after its first changed one. So each end gives a reference
// count, known exactly at its edge, and the TSC between two values: its
// half-width is the uncertainty of that end. The frequency is the TSC's
// ticks between the two midpoints over the reference's time between the
// two edges, and its relative uncertainty the sum of the two half-widths
// over those ticks. Both counters may wrap around 2^64 in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/uint128.hpp"

namespace quendrix {

// A counter's ticks as nanoseconds of the monotonic clock: the tick count
// `origin_ticks` is `origin_ns`, and every tick after it `multiplier` / 2^32
// nanoseconds. Ticks wrap around 2^64 like the counter: a count up to 2^63
// after the origin is after it, and one before the origin reads as the
// origin itself, so that the readings never run backwards. Beyond 2^64
// nanoseconds (584 years) a reading saturates.
struct TickScale {
  static constexpr unsigned FRACTION_BITS = 32;

  std::uint64_t origin_ticks = 0;
  std::uint64_t origin_ns = 0;
  std::uint64_t multiplier = 0;  // nanoseconds per tick, times 2^32

  [[nodiscard]] constexpr std::uint64_t nanoseconds(std::uint64_t ticks) const noexcept {
    const std::uint64_t after = ticks - origin_ticks;
    if (after > (UINT64_MAX >> 1U)) {
      return origin_ns;
    }
    const Uint128 scaled = static_cast<Uint128>(after) * multiplier / (Uint128{1} << FRACTION_BITS);
    return scaled > UINT64_MAX - origin_ns ? UINT64_MAX : origin_ns + static_cast<std::uint64_t>(scaled);
  }

  friend constexpr bool operator==(const TickScale&, const TickScale&) = default;
};

// The CPUID answers that decide whether the TSC can time the steps: the
// highest basic and extended leaves, and the registers of the leaves that
// hold the bits.
struct CpuidAnswers {
  std::uint32_t max_leaf = 0;           // leaf 0, EAX
  std::uint32_t leaf_1_edx = 0;         // bit 4: a TSC
  std::uint32_t max_extended_leaf = 0;  // leaf 0x80000000, EAX
  std::uint32_t extended_7_edx = 0;     // leaf 0x80000007, bit 8: the TSC is invariant
};

// The processor's answers, or nothing on a processor without CPUID (not
// x86-64).
std::optional<CpuidAnswers> read_cpuid() noexcept;

// Whether the TSC can time the steps, and why not: it must be there and be
// invariant (run at one rate in every power state and never stop). It is
// read fenced on both sides (fence.hpp), by instructions every x86-64
// processor has.
struct TscSupport {
  bool usable = false;
  std::string text;  // "invariant (CPUID)", or why it cannot be used
};

TscSupport tsc_support(const std::optional<CpuidAnswers>& answers);

// The two counters of a calibration: the reference and the TSC, each read
// through a function of `context`. A test scripts them.
struct CalibrationCounters {
  std::uint64_t (*reference)(void* context) = nullptr;
  std::uint64_t (*tsc)(void* context) = nullptr;
  void* context = nullptr;
  std::uint64_t reference_frequency = 0;  // the reference's ticks per second
};

// One end of a calibration: the reference reached `reference_ticks` while
// the TSC read from `tsc_low` to `tsc_high`.
struct CalibrationPoint {
  std::uint64_t reference_ticks = 0;
  std::uint64_t tsc_low = 0;
  std::uint64_t tsc_high = 0;

  friend constexpr bool operator==(const CalibrationPoint&, const CalibrationPoint&) = default;
};

// A calibration above this uncertainty is not trusted: the profile then
// reads the monotonic clock instead. 100 ppm of a step of 700 ns is 0.07 ns.
inline constexpr double MAX_CALIBRATION_PPM = 100.0;
// How long the profile calibrates before its runs: 20 ms, which gives about
// 10 ppm where a reading of the reference takes 100 ns.
inline constexpr std::uint64_t CALIBRATION_NS = 20000000;

struct TscCalibration {
  CalibrationPoint start;
  CalibrationPoint stop;
  std::uint64_t reference_frequency = 0;
  std::uint64_t duration_ns = 0;  // the reference's time from edge to edge
  double frequency_hz = 0.0;      // of the TSC; 0 when nothing was measured
  double uncertainty_ppm = 0.0;   // relative, in parts per million; infinite when nothing was measured
  // The TSC on the monotonic clock's scale, from the start's midpoint.
  TickScale scale;
  bool trusted = false;  // frequency measured, uncertainty at most MAX_CALIBRATION_PPM
};

// The calibration from `start` to `stop` of a reference running at
// `reference_frequency` ticks per second.
TscCalibration calibration_between(const CalibrationPoint& start, const CalibrationPoint& stop,
                                   std::uint64_t reference_frequency) noexcept;

// Watches the reference until it ticks over and returns the narrowest of a
// few such edges; nothing when it did not tick over within a bound of
// readings (it is not running).
std::optional<CalibrationPoint> calibration_point(const CalibrationCounters& counters);

// Calibrates over about `duration_ns` of the reference: an edge, a wait of
// that long (bounded in readings), an edge. Nothing when an edge cannot be
// found.
std::optional<TscCalibration> calibrate_tsc(const CalibrationCounters& counters, std::uint64_t duration_ns);

}  // namespace quendrix
