// What the runs have done so far, for a live line drawn while they go on
// (profile/live/progress_line.hpp): the loops publish their figures into
// atomics between their steps (a few relaxed stores, no text, no call to the
// system), and another thread reads them. Nothing here draws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/clock.hpp"

namespace quendrix {

// What one loop publishes. Each loop has its own, on a cache line of its
// own, so that the loops of several CPUs do not share one.
struct alignas(64) LiveFigures {
  std::atomic<std::uint64_t> done{0};   // steps of every kind (warm-up, timed, sine sets), for the share
  std::atomic<std::uint64_t> run{0};    // the run now going, from 1
  std::atomic<std::uint64_t> steps{0};  // timed steps so far, of every run
  std::atomic<std::uint64_t> misses{0};
  std::atomic<std::uint64_t> worst_wakeup_ns{0};
  // The worst response time so far; back to back the worst step.
  std::atomic<std::uint64_t> worst_response_ns{0};

  // Stores only: the loop is the one writer of its figures.
  static void publish_max(std::atomic<std::uint64_t>& worst, std::uint64_t value) noexcept {
    if (value > worst.load(std::memory_order_relaxed)) {
      worst.store(value, std::memory_order_relaxed);
    }
  }
};

// What a live line shows, read from the loops' figures at one moment.
struct LiveSnapshot {
  std::uint64_t done = 0;  // of `total`, for runs of a count of steps
  std::uint64_t total = 0;
  std::uint64_t run = 0;
  std::uint64_t runs = 0;
  bool timed = false;  // runs of a known time: the time elapsed and left rather than the share
  std::uint64_t elapsed_ns = 0;
  // The time left in whole seconds: a plan of many long runs (1000 runs of
  // 1000 days) has more than 64 bits of nanoseconds left.
  std::uint64_t remaining_s = 0;
  bool periodic = false;  // misses, worst wake-up and response rather than the worst step
  std::uint64_t steps = 0;
  std::uint64_t misses = 0;
  std::uint64_t worst_wakeup_ns = 0;
  std::uint64_t worst_response_ns = 0;
  std::size_t loops = 1;  // the loops the figures are of: the sums and the worst of all
};

// The loops' figures and the plan they are read against.
class LiveProgress {
 public:
  LiveProgress();

  // Before the runs, on the thread that starts them: `loops` loops, whose
  // runs do `total` steps of every kind in all, or (when `planned_ns` is not
  // 0) last `planned_ns` each; `periodic` for runs released on a period.
  void plan(std::size_t loops, std::uint64_t total, std::uint64_t runs, std::uint64_t planned_ns,
            bool periodic);

  // The figures loop `index` publishes into (a loop of its own for each
  // index below the planned loops; any other shares the last).
  [[nodiscard]] LiveFigures& figures(std::size_t index) noexcept;

  // The runs start now (a reading of the monotonic clock): the time elapsed
  // is counted from here.
  void start(ClockReading now) noexcept;

  // When the runs started; nothing before they did.
  [[nodiscard]] std::optional<ClockReading> started() const noexcept;

  // The loops' figures at `now`, summed and their worst taken.
  [[nodiscard]] LiveSnapshot snapshot(ClockReading now) const noexcept;

 private:
  std::size_t loops_ = 1;
  std::vector<LiveFigures> figures_;
  std::uint64_t total_ = 0;
  std::uint64_t runs_ = 1;
  std::uint64_t planned_ns_ = 0;
  bool periodic_ = false;
  std::atomic<std::uint64_t> start_ns_{0};
  std::atomic<bool> started_{false};
};

}  // namespace quendrix
