// Real-time scheduling, locked memory and the CPU's notes on Windows.
#include <string>
#include <vector>

#include <windows.h>

#include "profile/measure/realtime.hpp"
#include "profile/text/number_text.hpp"
#include "report/number_format.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

// --mlock: the working set is held at this minimum (a hard limit: the system
// does not trim it below), far above what the profile uses; within it each
// loop locks its histograms, its ring and its stack (VirtualLock, which
// needs a minimum that holds them).
constexpr SIZE_T WORKING_SET_MIN_BYTES = SIZE_T{64} * 1024 * 1024;
// The call in lock_memory needs a maximum as well, but QUOTA_LIMITS_HARDWS_MAX_DISABLE keeps it
// from being a hard limit: the working set may grow beyond it.
constexpr SIZE_T WORKING_SET_MAX_BYTES = SIZE_T{256} * 1024 * 1024;

// GetPriorityClass returns 0 when it fails, which matches no case and so ends in the default text.
std::string class_name(DWORD priority_class) {
  switch (priority_class) {
    case REALTIME_PRIORITY_CLASS:
      return "REALTIME_PRIORITY_CLASS";
    case HIGH_PRIORITY_CLASS:
      return "HIGH_PRIORITY_CLASS";
    case ABOVE_NORMAL_PRIORITY_CLASS:
      return "ABOVE_NORMAL_PRIORITY_CLASS";
    case NORMAL_PRIORITY_CLASS:
      return "NORMAL_PRIORITY_CLASS";
    case BELOW_NORMAL_PRIORITY_CLASS:
      return "BELOW_NORMAL_PRIORITY_CLASS";
    case IDLE_PRIORITY_CLASS:
      return "IDLE_PRIORITY_CLASS";
    default:
      return "priority class unknown";
  }
}

// The real-time class also allows levels between the named ones; such a level is shown by its
// number, 5 as "thread priority 5".
std::string thread_priority_name(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_TIME_CRITICAL:
      return "THREAD_PRIORITY_TIME_CRITICAL";
    case THREAD_PRIORITY_HIGHEST:
      return "THREAD_PRIORITY_HIGHEST";
    case THREAD_PRIORITY_ABOVE_NORMAL:
      return "THREAD_PRIORITY_ABOVE_NORMAL";
    case THREAD_PRIORITY_NORMAL:
      return "THREAD_PRIORITY_NORMAL";
    case THREAD_PRIORITY_BELOW_NORMAL:
      return "THREAD_PRIORITY_BELOW_NORMAL";
    case THREAD_PRIORITY_LOWEST:
      return "THREAD_PRIORITY_LOWEST";
    case THREAD_PRIORITY_IDLE:
      return "THREAD_PRIORITY_IDLE";
    default:
      return "thread priority " + std::string(format_integer(priority).view());
  }
}

}  // namespace

// The class belongs to the whole process, the level to the calling thread. With one loop per CPU
// every loop's thread calls this: setting the class again changes nothing, but each thread needs
// its own level.
std::optional<SystemRefusal> use_realtime_priority(unsigned /*priority*/) {
  // The class and the thread's level decide; Windows has no number to set.
  // A user without the right to raise priorities gets the high class from
  // SetPriorityClass, with success: the scheduling notes name the class
  // obtained.
  if (::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS) == 0) {
    // The error text is taken straight after the failed call, before another system call can
    // replace the thread's last error.
    return SystemRefusal{"the real-time priority class", std::string(last_os_error_text().view()),
                         "run as administrator"};
  }
  if (::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) == 0) {
    return SystemRefusal{"a time-critical thread", std::string(last_os_error_text().view()),
                         "run as administrator"};
  }
  return std::nullopt;
}

// Windows has no counterpart here to mlockall: the process is promised a resident minimum instead,
// and no page is locked by itself. The promise covers the memory in use only while that fits into
// WORKING_SET_MIN_BYTES.
std::optional<SystemRefusal> lock_memory() {
  if (::SetProcessWorkingSetSizeEx(::GetCurrentProcess(), WORKING_SET_MIN_BYTES, WORKING_SET_MAX_BYTES,
                                   QUOTA_LIMITS_HARDWS_MIN_ENABLE | QUOTA_LIMITS_HARDWS_MAX_DISABLE) != 0) {
    return std::nullopt;
  }
  // The 64 MiB is written out here and in memory_lock_mechanism; both texts have to follow
  // WORKING_SET_MIN_BYTES if it changes.
  return SystemRefusal{"a hard working-set minimum of 64 MiB (SetProcessWorkingSetSizeEx)",
                       std::string(last_os_error_text().view()),
                       "free memory, or grant the right to increase a process working set"};
}

std::uintptr_t page_bytes() noexcept {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  return system.dwPageSize > 0 ? system.dwPageSize : STACK_PAGE_BYTES;
}

std::optional<SystemRefusal> lock_pages(std::uintptr_t start, std::uintptr_t bytes) {
  // VirtualLock takes a pointer to writable memory, though it writes none.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
  if (::VirtualLock(reinterpret_cast<void*>(start), bytes) != 0) {
    return std::nullopt;
  }
  return SystemRefusal{"to lock " + decimal(static_cast<std::uint64_t>(bytes)) + " bytes (VirtualLock)",
                       std::string(last_os_error_text().view()),
                       "free memory, or grant the right to increase a process working set"};
}

std::optional<std::uint64_t> locked_memory_bytes() { return std::nullopt; }

// Refuses every value, without a system call, so that the option is answered with a reason and not
// silently ignored.
std::optional<SystemRefusal> hold_cpu_dma_latency(unsigned microseconds) {
  return SystemRefusal{
      "a CPU wake-up latency limit of " + std::string(format_integer(microseconds).view()) + " us",
      "Windows has no such limit for a process to hold", "leave out --cpu-dma-latency"};
}

std::string_view memory_lock_mechanism() noexcept {
  return "VirtualLock of each loop's own, in a 64 MiB working-set minimum";
}

// Asks the system rather than repeating what was requested, so a high class granted in place of
// the real-time one shows up here.
Scheduling scheduling_obtained() {
  Scheduling scheduling;
  const DWORD priority_class = ::GetPriorityClass(::GetCurrentProcess());
  const int thread_priority = ::GetThreadPriority(::GetCurrentThread());
  scheduling.policy = class_name(priority_class);
  scheduling.text = scheduling.policy;
  // The error value is no valid level. On failure `priority` stays empty and the text names the
  // class alone.
  if (thread_priority != THREAD_PRIORITY_ERROR_RETURN) {
    scheduling.priority = thread_priority;
    scheduling.text += ", " + thread_priority_name(thread_priority);
  }
  return scheduling;
}

CpuNotes cpu_notes(unsigned cpu, const std::string& /*root*/) {
  // Windows has no isolated or tickless CPUs to report.
  CpuNotes notes;
  DWORD size = 0;
  ::GetLogicalProcessorInformation(nullptr, &size);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return notes;
  }
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(size /
                                                            sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  if (::GetLogicalProcessorInformation(entries.data(), &size) == 0) {
    return notes;
  }
  constexpr unsigned MASK_BITS = sizeof(ULONG_PTR) * 8;
  if (cpu >= MASK_BITS) {
    return notes;
  }
  const ULONG_PTR bit = ULONG_PTR{1} << cpu;
  for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& entry : entries) {
    if (entry.Relationship == RelationProcessorCore && (entry.ProcessorMask & bit) != 0) {
      std::vector<unsigned> siblings;
      for (unsigned other = 0; other < MASK_BITS; ++other) {
        if (other != cpu && (entry.ProcessorMask & (ULONG_PTR{1} << other)) != 0) {
          siblings.push_back(other);
        }
      }
      notes.smt_siblings_online = std::move(siblings);
      break;
    }
  }
  return notes;
}

std::optional<RealtimeThrottling> realtime_throttling(const std::string& /*root*/) { return std::nullopt; }

}  // namespace quendrix
