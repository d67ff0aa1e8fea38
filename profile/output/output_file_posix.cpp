// OutputFile's part of the operating system on POSIX systems.
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include "profile/measure/stop_request.hpp"
#include "profile/output/output_file_platform.hpp"

namespace quendrix::output_file_platform {
namespace {

// The permission bits a replacement keeps: read, write and execute for
// owner, group and others (not set-user-ID and the like).
constexpr mode_t PERMISSION_BITS = 0777;
// A new file's permissions before the umask, as fopen gives them.
constexpr mode_t NEW_FILE_MODE = 0666;

bool same_file(int descriptor, const struct stat& target) noexcept {
  struct stat stream {};
  return ::fstat(descriptor, &stream) == 0 && stream.st_dev == target.st_dev &&
         stream.st_ino == target.st_ino;
}

int descriptor_of(Handle file) noexcept { return static_cast<int>(file); }

// The file a symbolic link at `path` points to, or `path` itself.
std::string resolved(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    return path;
  }
  struct FreeDeleter {
    // realpath returns memory from malloc.
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
    void operator()(char* text) const noexcept { std::free(text); }
  };
  const std::unique_ptr<char, FreeDeleter> real{::realpath(path.c_str(), nullptr)};
  return real ? std::string(real.get()) : path;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the handler reaches only globals
void (*interrupt_cleanup)() noexcept = nullptr;

// What an interrupt asks of the runs, or none for another signal.
StopCause cause_of(int signal) noexcept {
  switch (signal) {
    case SIGINT:
      return StopCause::sigint;
    case SIGTERM:
      return StopCause::sigterm;
    case SIGHUP:
      return StopCause::sighup;
    default:
      return StopCause::none;
  }
}

// The first interrupt of a profile's runs asks them to stop
// (stop_request.hpp) and returns. Any other removes the temporaries, then
// ends the process by the same signal, now with its default action, so that
// whoever waits for it sees that signal.
extern "C" void end_by_signal(int signal) {
  if (request_stop(cause_of(signal))) {
    return;
  }
  interrupt_cleanup();
  // Both are safe in a signal handler; the signal stays blocked until the
  // handler returns, and is then delivered.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

const std::string_view PATH_SEPARATORS = "/";

Target inspect(const std::string& path, const StandardStreams& streams) {
  Target target;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // Nothing there yet (a link to nothing included: it is replaced). Any
    // other error, a folder that is a file or a name too long, is told.
    if (errno != ENOENT) {
      target.error_code = errno;
    }
    return target;
  }
  if (S_ISREG(status.st_mode)) {
    target.kind = TargetKind::regular;
    target.destination = resolved(path);
  } else if (S_ISDIR(status.st_mode)) {
    target.kind = TargetKind::directory;
  } else {
    target.kind = TargetKind::other;
  }
  if (!S_ISCHR(status.st_mode)) {
    target.standard_output = !streams.output_closed && same_file(STDOUT_FILENO, status);
    target.standard_error = !streams.error_closed && same_file(STDERR_FILENO, status);
  }
  return target;
}

int check_writable(const std::string& path) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    return errno;
  }
  ::close(descriptor);
  return 0;
}

Opened open_in_place(const std::string& path) {
  // O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of waiting;
  // the writes then block as usual.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    return {OutputFile::NO_FILE, errno, false};
  }
  // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): fcntl's argument is variadic in C
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    const int code = errno;
    ::close(descriptor);
    return {OutputFile::NO_FILE, code, false};
  }
  return {descriptor, 0, false};
}

Opened create_new(const std::string& path, const std::string& like) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
  if (descriptor < 0) {
    return {OutputFile::NO_FILE, errno, errno == EEXIST};
  }
  // The replacement keeps the old file's permissions as far as it may set
  // them; where it may not, it has those of a new file.
  struct stat old {};
  if (!like.empty() && ::stat(like.c_str(), &old) == 0) {
    ::fchmod(descriptor, old.st_mode & PERMISSION_BITS);
  }
  return {descriptor, 0, false};
}

int write_all(Handle file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_of(file), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return errno;
    }
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int close_file(Handle file, bool to_storage) {
  int code = 0;
  // A file system that cannot store on demand (EINVAL) has nothing to wait for.
  if (to_storage && ::fsync(descriptor_of(file)) != 0 && errno != EINVAL) {
    code = errno;
  }
  // Not retried on EINTR: the descriptor is gone either way on Linux.
  if (::close(descriptor_of(file)) != 0 && code == 0 && errno != EINTR) {
    code = errno;
  }
  return code;
}

int replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_file(const char* path) noexcept { ::unlink(path); }

unsigned long process_id() noexcept { return static_cast<unsigned long>(::getpid()); }

void on_interrupt(void (*cleanup)() noexcept) noexcept {
  interrupt_cleanup = cleanup;
  constexpr std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGHUP};
  for (const int signal : SIGNALS) {
    struct sigaction previous {};
    // Ignored by whoever started the program (nohup, a background job of a
    // shell): it stays so.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction handler {};
    handler.sa_handler = end_by_signal;
    // One cleanup at a time: the other signals wait while it runs.
    sigemptyset(&handler.sa_mask);
    for (const int other : SIGNALS) {
      sigaddset(&handler.sa_mask, other);
    }
    ::sigaction(signal, &handler, nullptr);
  }
}

}  // namespace quendrix::output_file_platform
