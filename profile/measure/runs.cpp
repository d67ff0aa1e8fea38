// The profiling runs. Every step is the benchmark's (bench/step.hpp): the
// warm-up its warm_up, every timed step timed_step or, back to back,
// step_to_next_reading (timed_step.hpp), which also keep the step's work
// between its readings.
#include "profile/measure/runs.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/library_sine.hpp"
#include "model/control_loop.hpp"
#include "model/opaque_barrier.hpp"
#include "model/uint128.hpp"
#include "profile/measure/granularity.hpp"
#include "profile/measure/loop_threads.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/timed_step.hpp"
#include "profile/measure/timer.hpp"
#include "profile/measure/trace_marker.hpp"
#include "profile/text/number_text.hpp"
#include "report/run_failure.hpp"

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
  bool lock_memory = false;  // each loop locks its histograms, its ring and its stack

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
  plan.schedule.break_on_wakeup = options.break_on == BreakOn::wakeup;
  plan.lock_memory = options.mlock;
  return plan;
}

// The histograms a run records into, cleared for each run: the steps'
// compute times and the bound's sets, with a period the wake-up and
// response times (null back to back), and the counts by the microsecond of
// the histogram file (with no lines without one). A loop of one run records
// into its CPU's (or the profile's) own; a loop of several, into a set of
// its own (LoopHistograms), set aside once before its first run, which it
// merges into its CPU's after each run.
struct RunHistograms {
  LatencyHistogram* compute = nullptr;
  LatencyHistogram* bound = nullptr;
  LatencyHistogram* wakeup = nullptr;
  LatencyHistogram* response = nullptr;
  MicrosecondCounts* microseconds = nullptr;

  template <typename Each>
  void for_each(Each each) const {
    for (LatencyHistogram* histogram : {compute, bound, wakeup, response}) {
      if (histogram != nullptr) {
        each(*histogram);
      }
    }
  }

  void clear() const noexcept {
    for_each([](LatencyHistogram& histogram) { histogram.clear(); });
    microseconds->clear();
  }
};

// A loop's own histograms for its runs, when it has several.
struct LoopHistograms {
  LatencyHistogram compute;
  LatencyHistogram bound;
  LatencyHistogram wakeup;
  LatencyHistogram response;
  MicrosecondCounts microseconds;

  explicit LoopHistograms(std::uint64_t microsecond_lines) : microseconds(microsecond_lines) {}
};

// How a run's timed steps ended.
enum class RunEnd : std::uint8_t {
  completed,  // after its steps or its time
  broke,      // at a step above --break-above
  stopped,    // at a request to stop, or because another loop ended them all
};

// What the loops of a profile share: the clock, the plan, and with one
// loop per CPU the barrier at which they meet and the origin of their
// common schedule.
struct LoopsShared {
  const ProfileClock& clock;
  const RunPlan& plan;
  LoopBarrier* barrier = nullptr;  // null for one loop
  std::uint64_t offset_ns = 0;     // loop i's releases come offset_ns x i after the common ones
  std::uint64_t origin_ns = 0;     // of the run now going; set at the barrier
  const RunOptions* options = nullptr;
  TraceMarker* trace = nullptr;                     // with --trace-break
  std::optional<double>* bookkeeping_ns = nullptr;  // measured by loop 0 back to back
  std::atomic<bool> trace_marked{false};            // by the first loop that broke
  // With --mlock: what loop 0 locked, and the process's locked memory once
  // every loop has locked its own.
  std::optional<LoopMemory>* loop_memory = nullptr;
  std::optional<std::uint64_t> locked_after{};
  PinProbe probe{};  // reads a pinned loop's pin back after each run
};

// What one loop has while it runs: its place, where it publishes for the
// live line, and its own histograms and ring.
struct LoopContext {
  LoopsShared& shared;
  std::size_t index = 0;
  LiveFigures& live;
  const RunHistograms& histograms;
  RecentSteps& recent;
  std::uint64_t run = 0;

  // The loops meet (with one loop, nothing happens).
  void meet() const {
    if (shared.barrier != nullptr) {
      shared.barrier->arrive_and_wait();
    }
  }

  // Before the timed steps of a run: the loops meet, and the origin of
  // their releases is set, one period after the last of them arrived; the
  // origin of this loop's releases, or 0 for one loop (periodic.hpp then
  // sets it itself).
  std::uint64_t meet_for_origin() {
    if (shared.barrier == nullptr) {
      return 0;
    }
    LoopsShared& loops = shared;
    shared.barrier->arrive_and_wait(
        [&loops] { loops.origin_ns = loops.clock.now().nanoseconds + loops.plan.schedule.period_ns; });
    return shared.origin_ns + shared.offset_ns * index;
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

// What a warm-up timed of its steps: how many, and their time.
struct UnobservedSteps {
  std::uint64_t steps = 0;
  std::uint64_t ns = 0;
};

// The warm-up, in chunks, so that the live line moves during a long one and
// a request to stop is seen between them. Its first half is untimed; its
// second half (unobserved_steps_of) runs as quendrix-bench's timed phase
// does, each step with actuator 0 into a checksum of its own that the run's
// does not count, with a reading only before and after each chunk of
// TIMED_CHUNK steps (about a hundredth of a second): what a step costs when
// no reading observes it. The model's state afterwards is the same either
// way, so the run's steps and its checksum are those of the whole warm-up.
UnobservedSteps warm_up_in_chunks(const LoopParts& loop, std::uint64_t steps, LiveFigures& live,
                                  const ProfileClock& clock) {
  const std::uint64_t untimed = steps - unobserved_steps_of(steps);
  std::uint64_t done = 0;
  while (done < untimed && !stop_requested()) {
    const std::uint64_t chunk = std::min(TIMED_CHUNK, untimed - done);
    warm_up(loop, chunk);
    done += chunk;
    live.done.fetch_add(chunk, std::memory_order_relaxed);
  }
  double checksum = 0.0;
  const LoopParts unobserved{loop.sensors, loop.controller, loop.actuators, checksum};
  UnobservedSteps timed;
  while (done < steps && !stop_requested()) {
    const std::uint64_t chunk = std::min(TIMED_CHUNK, steps - done);
    const ClockReading start = clock.now();
    for (std::uint64_t i = 0; i < chunk; ++i) {
      checksummed_step(unobserved);
    }
    // The last step's arithmetic stays before the reading (timed_step.hpp).
    opaque_barrier(checksum);
    const ClockReading stop = clock.now();
    timed.steps += chunk;
    timed.ns += nanoseconds_between(start, stop);
    done += chunk;
    live.done.fetch_add(chunk, std::memory_order_relaxed);
  }
  return timed;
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
  MicrosecondCounts& microseconds;
  bool counted = false;  // the histogram file counts the steps by the microsecond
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
    if (counted) {
      microseconds.record(nanoseconds, step - 1);
    }
    if (!watched) {
      return false;
    }
    recent.push({step, nanoseconds_between(begin, start), 0, nanoseconds, nanoseconds});
    broke = break_above_ns != 0 && nanoseconds > break_above_ns;
    return broke || stop.nanoseconds >= end_ns;
  }
};

StepBook book_of(const PeriodicSchedule& schedule, const RunHistograms& histograms, RecentSteps& recent) {
  const bool watched = schedule.duration_ns != 0 || schedule.break_above_ns != 0;
  MicrosecondCounts& microseconds = *histograms.microseconds;
  return {*histograms.compute, recent,     microseconds,           microseconds.lines() != 0, watched,
          ClockReading{},      UINT64_MAX, schedule.break_above_ns};
}

// A step's time in the bookkeeping's test, about a step's.
constexpr std::uint64_t MADE_UP_STEP_NS = 700;
constexpr std::uint64_t MADE_UP_SPREAD = 63;

// The bookkeeping of a step back to back, alone: BOOKKEEPING_STEPS steps of
// made-up times (about a step's, and varied, so that they fall into the
// buckets steps fall into) noted as the runs note them, between two
// readings; in ns per step. It fills the run's histogram and ring, which
// every run clears before its steps.
double measure_bookkeeping(const PeriodicSchedule& schedule, const RunHistograms& histograms,
                           RecentSteps& recent, const ProfileClock& clock) {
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
// chunks; after each chunk, the bound's sets for it and the live line's
// figures. Within a chunk each reading ends a step and starts the next; the
// sets lie between chunks, outside every step's time, and touch no state of
// the model. A run for a time or with a break threshold looks at each
// step's figures after its last reading. A request to stop is looked at
// between chunks.
RunEnd back_to_back_steps(const PeriodicSchedule& schedule, const LoopParts& loop, LoopContext& context) {
  const ProfileClock& clock = context.shared.clock;
  StepBook book = book_of(schedule, context.histograms, context.recent);
  std::uint64_t done = 0;
  bool ended = false;
  while (done < schedule.steps && !ended) {
    if (stop_requested()) {
      return RunEnd::stopped;
    }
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
    measure_bound_back_to_back(sets, *context.histograms.bound, clock);
    context.live.done.fetch_add(steps + sets, std::memory_order_relaxed);
    context.live.steps.fetch_add(steps, std::memory_order_relaxed);
    LiveFigures::publish_max(context.live.worst_response_ns, book.compute.max());
  }
  return book.broke ? RunEnd::broke : RunEnd::completed;
}

// The timed steps released on the period (periodic.hpp), one set of the
// bound after every STEPS_PER_BOUND_SET steps, and at least one; the live
// line's figures after every step.
template <typename Timer>
RunEnd periodic_run_steps(const PeriodicSchedule& schedule, const LoopParts& loop, LoopContext& context,
                          Timer& timer, DeadlineCounts& deadline) {
  const ProfileClock& clock = context.shared.clock;
  LiveFigures& live = context.live;
  std::uint64_t sets = 0;
  const auto after_step = [&](const StepRecord& record, const DeadlineCounts& counts) {
    if (record.step % STEPS_PER_BOUND_SET == 0) {
      measure_bound(1, *context.histograms.bound, clock);
      ++sets;
    }
    live.steps.fetch_add(1, std::memory_order_relaxed);
    live.misses.store(counts.misses, std::memory_order_relaxed);
    LiveFigures::publish_max(live.worst_wakeup_ns, record.wakeup_ns);
    LiveFigures::publish_max(live.worst_response_ns, record.response_ns);
  };
  const PeriodicOutcome outcome =
      periodic_steps(timer, loop, schedule,
                     PeriodicRecord(*context.histograms.wakeup, *context.histograms.compute,
                                    *context.histograms.response, *context.histograms.microseconds),
                     context.recent, after_step);
  if (sets == 0) {
    measure_bound(1, *context.histograms.bound, clock);
    sets = 1;
  }
  live.done.fetch_add(outcome.steps + sets, std::memory_order_relaxed);
  deadline = outcome.deadline;
  if (outcome.broke) {
    return RunEnd::broke;
  }
  return outcome.stopped ? RunEnd::stopped : RunEnd::completed;
}

// A run: a fresh model, the warm-up, then the timed steps (the loops meet
// before them); `end` says how they ended.
RunResult timed_run(LoopContext& context, SystemTimer* timer, RunEnd& end) {
  const RunPlan& plan = context.shared.plan;
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  double checksum = 0.0;
  const LoopParts loop{sensors, controller, actuators, checksum};

  const UnobservedSteps unobserved = warm_up_in_chunks(loop, plan.warmup, context.live, context.shared.clock);

  const RunHistograms& histograms = context.histograms;
  histograms.clear();
  context.recent.clear();
  PeriodicSchedule schedule = plan.schedule;
  schedule.origin_ns = context.meet_for_origin();
  DeadlineCounts deadline;
  if (stop_requested()) {
    end = RunEnd::stopped;
  } else if (timer != nullptr) {
    end = periodic_run_steps(schedule, loop, context, *timer, deadline);
  } else {
    end = back_to_back_steps(schedule, loop, context);
  }

  RunResult result = summarize_run(*histograms.compute, *histograms.bound, checksum);
  result.unobserved_steps = unobserved.steps;
  result.unobserved_ns = unobserved.ns;
  if (timer != nullptr) {
    result.wakeup = summarize(*histograms.wakeup);
    result.response = summarize(*histograms.response);
    result.deadline = deadline;
  }
  return result;
}

// What one loop has measured over its runs. Its histograms are those of
// the whole profile for one loop, and its CPU's for one loop per CPU, set
// aside before the runs; a loop of one run records into them, one of
// several into a set of its own (histograms_of).
struct LoopOutcome {
  std::optional<unsigned> cpu;
  std::vector<RunResult> runs;
  LatencyHistogram* steps = nullptr;
  LatencyHistogram* bound = nullptr;
  std::optional<PeriodicResults>* periodic = nullptr;
  MicrosecondCounts* microseconds = nullptr;
  std::optional<BreakEvidence> broke;
  bool stopped = false;            // a run was cut short (not by its own break)
  std::optional<unsigned> pinned;  // the CPU its thread is pinned to
  std::optional<LostPin> lost_pin;
  std::uint64_t steps_done = 0;
  std::uint64_t last_run = 0;  // the last run it began, from 1
};

// A run's result and histograms, into its loop's: merged, unless the run
// recorded into the loop's own; its steps' numbers by the microsecond
// follow those of the runs before it, `steps_before` steps.
void keep_run(const RunResult& result, const RunHistograms& histograms, std::uint64_t steps_before,
              LoopOutcome& outcome) {
  outcome.runs.push_back(result);
  std::optional<PeriodicResults>& periodic = *outcome.periodic;
  if (histograms.compute != outcome.steps) {
    outcome.steps->merge(*histograms.compute);
    outcome.microseconds->merge(*histograms.microseconds, steps_before);
    outcome.bound->merge(*histograms.bound);
    if (periodic) {
      periodic->wakeup.merge(*histograms.wakeup);
      periodic->response.merge(*histograms.response);
    }
  }
  if (periodic) {
    periodic->deadline.merge(result.deadline);
  }
}

// Where the runs of a loop record: into the loop's outcome when it has one
// run, else into `own`, which it then allocates. Back to back no wake-up or
// response time is recorded.
RunHistograms histograms_of(LoopOutcome& outcome, std::uint64_t repetitions,
                            std::unique_ptr<LoopHistograms>& own) {
  std::optional<PeriodicResults>& periodic = *outcome.periodic;
  if (repetitions <= 1) {
    return {outcome.steps, outcome.bound, periodic ? &periodic->wakeup : nullptr,
            periodic ? &periodic->response : nullptr, outcome.microseconds};
  }
  own = std::make_unique<LoopHistograms>(outcome.microseconds->lines());
  return {&own->compute, &own->bound, periodic ? &own->wakeup : nullptr, periodic ? &own->response : nullptr,
          &own->microseconds};
}

// The step above the threshold, the last of `recent`, and the steps before
// it.
BreakEvidence evidence_of(std::uint64_t run, std::optional<unsigned> cpu, const RecentSteps& recent) {
  BreakEvidence evidence;
  evidence.run = run;
  evidence.cpu = cpu;
  evidence.step = recent.at(recent.size() - 1);
  for (std::size_t i = 0; i + 1 < recent.size(); ++i) {
    evidence.before.push_back(recent.at(i));
  }
  return evidence;
}

// With --mlock, before a loop's first run: its histograms, its ring and its
// stack, locked (nothing else is faulted in or locked for it); what it
// locked. A refusal raises RunFailure.
LoopMemory lock_loop_memory(const RunHistograms& histograms, const RecentSteps& recent,
                            std::optional<unsigned> cpu) {
  const auto refused = [cpu](std::string_view what, const SystemRefusal& refusal) {
    std::string loop = cpu ? "CPU " + decimal(*cpu) + "'s loop's " : std::string("the loop's ");
    return RunFailure({"--mlock: the system refused ", refusal.request, " of ", loop, what, ": ",
                       refusal.reason, "; ", refusal.remedy});
  };
  LoopMemory memory;
  memory.ring_bytes = sizeof recent;
  std::optional<SystemRefusal> refusal;
  const auto lock = [&](const void* address, std::size_t bytes) {
    LockedRange locked = lock_range(address, bytes);
    memory.locked_bytes += locked.locked_bytes;
    if (locked.refusal && !refusal) {
      refusal = std::move(locked.refusal);
    }
  };
  histograms.for_each([&](const LatencyHistogram& histogram) {
    memory.histogram_bytes += sizeof histogram;
    lock(&histogram, sizeof histogram);
  });
  for (const MicrosecondCounts::Block& block : histograms.microseconds->storage()) {
    memory.counts_bytes += block.bytes;
    lock(block.address, block.bytes);
  }
  if (refusal) {
    throw refused("histograms", *refusal);
  }
  // The ring lies in the caller's frame, which the stack's range holds up
  // to the ring's end.
  const LockedRange locked_stack = lock_stack_below(&recent, sizeof recent);
  if (locked_stack.refusal) {
    throw refused("stack and ring", *locked_stack.refusal);
  }
  memory.stack_bytes = locked_stack.locked_bytes;
  memory.locked_bytes += locked_stack.locked_bytes;
  return memory;
}

// With --mlock: the loop's memory locked (lock_loop_memory), loop 0's count
// of it kept, and once every loop has locked its own, the process's locked
// memory read.
void lock_and_count(LoopsShared& shared, std::size_t index, const RunHistograms& histograms,
                    const RecentSteps& recent, std::optional<unsigned> cpu) {
  const LoopMemory memory = lock_loop_memory(histograms, recent, cpu);
  if (index == 0 && shared.loop_memory != nullptr) {
    *shared.loop_memory = memory;
  }
  if (shared.barrier != nullptr) {
    LoopsShared& loops = shared;
    shared.barrier->arrive_and_wait([&loops] { loops.locked_after = locked_memory_bytes(); });
  } else {
    shared.locked_after = locked_memory_bytes();
  }
}

// A loop's pin to `cpu`, read back at the end of run `run`: lost when the
// thread may run elsewhere or runs elsewhere (where the system tells).
std::optional<LostPin> pin_lost(const PinProbe& probe, unsigned cpu, std::uint64_t run) {
  LostPin lost{cpu, run, probe.cpus != nullptr ? probe.cpus() : std::vector<unsigned>{},
               probe.current != nullptr ? probe.current() : std::nullopt};
  const bool elsewhere = !lost.allowed.empty() && lost.allowed != std::vector<unsigned>{cpu};
  if (elsewhere || (lost.ran_on && *lost.ran_on != cpu)) {
    return lost;
  }
  return std::nullopt;
}

// After run `run` of a pinned loop whose pin held so far: the pin read back.
void read_back_pin(const PinProbe& probe, std::uint64_t run, LoopOutcome& outcome) {
  if (outcome.pinned && !outcome.lost_pin) {
    outcome.lost_pin = pin_lost(probe, *outcome.pinned, run);
  }
}

// The runs of one loop, on the calling thread, into `outcome`. The loops
// meet before every run; a loop whose runs end early drops out of the
// barrier, so that none waits for it.
void run_loop(LoopsShared& shared, std::size_t index, const RunOptions& options, LiveFigures& live,
              LoopOutcome& outcome) {
  // The timer of a periodic run lives for the whole profile: on Linux it
  // holds the timer slack of its thread at its minimum.
  std::optional<SystemTimer> timer;
  if (shared.plan.schedule.period_ns != 0) {
    timer.emplace(shared.clock);
    outcome.periodic->emplace();
    (*outcome.periodic)->timer = timer->mechanism();
  }
  // A run's histograms are cleared for every run (and with several runs
  // merged into the loop's): recording goes into memory that was set aside
  // before the first run.
  std::unique_ptr<LoopHistograms> own;
  const RunHistograms histograms = histograms_of(outcome, options.repetitions, own);
  RecentSteps recent;
  if (shared.plan.lock_memory) {
    lock_and_count(shared, index, histograms, recent, outcome.cpu);
  }
  // Back to back, the bookkeeping of a step is measured once, by the first
  // loop, in its histograms, which are cleared after it (a run stopped in
  // its warm-up clears none).
  if (!timer && index == 0 && shared.bookkeeping_ns != nullptr) {
    *shared.bookkeeping_ns = measure_bookkeeping(shared.plan.schedule, histograms, recent, shared.clock);
    histograms.clear();
    recent.clear();
  }
  outcome.runs.reserve(options.repetitions);
  LoopContext context{shared, index, live, histograms, recent};
  for (std::uint64_t run = 1; run <= options.repetitions; ++run) {
    context.meet();
    if (stop_requested()) {
      outcome.stopped = true;
      break;
    }
    context.run = run;
    outcome.last_run = run;
    live.run.store(run, std::memory_order_relaxed);
    RunEnd end = RunEnd::completed;
    RunResult result = timed_run(context, timer ? &*timer : nullptr, end);
    result.cpu = outcome.cpu;
    read_back_pin(shared.probe, run, outcome);
    const std::uint64_t steps_before = outcome.steps_done;
    outcome.steps_done += result.steps.count;
    // A run cut short keeps the steps it did, unless it did none.
    if (end != RunEnd::stopped || result.steps.count != 0) {
      keep_run(result, histograms, steps_before, outcome);
    }
    if (end == RunEnd::broke) {
      BreakEvidence evidence = evidence_of(run, outcome.cpu, recent);
      // The trace first, before it runs on past the break.
      if (shared.trace != nullptr && !shared.trace_marked.exchange(true)) {
        shared.trace->mark_and_stop(break_marker_text(evidence, *shared.options));
      }
      outcome.broke = std::move(evidence);
      // The other loops stop at their next step boundary.
      if (shared.barrier != nullptr) {
        end_loops();
      }
      break;
    }
    if (end == RunEnd::stopped) {
      outcome.stopped = true;
      break;
    }
  }
  if (shared.barrier != nullptr) {
    shared.barrier->drop();
  }
}

// One loop per CPU: on threads of their own, each pinned to its CPU, with
// the real-time priority asked for; their outcomes in the order of the CPUs.
void run_cpu_loops(LoopsShared& shared, const RunOptions& options, LiveProgress& progress,
                   std::vector<LoopOutcome>& outcomes) {
  LoopBarrier barrier(options.cpus.size());
  shared.barrier = &barrier;
  on_loop_threads(options.cpus.size(), &barrier, [&](std::size_t index) {
    const unsigned cpu = options.cpus[index];
    const std::string failure = pin_failure_text(cpu, pin_thread_to_cpu(cpu));
    if (!failure.empty()) {
      throw RunFailure({"--cpus: cannot pin the thread of CPU ", decimal(cpu), "'s loop: ", failure});
    }
    // Linux threads take their scheduling from the thread that made them;
    // Windows threads do not: each asks for it.
    if (options.priority) {
      if (const std::optional<SystemRefusal> refusal = use_realtime_priority(*options.priority)) {
        throw RunFailure({"--priority: the thread of CPU ", decimal(cpu), "'s loop: ", refusal->reason});
      }
    }
    run_loop(shared, index, options, progress.figures(index), outcomes[index]);
  });
  shared.barrier = nullptr;
}

// The results of every loop together, into `results`: run by run, each
// run's loops in the order of the CPUs; with one loop per CPU each CPU's
// histograms merged into the whole; the first break of a loop.
void combine(std::vector<LoopOutcome>& outcomes, ProfileResults& results) {
  std::uint64_t runs = 0;
  for (const LoopOutcome& outcome : outcomes) {
    runs = std::max<std::uint64_t>(runs, outcome.runs.size());
  }
  for (std::size_t run = 0; run < runs; ++run) {
    for (const LoopOutcome& outcome : outcomes) {
      if (run < outcome.runs.size()) {
        results.runs.push_back(outcome.runs[run]);
      }
    }
  }
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    LoopOutcome& outcome = outcomes[i];
    if (outcome.broke && !results.broke) {
      results.broke = std::move(outcome.broke);
    }
    if (outcome.lost_pin) {
      results.lost_pins.push_back(std::move(*outcome.lost_pin));
    }
    if (i >= results.cpus.size()) {
      continue;  // one loop: its histograms are the whole's
    }
    CpuResults& cpu = results.cpus[i];
    cpu.runs = std::move(outcome.runs);
    results.steps.merge(cpu.steps);
    results.bound.merge(cpu.bound);
    if (cpu.periodic) {
      if (!results.periodic) {
        results.periodic.emplace();
        results.periodic->timer = cpu.periodic->timer;
      }
      results.periodic->wakeup.merge(cpu.periodic->wakeup);
      results.periodic->response.merge(cpu.periodic->response);
      results.periodic->deadline.merge(cpu.periodic->deadline);
    }
  }
}

// The runs' step counts, and with several the check of each run against
// its count's reference, where it costs little: at most a tenth of the
// profile's time, or a second (for runs back to back it would take about as
// long as the runs, and is not made).
ChecksumCheck check_checksums(const ProfileResults& results, std::uint64_t warmup) {
  ChecksumCheck check;
  std::vector<std::uint64_t> counts;
  for (const RunResult& run : results.runs) {
    counts.push_back(run.steps.count);
  }
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  check.step_counts = counts.size();
  if (counts.size() < 2) {
    return check;
  }
  constexpr double CHECK_SHARE = 0.1;
  constexpr double CHECK_ALLOWANCE_NS = 1e9;
  const double cost_ns = results.steps.mean() * static_cast<double>(warmup + counts.back());
  if (cost_ns > std::max(CHECK_ALLOWANCE_NS, CHECK_SHARE * static_cast<double>(results.wall_ns))) {
    return check;
  }
  const std::vector<double> references = reference_checksums(warmup, counts);
  check.against_reference = true;
  for (std::size_t i = 0; i < results.runs.size(); ++i) {
    const RunResult& run = results.runs[i];
    const auto at = static_cast<std::size_t>(std::lower_bound(counts.begin(), counts.end(), run.steps.count) -
                                             counts.begin());
    if (std::bit_cast<std::uint64_t>(run.checksum) != std::bit_cast<std::uint64_t>(references[at])) {
      check.mismatched_run = i;
      check.reference = references[at];
      break;
    }
  }
  return check;
}

}  // namespace

std::vector<double> reference_checksums(std::uint64_t warmup, const std::vector<std::uint64_t>& counts) {
  SensorArray sensors = SensorArray::make();
  PidController controller;
  ActuatorBank actuators;
  double checksum = 0.0;
  const LoopParts loop{sensors, controller, actuators, checksum};
  warm_up(loop, warmup);
  std::vector<double> references;
  references.reserve(counts.size());
  std::uint64_t done = 0;
  for (const std::uint64_t count : counts) {
    for (; done < count; ++done) {
      checksummed_step(loop);
      opaque_barrier(loop.checksum);
    }
    references.push_back(checksum);
  }
  return references;
}

std::string pin_failure_text(unsigned cpu, const std::string& failure) {
  if (failure.empty()) {
    return failure;
  }
  const std::vector<unsigned> allowed = allowed_cpus();
  if (allowed.empty() || std::find(allowed.begin(), allowed.end(), cpu) != allowed.end()) {
    return failure;
  }
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on some
  // sums of a literal and a string.
  std::string text = failure;
  text += "; the process may run only on CPUs ";
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    text += i == 0 ? "" : ",";
    text += decimal(allowed[i]);
  }
  text += " (the affinity it was started with, as taskset sets it)";
  return text;
}

RunResult summarize_run(const LatencyHistogram& steps, const LatencyHistogram& bound,
                        double checksum) noexcept {
  RunResult result;
  result.steps = summarize(steps);
  result.checksum = checksum;
  result.bound_mean_ns = bound.mean();
  return result;
}

// Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on some
// sums of a literal and a string.
std::string break_marker_text(const BreakEvidence& evidence, const RunOptions& options) {
  std::string text = "quendrix-profile: break at step ";
  text += decimal(evidence.step.step);
  text += " of run ";
  text += decimal(evidence.run);
  if (evidence.cpu) {
    text += " on CPU ";
    text += decimal(*evidence.cpu);
  }
  if (options.period_ns) {
    text += ": wake-up ";
    text += decimal(evidence.step.wakeup_ns);
    text += " ns, response ";
    text += decimal(evidence.step.response_ns);
    text += " ns; --break-above ";
    text += BREAK_ON_NAMES.at(static_cast<std::size_t>(options.break_on));
  } else {
    text += ": ";
    text += decimal(evidence.step.compute_ns);
    text += " ns; --break-above";
  }
  text += ' ';
  text += decimal(options.break_above_ns.value_or(0));
  text += " ns\n";
  return text;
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

PinProbe system_pin_probe() noexcept { return {thread_cpus, current_cpu}; }

std::unique_ptr<ProfileResults> run_profile(const RunOptions& options, const ProfileSetup& setup,
                                            LiveProgress& progress) {
  return run_profile(options, setup, progress, system_pin_probe());
}

std::unique_ptr<ProfileResults> run_profile(const RunOptions& options, const ProfileSetup& setup,
                                            LiveProgress& progress, const PinProbe& probe) {
  // The sine the steps and the bound call is found before the first of them.
  prepare_library_sine();
  clear_loops_end();
  const ProfileClock& clock = setup.clock.clock;
  // The total's clock, the benchmark's.
  const MonotonicClock monotonic;
  auto results = std::make_unique<ProfileResults>();
  results->options = options;
  results->setup = setup;
  results->runs.reserve(options.repetitions * std::max<std::size_t>(options.cpus.size(), 1));

  const RunPlan plan = plan_of(options);
  const std::size_t loops = std::max<std::size_t>(options.cpus.size(), 1);
  progress.plan(loops, total_steps(options), options.repetitions, plan.planned_ns(),
                plan.schedule.period_ns != 0);

  // Read outside every timed loop, once before and once after them all.
  const std::optional<std::uint64_t> cpu_start = thread_cpu_time_ns();
  const ClockReading start = monotonic.now();
  measure_clock(clock, results->clock);
  results->clock_granularity_ns = clock_granularity_ns(clock);
  progress.start(monotonic.now());

  // Each loop's outcome and histograms are set aside before its first run.
  std::vector<LoopOutcome> outcomes(loops);
  LoopsShared shared{clock, plan};
  shared.offset_ns = options.offset_ns.value_or(0);
  shared.options = &options;
  shared.bookkeeping_ns = &results->bookkeeping_ns;
  shared.loop_memory = &results->loop_memory;
  // Read before any loop locks its memory.
  std::uint64_t locked_before = 0;
  bool locked_known = false;
  if (options.mlock) {
    const std::optional<std::uint64_t> locked = locked_memory_bytes();
    locked_known = locked.has_value();
    locked_before = locked.value_or(0);
  }
  shared.probe = probe;
  // Opened before the runs: the break then needs two writes.
  std::optional<TraceMarker> trace;
  if (options.trace_break) {
    trace.emplace(options.trace_root);
    shared.trace = &*trace;
  }
  const std::uint64_t microsecond_lines = options.histogram_cap_us.value_or(0);
  if (options.cpus.empty()) {
    results->microseconds = MicrosecondCounts(microsecond_lines);
    outcomes.front().steps = &results->steps;
    outcomes.front().bound = &results->bound;
    outcomes.front().periodic = &results->periodic;
    outcomes.front().pinned = options.cpu;
    outcomes.front().microseconds = &results->microseconds;
    run_loop(shared, 0, options, progress.figures(0), outcomes.front());
  } else {
    results->cpus.resize(loops);
    for (std::size_t i = 0; i < loops; ++i) {
      CpuResults& cpu = results->cpus[i];
      cpu.cpu = options.cpus[i];
      cpu.microseconds = MicrosecondCounts(microsecond_lines);
      outcomes[i].cpu = options.cpus[i];
      outcomes[i].pinned = options.cpus[i];
      outcomes[i].microseconds = &cpu.microseconds;
      outcomes[i].steps = &cpu.steps;
      outcomes[i].bound = &cpu.bound;
      outcomes[i].periodic = &cpu.periodic;
    }
    run_cpu_loops(shared, options, progress, outcomes);
  }

  std::uint64_t steps_done = 0;
  std::uint64_t last_run = 0;
  bool stopped = false;
  for (const LoopOutcome& outcome : outcomes) {
    steps_done += outcome.steps_done;
    last_run = std::max(last_run, outcome.last_run);
    stopped = stopped || outcome.stopped;
  }
  combine(outcomes, *results);
  if (locked_known && shared.locked_after) {
    results->locked_growth_bytes =
        *shared.locked_after > locked_before ? *shared.locked_after - locked_before : 0;
  }
  if (trace) {
    results->trace_note = trace->note();
  }
  if (stopped && stop_cause() != StopCause::none) {
    results->stopped = EarlyStop{stop_cause(), last_run, steps_done};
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
  // tells nothing of a stop (the wake-up latencies do); nor does the calling
  // thread's when the loops ran on threads of their own.
  if (cpu_start && cpu_stop && !results->periodic && options.cpus.empty()) {
    results->cpu_ns = *cpu_stop > *cpu_start ? *cpu_stop - *cpu_start : 0;
  }
  // After the runs and their times: the check is no part of the profile.
  results->checksums = check_checksums(*results, options.warmup);
  return results;
}

}  // namespace quendrix
