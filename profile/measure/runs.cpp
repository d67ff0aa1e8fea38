// The profiling runs. Every step is the benchmark's (bench/step.hpp): the
// warm-up its warm_up, every timed step timed_step or, back to back,
// step_to_next_reading (timed_step.hpp), which also keep the step's work
// between its readings.
#include "profile/measure/runs.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "bench/library_sine.hpp"
#include "model/control_loop.hpp"
#include "model/opaque_barrier.hpp"
#include "model/uint128.hpp"
#include "profile/measure/granularity.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/timed_step.hpp"
#include "profile/measure/timer.hpp"

namespace quendrix {
namespace {

// Readings taken before the clock's cost is measured, so that its code and
// data are warm: a hundredth of the measured pairs.
constexpr std::uint64_t CLOCK_WARMUP_READINGS = CLOCK_PAIRS / 100;

// What a run does, from the options: its timed steps are those of
// `schedule`, back to back when it has no period.
struct RunPlan {
  std::uint64_t warmup = 0;
  PeriodicSchedule schedule;
  bool prefault = false;  // touch the stack before the timed steps

  // The time a run's timed steps are planned to take, 0 when back to back
  // for a count of steps.
  [[nodiscard]] std::uint64_t planned_ns() const noexcept {
    if (schedule.duration_ns != 0) {
      return schedule.duration_ns;
    }
    if (schedule.period_ns == 0) {
      return 0;
    }
    return schedule.steps > UINT64_MAX / schedule.period_ns ? UINT64_MAX
                                                            : schedule.steps * schedule.period_ns;
  }
};

RunPlan plan_of(const RunOptions& options) {
  RunPlan plan;
  plan.warmup = options.warmup;
  plan.schedule.period_ns = options.period_ns.value_or(0);
  plan.schedule.deadline_ns = deadline_of(options);
  plan.schedule.steps = options.duration_ns ? UINT64_MAX : options.iterations;
  plan.schedule.duration_ns = options.duration_ns.value_or(0);
  plan.schedule.break_above_ns = options.break_above_ns.value_or(0);
  plan.prefault = options.mlock;
  return plan;
}

// A run's histograms, set aside once before the first run and cleared for
// each: the steps' three figures and the bound's sets.
struct RunHistograms {
  PeriodicHistograms steps;
  LatencyHistogram bound;
};

// What the runs share: the clock, the progress line and how far they got.
struct RunContext {
  RunContext(const ProfileClock& the_clock, ProgressLine& the_progress) noexcept
      : clock(the_clock), progress(the_progress) {}

  const ProfileClock& clock;
  ProgressLine& progress;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t run = 0;
  std::uint64_t runs = 0;
  // Runs of a known time show time rather than steps.
  std::uint64_t planned_run_ns = 0;
  ClockReading run_start;
  ClockReading profile_start;

  void advance(std::uint64_t steps) {
    done += steps;
    const ClockReading now = clock.now();
    if (planned_run_ns == 0) {
      progress.update(done, total, run, runs, now);
    } else {
      show_time(now);
    }
  }

  // The progress of a run of a known time at `now`, a reading taken anyway.
  void show_time(ClockReading now) {
    if (!progress.enabled()) {
      return;
    }
    const std::uint64_t run_elapsed = nanoseconds_between(run_start, now);
    const std::uint64_t left = planned_run_ns > run_elapsed ? planned_run_ns - run_elapsed : 0;
    // 128 bits, so that a planned time of centuries cannot wrap.
    const Uint128 remaining = Uint128{left} + Uint128{runs - run} * planned_run_ns;
    progress.update_time(nanoseconds_between(profile_start, now),
                         remaining > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(remaining), run,
                         runs, now);
  }
};

void measure_clock(const ProfileClock& clock, LatencyHistogram& histogram) {
  for (std::uint64_t i = 0; i < CLOCK_WARMUP_READINGS; ++i) {
    static_cast<void>(clock.now());
  }
  for (std::uint64_t i = 0; i < CLOCK_PAIRS; ++i) {
    const ClockReading first = clock.now();
    const ClockReading second = clock.now();
    histogram.record(nanoseconds_between(first, second));
  }
}

// The warm-up, in chunks, so that the progress line moves during a long one.
void warm_up_in_chunks(const LoopParts& loop, std::uint64_t steps, RunContext& context) {
  std::uint64_t done = 0;
  while (done < steps) {
    const std::uint64_t chunk = std::min(TIMED_CHUNK, steps - done);
    warm_up(loop, chunk);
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

// Periodic: each set between two readings of its own, as the steps are.
void measure_bound(std::uint64_t sets, LatencyHistogram& histogram, const ProfileClock& clock) {
  for (std::uint64_t i = 0; i < sets; ++i) {
    const ClockReading start = clock.now();
    sine_set();
    const ClockReading stop = clock.now();
    histogram.record(nanoseconds_between(start, stop));
  }
}

// Back to back: the sets as the steps are timed, each reading ending one
// set and starting the next, so that a set's time holds one reading and one
// record, as a step's does.
void measure_bound_back_to_back(std::uint64_t sets, LatencyHistogram& histogram, const ProfileClock& clock) {
  if (sets == 0) {
    return;
  }
  ClockReading start = clock.now();
  for (std::uint64_t i = 0; i < sets; ++i) {
    sine_set();
    const ClockReading stop = clock.now();
    histogram.record(nanoseconds_between(start, stop));
    start = stop;
  }
}

// What a run back to back does with each step after the step's last
// reading, and so inside the next step's time: the step's time into the
// histogram, and in a watched run (for a time, or with a break threshold)
// into the ring of recent steps and the test whether the run ends.
// measure_bookkeeping times it alone.
struct StepBook {
  LatencyHistogram& compute;
  RecentSteps& recent;
  bool watched = false;
  ClockReading begin;  // a watched run's first reading
  std::uint64_t end_ns = UINT64_MAX;
  std::uint64_t break_above_ns = 0;
  bool broke = false;

  // Step `step` (from 1) ran from `start` to `stop`; returns whether the run
  // ends after it.
  bool note(std::uint64_t step, ClockReading start, ClockReading stop) noexcept {
    const std::uint64_t nanoseconds = nanoseconds_between(start, stop);
    compute.record(nanoseconds);
    if (!watched) {
      return false;
    }
    recent.push({step, nanoseconds_between(begin, start), 0, nanoseconds, nanoseconds});
    broke = break_above_ns != 0 && nanoseconds > break_above_ns;
    return broke || stop.nanoseconds >= end_ns;
  }
};

StepBook book_of(const PeriodicSchedule& schedule, RunHistograms& histograms, RecentSteps& recent) {
  const bool watched = schedule.duration_ns != 0 || schedule.break_above_ns != 0;
  return {histograms.steps.compute, recent, watched, ClockReading{}, UINT64_MAX, schedule.break_above_ns};
}

// A step's time in the bookkeeping's test, about a step's.
constexpr std::uint64_t MADE_UP_STEP_NS = 700;
constexpr std::uint64_t MADE_UP_SPREAD = 63;

// The bookkeeping of a step back to back, alone: BOOKKEEPING_STEPS steps of
// made-up times (about a step's, and varied, so that they fall into the
// buckets steps fall into) noted as the runs note them, between two
// readings; in ns per step. It fills the run's histogram and ring, which
// every run clears before its steps.
double measure_bookkeeping(const PeriodicSchedule& schedule, RunHistograms& histograms, RecentSteps& recent,
                           const ProfileClock& clock) {
  StepBook book = book_of(schedule, histograms, recent);
  std::uint64_t time = 0;
  const ClockReading first = clock.now();
  for (std::uint64_t step = 1; step <= BOOKKEEPING_STEPS; ++step) {
    std::uint64_t step_ns = MADE_UP_STEP_NS + (step & MADE_UP_SPREAD);
    opaque_barrier(step_ns);
    const ClockReading start{time};
    time += step_ns;
    bool ended = book.note(step, start, ClockReading{time});
    opaque_barrier(ended);
  }
  const ClockReading last = clock.now();
  return static_cast<double>(nanoseconds_between(first, last)) / static_cast<double>(BOOKKEEPING_STEPS);
}

// The timed steps of `schedule` (which has no period) back to back, in
// chunks; after each chunk, the bound's sets for it. Within a chunk each
// reading ends a step and starts the next; the sets lie between chunks,
// outside every step's time, and touch no state of the model. A run for a
// time or with a break threshold looks at each step's figures after its
// last reading. Returns whether a step was above the threshold.
bool back_to_back_steps(const PeriodicSchedule& schedule, const LoopParts& loop, RunHistograms& histograms,
                        RecentSteps& recent, RunContext& context) {
  const ProfileClock& clock = context.clock;
  StepBook book = book_of(schedule, histograms, recent);
  std::uint64_t done = 0;
  bool ended = false;
  while (done < schedule.steps && !ended) {
    const std::uint64_t chunk = std::min(TIMED_CHUNK, schedule.steps - done);
    std::uint64_t steps = 0;
    ClockReading start = clock.now();
    if (done == 0) {
      book.begin = start;
      book.end_ns = schedule.duration_ns != 0 ? start.nanoseconds + schedule.duration_ns : UINT64_MAX;
    }
    while (steps < chunk && !ended) {
      const ClockReading stop = step_to_next_reading(clock, loop);
      ++steps;
      ended = book.note(done + steps, start, stop);
      start = stop;
    }
    done += steps;
    const std::uint64_t sets = bound_sets_after(steps);
    measure_bound_back_to_back(sets, histograms.bound, clock);
    context.advance(steps + sets);
  }
  return book.broke;
}

// The timed steps released on the period (periodic.hpp), one set of the
// bound after every STEPS_PER_BOUND_SET steps, and at least one. Returns
// whether a step was above the threshold.
bool periodic_run_steps(const RunPlan& plan, const LoopParts& loop, RunHistograms& histograms,
                        RecentSteps& recent, RunContext& context, SystemTimer& timer,
                        DeadlineCounts& deadline) {
  const ProfileClock& clock = context.clock;
  std::uint64_t sets = 0;
  const auto after_step = [&](std::uint64_t steps, ClockReading stop) {
    if (steps % STEPS_PER_BOUND_SET == 0) {
      measure_bound(1, histograms.bound, clock);
      ++sets;
    }
    context.show_time(stop);
  };
  const PeriodicOutcome outcome =
      periodic_steps(timer, loop, plan.schedule, histograms.steps, recent, after_step);
  if (sets == 0) {
    measure_bound(1, histograms.bound, clock);
    sets = 1;
  }
  context.done += outcome.steps + sets;
  deadline = outcome.deadline;
  return outcome.broke;
}

// A run: a fresh model, the warm-up, then the timed steps. Sets `broke`
// when a step was above the break threshold.
RunResult timed_run(const RunPlan& plan, RunHistograms& histograms, RecentSteps& recent, RunContext& context,
                    SystemTimer* timer, bool& broke) {
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  double checksum = 0.0;
  const LoopParts loop{sensors, controller, actuators, checksum};

  if (context.planned_run_ns != 0) {
    context.run_start = context.clock.now();
  }
  warm_up_in_chunks(loop, plan.warmup, context);

  histograms.steps.wakeup.clear();
  histograms.steps.compute.clear();
  histograms.steps.response.clear();
  histograms.bound.clear();
  recent.clear();
  if (plan.prefault) {
    prefault_stack();
  }
  DeadlineCounts deadline;
  broke = timer != nullptr ? periodic_run_steps(plan, loop, histograms, recent, context, *timer, deadline)
                           : back_to_back_steps(plan.schedule, loop, histograms, recent, context);

  RunResult result = summarize_run(histograms.steps.compute, histograms.bound, checksum);
  if (timer != nullptr) {
    result.wakeup = summarize(histograms.steps.wakeup);
    result.response = summarize(histograms.steps.response);
    result.deadline = deadline;
  }
  return result;
}

}  // namespace

RunResult summarize_run(const LatencyHistogram& steps, const LatencyHistogram& bound,
                        double checksum) noexcept {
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
  const ProfileClock& clock = setup.clock.clock;
  // The total's clock, the benchmark's.
  const MonotonicClock monotonic;
  auto results = std::make_unique<ProfileResults>();
  results->options = options;
  results->setup = setup;
  results->runs.reserve(options.repetitions);

  const RunPlan plan = plan_of(options);
  RunContext context(clock, progress);
  context.total = total_steps(options);
  context.runs = options.repetitions;
  context.planned_run_ns = plan.planned_ns();
  if (context.planned_run_ns != 0) {
    context.profile_start = clock.now();
  }

  // Read outside every timed loop, once before and once after them all.
  const std::optional<std::uint64_t> cpu_start = thread_cpu_time_ns();
  const ClockReading start = monotonic.now();
  measure_clock(clock, results->clock);
  results->clock_granularity_ns = clock_granularity_ns(clock);

  // The timer of a periodic run lives for the whole profile: on Linux it
  // holds the timer slack at its minimum.
  std::optional<SystemTimer> timer;
  if (plan.schedule.period_ns != 0) {
    timer.emplace(clock);
    results->periodic.emplace();
    results->periodic->timer = timer->mechanism();
  }

  // A run's histograms are cleared for every run and merged into the whole:
  // recording goes into memory that was set aside before the first run.
  const auto histograms = std::make_unique<RunHistograms>();
  RecentSteps recent;
  if (!timer) {
    results->bookkeeping_ns = measure_bookkeeping(plan.schedule, *histograms, recent, clock);
  }
  for (std::uint64_t run = 1; run <= options.repetitions; ++run) {
    context.run = run;
    bool broke = false;
    results->runs.push_back(timed_run(plan, *histograms, recent, context, timer ? &*timer : nullptr, broke));
    results->steps.merge(histograms->steps.compute);
    results->bound.merge(histograms->bound);
    if (results->periodic) {
      results->periodic->wakeup.merge(histograms->steps.wakeup);
      results->periodic->response.merge(histograms->steps.response);
      results->periodic->deadline.merge(results->runs.back().deadline);
    }
    if (broke) {
      BreakEvidence evidence;
      evidence.run = run;
      evidence.step = recent.at(recent.size() - 1);
      for (std::size_t i = 0; i + 1 < recent.size(); ++i) {
        evidence.before.push_back(recent.at(i));
      }
      results->broke = std::move(evidence);
      break;
    }
  }

  results->wall_ns = nanoseconds_between(start, monotonic.now());
  if (setup.clock.uses_tsc && setup.clock.calibration) {
    const TscCalibration& before = *setup.clock.calibration;
    if (const std::optional<CalibrationPoint> end = calibration_point(setup.clock.counters)) {
      results->run_calibration = calibration_between(before.start, *end, before.reference_frequency);
    }
  }
  const std::optional<std::uint64_t> cpu_stop = thread_cpu_time_ns();
  // A periodic run sleeps between its steps on purpose: there the CPU time
  // tells nothing of a stop (the wake-up latencies do).
  if (cpu_start && cpu_stop && !results->periodic) {
    results->cpu_ns = *cpu_stop > *cpu_start ? *cpu_stop - *cpu_start : 0;
  }
  progress.finish();
  return results;
}

}  // namespace quendrix
