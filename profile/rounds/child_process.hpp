// Programs run as child processes: a command's words handed to the system
// as they are (never through a shell), the child pinned to a CPU before it
// runs anything, its standard input the null device, its standard output
// and error read through pipes up to a limit, and ended when it runs past
// its time limit. Children run in a process group (on Windows a job) of
// their own, so that an interrupt typed at the terminal reaches this program
// alone, which can let the current run end. One file per platform
// implements it (child_process_posix.cpp, child_process_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quendrix {

// Standard output beyond this ends the child: a result is a few hundred
// kilobytes. Of standard error only the first part is kept.
inline constexpr std::size_t CHILD_OUTPUT_LIMIT = std::size_t{16} << 20U;
inline constexpr std::size_t CHILD_ERROR_LIMIT = std::size_t{64} << 10U;

struct ChildRequest {
  // The program and its arguments. A first word without a path separator is
  // looked for as the system looks for a command (PATH).
  std::vector<std::string> words;
  std::optional<unsigned> cpu;  // the CPU the child is pinned to from its start
  std::uint64_t time_limit_ns = 0;
  std::size_t output_limit = CHILD_OUTPUT_LIMIT;
  std::size_t error_limit = CHILD_ERROR_LIMIT;
};

enum class ChildEnd {
  exited,           // `status` is its exit status
  signalled,        // `status` is the signal that ended it (POSIX)
  not_started,      // `failure` says why: not found, not executable, not pinned
  timed_out,        // ended after its time limit
  output_too_long,  // ended when its standard output passed the limit
};

struct ChildResult {
  ChildEnd end = ChildEnd::not_started;
  int status = 0;
  std::string output;
  std::string error_output;      // its first error_limit bytes
  bool error_truncated = false;  // there was more
  std::string failure;           // for not_started: the system's message
  std::uint64_t wall_ns = 0;     // from its start to its end
  // The CPUs it could run on as it ended, read before it was reaped: a child
  // pinned to a CPU that could run elsewhere at its end lost its pin (Linux
  // breaks the pins to a CPU taken offline). Empty where the system does not
  // tell.
  std::vector<unsigned> cpus_at_end;
};

// Runs every request at once, each in its own process group, and waits
// until every one has ended. Between the start of one and the next nothing
// waits, so that children meant to run side by side start together.
std::vector<ChildResult> run_children(std::span<const ChildRequest> requests);

// Why a command whose first word is `word` cannot be started, or empty: no
// file of that name (for a word without a path separator, none in the
// folders where the system looks for a command), a folder, a file this user
// may not run. For the check of every program before the first run; the
// start itself may still fail (a file that is no program).
std::string start_problem(const std::string& word);

// Ends every child running now, and its own children, before this process
// ends at once (a second interrupt): safe in a signal handler, and on
// Windows from the console's handler thread.
void kill_running_children() noexcept;

// Keeps this process off `cpus` when it may run elsewhere, so that its own
// waking does not share a CPU with the runs it measures. Returns whether it
// moved.
bool keep_off_cpus(std::span<const unsigned> cpus);

}  // namespace quendrix
