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

// A time in seconds as hours, minutes and seconds: 0:00:05, 12:34:56,
// 24000000:00:00.
std::string clock_time(std::uint64_t seconds) {
  return decimal(seconds / 3600) + ":" + zero_padded(seconds % 3600 / 60, 2) + ":" +
         zero_padded(seconds % 60, 2);
}

}  // namespace

std::string live_text(const LiveSnapshot& snapshot) {
  std::string line = "\rquendrix-profile: run " + decimal(snapshot.run) + " of " + decimal(snapshot.runs);
  if (snapshot.timed) {
    line += ", " + clock_time(snapshot.elapsed_ns / NANOS_PER_SECOND) + " elapsed, about " +
            clock_time(snapshot.remaining_s) + " left";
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

ProgressLine::ProgressLine(const LiveProgress& progress, bool enabled, TextWriter write,
                           TerminalColumns columns)
    : progress_(progress), enabled_(enabled), write_(write), columns_(columns) {}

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
  // One row of the terminal, however narrow: a line that wrapped would
  // leave a row behind at each redraw. Spaces after a shorter line cover
  // the rest of the one before.
  const std::string whole = live_text(progress_.snapshot(now));
  const std::optional<unsigned> columns = columns_ != nullptr ? columns_() : std::nullopt;
  std::string line(1, '\r');
  line += fitted_to_columns(std::string_view(whole).substr(1), columns);
  const std::size_t width = display_width(line) - 1;
  const std::size_t covered =
      columns && *columns > 0 ? std::min<std::size_t>(drawn_width_, *columns - 1) : drawn_width_;
  line.append(covered > width ? covered - width : 0, ' ');
  drawn_width_ = width;
  longest_ = std::max(longest_, width);
  write_(line);
  return true;
}

void ProgressLine::finish() noexcept {
  if (!drawn_) {
    return;
  }
  drawn_ = false;
  drawn_width_ = 0;
  // Spaces over the longest line, then back to the start of the line; in
  // pieces of a fixed buffer, so that clearing needs no memory.
  constexpr std::string_view BLANKS = "                                                                ";
  write_("\r");
  // No wider than the terminal is now: a wider row of blanks would wrap.
  const std::optional<unsigned> columns = columns_ != nullptr ? columns_() : std::nullopt;
  std::size_t left = columns && *columns > 0 ? std::min<std::size_t>(longest_, *columns - 1) : longest_;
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
