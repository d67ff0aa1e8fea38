// The platform's part of the profile on Linux and other POSIX systems.
#include <array>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <ios>
#include <string>

#include <sched.h>
#include <unistd.h>

#include "model/elapsed_time.hpp"
#include "profile/measure/platform.hpp"
#include "report/number_format.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

// The most bytes of a frequency governor's name that are read.
constexpr std::size_t GOVERNOR_ROOM = 63;

}  // namespace

// Answers the platform questions on Linux and on other POSIX systems from one source. Preprocessor
// tests cover pinning and the current CPU, which elsewhere give a fixed refusal and nothing; the
// governor, CPU time and terminal functions run the same code on every system. No state is shared
// between them.
std::string pin_thread_to_cpu(unsigned cpu) {
#if defined(__linux__)
  if (cpu >= CPU_SETSIZE) {
    return std::string(os_error_text(EINVAL).view());
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Process id 0: the calling thread.
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    return std::string(last_os_error_text().view());
  }
  return "";
#else
  // Marks the parameter as used, as this branch has no other use for it.
  static_cast<void>(cpu);
  return "this system has no call to pin a thread to a CPU";
#endif
}

std::optional<std::string> cpu_frequency_governor(unsigned cpu) {
  std::string path = "/sys/devices/system/cpu/cpu";
  path += format_integer(cpu).view();
  path += "/cpufreq/scaling_governor";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;  // no cpufreq driver, or not Linux: nothing to tell
  }
  std::array<char, GOVERNOR_ROOM> buffer{};
  file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // A name shorter than the buffer ends the read at the end of the file and sets the stream's fail
  // state, so the byte count, not that state, tells what was read.
  const auto size = static_cast<std::size_t>(file.gcount());
  std::string governor(buffer.data(), size);
  // "powersave" and its newline are 10 bytes and come out as 9. The empty test comes first because
  // back() needs at least one character.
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
  if (cpu >= 0) {
    return static_cast<unsigned>(cpu);
  }
#endif
  // Reached when sched_getcpu fails, and on systems other than Linux.
  return std::nullopt;
}

std::optional<std::uint64_t> thread_cpu_time_ns() noexcept {
  timespec time{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time) != 0) {
    return std::nullopt;
  }
  // The seconds are widened to 64 bits before the multiplication, so the product is not computed
  // in a narrower time_t.
  return static_cast<std::uint64_t>(time.tv_sec) * NANOS_PER_SECOND +
         static_cast<std::uint64_t>(time.tv_nsec);
}

bool standard_error_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quendrix
