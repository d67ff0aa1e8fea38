// The periodic run: the control loop as it really runs, released on a
// period rather than back to back.
//
// Step k of a run is released at origin + k * period, where the origin is
// one period after the timed phase begins, and waits for its release with an
// absolute-deadline sleep on the monotonic clock. Then it is timed as every
// profiled step is (timed_step.hpp): the reading that ends the sleep is the
// step's first reading. So for every step
//   wake-up latency = first reading - release
//   compute time    = second reading - first reading
//   response time   = second reading - release = wake-up + compute
// exactly (each saturates at zero, like every elapsed time here).
//
// A step misses its deadline when its response time is above the deadline.
// A step overruns when it ends after the next release; the loop then skips
// every release that has passed, as a real controller does, and goes on at
// the first release after the step's end. The skipped releases are counted
// when the run goes on after them (for a run of a time: those before its
// end), so that steps + skipped releases are the releases the run covered.
// A skipped release runs no step: it is no miss of a step, but its period
// went without a step in time, as the period of a step that missed did. The
// longest run of such periods, misses and skips together, is counted.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "bench/clock.hpp"
#include "model/uint128.hpp"
#include "profile/measure/histogram.hpp"
#include "profile/measure/microsecond_counts.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/measure/timed_step.hpp"

namespace quendrix {

// The figures of one step, as the evidence of a break keeps them.
struct StepRecord {
  std::uint64_t step = 0;            // from 1 within its run
  std::uint64_t since_start_ns = 0;  // its release (back to back: its start) after the run's first
  std::uint64_t wakeup_ns = 0;       // 0 back to back
  std::uint64_t compute_ns = 0;
  std::uint64_t response_ns = 0;  // back to back: the compute time

  friend bool operator==(const StepRecord&, const StepRecord&) = default;
};

// The last RECENT_STEPS steps of a run, in a fixed ring: recording one is a
// few stores, whatever the length of the run.
inline constexpr std::size_t RECENT_STEPS = 10;

class RecentSteps {
 public:
  constexpr void push(const StepRecord& record) noexcept {
    ring_[next_] = record;
    next_ = (next_ + 1) % RECENT_STEPS;
    count_ = std::min(count_ + 1, RECENT_STEPS);
  }
  constexpr void clear() noexcept {
    next_ = 0;
    count_ = 0;
  }
  [[nodiscard]] constexpr std::size_t size() const noexcept { return count_; }
  // The `index`-th oldest of the steps held (0 is the oldest).
  [[nodiscard]] constexpr const StepRecord& at(std::size_t index) const noexcept {
    return ring_[(next_ + RECENT_STEPS - count_ + index) % RECENT_STEPS];
  }

 private:
  std::array<StepRecord, RECENT_STEPS> ring_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

// How a periodic run kept its deadlines.
struct DeadlineCounts {
  std::uint64_t misses = 0;            // steps whose response time was above the deadline
  std::uint64_t longest_miss_run = 0;  // the most consecutive steps that missed
  std::uint64_t overruns = 0;          // steps that ended after the next release
  std::uint64_t skipped_releases = 0;  // releases passed over after an overrun
  // The most consecutive periods without a step in time: periods whose step
  // missed, and releases skipped, in one run.
  std::uint64_t longest_missed_periods = 0;

  // The periods the steps and skips covered, and those of them without a
  // step in time.
  [[nodiscard]] constexpr std::uint64_t periods(std::uint64_t steps) const noexcept {
    return steps + skipped_releases;
  }
  [[nodiscard]] constexpr std::uint64_t missed_periods() const noexcept { return misses + skipped_releases; }

  // Adds `other`'s counts; each longest run is the longer of the two.
  constexpr void merge(const DeadlineCounts& other) noexcept {
    misses += other.misses;
    longest_miss_run = std::max(longest_miss_run, other.longest_miss_run);
    overruns += other.overruns;
    skipped_releases += other.skipped_releases;
    longest_missed_periods = std::max(longest_missed_periods, other.longest_missed_periods);
  }

  friend bool operator==(const DeadlineCounts&, const DeadlineCounts&) = default;
};

// What a periodic run does.
struct PeriodicSchedule {
  std::uint64_t period_ns = 0;
  // Release 0; when 0, one period after the run's first reading. Loops that
  // share a schedule share their origin (loop_threads.hpp).
  std::uint64_t origin_ns = 0;
  std::uint64_t deadline_ns = 0;
  std::uint64_t steps = 0;           // at most this many steps
  std::uint64_t duration_ns = 0;     // when not 0: only the releases before origin + duration
  std::uint64_t break_above_ns = 0;  // when not 0: stop after the first step whose response is above it
  bool break_on_wakeup = false;      // the break holds the wake-up to it rather than the response
};

// The three figures of every step; the caller clears them. With lines,
// `microseconds` counts the wake-ups exactly by the microsecond, for the
// histogram file (back to back, the runs count the steps' times there).
struct PeriodicHistograms {
  LatencyHistogram wakeup;
  LatencyHistogram compute;
  LatencyHistogram response;
  MicrosecondCounts microseconds;
};

// Where periodic_steps records the three figures and the wake-ups'
// counts: a PeriodicHistograms, or those of the caller's wherever they lie.
struct PeriodicRecord {
  LatencyHistogram& wakeup;
  LatencyHistogram& compute;
  LatencyHistogram& response;
  MicrosecondCounts& microseconds;

  PeriodicRecord(LatencyHistogram& wakeup_times, LatencyHistogram& compute_times,
                 LatencyHistogram& response_times, MicrosecondCounts& wakeup_counts) noexcept
      : wakeup(wakeup_times), compute(compute_times), response(response_times), microseconds(wakeup_counts) {}
  // A set of them is where they go.
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  PeriodicRecord(PeriodicHistograms& histograms) noexcept
      : PeriodicRecord(histograms.wakeup, histograms.compute, histograms.response, histograms.microseconds) {}
};

struct PeriodicOutcome {
  std::uint64_t steps = 0;  // steps done
  DeadlineCounts deadline;
  bool broke = false;    // the last step was above the break threshold
  bool stopped = false;  // the runs were asked to stop (stop_request.hpp) before the schedule's end
};

// Runs the periodic steps of `schedule` on `loop`. `Timer` has
// `ClockReading now()` and `bool sleep_until(ClockReading release)`, which
// returns true once the clock reads at least `release`, or false when a
// request to stop (stop_request.hpp) cut the sleep short: the platform's
// timer (timer.hpp), or a test's scripted one. Every step goes into
// `histograms` and into `recent`; after each step `after_step(record,
// counts)` is called with the step's figures and the deadline's counts so
// far, outside the step's readings, for the work between steps (the bound's
// sets, the live line's figures). A request to stop is looked at after each
// step's second reading (and ends a sleep); the run then ends there, before
// its next release. Allocates nothing.
template <typename Timer, typename AfterStep>
PeriodicOutcome periodic_steps(Timer& timer, const LoopParts& loop, const PeriodicSchedule& schedule,
                               PeriodicRecord histograms, RecentSteps& recent, AfterStep&& after_step) {
  const std::uint64_t period = schedule.period_ns;
  const std::uint64_t origin =
      schedule.origin_ns != 0 ? schedule.origin_ns : timer.now().nanoseconds + period;
  // Releases at or after `end` are not run; there are `end_index` before it.
  // The releases are in 128 bits: one far ahead must not wrap around 64 bits.
  auto end = static_cast<Uint128>(UINT64_MAX);
  std::uint64_t end_index = UINT64_MAX;
  if (schedule.duration_ns != 0) {
    end = std::min(end, static_cast<Uint128>(origin) + schedule.duration_ns);
    end_index = (schedule.duration_ns + period - 1) / period;
  }

  PeriodicOutcome outcome;
  std::uint64_t release_index = 0;
  Uint128 release = origin;
  std::uint64_t miss_run = 0;
  std::uint64_t missed_periods = 0;  // the periods in a row without a step in time, so far
  std::uint64_t skip_from = 0;       // after an overrun: the first release passed over
  std::uint64_t skipped = 0;         // the releases passed over, counted once the run goes on
  const auto count_skipped = [&outcome, &missed_periods](std::uint64_t releases) {
    outcome.deadline.skipped_releases += releases;
    missed_periods += releases;
    outcome.deadline.longest_missed_periods =
        std::max(outcome.deadline.longest_missed_periods, missed_periods);
  };
  while (outcome.steps < schedule.steps && release < end) {
    count_skipped(skipped);
    skipped = 0;
    const ClockReading released{static_cast<std::uint64_t>(release)};
    if (!timer.sleep_until(released)) {
      outcome.stopped = true;
      break;
    }
    const StepReadings readings = timed_step(timer, loop);

    StepRecord record;
    record.step = ++outcome.steps;
    record.since_start_ns = released.nanoseconds - origin;
    record.wakeup_ns = nanoseconds_between(released, readings.start);
    record.compute_ns = nanoseconds_between(readings.start, readings.stop);
    record.response_ns = nanoseconds_between(released, readings.stop);
    histograms.wakeup.record(record.wakeup_ns);
    histograms.compute.record(record.compute_ns);
    histograms.response.record(record.response_ns);
    histograms.microseconds.record(record.wakeup_ns, record.step - 1);
    recent.push(record);

    if (record.response_ns > schedule.deadline_ns) {
      ++outcome.deadline.misses;
      outcome.deadline.longest_miss_run = std::max(outcome.deadline.longest_miss_run, ++miss_run);
      outcome.deadline.longest_missed_periods =
          std::max(outcome.deadline.longest_missed_periods, ++missed_periods);
    } else {
      miss_run = 0;
      missed_periods = 0;
    }

    // The next release, or after an overrun the first one after the end.
    ++release_index;
    if (static_cast<Uint128>(readings.stop.nanoseconds) > release + period) {
      ++outcome.deadline.overruns;
      const std::uint64_t next = nanoseconds_between(ClockReading{origin}, readings.stop) / period + 1;
      skip_from = release_index;
      skipped = next - release_index;
      release_index = next;
    }
    release = static_cast<Uint128>(origin) + static_cast<Uint128>(release_index) * period;

    if (schedule.break_above_ns != 0 &&
        (schedule.break_on_wakeup ? record.wakeup_ns : record.response_ns) > schedule.break_above_ns) {
      outcome.broke = true;
      break;
    }
    if (stop_requested()) {
      outcome.stopped = true;
      break;
    }
    after_step(record, outcome.deadline);
  }
  // A run of a time that an overrun took past its end still passed over the
  // releases before the end.
  if (skipped != 0 && !outcome.broke && !outcome.stopped && release >= end && end_index > skip_from) {
    count_skipped(std::min(release_index, end_index) - skip_from);
  }
  return outcome;
}

}  // namespace quendrix
