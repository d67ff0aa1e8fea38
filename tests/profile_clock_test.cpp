// The profile's clock on scripted counters and clocks: the scale of a
// counter's ticks, the calibration's arithmetic (rates that do not divide
// evenly, counters that wrap, a calibration too short to trust), the
// choice of clock from CPUID's answers, and the granularity a clock really
// moves in. Nothing here waits on a real clock: every loop that watches a
// scripted one has a bound of readings of its own.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/measure/fence.hpp"
#include "profile/measure/granularity.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/tsc.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t GIGAHERTZ = 1000000000;

// The scale of a counter of `frequency` Hz whose tick `origin_ticks` is
// `origin_ns`, as a calibration computes it.
TickScale scale_of(std::uint64_t frequency, std::uint64_t origin_ticks, std::uint64_t origin_ns) {
  return {origin_ticks, origin_ns,
          static_cast<std::uint64_t>((static_cast<Uint128>(NANOS_PER_SECOND) << TickScale::FRACTION_BITS) /
                                     frequency)};
}

TEST(TickScale, TicksBecomeNanosecondsOnTheMonotonicClocksScale) {
  // 2.5 GHz: 2.5 ticks a nanosecond, exactly 0.4 ns a tick, which 2^32 does
  // not hold exactly; a second of ticks is a second within a nanosecond.
  const TickScale scale = scale_of(2500000000, 1000, 77);
  EXPECT_EQ(scale.nanoseconds(1000), 77U);
  EXPECT_EQ(scale.nanoseconds(1000 + 25), 77U + 10 - 1);  // 0.4 rounded down in the multiplier
  const std::uint64_t second = scale.nanoseconds(1000 + 2500000000) - 77;
  EXPECT_LE(second, NANOS_PER_SECOND);
  EXPECT_GE(second, NANOS_PER_SECOND - 1);
  // Never backwards: a tick before the origin reads as the origin.
  EXPECT_EQ(scale.nanoseconds(999), 77U);
  EXPECT_EQ(scale.nanoseconds(0), 77U);
}

TEST(TickScale, ACounterThatWrapsGoesOnCounting) {
  const std::uint64_t origin = UINT64_MAX - 499;  // 500 ticks before the wrap
  const TickScale scale = scale_of(GIGAHERTZ, origin, 1000);
  EXPECT_EQ(scale.nanoseconds(origin + 499), 1000U + 499);
  EXPECT_EQ(scale.nanoseconds(origin + 500), 1000U + 500);  // the counter reads 0
  EXPECT_EQ(scale.nanoseconds(origin + 1500), 1000U + 1500);
}

// Two ends of a calibration: the reference's edge at `reference` and the
// TSC read from `tsc` to `tsc + width` around it.
CalibrationPoint point(std::uint64_t reference, std::uint64_t tsc, std::uint64_t width) {
  return {reference, tsc, tsc + width};
}

TEST(CalibrationBetween, FindsTheRateTheUncertaintyAndTheScale) {
  struct Case {
    const char* name = "";
    std::uint64_t reference_frequency = 0;
    CalibrationPoint start;
    CalibrationPoint stop;
    double frequency_hz = 0.0;
    double uncertainty_ppm = 0.0;
    bool trusted = false;
    bool on_the_clock = true;  // the start's reference ticks are the monotonic clock's (below 2^64 ns)
  };
  const auto cases = std::to_array<Case>({
      // 20 ms of a 10 MHz reference and a 2596.126 MHz counter, which does
      // not divide by it: 51922520 ticks, each end known to 52 ticks.
      {"10 MHz against 2596.126 MHz", 10000000, point(5000, 1000000, 104), point(205000, 52922520, 104),
       2596126000.0, 104.0 / 51922520 * 1e6, true, true},
      // The ACPI timer's 3.579545 MHz, as older systems' performance
      // counter: 71591 ticks are 20.000 ms; a 3 GHz counter.
      {"3.579545 MHz against 3 GHz", 3579545, point(0, 0, 40), point(71591, 60000083, 40), 3e9,
       40.0 / 60000083 * 1e6, true, true},
      // The TSC wraps around 2^64 between the ends.
      {"a counter that wraps", 10000000, point(7, UINT64_MAX - 1000000, 200),
       point(200007, UINT64_MAX - 1000000 + 60000000, 200), 3e9, 200.0 / 60000000 * 1e6, true, true},
      // And the reference does (which a monotonic clock's counter, starting
      // at 0 at boot, would take millennia to).
      {"a reference that wraps", 10000000, point(UINT64_MAX - 99999, 0, 200), point(100000, 60000000, 200),
       3e9, 200.0 / 60000000 * 1e6, true, false},
      // 10 us: the ends' widths are 3% of the ticks between them.
      {"too short to trust", 10000000, point(0, 0, 1000), point(100, 30000, 1000), 3e9, 1000.0 / 30000 * 1e6,
       false, true},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TscCalibration calibration = calibration_between(c.start, c.stop, c.reference_frequency);
    EXPECT_NEAR(calibration.frequency_hz, c.frequency_hz, c.frequency_hz * 1e-6);
    EXPECT_NEAR(calibration.uncertainty_ppm, c.uncertainty_ppm, c.uncertainty_ppm * 1e-9);
    EXPECT_EQ(calibration.trusted, c.trusted);
    // The scale starts at the start's midpoint, on the reference's
    // nanoseconds, and a second of the counter's ticks is a second.
    const std::uint64_t origin = c.start.tsc_low + (c.start.tsc_high - c.start.tsc_low) / 2;
    EXPECT_EQ(calibration.scale.origin_ticks, origin);
    if (!c.on_the_clock) {
      continue;
    }
    EXPECT_EQ(calibration.scale.origin_ns,
              ticks_to_nanoseconds(c.start.reference_ticks, c.reference_frequency));
    const auto one_second = static_cast<std::uint64_t>(std::llround(calibration.frequency_hz));
    const std::uint64_t second =
        calibration.scale.nanoseconds(origin + one_second) - calibration.scale.origin_ns;
    EXPECT_NEAR(static_cast<double>(second), 1e9, 1.0);
  }
}

TEST(CalibrationBetween, NothingMeasuredIsNeitherARateNorTrusted) {
  struct Case {
    const char* name = "";
    CalibrationPoint start;
    CalibrationPoint stop;
    std::uint64_t reference_frequency = 0;
  };
  const auto cases = std::to_array<Case>({
      {"the reference did not advance", point(500, 0, 10), point(500, 90000, 10), 10000000},
      {"the counter did not advance", point(500, 7, 0), point(900, 7, 0), 10000000},
      {"no reference frequency", point(500, 0, 10), point(900, 90000, 10), 0},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TscCalibration calibration = calibration_between(c.start, c.stop, c.reference_frequency);
    EXPECT_FALSE(calibration.trusted);
    EXPECT_EQ(calibration.frequency_hz, 0.0);
    EXPECT_EQ(calibration.uncertainty_ppm, std::numeric_limits<double>::infinity());
  }
}

// Two counters on one scripted time: every read of either takes `read_ns`
// nanoseconds; the reference runs at `reference_hz`, the TSC at
// `tsc_per_ms` ticks a millisecond from `tsc_start`.
struct ScriptedCounters {
  std::uint64_t now_ns = 1000000;
  std::uint64_t read_ns = 30;
  std::uint64_t reference_hz = 10000000;
  std::uint64_t tsc_per_ms = 2596126;
  std::uint64_t tsc_start = 0;
  bool reference_stands = false;
  std::uint64_t reads = 0;

  static ScriptedCounters& of(void* context) { return *static_cast<ScriptedCounters*>(context); }
  static std::uint64_t reference(void* context) {
    ScriptedCounters& script = of(context);
    script.now_ns += script.read_ns;
    ++script.reads;
    return script.reference_stands ? 42 : script.now_ns * script.reference_hz / NANOS_PER_SECOND;
  }
  static std::uint64_t tsc(void* context) {
    ScriptedCounters& script = of(context);
    script.now_ns += script.read_ns;
    ++script.reads;
    return script.tsc_start +
           static_cast<std::uint64_t>(static_cast<Uint128>(script.now_ns) * script.tsc_per_ms / 1000000);
  }
  CalibrationCounters counters() { return {reference, tsc, this, reference_hz}; }
};

TEST(CalibrateTsc, FindsTheRateOfScriptedCountersWithinItsUncertainty) {
  ScriptedCounters script;
  script.tsc_start = UINT64_MAX - 10000000;  // and the TSC wraps on the way
  const std::optional<TscCalibration> calibration = calibrate_tsc(script.counters(), CALIBRATION_NS);
  ASSERT_TRUE(calibration);
  EXPECT_TRUE(calibration->trusted);
  // Each edge is known to three reads of 30 ns, about 230 ticks: some 6 ppm
  // of 20 ms at either end.
  EXPECT_GT(calibration->uncertainty_ppm, 0.0);
  EXPECT_LE(calibration->uncertainty_ppm, 15.0);
  const double expected = 2596126000.0;
  EXPECT_LE(std::fabs(calibration->frequency_hz - expected) / expected * 1e6, calibration->uncertainty_ppm);
  EXPECT_GE(calibration->duration_ns, CALIBRATION_NS);
  EXPECT_LT(calibration->duration_ns, CALIBRATION_NS + 10000);
}

TEST(CalibrateTsc, AReferenceThatStandsStillGivesNoCalibrationWithinItsBound) {
  ScriptedCounters script;
  script.reference_stands = true;
  EXPECT_FALSE(calibration_point(script.counters()));
  EXPECT_FALSE(calibrate_tsc(script.counters(), CALIBRATION_NS));
  // A million readings of each counter's pair, then it gave up.
  EXPECT_LT(script.reads, 10000000U);
}

// Counters that read from lists: the reference's values and the TSC's, in
// order.
struct ListedCounters {
  std::vector<std::uint64_t> references;
  std::vector<std::uint64_t> tscs;
  std::size_t next_reference = 0;
  std::size_t next_tsc = 0;

  static ListedCounters& of(void* context) { return *static_cast<ListedCounters*>(context); }
  static std::uint64_t reference(void* context) {
    ListedCounters& list = of(context);
    return list.references.at(list.next_reference++);
  }
  static std::uint64_t tsc(void* context) {
    ListedCounters& list = of(context);
    return list.tscs.at(list.next_tsc++);
  }
  CalibrationCounters counters() { return {reference, tsc, this, 10000000}; }

  // An edge of the reference from `ticks` - 1 to `ticks`, the TSC reading
  // `width` from before the last unchanged reading to after the first
  // changed one: the TSC before the first reading of the reference, then
  // two pairs around the reference's two readings (unchanged, then changed).
  void add_edge(std::uint64_t ticks, std::uint64_t start, std::uint64_t width) {
    references.insert(references.end(), {ticks - 1, ticks - 1, ticks});
    tscs.insert(tscs.end(), {start, start + 10, start + 20, start + width - 10, start + width + 10});
  }
};

// One reading slow (the system took the CPU between two reads) widens its
// edge: of the edges the point watches, the narrowest is kept, wherever the
// slow one comes.
TEST(CalibrationPoint, KeepsTheNarrowestEdgeWhereverASlowReadingComes) {
  const std::array<std::uint64_t, 5> widths = {60, 50, 40, 55, 45};
  for (std::size_t slow = 0; slow < widths.size(); ++slow) {
    SCOPED_TRACE(slow);
    ListedCounters list;
    std::size_t narrowest = 0;
    std::uint64_t narrowest_width = UINT64_MAX;
    for (std::size_t edge = 0; edge < widths.size(); ++edge) {
      const std::uint64_t width = edge == slow ? 5000 : widths.at(edge);
      list.add_edge(1000 * (edge + 1), 100000 * (edge + 1), width);
      if (width < narrowest_width) {
        narrowest = edge;
        narrowest_width = width;
      }
    }
    const std::optional<CalibrationPoint> point = calibration_point(list.counters());
    ASSERT_TRUE(point);
    const std::uint64_t start = 100000 * (narrowest + 1) + 10;
    EXPECT_EQ(*point, (CalibrationPoint{1000 * (narrowest + 1), start, start + narrowest_width}));
    EXPECT_EQ(list.next_reference, list.references.size());
  }
}

// CPUID's answers of a processor with an invariant TSC, and with one of the
// bits that say so taken away.
CpuidAnswers answers(bool tsc = true, bool invariant = true, std::uint32_t max_extended = 0x80000008U) {
  CpuidAnswers a;
  a.max_leaf = 0x10;
  a.leaf_1_edx = tsc ? 1U << 4U : 0;
  a.max_extended_leaf = max_extended;
  a.extended_7_edx = invariant ? 1U << 8U : 0;
  return a;
}

TEST(ChooseClock, TheInvariantCounterOnlyWhereCpuidSaysSoAndTheCalibrationHolds) {
  ScriptedCounters script;
  ClockCandidates offered;
  offered.monotonic_source = "QueryPerformanceCounter";
  offered.monotonic_resolution_ns = 100;
  offered.tsc_counters = script.counters();
  ClockCandidates not_offered = offered;
  not_offered.tsc_counters.reset();
  not_offered.not_offered = "not used here";
  struct Case {
    const char* name = "";
    std::optional<CpuidAnswers> cpuid;
    const ClockCandidates* candidates = nullptr;
    std::uint64_t calibration_ns = CALIBRATION_NS;
    std::string tsc;  // a final '*' matches any rest
    bool uses_tsc = false;
    bool noted = false;
  };
  const auto cases = std::to_array<Case>({
      {"not x86-64", std::nullopt, &offered, CALIBRATION_NS,
       "no time-stamp counter known on this processor (not x86-64); not used"},
      {"no counter", answers(false), &offered, CALIBRATION_NS, "no time-stamp counter (CPUID); not used"},
      {"no leaf that tells", answers(true, true, 0x80000004U), &offered, CALIBRATION_NS,
       "the processor does not say whether its time-stamp counter is invariant (CPUID); not used"},
      {"not invariant", answers(true, false), &offered, CALIBRATION_NS,
       "not invariant (CPUID): its rate may change with the power state; not used"},
      {"not offered", answers(), &not_offered, CALIBRATION_NS, "invariant (CPUID); not used here"},
      {"too short a calibration", answers(), &offered, 1000,
       "invariant (CPUID); not used: its calibration was uncertain by *", false, true},
      {"invariant and calibrated", answers(), &offered, CALIBRATION_NS,
       "invariant (CPUID); used, read with " + std::string(counter_reading_text()), true, false},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClockChoice choice = choose_clock(c.cpuid, *c.candidates, c.calibration_ns);
    EXPECT_EQ(choice.uses_tsc, c.uses_tsc);
    const std::string_view expected = c.tsc;
    if (expected.ends_with('*')) {
      EXPECT_TRUE(choice.tsc.starts_with(expected.substr(0, expected.size() - 1))) << choice.tsc;
    } else {
      EXPECT_EQ(choice.tsc, expected);
    }
    EXPECT_EQ(!choice.note.empty(), c.noted) << choice.note;
    if (c.uses_tsc) {
      EXPECT_EQ(choice.source, "TSC (" + std::string(counter_reading_text()) +
                                   "), calibrated against QueryPerformanceCounter");
      EXPECT_EQ(choice.claimed_resolution_ns, 1U);
      ASSERT_TRUE(choice.calibration);
      EXPECT_TRUE(choice.calibration->trusted);
      EXPECT_EQ(choice.clock.scale(), choice.calibration->scale);
    } else {
      EXPECT_EQ(choice.source, "QueryPerformanceCounter, " + std::string(monotonic_fence_text()));
      EXPECT_EQ(choice.claimed_resolution_ns, 100U);
    }
  }
}

TEST(ChooseClock, AReferenceThatDoesNotAdvanceKeepsTheMonotonicClockWithANote) {
  ScriptedCounters script;
  script.reference_stands = true;
  ClockCandidates offered;
  offered.monotonic_source = "QueryPerformanceCounter";
  offered.tsc_counters = script.counters();
  const ClockChoice choice = choose_clock(answers(), offered, CALIBRATION_NS);
  EXPECT_FALSE(choice.uses_tsc);
  EXPECT_EQ(choice.note,
            "The time-stamp counter was not used: QueryPerformanceCounter did not advance while the profile "
            "calibrated the counter against it, so the steps were read with QueryPerformanceCounter.");
}

// A clock whose true time moves by an uneven amount at each reading (13 to
// 41 ns, as readings and the spin between them take) and reads it rounded
// down to its step, in tenths of a nanosecond.
struct SteppedClock {
  std::uint64_t step_tenths = 10;
  std::uint64_t true_tenths = 123456789;
  std::uint64_t reads = 0;

  static ClockReading read(const ProfileClock& clock) {
    SteppedClock& script = *static_cast<SteppedClock*>(clock.context());
    script.true_tenths += 10 * (13 + (script.reads * 7919) % 29);
    ++script.reads;
    if (script.step_tenths == 0) {
      return ClockReading{5000};  // it stands still
    }
    return ClockReading{script.true_tenths / script.step_tenths * script.step_tenths / 10};
  }
};

TEST(ClockGranularity, IsTheStepAScriptedClockMovesIn) {
  struct Case {
    std::uint64_t step_tenths = 0;
    std::optional<std::uint64_t> granularity_ns;
  };
  const auto cases = std::to_array<Case>({
      {10, 1},
      {100, 10},
      {1000, 100},
      // Not a whole number of nanoseconds: the differences are 10 or 11, 20
      // or 21, ... apart.
      {104, 10},
      {0, std::nullopt},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step_tenths);
    SteppedClock script{c.step_tenths};
    const ProfileClock clock(SteppedClock::read, &script);
    EXPECT_EQ(clock_granularity_ns(clock), c.granularity_ns);
    EXPECT_EQ(script.reads, 2 * GRANULARITY_PAIRS);
  }
}

TEST(GranularityOf, LeavesOutTheRareDifferencesOfInterruptedReadings) {
  std::vector<std::uint64_t> differences;
  for (std::uint64_t i = 0; i < 10000; ++i) {
    differences.push_back(i % 3 == 0 ? 20 : 30);
  }
  // A few readings interrupted, each by its own time: fewer than one in a
  // thousand of each.
  for (const std::uint64_t late : {15001U, 15013U, 16007U, 40000U, 41003U, 52000U}) {
    differences.push_back(late);
  }
  EXPECT_EQ(granularity_of(differences), 10U);
  // A clock read faster than it moves: most differences are 0.
  EXPECT_EQ(granularity_of({0, 0, 0, 100, 0, 0, 100, 0, 200, 0, 100, 200}), 100U);
  // One cluster only: the clock moved by one amount each time.
  EXPECT_EQ(granularity_of({279, 279, 280, 279, 280, 279}), 279U);
  EXPECT_EQ(granularity_of({}), std::nullopt);
  EXPECT_EQ(granularity_of({0, 0, 0, 0}), std::nullopt);
}

// The differences of a clock that moves in 1 ns but takes about 20 ns to
// read spread over a few consecutive nanoseconds; a clock of a coarser step
// read with a jitter of a nanosecond shows pairs of them; a value counts
// only when it is not rare (at least twice, and in one pair in a thousand).
TEST(GranularityOf, ConsecutiveNanosecondsAreAFineClockOnlyFromThreeCommonOnes) {
  // `count` of each value of `values`.
  const auto repeated = [](std::vector<std::uint64_t> values, std::size_t count) {
    std::vector<std::uint64_t> differences;
    for (std::size_t i = 0; i < count; ++i) {
      differences.insert(differences.end(), values.begin(), values.end());
    }
    return differences;
  };
  const auto with = [](std::vector<std::uint64_t> differences, std::uint64_t value, std::size_t count) {
    differences.insert(differences.end(), count, value);
    return differences;
  };
  const struct {
    const char* name;
    std::vector<std::uint64_t> differences;
    std::optional<std::uint64_t> granularity_ns;
  } cases[] = {
      {"three consecutive", repeated({20, 21, 22}, 1000), 1},
      {"five consecutive", repeated({19, 20, 21, 22, 23}, 1000), 1},
      {"two consecutive", repeated({20, 21}, 1000), 20},
      {"two pairs of two", repeated({20, 21, 40, 41}, 1000), 20},
      // The typical gap between the clusters, not the smallest.
      {"clusters 10 ns apart but one", repeated({20, 25, 35, 45, 55}, 1000), 10},
      // 10010 differences: a value must occur 10 times.
      {"a third as often as one in a thousand", with(repeated({20, 21}, 5000), 22, 10), 1},
      {"a third rarer than that", with(repeated({20, 21}, 5000), 22, 9), 20},
      // A few differences: a value must occur twice.
      {"three consecutive, each once", {5, 6, 7, 30, 30, 30}, 30},
      {"three consecutive, each twice", {5, 6, 7, 5, 6, 7, 30, 30}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(granularity_of(c.differences), c.granularity_ns);
  }
}

}  // namespace
}  // namespace quendrix
