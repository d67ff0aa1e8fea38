// The recording wrapper of clock_gettime that --wrap=clock_gettime routes
// every call through.
#include <ctime>

#include "clock_recorder.hpp"
#include "sine_counter.hpp"

namespace {
std::vector<std::uint64_t> readings;
// The scripted monotonic clock: its step (0: the real clock) and its last
// reading, which starts at an hour.
std::uint64_t scripted_step_ns = 0;
std::uint64_t scripted_ns = 0;
// With the work: this much more for every sine call since the last reading.
std::uint64_t scripted_ns_per_sine = 0;
std::uint64_t sine_calls_at_last_reading = 0;
// The jump still to come: at the first reading after this many sine calls.
std::uint64_t jump_at_sine_calls = 0;
std::uint64_t jump_ns = 0;
constexpr std::uint64_t NANOS_PER_SECOND = 1000000000;
}  // namespace

// The names are fixed by the linker's --wrap option (reserved names, as they
// belong to the toolchain), so the naming checks do not apply to them.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" int __real_clock_gettime(clockid_t clock, timespec* time);
extern "C" int __wrap_clock_gettime(clockid_t clock, timespec* time) {
  readings.push_back(quendrix::testing::sine_calls());
  if ((scripted_step_ns != 0 || scripted_ns_per_sine != 0) && clock == CLOCK_MONOTONIC) {
    const std::uint64_t calls = quendrix::testing::sine_calls();
    scripted_ns += scripted_step_ns + (calls - sine_calls_at_last_reading) * scripted_ns_per_sine;
    sine_calls_at_last_reading = calls;
    if (jump_ns != 0 && quendrix::testing::sine_calls() >= jump_at_sine_calls) {
      scripted_ns += jump_ns;
      jump_ns = 0;
    }
    time->tv_sec = static_cast<time_t>(scripted_ns / NANOS_PER_SECOND);
    time->tv_nsec = static_cast<long>(scripted_ns % NANOS_PER_SECOND);
    return 0;
  }
  return __real_clock_gettime(clock, time);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace quendrix::testing {

const std::vector<std::uint64_t>& sine_calls_at_clock_readings() noexcept { return readings; }
void reset_clock_readings() noexcept { readings.clear(); }

void script_monotonic_clock(std::uint64_t step_ns, std::uint64_t ns_per_sine_call) noexcept {
  scripted_step_ns = step_ns;
  scripted_ns_per_sine = ns_per_sine_call;
  scripted_ns = 3600 * NANOS_PER_SECOND;
  sine_calls_at_last_reading = quendrix::testing::sine_calls();
  jump_ns = 0;
}

void script_monotonic_jump(std::uint64_t sine_calls, std::uint64_t jump) noexcept {
  jump_at_sine_calls = sine_calls;
  jump_ns = jump;
}

}  // namespace quendrix::testing
