// The counting wrapper of sin that --wrap=sin routes every call through.
#include "sine_counter.hpp"

#include <atomic>

namespace {
// Atomic: the loops of several CPUs call sin at once.
std::atomic<std::uint64_t> sine_call_count{0};
}  // namespace

// The names are fixed by the linker's --wrap option (reserved names, as they
// belong to the toolchain), so the naming checks do not apply to them.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" double __real_sin(double x);
extern "C" double __wrap_sin(double x) {
  sine_call_count.fetch_add(1, std::memory_order_relaxed);
  return __real_sin(x);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace quendrix::testing {

std::uint64_t sine_calls() noexcept { return sine_call_count.load(); }
void reset_sine_calls() noexcept { sine_call_count.store(0); }

}  // namespace quendrix::testing
