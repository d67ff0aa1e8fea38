// The progress line.
#include "profile/text/progress_line.hpp"

#include <algorithm>
#include <string>

#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// Redraws one line in place at a limited rate, taking the time only from the readings its callers
// pass in. Both update calls ask due() first and build their text only if it agrees. due() records
// the draw as it answers yes, so a write must follow, and finish() uses that record to tell
// whether anything needs wiping.
constexpr std::uint64_t PROGRESS_DELAY_NS = 1000000000;  // nothing in the first second
constexpr std::uint64_t PROGRESS_PERIOD_NS = 250000000;  // then at most 4 times a second

}  // namespace

bool ProgressLine::due(ClockReading now) noexcept {
  if (!enabled_) {
    return false;
  }
  if (!started_) {
    started_ = true;
    start_ = now;
    last_ = now;
    return false;
  }
  // The delay counts from the first call, not from construction. Calls at 0, 0.9, 1.0, 1.1 and
  // 1.25 seconds draw at 1.0 and 1.25.
  if (nanoseconds_between(start_, now) < PROGRESS_DELAY_NS ||
      (drawn_ && nanoseconds_between(last_, now) < PROGRESS_PERIOD_NS)) {
    return false;
  }
  last_ = now;
  drawn_ = true;
  return true;
}

namespace {

std::string run_of_runs(std::uint64_t run, std::uint64_t runs) {
  return "\rquendrix-profile: run " + decimal(run) + " of " + decimal(runs);
}

// A time as hours, minutes and seconds: 0:00:05, 12:34:56.
std::string clock_time(std::uint64_t nanoseconds) {
  // Parts of a second are dropped: 45296.9 seconds become 12:34:56.
  const std::uint64_t seconds = nanoseconds / NANOS_PER_SECOND;
  return decimal(seconds / 3600) + ":" + zero_padded(seconds % 3600 / 60, 2) + ":" +
         zero_padded(seconds % 60, 2);
}

}  // namespace

void ProgressLine::update(std::uint64_t done, std::uint64_t total, std::uint64_t run, std::uint64_t runs,
                          ClockReading now) {
  if (!due(now)) {
    return;
  }
  // A total of zero counts as complete; the cap holds a count past the total at 100.
  const std::uint64_t percent = total == 0 ? 100 : std::min<std::uint64_t>(done * 100 / total, 100);
  std::string line = run_of_runs(run, runs);
  line += ", ";
  line += decimal(percent);
  line += "% of all steps ";
  write_(line);
}

void ProgressLine::update_time(std::uint64_t elapsed_ns, std::uint64_t remaining_ns, std::uint64_t run,
                               std::uint64_t runs, ClockReading now) {
  if (!due(now)) {
    return;
  }
  std::string line = run_of_runs(run, runs);
  line += ", ";
  line += clock_time(elapsed_ns);
  line += " elapsed, about ";
  line += clock_time(remaining_ns);
  line += " left ";
  write_(line);
}

void ProgressLine::finish() noexcept {
  if (drawn_) {
    // Spaces over the longest line, then back to the start of the line.
    write_("\r                                                                                \r");
    // A second finish() then writes nothing.
    drawn_ = false;
  }
}

}  // namespace quendrix
