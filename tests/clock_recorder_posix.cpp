// The recording wrapper of clock_gettime that --wrap=clock_gettime routes
// every call through.
#include <ctime>

#include "clock_recorder.hpp"
#include "sine_counter.hpp"

namespace {
std::vector<std::uint64_t> readings;
}  // namespace

// The names are fixed by the linker's --wrap option (reserved names, as they
// belong to the toolchain), so the naming checks do not apply to them.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" int __real_clock_gettime(clockid_t clock, timespec* time);
extern "C" int __wrap_clock_gettime(clockid_t clock, timespec* time) {
  readings.push_back(quendrix::testing::sine_calls());
  return __real_clock_gettime(clock, time);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace quendrix::testing {

const std::vector<std::uint64_t>& sine_calls_at_clock_readings() noexcept { return readings; }
void reset_clock_readings() noexcept { readings.clear(); }

}  // namespace quendrix::testing
