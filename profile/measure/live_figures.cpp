// The loops' live figures (live_figures.hpp).
#include "profile/measure/live_figures.hpp"

#include <algorithm>
#include <cstdint>

#include "model/uint128.hpp"

namespace quendrix {

// One set of figures exists from the start, so figures() and snapshot() have an element to use
// before plan() is called.
LiveProgress::LiveProgress() : figures_(1) {}

void LiveProgress::plan(std::size_t loops, std::uint64_t total, std::uint64_t runs, std::uint64_t planned_ns,
                        bool periodic) {
  // At least one loop, because figures() takes loops_ - 1, which would wrap at zero.
  loops_ = std::max<std::size_t>(loops, 1);
  // Atomics cannot be copied or moved, so a fresh zeroed vector replaces the old one. References
  // handed out by figures() before this dangle, so plan first.
  figures_ = std::vector<LiveFigures>(loops_);
  total_ = total;
  runs_ = runs;
  planned_ns_ = planned_ns;
  periodic_ = periodic;
}

LiveFigures& LiveProgress::figures(std::size_t index) noexcept {
  return figures_[std::min(index, loops_ - 1)];
}

void LiveProgress::start(ClockReading now) noexcept {
  // The time is stored before the flag, so a reader that sees started_ true also sees this start.
  start_ns_.store(now.nanoseconds);
  started_.store(true);
}

std::optional<ClockReading> LiveProgress::started() const noexcept {
  if (!started_.load()) {
    return std::nullopt;
  }
  return ClockReading{start_ns_.load()};
}

LiveSnapshot LiveProgress::snapshot(ClockReading now) const noexcept {
  LiveSnapshot snapshot;
  snapshot.total = total_;
  snapshot.runs = runs_;
  snapshot.periodic = periodic_;
  snapshot.loops = loops_;
  // Relaxed loads while the loops go on: each figure is whole, but they need not belong to the
  // same step.
  for (const LiveFigures& loop : figures_) {
    snapshot.done += loop.done.load(std::memory_order_relaxed);
    snapshot.run = std::max(snapshot.run, loop.run.load(std::memory_order_relaxed));
    snapshot.steps += loop.steps.load(std::memory_order_relaxed);
    snapshot.misses += loop.misses.load(std::memory_order_relaxed);
    snapshot.worst_wakeup_ns =
        std::max(snapshot.worst_wakeup_ns, loop.worst_wakeup_ns.load(std::memory_order_relaxed));
    snapshot.worst_response_ns =
        std::max(snapshot.worst_response_ns, loop.worst_response_ns.load(std::memory_order_relaxed));
  }
  // The loops' figures add up: the share is of every loop's steps.
  snapshot.total = static_cast<std::uint64_t>(std::min<Uint128>(Uint128{total_} * loops_, UINT64_MAX));
  // No loop has published a run yet when this is 0; the first run is shown.
  snapshot.run = std::max<std::uint64_t>(snapshot.run, 1);
  if (planned_ns_ != 0) {
    snapshot.timed = true;
    snapshot.elapsed_ns = nanoseconds_between(ClockReading{start_ns_.load()}, now);
    // 128 bits, so that a planned time of centuries cannot wrap.
    const Uint128 planned = Uint128{planned_ns_} * runs_;
    // Compared before subtracting, since unsigned time past the plan would wrap. With 2 runs of 5
    // s and 3.2 s gone, 6.8 s are left, given as 6.
    snapshot.remaining_s =
        planned > snapshot.elapsed_ns
            ? static_cast<std::uint64_t>((planned - snapshot.elapsed_ns) / Uint128{NANOS_PER_SECOND})
            : 0;
  }
  return snapshot;
}

}  // namespace quendrix
