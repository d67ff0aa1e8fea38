// What ab's programs leave behind, on Linux: this process is their child
// subreaper (prctl PR_SET_CHILD_SUBREAPER), so that a process one of them
// started and left (setsid and a double fork included) becomes this
// process's child when its parent ends; the children are found in /proc,
// each one's parent read from /proc/PID/stat. Everything here is safe in a
// signal handler: system calls on buffers of the stack, nothing allocated.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "profile/rounds/descendants.hpp"

namespace quendrix {
namespace {

// The longest the sweep waits for its children to end, and how long it
// sleeps between two looks.
constexpr long SWEEP_LIMIT_MS = 2000;
constexpr long SWEEP_PAUSE_NS = 1000000;

// The decimal number at the start of `text`; -1 for none.
long number_at(std::string_view text) noexcept {
  long value = -1;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    value = (value < 0 ? 0 : value * 10) + (c - '0');
  }
  return value;
}

// The parent of process `pid`, from "PID (NAME) STATE PPID ..." in
// /proc/PID/stat (the name may hold spaces and parentheses: the fields
// follow the last ')'); -1 when it cannot be read (the process has gone).
long parent_of(std::string_view pid) noexcept {
  std::array<char, 64> path{};
  constexpr std::string_view START = "/proc/";
  constexpr std::string_view END = "/stat";
  if (START.size() + pid.size() + END.size() >= path.size()) {
    return -1;
  }
  std::size_t length = 0;
  for (const std::string_view part : {START, pid, END}) {
    for (const char c : part) {
      path.at(length++) = c;
    }
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int file = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return -1;
  }
  std::array<char, 1024> stat{};
  const ssize_t got = ::read(file, stat.data(), stat.size() - 1);
  ::close(file);
  if (got <= 0) {
    return -1;
  }
  const std::string_view text(stat.data(), static_cast<std::size_t>(got));
  const std::size_t close_paren = text.rfind(')');
  // ") S PPID": the state, then the parent.
  if (close_paren == std::string_view::npos || close_paren + 4 > text.size()) {
    return -1;
  }
  return number_at(text.substr(close_paren + 4));
}

// Sends SIGKILL to every process whose parent is this one; returns how many
// there were (zombies not yet reaped among them), or -1 when /proc cannot
// be read.
int kill_children() noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int folder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    return -1;
  }
  const long self = ::getpid();
  int found = 0;
  alignas(8) std::array<char, 8192> entries{};
  while (true) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): syscall's arguments are variadic in C
    const long got = ::syscall(SYS_getdents64, folder, entries.data(), entries.size());
    if (got <= 0) {
      break;
    }
    // struct linux_dirent64: an 8-byte inode, an 8-byte offset, the record's
    // 2-byte length, a byte of type, then the name ended by NUL.
    constexpr std::size_t LENGTH_AT = 16;
    constexpr std::size_t NAME_AT = 19;
    const std::string_view listed(entries.data(), static_cast<std::size_t>(got));
    for (std::size_t at = 0; at + NAME_AT < listed.size();) {
      const std::size_t record =
          static_cast<std::size_t>(static_cast<unsigned char>(listed[at + LENGTH_AT])) |
          (static_cast<std::size_t>(static_cast<unsigned char>(listed[at + LENGTH_AT + 1])) << 8U);
      std::string_view name = listed.substr(at + NAME_AT, record > NAME_AT ? record - NAME_AT : 0);
      name = name.substr(0, name.find('\0'));
      if (!name.empty() && name.front() >= '1' && name.front() <= '9' && parent_of(name) == self) {
        const long pid = number_at(name);
        if (pid > 0) {
          ::kill(static_cast<pid_t>(pid), SIGKILL);
          ++found;
        }
      }
      at += record == 0 ? listed.size() : record;
    }
  }
  ::close(folder);
  return found;
}

}  // namespace

bool adopt_orphans() noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): prctl's arguments are variadic in C
  static const bool adopted = ::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) == 0;
  return adopted;
}

void end_descendants() noexcept {
  // Each child is ended and reaped; when one ends, its own children are
  // given to this process, and the next look finds them. Done when no
  // child is left. A signal handler's caller keeps its errno.
  const int saved_errno = errno;
  for (long waited_ms = 0; waited_ms <= SWEEP_LIMIT_MS;) {
    const int found = kill_children();
    if (found < 0) {
      break;
    }
    bool reaped = false;
    while (true) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid > 0) {
        reaped = true;
        continue;
      }
      if (pid < 0 && errno == EINTR) {
        continue;
      }
      if (pid < 0 && found == 0) {
        errno = saved_errno;
        return;  // no child at all (ECHILD)
      }
      break;
    }
    if (!reaped) {
      const timespec pause{0, SWEEP_PAUSE_NS};
      ::nanosleep(&pause, nullptr);
      waited_ms += SWEEP_PAUSE_NS / 1000000;
    }
  }
  errno = saved_errno;
}

}  // namespace quendrix
