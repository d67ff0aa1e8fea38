// The profiling runs.
//
// Barrier discipline, as in the benchmark run: the sensor array's address
// goes through opaque_barrier before every step, so no reading (and no sine)
// can be hoisted out of the loop; in the warm-up the actuator bank goes
// through the barrier after every step, since nothing else reads it there.
//
// In a timed step the work must stay between its two clock readings. The
// readings are calls the compiler cannot see into, so it keeps the loads of
// the sensors (whose address has escaped through the barrier) and the sine
// calls in order with them; but the arithmetic after the last sine (the
// controller, actuator 0 and the checksum) works on locals only and could be
// moved past the second reading. Passing the checksum through the barrier
// before that reading pins all of it: the checksum depends on every part of
// the step.
#include "profile/profiler.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "bench/library_sine.hpp"
#include "model/control_loop.hpp"
#include "model/opaque_barrier.hpp"
#include "profile/platform.hpp"
#include "report/number_format.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t PROGRESS_DELAY_NS = 1000000000;  // nothing in the first second
constexpr std::uint64_t PROGRESS_PERIOD_NS = 250000000;  // then at most 4 times a second

// Readings taken before the clock's cost is measured, so that its code and
// data are warm: a hundredth of the measured pairs.
constexpr std::uint64_t CLOCK_WARMUP_READINGS = CLOCK_PAIRS / 100;

// The same saturation as the clock's elapsed time: never negative.
constexpr std::uint64_t nanoseconds_between(ClockReading start, ClockReading stop) noexcept {
  return stop.nanoseconds > start.nanoseconds ? stop.nanoseconds - start.nanoseconds : 0;
}

// What the runs share: the clock, the progress line and how far they got.
struct RunContext {
  const MonotonicClock& clock;
  ProgressLine& progress;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t run = 0;
  std::uint64_t runs = 0;

  void advance(std::uint64_t steps) {
    done += steps;
    progress.update(done, total, run, runs, clock.now());
  }
};

void measure_clock(const MonotonicClock& clock, LatencyHistogram& histogram) {
  for (std::uint64_t i = 0; i < CLOCK_WARMUP_READINGS; ++i) {
    static_cast<void>(clock.now());
  }
  for (std::uint64_t i = 0; i < CLOCK_PAIRS; ++i) {
    const ClockReading first = clock.now();
    const ClockReading second = clock.now();
    histogram.record(nanoseconds_between(first, second));
  }
}

void warm_up(const SensorArray& sensors, PidController& controller, ActuatorBank& actuators,
             std::uint64_t steps, RunContext& context) {
  std::uint64_t done = 0;
  while (done < steps) {
    const std::uint64_t chunk = std::min(TIMED_CHUNK, steps - done);
    for (std::uint64_t i = 0; i < chunk; ++i) {
      const SensorArray* input = &sensors;
      opaque_barrier(input);
      control_step(*input, controller, actuators);
      opaque_barrier(actuators);
    }
    done += chunk;
    context.advance(chunk);
  }
}

// The 64 library sine calls of one sensor reading, with the same arguments,
// computed as in the reading from the phase step that went through the
// barrier, and nothing else: no product, no sum. Each result goes through
// the barrier, so that no call can be dropped as unused.
inline void sine_set() noexcept {
  double phase_step = PHASE_STEP;
  opaque_barrier(phase_step);
  for (std::size_t i = 0; i < SENSOR_COUNT; ++i) {
    const double argument = static_cast<double>(i) * phase_step;
    double sine = std::sin(argument);
    opaque_barrier(sine);
  }
}

void measure_bound(std::uint64_t sets, LatencyHistogram& histogram, const MonotonicClock& clock) {
  for (std::uint64_t i = 0; i < sets; ++i) {
    const ClockReading start = clock.now();
    sine_set();
    const ClockReading stop = clock.now();
    histogram.record(nanoseconds_between(start, stop));
  }
}

// A run: the warm-up, then the timed steps in chunks; after each chunk, the
// bound's sets for it. The sets lie between steps, outside every step's two
// readings, and touch no state of the model.
RunResult timed_run(std::uint64_t warmup, std::uint64_t iterations, LatencyHistogram& histogram,
                    LatencyHistogram& bound, RunContext& context) {
  const MonotonicClock& clock = context.clock;
  // Not const: the barrier tells the compiler that this memory may change,
  // which it may not assume of a const object.
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;

  warm_up(sensors, controller, actuators, warmup, context);

  histogram.clear();
  bound.clear();
  double checksum = 0.0;
  std::uint64_t done = 0;
  while (done < iterations) {
    const std::uint64_t chunk = std::min(TIMED_CHUNK, iterations - done);
    for (std::uint64_t i = 0; i < chunk; ++i) {
      const ClockReading start = clock.now();
      const SensorArray* input = &sensors;
      opaque_barrier(input);
      control_step(*input, controller, actuators);
      checksum = checksum + actuators.at(0);
      opaque_barrier(checksum);
      const ClockReading stop = clock.now();
      histogram.record(nanoseconds_between(start, stop));
    }
    done += chunk;
    const std::uint64_t sets = bound_sets_after(chunk);
    measure_bound(sets, bound, clock);
    context.advance(chunk + sets);
  }

  return run_result(histogram, bound, checksum);
}

}  // namespace

RunResult run_result(const LatencyHistogram& steps, const LatencyHistogram& bound, double checksum) noexcept {
  RunResult result;
  result.steps = summarize(steps);
  result.checksum = checksum;
  result.bound_mean_ns = bound.mean();
  return result;
}

std::uint64_t bound_sets_after(std::uint64_t steps) noexcept {
  return steps == 0 ? 0 : std::max<std::uint64_t>(1, steps / STEPS_PER_BOUND_SET);
}

std::uint64_t bound_sets_per_run(std::uint64_t iterations) noexcept {
  return iterations / TIMED_CHUNK * bound_sets_after(TIMED_CHUNK) +
         bound_sets_after(iterations % TIMED_CHUNK);
}

std::uint64_t total_steps(const RunOptions& options) noexcept {
  return options.repetitions * (options.warmup + options.iterations + bound_sets_per_run(options.iterations));
}

std::unique_ptr<ProfileResults> run_profile(const RunOptions& options, const ProfileSetup& setup,
                                            ProgressLine& progress) {
  // The sine the steps and the bound call is found before the first of them.
  prepare_library_sine();
  const MonotonicClock clock;
  auto results = std::make_unique<ProfileResults>();
  results->options = options;
  results->setup = setup;
  results->runs.reserve(options.repetitions);

  RunContext context{clock, progress};
  context.total = total_steps(options);
  context.runs = options.repetitions;

  // Read outside every timed loop, once before and once after them all.
  const std::optional<std::uint64_t> cpu_start = thread_cpu_time_ns();
  const ClockReading start = clock.now();
  measure_clock(clock, results->clock);

  // A run's histograms are cleared for every run and merged into the whole:
  // recording goes into memory that was set aside before the first run.
  struct RunHistograms {
    LatencyHistogram steps;
    LatencyHistogram bound;
  };
  const auto run_histograms = std::make_unique<RunHistograms>();
  for (std::uint64_t run = 1; run <= options.repetitions; ++run) {
    context.run = run;
    results->runs.push_back(
        timed_run(options.warmup, options.iterations, run_histograms->steps, run_histograms->bound, context));
    results->steps.merge(run_histograms->steps);
    results->bound.merge(run_histograms->bound);
  }

  results->wall_ns = nanoseconds_between(start, clock.now());
  const std::optional<std::uint64_t> cpu_stop = thread_cpu_time_ns();
  if (cpu_start && cpu_stop) {
    results->cpu_ns = *cpu_stop > *cpu_start ? *cpu_stop - *cpu_start : 0;
  }
  progress.finish();
  return results;
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, std::uint64_t run, std::uint64_t runs,
                          ClockReading now) {
  if (!enabled_) {
    return;
  }
  if (!started_) {
    started_ = true;
    start_ = now;
    last_ = now;
    return;
  }
  if (nanoseconds_between(start_, now) < PROGRESS_DELAY_NS ||
      (drawn_ && nanoseconds_between(last_, now) < PROGRESS_PERIOD_NS)) {
    return;
  }
  last_ = now;
  drawn_ = true;
  const std::uint64_t percent = total == 0 ? 100 : std::min<std::uint64_t>(done * 100 / total, 100);
  std::string line = "\rquendrix-profile: run ";
  line += format_integer(static_cast<std::int64_t>(run)).view();
  line += " of ";
  line += format_integer(static_cast<std::int64_t>(runs)).view();
  line += ", ";
  line += format_integer(static_cast<std::int64_t>(percent)).view();
  line += "% of all steps ";
  write_(line);
}

void ProgressLine::finish() noexcept {
  if (drawn_) {
    // Spaces over the longest line, then back to the start of the line.
    write_("\r                                                            \r");
    drawn_ = false;
  }
}

}  // namespace quendrix
