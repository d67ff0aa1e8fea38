// The platform's part of the profile on Linux and other POSIX systems.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "profile/platform.hpp"
#include "report/number_format.hpp"
#include "report/run_failure.hpp"

namespace quendrix {

// An empty string means the thread is pinned; any other result is the reason it is not.
std::string pin_thread_to_cpu(unsigned cpu) {
#if defined(__linux__)
  // The fixed-size set has bits 0 to CPU_SETSIZE - 1, so a larger index could not be represented
  // in it.
  if (cpu >= CPU_SETSIZE) {
    return os_error_text(EINVAL);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Process id 0: the calling thread.
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    return os_error_text(errno);
  }
  return "";
#else
  static_cast<void>(cpu);
  return "this system has no call to pin a thread to a CPU";
#endif
}

std::optional<std::string> cpu_frequency_governor(unsigned cpu) {
  std::string path = "/sys/devices/system/cpu/cpu";
  path += format_integer(cpu).view();
  path += "/cpufreq/scaling_governor";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return std::nullopt;  // no cpufreq driver, or not Linux: nothing to tell
  }
  char buffer[64] = {};
  // At most 63 bytes are read; a failed read gives size 0 and ends as nullopt below, like a blank
  // file.
  const std::size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  std::string governor(buffer, size);
  // Strips the trailing line feed, so "performance\n" becomes "performance"; back() needs the
  // empty check first.
  while (!governor.empty() && (governor.back() == '\n' || governor.back() == ' ')) {
    governor.pop_back();
  }
  if (governor.empty()) {
    return std::nullopt;
  }
  return governor;
}

std::optional<unsigned> current_cpu() {
#if defined(__linux__)
  const int cpu = ::sched_getcpu();
  // Failure is -1, which the cast would turn into a huge CPU number. An unpinned thread may move
  // right after the call.
  if (cpu >= 0) {
    return static_cast<unsigned>(cpu);
  }
#endif
  return std::nullopt;
}

bool standard_error_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quendrix
