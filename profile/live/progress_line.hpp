// The live line of a long profile, on standard error: what the runs have
// done so far, drawn once a second by a thread of its own, never by the
// loops. The loops only publish their figures (measure/live_figures.hpp);
// the drawing thread reads them, makes the line and writes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "bench/clock.hpp"
#include "profile/measure/live_figures.hpp"
#include "profile/text/terminal_text.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {

// The line for `snapshot`, with the carriage return that starts it:
// "\rquendrix-profile: run 1 of 1, 0:12:05 elapsed, about 3:47:55 left;
// 725000 steps, 3 missed, worst wake-up 41.2 µs, response 52.3 µs ".
std::string live_text(const LiveSnapshot& snapshot);

// The live line of a profile: the loops' figures (LiveProgress) and the
// drawing. Only ever enabled for a terminal; a disabled line draws nothing,
// and the loops' stores still go to their figures.
class ProgressLine {
 public:
  // `columns`, when given, is asked the terminal's width at each line,
  // which is cut to fit (text/terminal_text.hpp).
  ProgressLine(const LiveProgress& progress, bool enabled, TextWriter write,
               TerminalColumns columns = nullptr);

  [[nodiscard]] bool enabled() const noexcept { return enabled_; }

  // For the drawing thread: draws the line of `now` when it is due (the
  // runs have started, a second has passed since they did, and a second
  // since the last line), and returns whether it drew.
  bool draw(ClockReading now);

  // Clears the line, if one was drawn; after the drawing thread has ended.
  void finish() noexcept;

 private:
  const LiveProgress& progress_;
  bool enabled_;
  TextWriter write_;
  TerminalColumns columns_;
  bool drawn_ = false;
  ClockReading last_;
  std::size_t drawn_width_ = 0;  // of the last line drawn, in characters
  std::size_t longest_ = 0;      // the longest line drawn, which finish() covers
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
