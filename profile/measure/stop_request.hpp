// The request to stop the runs early: the first interrupt of a profile
// (SIGINT, SIGTERM, SIGHUP; on Windows the console's Ctrl+C and Ctrl+Break)
// sets it, and the runs read it at their step boundaries, end there, and the
// outputs are written with the steps done. A second interrupt ends the
// process at once (files/output_file.hpp removes the temporaries).
//
// Setting it is one store to a lock-free atomic: safe in a signal handler,
// and from any thread. Reading it is one relaxed load, done between steps,
// never between a step's two clock readings.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace quendrix {

// What asked the runs to stop; none while nothing has.
enum class StopCause : std::uint8_t {
  none,
  sigint,
  sigterm,
  sighup,
  ctrl_c,
  ctrl_break,
};

// The name of the cause as the outputs give it: "SIGINT", "Ctrl+C".
std::string_view stop_cause_name(StopCause cause) noexcept;

namespace stop_request_detail {
// The cause in the low bits; LOOPS_END set when one loop of a profile ends
// them all (end_loops).
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only globals
inline std::atomic<std::uint8_t> cause{0};
inline constexpr std::uint8_t LOOPS_END = 0x80U;
inline constexpr std::uint8_t CAUSE_BITS = 0x7FU;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): as above
inline std::atomic<bool> armed{false};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler sets them");
}  // namespace stop_request_detail

// From now on (until disarm_stop_request), an interrupt asks the runs to stop
// rather than ending the process, once.
inline void arm_stop_request() noexcept { stop_request_detail::armed.store(true); }
inline void disarm_stop_request() noexcept { stop_request_detail::armed.store(false); }

// Asks the runs to stop for `cause`, if they are armed and nothing has asked
// yet; true if this call did. For a signal handler: a second interrupt
// (false here) ends the process instead. Async-signal-safe.
inline bool request_stop(StopCause cause) noexcept {
  if (cause == StopCause::none || !stop_request_detail::armed.load()) {
    return false;
  }
  std::uint8_t seen = stop_request_detail::cause.load();
  while ((seen & stop_request_detail::CAUSE_BITS) == 0) {
    if (stop_request_detail::cause.compare_exchange_weak(seen, seen | static_cast<std::uint8_t>(cause))) {
      return true;
    }
  }
  return false;
}

// Whether the runs are to stop, at a request or because a loop ended them
// all: one relaxed load.
inline bool stop_requested() noexcept {
  return stop_request_detail::cause.load(std::memory_order_relaxed) != 0;
}

// What asked the runs to stop; none when nothing did (a loop that ended
// them all is no request).
inline StopCause stop_cause() noexcept {
  return static_cast<StopCause>(stop_request_detail::cause.load() & stop_request_detail::CAUSE_BITS);
}

// One loop of a profile ends them all: a step above --break-above, or a
// failure. The others stop at their next step boundary.
inline void end_loops() noexcept { stop_request_detail::cause.fetch_or(stop_request_detail::LOOPS_END); }

// Forgets that a loop ended them all, before a profile's runs; a request to
// stop stays.
inline void clear_loops_end() noexcept {
  stop_request_detail::cause.fetch_and(stop_request_detail::CAUSE_BITS);
}

// Forgets a request (for the tests, which run several profiles in one
// process) and disarms.
inline void reset_stop_request() noexcept {
  stop_request_detail::armed.store(false);
  stop_request_detail::cause.store(0);
}

}  // namespace quendrix
