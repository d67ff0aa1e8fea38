// Real-time scheduling, locked memory and the CPU's notes on Linux.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include "profile/measure/kernel_files.hpp"
#include "profile/measure/realtime.hpp"
#include "profile/text/number_text.hpp"
#include "report/number_format.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

// Asks the kernel for real-time scheduling, locked memory and a wake-up latency limit, and reads
// back what it granted and what it says of a CPU. Each request returns nothing on success, or a
// SystemRefusal with the request, the errno text and a remedy that often quotes the current limit.
// The readers return an empty optional when a file is missing or does not parse, so that "unknown"
// stays distinct from "no" or zero. The requests last for the rest of the process: nothing here
// unlocks memory or closes the latency file once its limit is set.
constexpr std::uint64_t BYTES_PER_KIB = 1024;

// The text has to be one whole number: from_chars skips no blanks, and a character left over, an
// overflow or an empty text gives nothing. The type is signed because the throttling runtime may
// be -1.
std::optional<std::int64_t> read_integer_setting(const std::string& path) {
  const std::optional<std::string> text = read_kernel_file(path);
  if (!text) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const std::string_view digits = *text;
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, value);
  if (digits.empty() || error != std::errc{} || end != last) {
    return std::nullopt;
  }
  return value;
}

std::string cpu_directory(const std::string& root, unsigned cpu) {
  return root + "/sys/devices/system/cpu/cpu" + decimal(cpu);
}

// The current soft limit `resource` as ulimit shows it: "unlimited", or the
// number (in KiB for a size in bytes).
std::string limit_text(int resource, bool bytes) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) {
    return "unknown";
  }
  if (limit.rlim_cur == RLIM_INFINITY) {
    return "unlimited";
  }
  const auto value = static_cast<std::uint64_t>(limit.rlim_cur);
  // The division rounds down: a limit of 8388608 bytes reads "8192 KiB", and one below 1024 bytes
  // reads "0 KiB".
  return bytes ? decimal(value / BYTES_PER_KIB) + " KiB" : decimal(value);
}

// What to change when the system refuses to lock memory.
std::string memory_lock_remedy() {
  return "run as root, or raise RLIMIT_MEMLOCK (ulimit -l, now " + limit_text(RLIMIT_MEMLOCK, true) +
         ") to unlimited";
}

}  // namespace

std::optional<SystemRefusal> use_realtime_priority(unsigned priority) {
  const std::string request = "SCHED_FIFO at priority " + decimal(priority);
  sched_param parameters{};
  parameters.sched_priority = static_cast<int>(priority);
  // Process id 0: the calling thread.
  if (::sched_setscheduler(0, SCHED_FIFO, &parameters) == 0) {
    return std::nullopt;
  }
  // Kept at once, because building the remedy calls getrlimit and allocates strings, and either
  // may change errno.
  const int code = errno;
  std::string remedy = "run as root, or raise RLIMIT_RTPRIO (ulimit -r, now " +
                       limit_text(RLIMIT_RTPRIO, false) + ") to " + decimal(priority) + " or more";
  // EINVAL speaks of the priority itself, which neither root nor a higher limit would cure, so the
  // remedy names the policy's range instead.
  if (code == EINVAL) {
    remedy = "give a priority from " +
             std::string(format_integer(::sched_get_priority_min(SCHED_FIFO)).view()) + " to " +
             std::string(format_integer(::sched_get_priority_max(SCHED_FIFO)).view());
  }
  return SystemRefusal{request, std::string(os_error_text(code).view()), remedy};
}

std::optional<SystemRefusal> lock_memory() {
  // Where the stack's own limit leaves room for four times the touch (a
  // stack as small as that runs the profile, but not past the touch).
  rlimit stack{};
  // The touch takes 48 KiB (32 for a loop, 16 as margin), so the stack limit must be at least 192
  // KiB. With a smaller or unreadable limit the touch is skipped and the lock is still tried. It
  // has to come before mlockall, so that these stack pages are already present when the mapping is
  // locked.
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 &&
      (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= 4 * MAIN_STACK_BYTES)) {
    prefault_main_stack();
  }
  // MCL_CURRENT covers the mappings that exist at this call; without MCL_FUTURE, memory mapped
  // later is not locked by it.
  if (::mlockall(MCL_CURRENT | MCL_ONFAULT) == 0) {
    return std::nullopt;
  }
  const int code = errno;
  return SystemRefusal{"to lock the pages it touches (mlockall(MCL_CURRENT | MCL_ONFAULT))",
                       std::string(os_error_text(code).view()), memory_lock_remedy()};
}

std::uintptr_t page_bytes() noexcept {
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure. The result must stay above zero, since lock_range divides by it.
  return page > 0 ? static_cast<std::uintptr_t>(page) : STACK_PAGE_BYTES;
}

// Expects whole pages: lock_range rounds the start down and the end up before it calls this, and
// returns early for an empty range.
std::optional<SystemRefusal> lock_pages(std::uintptr_t start, std::uintptr_t bytes) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
  if (::mlock(reinterpret_cast<const void*>(start), bytes) == 0) {
    return std::nullopt;
  }
  const int code = errno;
  return SystemRefusal{"to lock " + decimal(bytes) + " bytes (mlock)",
                       std::string(os_error_text(code).view()), memory_lock_remedy()};
}

std::optional<std::uint64_t> locked_memory_bytes() {
  const std::optional<std::string> status = read_kernel_file("/proc/self/status");
  if (!status) {
    return std::nullopt;
  }
  // "VmLck:\t     128 kB"
  const std::size_t line = status->find("\nVmLck:");
  if (line == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t first = status->find_first_of("0123456789", line);
  if (first == std::string::npos) {
    return std::nullopt;
  }
  const std::string_view rest = std::string_view(*status).substr(first);
  // Without a character after the digits the search gives npos, and substr then takes all that is
  // left.
  const std::string_view digits = rest.substr(0, rest.find_first_not_of("0123456789"));
  std::uint64_t kib = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, kib);
  // The unit is checked because the result is scaled by it: "128 kB" becomes 131072 bytes. A
  // number too large for 64 bits fails through error.
  if (error != std::errc{} || end != last || !rest.substr(digits.size()).starts_with(" kB")) {
    return std::nullopt;
  }
  return kib * BYTES_PER_KIB;
}

std::optional<SystemRefusal> hold_cpu_dma_latency(unsigned microseconds) {
  const std::string request =
      "a CPU wake-up latency limit of " + decimal(microseconds) + " us (/dev/cpu_dma_latency)";
  // The limit holds while the file is open: it stays open until the process
  // ends, which closes it.
  // open is variadic for its optional mode, which is not passed here.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  const int file = ::open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
  if (file < 0) {
    const int code = errno;
    return SystemRefusal{request, std::string(os_error_text(code).view()),
                         code == ENOENT ? "leave out --cpu-dma-latency: the kernel has no PM QoS file"
                                        : "run as root (the file belongs to root)"};
  }
  // The kernel takes the limit as a binary 32-bit integer, so the bytes of the value are written
  // and not its digits. The option's maximum of 1000000 fits.
  const auto value = static_cast<std::int32_t>(microseconds);
  if (::write(file, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
    // Read before close, which may set errno itself.
    const int code = errno;
    ::close(file);
    // A write that is merely short sets no errno, so a code of 0 is reported as an input/output
    // error and not as success.
    return SystemRefusal{request, std::string(os_error_text(code == 0 ? EIO : code).view()), "run as root"};
  }
  return std::nullopt;
}

std::string_view memory_lock_mechanism() noexcept {
  return "mlockall(MCL_CURRENT | MCL_ONFAULT), mlock of each loop's own";
}

Scheduling scheduling_obtained() {
  Scheduling scheduling;
  const int policy = ::sched_getscheduler(0);
  sched_param parameters{};
  const bool known = policy >= 0 && ::sched_getparam(0, &parameters) == 0;
  // The kernel may add the reset-on-fork flag to the policy it returns; left in, SCHED_FIFO would
  // match no case below. The -1 for a failed query matches none either and ends as "unknown".
  const int base = known ? policy & ~SCHED_RESET_ON_FORK : -1;
  switch (base) {
    case SCHED_FIFO:
      scheduling.policy = "SCHED_FIFO";
      break;
    case SCHED_RR:
      scheduling.policy = "SCHED_RR";
      break;
    case SCHED_OTHER:
      scheduling.policy = "SCHED_OTHER";
      break;
    case SCHED_BATCH:
      scheduling.policy = "SCHED_BATCH";
      break;
    case SCHED_IDLE:
      scheduling.policy = "SCHED_IDLE";
      break;
    default:
      scheduling.policy = known ? "policy " + std::string(format_integer(base).view()) : "unknown";
      break;
  }
  // Only these two policies carry a real-time priority. For the others priority stays empty and
  // the text gives the nice value instead.
  if (base == SCHED_FIFO || base == SCHED_RR) {
    scheduling.priority = parameters.sched_priority;
    scheduling.text =
        scheduling.policy + " at priority " + std::string(format_integer(parameters.sched_priority).view());
    return scheduling;
  }
  // getpriority may return -1 as a value: only errno tells a failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  scheduling.text = scheduling.policy;
  if (errno == 0) {
    scheduling.text += ", nice ";
    scheduling.text += format_integer(nice).view();
  }
  return scheduling;
}

CpuNotes cpu_notes(unsigned cpu, const std::string& root) {
  CpuNotes notes;
  // Dereferences the optional unchecked, so it may be called only with a list that was parsed.
  const auto contains = [cpu](const std::optional<std::vector<unsigned>>& cpus) {
    return std::find(cpus->begin(), cpus->end(), cpu) != cpus->end();
  };
  const std::optional<std::string> isolated = read_kernel_file(root + "/sys/devices/system/cpu/isolated");
  // An empty list parses to no CPUs, which makes isolated false and not unknown. The nohz_full
  // list is looked at only inside this branch: once the isolated list has been read, a missing
  // neighbour file can be taken as an answer. Without it, both notes stay empty.
  if (const auto cpus = isolated ? parse_cpu_list(*isolated) : std::nullopt) {
    notes.isolated = contains(cpus);
    // A kernel without the adaptive tick has no nohz_full list at all.
    const std::optional<std::string> nohz = read_kernel_file(root + "/sys/devices/system/cpu/nohz_full");
    if (!nohz) {
      notes.nohz_full = false;
    } else if (const auto nohz_cpus = parse_cpu_list(*nohz)) {
      notes.nohz_full = contains(nohz_cpus);
    }
  }
  // The siblings' list holds the online hardware threads of the core, this
  // one included.
  const std::optional<std::string> siblings =
      read_kernel_file(cpu_directory(root, cpu) + "/topology/thread_siblings_list");
  // For CPU 3 a list of "3,11" leaves 11. A core with a single online thread leaves an empty list,
  // which says "none", while an unreadable file leaves the note unset.
  if (auto cpus = siblings ? parse_cpu_list(*siblings) : std::nullopt) {
    cpus->erase(std::remove(cpus->begin(), cpus->end(), cpu), cpus->end());
    notes.smt_siblings_online = std::move(cpus);
  }
  return notes;
}

std::optional<RealtimeThrottling> realtime_throttling(const std::string& root) {
  const std::optional<std::int64_t> runtime =
      read_integer_setting(root + "/proc/sys/kernel/sched_rt_runtime_us");
  const std::optional<std::int64_t> period =
      read_integer_setting(root + "/proc/sys/kernel/sched_rt_period_us");
  // One number without the other cannot tell whether a thread is made to wait: throttles compares
  // the two, so 950000 of 1000000 us throttles and -1 does not.
  if (!runtime || !period) {
    return std::nullopt;
  }
  return RealtimeThrottling{*runtime, *period};
}

}  // namespace quendrix
