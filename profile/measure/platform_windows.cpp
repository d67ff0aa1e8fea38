// The platform's part of the profile on Windows.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <windows.h>

#include "profile/measure/platform.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

// An affinity mask has one bit per CPU of the thread's processor group: 64.
constexpr unsigned AFFINITY_MASK_CPUS = std::numeric_limits<DWORD_PTR>::digits;

// A FILETIME counts in units of 100 ns, in two halves of 32 bits.
constexpr std::uint64_t NANOS_PER_FILETIME_TICK = 100;

}  // namespace

std::string pin_thread_to_cpu(unsigned cpu) {
  if (cpu >= AFFINITY_MASK_CPUS) {
    return std::string(os_error_text(ERROR_INVALID_PARAMETER).view());
  }
  const DWORD_PTR mask = static_cast<DWORD_PTR>(1) << cpu;
  if (::SetThreadAffinityMask(::GetCurrentThread(), mask) == 0) {
    return std::string(last_os_error_text().view());
  }
  return "";
}

unsigned machine_cpu_count() noexcept {
  // The processors of the process's group, whatever its affinity mask.
  // MinGW-w64's std::thread::hardware_concurrency counts the mask's CPUs
  // instead: 3 under Wine run by `taskset -c 7-9`, whose CPUs are 7 to 9.
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return std::min<unsigned>(info.dwNumberOfProcessors, AFFINITY_MASK_CPUS);
}

std::vector<unsigned> allowed_cpus() {
  std::vector<unsigned> cpus;
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) {
    return cpus;
  }
  for (unsigned cpu = 0; cpu < AFFINITY_MASK_CPUS; ++cpu) {
    if ((process >> cpu & 1U) != 0) {
      cpus.push_back(cpu);
    }
  }
  return cpus;
}

std::vector<unsigned> thread_cpus() {
  std::vector<unsigned> cpus;
  GROUP_AFFINITY affinity{};
  if (::GetThreadGroupAffinity(::GetCurrentThread(), &affinity) == 0) {
    return cpus;
  }
  // Only CPUs of the first group are ever pinned to (AFFINITY_MASK_CPUS).
  if (affinity.Group != 0) {
    return cpus;
  }
  for (unsigned cpu = 0; cpu < AFFINITY_MASK_CPUS; ++cpu) {
    if ((affinity.Mask >> cpu & 1U) != 0) {
      cpus.push_back(cpu);
    }
  }
  return cpus;
}

std::optional<std::string> cpu_frequency_governor(unsigned /*cpu*/, const std::string& /*root*/) {
  // Windows exposes its power plan, not a per-CPU governor.
  return std::nullopt;
}

std::optional<unsigned> current_cpu() { return static_cast<unsigned>(::GetCurrentProcessorNumber()); }

std::optional<std::uint64_t> thread_cpu_time_ns() noexcept {
  FILETIME creation{};
  FILETIME exit{};
  FILETIME kernel{};
  FILETIME user{};
  if (::GetThreadTimes(::GetCurrentThread(), &creation, &exit, &kernel, &user) == 0) {
    return std::nullopt;
  }
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) * NANOS_PER_FILETIME_TICK;
}

bool standard_error_is_terminal() noexcept {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle: a file or a pipe
  // fails it.
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::optional<unsigned> standard_error_columns() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO console{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &console) == 0 ||
      console.srWindow.Right < console.srWindow.Left) {
    return std::nullopt;
  }
  return static_cast<unsigned>(console.srWindow.Right - console.srWindow.Left + 1);
}

}  // namespace quendrix
