// The platform's part of the profile on Linux.
#include <cerrno>
#include <ctime>
#include <string>

#include <sched.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include "model/elapsed_time.hpp"
#include "profile/measure/kernel_files.hpp"
#include "profile/measure/platform.hpp"
#include "profile/text/number_text.hpp"
#include "report/os_error.hpp"

namespace quendrix {

// Asks the kernel about the calling thread, its CPU and standard error, through direct system
// calls and one sysfs file. The functions share no state and can be called in any order. Failure
// shows in the return value: pinning gives a text that is empty only on success, the optional
// queries give nothing, and the terminal test gives false.
std::string pin_thread_to_cpu(unsigned cpu) {
  // A cpu_set_t has bits for CPUs 0 to CPU_SETSIZE - 1; a greater number gets EINVAL's text
  // without a system call.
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
}

unsigned machine_cpu_count() noexcept {
  // The CPUs online, whatever the process's affinity (glibc's get_nprocs).
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 0U;
}

std::vector<unsigned> allowed_cpus() {
  std::vector<unsigned> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return cpus;
  }
  for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      cpus.push_back(cpu);
    }
  }
  return cpus;
}

// A thread's affinity is its own on Linux: the same call.
std::vector<unsigned> thread_cpus() { return allowed_cpus(); }

std::optional<std::string> cpu_frequency_governor(unsigned cpu, const std::string& root) {
  // No file: no cpufreq driver, or not Linux; nothing to tell.
  std::optional<std::string> governor =
      read_kernel_file(root + "/sys/devices/system/cpu/cpu" + decimal(cpu) + "/cpufreq/scaling_governor");
  if (governor && governor->empty()) {
    return std::nullopt;
  }
  return governor;
}

std::optional<unsigned> current_cpu() {
  const int cpu = ::sched_getcpu();
  if (cpu >= 0) {
    return static_cast<unsigned>(cpu);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> thread_cpu_time_ns() noexcept {
  timespec time{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(time.tv_sec) * NANOS_PER_SECOND +
         static_cast<std::uint64_t>(time.tv_nsec);
}

bool standard_error_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

std::optional<unsigned> standard_error_columns() noexcept {
  winsize size{};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): ioctl's argument is variadic in C
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
}

}  // namespace quendrix
