// The live line of a long profile, on standard error: what the runs have
// done so far, drawn once a second by a thread of its own, never by the
// loops. The loops only publish their figures into atomics between their
// steps (a few relaxed stores, no text, no call to the system); the
// drawing thread reads them, makes the line and writes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/clock.hpp"
#include "report/standard_streams.hpp"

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

// What the line shows, read from the loops' figures at one moment.
struct LiveSnapshot {
  std::uint64_t done = 0;  // of `total`, for runs of a count of steps
  std::uint64_t total = 0;
  std::uint64_t run = 0;
  std::uint64_t runs = 0;
  bool timed = false;  // runs of a known time: the time elapsed and left rather than the share
  std::uint64_t elapsed_ns = 0;
  std::uint64_t remaining_ns = 0;
  bool periodic = false;  // misses, worst wake-up and response rather than the worst step
  std::uint64_t steps = 0;
  std::uint64_t misses = 0;
  std::uint64_t worst_wakeup_ns = 0;
  std::uint64_t worst_response_ns = 0;
  std::size_t loops = 1;  // the loops the figures are of: the sums and the worst of all
};

// The line for `snapshot`, with the carriage return that starts it:
// "\rquendrix-profile: run 1 of 1, 0:12:05 elapsed, about 3:47:55 left;
// 725000 steps, 3 missed, worst wake-up 41.2 µs, response 52.3 µs ".
std::string live_text(const LiveSnapshot& snapshot);

// The live line of a profile: the loops' figures, the plan they are read
// against, and the drawing. Only ever enabled for a terminal; a disabled
// line draws nothing, and the loops' stores still go to its figures.
class ProgressLine {
 public:
  ProgressLine(bool enabled, TextWriter write);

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

  [[nodiscard]] bool enabled() const noexcept { return enabled_; }

  // The loops' figures at `now`, summed and their worst taken.
  [[nodiscard]] LiveSnapshot snapshot(ClockReading now) const noexcept;

  // For the drawing thread: draws the line of `now` when it is due (the
  // runs have started, a second has passed since they did, and a second
  // since the last line), and returns whether it drew.
  bool draw(ClockReading now);

  // Clears the line, if one was drawn; after the drawing thread has ended.
  void finish() noexcept;

 private:
  bool enabled_;
  TextWriter write_;
  std::size_t loops_ = 1;
  std::vector<LiveFigures> figures_;
  std::uint64_t total_ = 0;
  std::uint64_t runs_ = 1;
  std::uint64_t planned_ns_ = 0;
  bool periodic_ = false;
  std::atomic<std::uint64_t> start_ns_{0};
  std::atomic<bool> started_{false};
  bool drawn_ = false;
  ClockReading last_;
  std::size_t longest_ = 0;  // the longest line drawn, which finish() covers
};

// The thread that draws a live line: started with it (when the line is
// enabled; otherwise there is none), so that it has the scheduling and the
// CPUs of the thread that made it, before that one is pinned or given a
// real-time priority. It looks at the line a few times a second and draws
// it when it is due; stop() ends it and clears the line.
class LiveLineThread {
 public:
  explicit LiveLineThread(ProgressLine& line);
  ~LiveLineThread();
  LiveLineThread(const LiveLineThread&) = delete;
  LiveLineThread& operator=(const LiveLineThread&) = delete;
  LiveLineThread(LiveLineThread&&) = delete;
  LiveLineThread& operator=(LiveLineThread&&) = delete;

  void stop() noexcept;

 private:
  ProgressLine& line_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quendrix
