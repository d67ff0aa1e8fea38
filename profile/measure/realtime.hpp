// Real-time scheduling and locked memory for the profile's thread, and the
// notes on the machine that decide whether a periodic figure can be
// trusted. One file per platform implements the system's part
// (realtime_linux.cpp, realtime_windows.cpp); realtime.cpp holds what is the
// same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix {

// The priorities --priority accepts: those of SCHED_FIFO on Linux.
inline constexpr std::uint64_t MIN_PRIORITY = 1;
inline constexpr std::uint64_t MAX_PRIORITY = 99;

// A request the system refused, for one line on standard error.
struct SystemRefusal {
  std::string request;  // what was asked: "SCHED_FIFO at priority 80"
  std::string reason;   // the system's message and code
  std::string remedy;   // what to change: "run as root, or raise RLIMIT_RTPRIO (ulimit -r, now 0) to 80"
};

// Real-time scheduling for the calling thread: on Linux SCHED_FIFO at
// `priority`; on Windows the real-time priority class (the system grants
// the high class instead to a user without the right, which the scheduling
// notes then name) and a time-critical thread. Nothing on success.
std::optional<SystemRefusal> use_realtime_priority(unsigned priority);

// Keeps the pages the process touches resident, before its loops run: on
// Linux mlockall(MCL_CURRENT | MCL_ONFAULT), which locks every page of its
// mappings as it is touched (the program's code and data as the loops
// first run them) and faults none in; on Windows a hard minimum of the
// working set, within which each loop locks its own pages. What each loop
// touches in its timed steps, its histograms, its ring and its stack, it
// locks itself (lock_loop_memory): nothing else is faulted in or locked for
// a thread. Nothing on success.
std::optional<SystemRefusal> lock_memory();

// The stack a loop locks below its own frame: its timed steps, its sleeps,
// the bound's sets and a signal's frame take less than 4 KiB below it
// (measured by painting the stack), so this leaves an eightfold margin.
inline constexpr std::size_t LOOP_STACK_BYTES = std::size_t{32} * 1024;

// What a loop locked with --mlock, by its own count: the bytes of its
// histograms, of its counts by the microsecond (for the histogram file), of
// its ring of recent steps and of its stack (LOOP_STACK_BYTES below it and
// its frame up to the ring), and the bytes those ranges took, each rounded
// out to whole pages: no more than that is locked for it.
struct LoopMemory {
  std::uint64_t histogram_bytes = 0;
  std::uint64_t counts_bytes = 0;  // of the histogram file's counts by the microsecond
  std::uint64_t ring_bytes = 0;
  std::uint64_t stack_bytes = 0;
  std::uint64_t locked_bytes = 0;

  friend bool operator==(const LoopMemory&, const LoopMemory&) = default;
};

// A range locked: the bytes of its whole pages, or why it was not.
struct LockedRange {
  std::uint64_t locked_bytes = 0;
  std::optional<SystemRefusal> refusal;
};

// Locks the `bytes` at `address`, rounded out to whole pages, for the rest
// of the process (lock_pages).
LockedRange lock_range(const void* address, std::size_t bytes);

// The system's part: the size of a page, and locking `bytes` of whole pages
// from `start` (Linux: mlock, which faults them in; Windows: VirtualLock).
// Nothing on success.
// Stack pages are at most this small on the systems the profile runs on.
inline constexpr std::uintptr_t STACK_PAGE_BYTES = 4096;
std::uintptr_t page_bytes() noexcept;
std::optional<SystemRefusal> lock_pages(std::uintptr_t start, std::uintptr_t bytes);

// Touches LOOP_STACK_BYTES of stack below the caller and locks them with
// the stack above up to the end of the `bytes` at `top` (an object in the
// caller's frame or in one above it): the loop's stack.
LockedRange lock_stack_below(const void* top, std::size_t bytes);

// The memory the process has locked (Linux: VmLck of /proc/self/status), in
// bytes; nothing where the system does not tell.
std::optional<std::uint64_t> locked_memory_bytes();

// The most --cpu-dma-latency accepts, in microseconds.
inline constexpr std::uint64_t MAX_CPU_DMA_LATENCY_US = 1000000;

// Holds the system's limit on how long a CPU may take to leave an idle state
// at `microseconds` for the rest of the process (Linux: the PM QoS file
// /dev/cpu_dma_latency, kept open; 0 keeps every CPU out of idle states
// that take time to wake from). Nothing on success.
std::optional<SystemRefusal> hold_cpu_dma_latency(unsigned microseconds);

// How --mlock held the memory, as the output names it.
std::string_view memory_lock_mechanism() noexcept;

// Touches MAIN_STACK_BYTES of stack below the caller, before lock_memory
// locks the stack's mapping: the stack that a loop on the calling thread
// locks below its frame, and a margin for the frames between. A locked
// stack that grows needs more locked pages, and where the lock's limit
// leaves none the system ends the program (SIGSEGV) instead of failing a
// call that it could report.
inline constexpr std::size_t MAIN_STACK_BYTES = LOOP_STACK_BYTES + std::size_t{16} * 1024;
void prefault_main_stack() noexcept;

// The scheduling the calling thread has, as the system reports it.
struct Scheduling {
  std::string policy;           // "SCHED_FIFO", "SCHED_OTHER", "REALTIME_PRIORITY_CLASS", ...
  std::optional<int> priority;  // the real-time priority (Linux) or the thread priority (Windows)
  std::string text;             // for the reader: "SCHED_FIFO at priority 80", "SCHED_OTHER, nice 0"

  friend bool operator==(const Scheduling&, const Scheduling&) = default;
};

Scheduling scheduling_obtained();

// What the machine says about the CPU a run used, each where the system
// tells (nothing where it does not).
struct CpuNotes {
  std::optional<bool> isolated;   // kept from the scheduler's balancing (isolcpus)
  std::optional<bool> nohz_full;  // without the periodic tick while it runs one task (nohz_full)
  // The other hardware threads of its core that are online (empty: none).
  std::optional<std::vector<unsigned>> smt_siblings_online;

  friend bool operator==(const CpuNotes&, const CpuNotes&) = default;
};

// A CPU a loop ran on and what the machine says of it.
struct NotedCpu {
  unsigned cpu = 0;
  CpuNotes notes;

  friend bool operator==(const NotedCpu&, const NotedCpu&) = default;
};

// `root` stands for the file system's root where the system tells through
// files (Linux: /sys), so that a test can point the reader at a prepared
// folder; empty, it is the real one. Windows asks the system instead.
CpuNotes cpu_notes(unsigned cpu, const std::string& root = "");

// Real-time throttling: a real-time thread may run `runtime_us` of every
// `period_us`, then waits for the rest (a runtime of -1: no throttling).
struct RealtimeThrottling {
  std::int64_t runtime_us = 0;
  std::int64_t period_us = 0;

  friend bool operator==(const RealtimeThrottling&, const RealtimeThrottling&) = default;
};

// Whether a real-time thread is ever made to wait: a runtime of -1 never
// throttles, nor one of the whole period (or more).
constexpr bool throttles(const RealtimeThrottling& throttling) noexcept {
  return throttling.runtime_us >= 0 && throttling.runtime_us < throttling.period_us;
}

// Read from /proc/sys/kernel under `root` (as for cpu_notes); nothing where
// the system does not tell.
std::optional<RealtimeThrottling> realtime_throttling(const std::string& root = "");

// What the setup asked of the system and what it got, and what the machine
// says of the CPU: the notes that decide whether a figure of a periodic run
// can be trusted.
struct RealtimeSetup {
  std::optional<unsigned> priority;            // --priority, as asked
  bool memory_locked = false;                  // --mlock, granted
  std::optional<unsigned> cpu_dma_latency_us;  // --cpu-dma-latency, held
  Scheduling scheduling;                       // as obtained
  // The CPUs the notes are about, each with its own: the one loop's (the
  // pinned one, or else the start CPU), or with one loop per CPU each
  // loop's, in the order of --cpus.
  std::vector<NotedCpu> cpus;
  std::optional<RealtimeThrottling> throttling;
  std::uint64_t clock_resolution_ns = 0;

  friend bool operator==(const RealtimeSetup&, const RealtimeSetup&) = default;
};

// Reads the notes after the setup: the scheduling obtained, the notes of
// each of `cpus` (the CPUs the loops run on), the throttling and the clock's
// resolution.
RealtimeSetup realtime_setup(std::optional<unsigned> priority, bool memory_locked,
                             std::optional<unsigned> cpu_dma_latency_us, const std::vector<unsigned>& cpus);

// A list of CPUs as the kernel writes one: "10", "10,11"; "none" for none.
std::string cpu_list_text(const std::vector<unsigned>& cpus);

// CPUs (ascending) as the kernel lists them with ranges: "0-14", "0-3,8".
std::string cpu_ranges_text(const std::vector<unsigned>& cpus);

// CPUs as a sentence names them: "CPU 7", "CPUs 7 and 8", "CPUs 1, 2 and 5".
std::string cpus_in_words(const std::vector<unsigned>& cpus);

// The CPUs of a kernel CPU list such as "0-3,8,10-11" (empty text: none),
// in ascending order; nothing for a text that is no CPU list.
std::optional<std::vector<unsigned>> parse_cpu_list(std::string_view text);

}  // namespace quendrix
