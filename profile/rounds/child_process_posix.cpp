// Child processes on POSIX systems: fork and execve, the affinity set in the
// child before execve (Linux's sched_setaffinity), a process group per
// child, pipes read with poll, and SIGKILL to the group at the time limit.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "profile/rounds/child_process.hpp"
#include "profile/rounds/descendants.hpp"
#include "profile/text/number_text.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

using Clock = std::chrono::steady_clock;

// The process groups of the children running now, for kill_running_children;
// 0 is a free place.
constexpr std::size_t MAX_CHILDREN = 64;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only globals
std::array<std::atomic<pid_t>, MAX_CHILDREN> running{};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the list");

// Once a child has ended, a pipe that a process it started still holds open
// is read no longer than this; and this long at most goes by between two
// looks at whether a child has ended.
constexpr auto DRAIN_AFTER_END = std::chrono::milliseconds(200);
constexpr int LOOK_INTERVAL_MS = 20;

std::uint64_t nanoseconds(Clock::duration duration) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

void remember(pid_t group) noexcept {
  for (std::atomic<pid_t>& entry : running) {
    pid_t empty = 0;
    if (entry.compare_exchange_strong(empty, group)) {
      return;
    }
  }
}

void forget(pid_t group) noexcept {
  for (std::atomic<pid_t>& entry : running) {
    pid_t expected = group;
    entry.compare_exchange_strong(expected, 0);
  }
}

// The file a command's first word names: itself when it holds a '/', else
// the first executable file of that name in PATH's folders (execvp's rule,
// found before the fork, so that the child calls nothing but execve).
std::string resolve(const std::string& word) {
  if (word.find('/') != std::string::npos) {
    return word;
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    // An empty entry is the current folder.
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + word;
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) {
      return "";
    }
    folders.remove_prefix(colon + 1);
  }
}

// A pipe whose ends close on exec; the child's copies are made by dup2.
struct Pipe {
  int read = -1;
  int write = -1;
};

bool open_pipe(Pipe& pipe) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return false;
  }
  pipe = {ends[0], ends[1]};
  return true;
}

void close_end(int& descriptor) noexcept {
  if (descriptor >= 0) {
    ::close(descriptor);
    descriptor = -1;
  }
}

// What the child writes to the parent when it cannot get to execve: the
// step that failed and errno.
enum class ChildStep : int { pin = 1, streams = 2, exec = 3 };
struct StartFailure {
  ChildStep step;
  int code;
};

// In the child: tells the parent which step failed, and ends.
[[noreturn]] void fail_start(int report, ChildStep step) noexcept {
  const StartFailure failure{step, errno};
  // Nothing to do if the parent is gone.
  static_cast<void>(::write(report, &failure, sizeof failure));
  ::_exit(127);
}

// In the child, between fork and execve: only calls that are safe there.
[[noreturn]] void become(const std::string& file, char* const* argv, const ChildRequest& request,
                         const Pipe& output, const Pipe& error_output, int report) noexcept {
  const auto fail = [report](ChildStep step) { fail_start(report, step); };
  ::setpgid(0, 0);
  if (request.cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (*request.cpu >= CPU_SETSIZE) {
      errno = EINVAL;
      fail(ChildStep::pin);
    }
    CPU_SET(*request.cpu, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) {
      fail(ChildStep::pin);
    }
  }
  // The program starts as a program started by a shell would: no signal
  // ignored or blocked that this program ignores (SIGPIPE) or blocks.
  for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int null_device = ::open("/dev/null", O_RDONLY);
  if (null_device < 0 || ::dup2(null_device, STDIN_FILENO) < 0 || ::dup2(output.write, STDOUT_FILENO) < 0 ||
      ::dup2(error_output.write, STDERR_FILENO) < 0) {
    fail(ChildStep::streams);
  }
  ::execve(file.c_str(), argv, environ);
  fail_start(report, ChildStep::exec);
}

// One child as it runs.
struct Running {
  pid_t pid = -1;
  Clock::time_point start;
  Clock::time_point deadline;
  std::optional<Clock::time_point> ended;  // when it was reaped
  Pipe output;
  Pipe error_output;
  ChildResult result;
};

std::string start_failure_text(StartFailure failure, const ChildRequest& request) {
  const std::string reason(os_error_text(failure.code).view());
  switch (failure.step) {
    case ChildStep::pin:
      return "cannot pin it to CPU " + decimal(request.cpu.value_or(0)) + ": " + reason;
    case ChildStep::streams:
      return "cannot give it its standard streams: " + reason;
    case ChildStep::exec:
      break;
  }
  return "cannot run it: " + reason;
}

// Starts the child of `request`; on failure `child.result` says why and
// `child.pid` stays -1.
void start(const ChildRequest& request, Running& child) {
  child.start = Clock::now();
  child.result.end = ChildEnd::not_started;
  const std::string file = request.words.empty() ? std::string() : resolve(request.words.front());
  if (file.empty()) {
    child.result.failure =
        request.words.empty() ? "no program" : "cannot run it: not found in the folders of PATH";
    return;
  }
  std::vector<std::string> words = request.words;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  Pipe report;
  if (!open_pipe(child.output) || !open_pipe(child.error_output) || !open_pipe(report)) {
    child.result.failure = "cannot make its pipes: " + std::string(last_os_error_text().view());
    close_end(child.output.read);
    close_end(child.output.write);
    close_end(child.error_output.read);
    close_end(child.error_output.write);
    return;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    become(file, argv.data(), request, child.output, child.error_output, report.write);
  }
  close_end(report.write);
  close_end(child.output.write);
  close_end(child.error_output.write);
  if (pid < 0) {
    child.result.failure = "cannot start it: " + std::string(last_os_error_text().view());
    close_end(report.read);
    close_end(child.output.read);
    close_end(child.error_output.read);
    return;
  }
  // The group is set on both sides, so that it exists before either goes on.
  ::setpgid(pid, pid);
  remember(pid);
  // The report pipe closes on execve: nothing read is a started program.
  StartFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report.read, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close_end(report.read);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    forget(pid);
    child.result.failure = start_failure_text(failure, request);
    close_end(child.output.read);
    close_end(child.error_output.read);
    return;
  }
  child.pid = pid;
  child.deadline = child.start + std::chrono::nanoseconds(request.time_limit_ns);
  child.result.end = ChildEnd::exited;
}

void kill_group(Running& child) noexcept {
  if (child.pid > 0 && !child.ended) {
    ::kill(-child.pid, SIGKILL);
  }
}

// Reads what `descriptor` has now into `text`, keeping at most `limit`
// bytes; returns false at its end (or an error), and sets `over` when more
// than the limit came.
bool read_some(int descriptor, std::string& text, std::size_t limit, bool& over) {
  std::array<char, 65536> buffer{};
  const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    return false;
  }
  const auto size = static_cast<std::size_t>(got);
  const std::size_t room = limit > text.size() ? limit - text.size() : 0;
  text.append(buffer.data(), std::min(size, room));
  over = over || size > room;
  return true;
}

// The CPUs the ended child `pid`, not yet reaped, could run on.
std::vector<unsigned> cpus_of(pid_t pid) {
  std::vector<unsigned> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(pid, sizeof set, &set) != 0) {
    return cpus;
  }
  for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      cpus.push_back(cpu);
    }
  }
  return cpus;
}

// Reaps `child` if it has ended, reading first where it could run.
void look_for_end(Running& child) {
  if (child.pid <= 0 || child.ended) {
    return;
  }
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != child.pid) {
    return;
  }
  child.result.cpus_at_end = cpus_of(child.pid);
  int status = 0;
  const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
  if (done != child.pid) {
    return;
  }
  child.ended = Clock::now();
  // Whatever it started in its group goes with it.
  ::kill(-child.pid, SIGKILL);
  forget(child.pid);
  if (child.result.end == ChildEnd::exited) {
    if (WIFEXITED(status)) {
      child.result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      child.result.end = ChildEnd::signalled;
      child.result.status = WTERMSIG(status);
    }
  }
}

// The descriptors to wait on, and whose each is: the child's index and
// whether it is its standard output.
struct Waits {
  std::vector<pollfd> descriptors;
  std::vector<std::pair<std::size_t, bool>> owners;
};

// Looks at `child` at `now`: reaps it if it has ended, ends it past its
// time limit, gives up a pipe held open after its end; adds its pipes to
// `waits`. Returns whether it is still to be waited for.
bool look_at(Running& child, std::size_t index, Clock::time_point now, Waits& waits) {
  if (child.pid <= 0) {
    return false;
  }
  look_for_end(child);
  if (!child.ended && now >= child.deadline && child.result.end == ChildEnd::exited) {
    child.result.end = ChildEnd::timed_out;
    kill_group(child);
  }
  if (child.ended && now - *child.ended > DRAIN_AFTER_END) {
    close_end(child.output.read);
    close_end(child.error_output.read);
  }
  for (const bool is_output : {true, false}) {
    const int descriptor = is_output ? child.output.read : child.error_output.read;
    if (descriptor >= 0) {
      waits.descriptors.push_back({descriptor, POLLIN, 0});
      waits.owners.emplace_back(index, is_output);
    }
  }
  return !child.ended || child.output.read >= 0 || child.error_output.read >= 0;
}

// Reads what a ready pipe of `child` holds; ends a child whose standard
// output passes its limit.
void read_ready(Running& child, const ChildRequest& request, bool is_output) {
  if (!is_output) {
    if (!read_some(child.error_output.read, child.result.error_output, request.error_limit,
                   child.result.error_truncated)) {
      close_end(child.error_output.read);
    }
    return;
  }
  bool over = false;
  if (!read_some(child.output.read, child.result.output, request.output_limit, over)) {
    close_end(child.output.read);
  }
  if (over && child.result.end == ChildEnd::exited) {
    child.result.end = ChildEnd::output_too_long;
    kill_group(child);
  }
}

}  // namespace

std::vector<ChildResult> run_children(std::span<const ChildRequest> requests) {
  // What a child leaves outside its group comes back to this process.
  adopt_orphans();
  std::vector<Running> children(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    start(requests[i], children[i]);
  }
  while (true) {
    Waits waits;
    bool waiting = false;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < children.size(); ++i) {
      waiting = look_at(children[i], i, now, waits) || waiting;
    }
    if (!waiting) {
      break;
    }
    // A signal, or the time to look again, ends the wait early.
    if (::poll(waits.descriptors.data(), waits.descriptors.size(), LOOK_INTERVAL_MS) <= 0) {
      continue;
    }
    for (std::size_t k = 0; k < waits.descriptors.size(); ++k) {
      if (waits.descriptors[k].revents != 0) {
        const auto [index, is_output] = waits.owners[k];
        read_ready(children[index], requests[index], is_output);
      }
    }
  }
  // Every child has been reaped: whatever it left (a process that took a
  // session of its own) is ended now, before the next run.
  end_descendants();
  std::vector<ChildResult> results;
  results.reserve(children.size());
  for (Running& child : children) {
    if (child.pid > 0) {
      child.result.wall_ns = nanoseconds(child.ended.value_or(Clock::now()) - child.start);
    }
    results.push_back(std::move(child.result));
  }
  return results;
}

std::string start_problem(const std::string& word) {
  if (word.empty()) {
    return "cannot run it: no program";
  }
  if (word.find('/') == std::string::npos) {
    return resolve(word).empty() ? "cannot run it: not found in the folders of PATH" : "";
  }
  struct stat status {};
  if (::stat(word.c_str(), &status) != 0) {
    return "cannot run it: " + std::string(last_os_error_text().view());
  }
  if (S_ISDIR(status.st_mode)) {
    return "cannot run it: it is a folder";
  }
  if (!S_ISREG(status.st_mode)) {
    return "cannot run it: it is no file";
  }
  if (::access(word.c_str(), X_OK) != 0) {
    return "cannot run it: " + std::string(last_os_error_text().view());
  }
  return "";
}

void kill_running_children() noexcept {
  for (std::atomic<pid_t>& entry : running) {
    if (const pid_t group = entry.load(); group > 0) {
      ::kill(-group, SIGKILL);
    }
  }
  end_descendants();
}

bool keep_off_cpus(std::span<const unsigned> cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return false;
  }
  for (const unsigned cpu : cpus) {
    if (cpu < CPU_SETSIZE) {
      CPU_CLR(cpu, &set);
    }
  }
  return CPU_COUNT(&set) > 0 && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace quendrix
