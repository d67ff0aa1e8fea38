// The live line.
#include "profile/live/progress_line.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "model/uint128.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t LIVE_DELAY_NS = 1000000000;   // nothing in the first second
constexpr std::uint64_t LIVE_PERIOD_NS = 1000000000;  // then once a second
// How often the drawing thread looks at the line.
constexpr std::chrono::milliseconds LIVE_LOOK{100};

// A time as hours, minutes and seconds: 0:00:05, 12:34:56.
std::string clock_time(std::uint64_t nanoseconds) {
  const std::uint64_t seconds = nanoseconds / NANOS_PER_SECOND;
  return decimal(seconds / 3600) + ":" + zero_padded(seconds % 3600 / 60, 2) + ":" +
         zero_padded(seconds % 60, 2);
}

}  // namespace

std::string live_text(const LiveSnapshot& snapshot) {
  std::string line = "\rquendrix-profile: run " + decimal(snapshot.run) + " of " + decimal(snapshot.runs);
  if (snapshot.timed) {
    line += ", " + clock_time(snapshot.elapsed_ns) + " elapsed, about " + clock_time(snapshot.remaining_ns) +
            " left";
  } else {
    const std::uint64_t percent =
        snapshot.total == 0
            ? 100
            : std::min<std::uint64_t>(
                  static_cast<std::uint64_t>(Uint128{snapshot.done} * 100 / snapshot.total), 100);
    line += ", " + decimal(percent) + "% of all steps";
  }
  if (snapshot.steps > 0) {
    line += "; " + counted(snapshot.steps, "step", "steps");
    if (snapshot.loops > 1) {
      line += " on " + decimal(snapshot.loops) + " CPUs";
    }
    if (snapshot.periodic) {
      line += ", " + decimal(snapshot.misses) + " missed, worst wake-up " +
              time_text(static_cast<double>(snapshot.worst_wakeup_ns)) + ", response " +
              time_text(static_cast<double>(snapshot.worst_response_ns));
    } else {
      line += ", worst " + time_text(static_cast<double>(snapshot.worst_response_ns));
    }
  }
  line += ' ';
  return line;
}

ProgressLine::ProgressLine(const LiveProgress& progress, bool enabled, TextWriter write)
    : progress_(progress), enabled_(enabled), write_(write) {}

bool ProgressLine::draw(ClockReading now) {
  const std::optional<ClockReading> started = progress_.started();
  if (!enabled_ || !started) {
    return false;
  }
  const ClockReading start = *started;
  if (nanoseconds_between(start, now) < LIVE_DELAY_NS ||
      (drawn_ && nanoseconds_between(last_, now) < LIVE_PERIOD_NS)) {
    return false;
  }
  last_ = now;
  drawn_ = true;
  const std::string line = live_text(progress_.snapshot(now));
  longest_ = std::max(longest_, line.size());
  write_(line);
  return true;
}

void ProgressLine::finish() noexcept {
  if (!drawn_) {
    return;
  }
  drawn_ = false;
  // Spaces over the longest line, then back to the start of the line; in
  // pieces of a fixed buffer, so that clearing needs no memory.
  constexpr std::string_view BLANKS = "                                                                ";
  write_("\r");
  std::size_t left = longest_;
  while (left > 0) {
    const std::size_t piece = std::min(left, BLANKS.size());
    write_(BLANKS.substr(0, piece));
    left -= piece;
  }
  write_("\r");
}

LiveLineThread::LiveLineThread(ProgressLine& line) : line_(line) {
  if (!line_.enabled()) {
    return;
  }
  thread_ = std::thread([this] {
    const MonotonicClock clock;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, LIVE_LOOK, [this] { return stopping_; })) {
      line_.draw(clock.now());
    }
  });
}

LiveLineThread::~LiveLineThread() { stop(); }

void LiveLineThread::stop() noexcept {
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  line_.finish();
}

}  // namespace quendrix
