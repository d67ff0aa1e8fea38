// What quendrix-profile asks of the operating system beyond the clock and
// standard output: pinning the thread to a CPU, the CPU's frequency governor,
// the thread's CPU time, and whether standard error is a terminal. One file per platform implements
// these; no other file of the program tests the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendrix {

// Pins the calling thread to CPU `cpu`. Returns an empty text on success,
// or the reason it failed (the system's message and code).
std::string pin_thread_to_cpu(unsigned cpu);

// How many CPUs the machine has, numbered from 0 as --cpu names them, or 0
// if the system does not tell. Not how many this process may run on: under
// `taskset -c 9-11` (or Windows' `start /affinity`) that is three, which
// are not CPUs 0 to 2.
unsigned machine_cpu_count() noexcept;

// The CPUs the calling thread may run on, in ascending order (Linux
// sched_getaffinity; Windows the process's affinity mask, CPUs 0 to 63 of
// its group); empty if the system does not tell.
std::vector<unsigned> allowed_cpus();

// The CPUs the calling thread itself may run on, in ascending order (Linux
// sched_getaffinity; Windows the thread's group affinity), as read back
// after it was pinned; empty if the system does not tell.
std::vector<unsigned> thread_cpus();

// The frequency governor of CPU `cpu` ("performance", "powersave", ...), or
// nothing if the system does not tell. `root` stands for the file system's
// root where the system tells it through a file (Linux: /sys), for a test;
// empty, the real one.
std::optional<std::string> cpu_frequency_governor(unsigned cpu, const std::string& root = "");

// The CPU the calling thread runs on now, or nothing if the system does not
// tell.
std::optional<unsigned> current_cpu();

// The CPU time the calling thread has used so far, in nanoseconds, or
// nothing if the system does not tell.
std::optional<std::uint64_t> thread_cpu_time_ns() noexcept;

// True if standard error is an interactive terminal (a console), so that a
// progress line on it is seen and not stored in a file or a pipe.
bool standard_error_is_terminal() noexcept;

// The width in columns of the terminal standard error is, now; nothing
// when it is none or does not tell.
std::optional<unsigned> standard_error_columns() noexcept;

}  // namespace quendrix
