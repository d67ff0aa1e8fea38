// OutputFile's part of the operating system on POSIX systems.
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <sys/stat.h>

#include "profile/files/output_file_platform.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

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

// The links followed one after the other before the system gives up
// (ELOOP); more are not looked at either.
constexpr int MAX_LINKS = 40;

// The name a link `link` points to, or nothing.
std::optional<std::string> link_target(const std::string& link) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Whether `folder` is one that anyone may write to and that keeps each
// entry to its owner (sticky, as /tmp): where another user may plant a link.
bool shared_folder(const struct stat& folder) noexcept {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

std::string link_refusal(const std::string& path, int depth);

// Why the symbolic link `candidate` (whose own status is `link`) in
// `folder` is not followed, or "": the rule of the kernel's
// protected_symlinks, then the same for what it points to. `last`: the link
// is the path's own name.
std::string refusal_of_link(const std::string& candidate, const std::string& folder, const struct stat& link,
                            bool last, int depth) {
  struct stat pointed {};
  if (last && ::stat(candidate.c_str(), &pointed) != 0) {
    return "";  // a link to nothing at the name itself is replaced, not followed
  }
  struct stat where {};
  const uid_t user = ::geteuid();
  if (::stat(folder.c_str(), &where) == 0 && shared_folder(where) && link.st_uid != user &&
      link.st_uid != where.st_uid) {
    return "the symbolic link " + quoted(candidate) + " belongs to user " + decimal(link.st_uid) +
           ", and its folder " + quoted(folder) + " is one anyone may write to (sticky, owned by user " +
           decimal(where.st_uid) + "): a link there is followed only when it belongs to this user (" +
           decimal(user) + ") or to the folder's owner";
  }
  const std::optional<std::string> target = link_target(candidate);
  if (!target) {
    return "";
  }
  return link_refusal(target->starts_with('/') ? *target : folder + "/" + *target, depth + 1);
}

// Why a symbolic link on the way to `path` is not followed, or "". Each
// part of the path is looked at in turn, the folders before it as the
// system resolves them; a link among them is checked with the rule of the
// kernel's protected_symlinks, and so is what it points to, link after link.
std::string link_refusal(const std::string& path, int depth) {
  if (depth > MAX_LINKS) {
    return "";  // the system refuses the path itself (ELOOP)
  }
  std::string prefix = path.starts_with('/') ? "/" : "";
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    const std::string folder = prefix.empty() ? std::string(".") : prefix;
    std::string candidate = prefix.empty() || prefix.back() == '/' ? prefix : prefix + "/";
    candidate += part;
    struct stat link {};
    if (::lstat(candidate.c_str(), &link) != 0) {
      return "";  // nothing there: nothing to follow
    }
    if (S_ISLNK(link.st_mode)) {
      std::string refusal = refusal_of_link(candidate, folder, link, end == path.size(), depth);
      if (!refusal.empty()) {
        return refusal;
      }
    }
    prefix = std::move(candidate);
  }
  return "";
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
  target.refusal = link_refusal(path, 0);
  if (!target.refusal.empty()) {
    return target;
  }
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

std::size_t name_limit(const std::string& folder) {
  constexpr long DEFAULT_NAME_MAX = 255;
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return static_cast<std::size_t>(limit > 0 ? limit : DEFAULT_NAME_MAX);
}

FileKey file_key(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    return {FileKey::Kind::file, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino), ""};
  }
  // Nothing there yet, or a link to nothing (which is replaced): the name in
  // its folder.
  const std::size_t name_start = path.find_last_of('/') + 1;
  const std::string name = path.substr(name_start);
  const std::string folder = name_start == 0 ? std::string(".") : path.substr(0, name_start);
  struct stat where {};
  if (name.empty() || name == "." || name == ".." || ::stat(folder.c_str(), &where) != 0 ||
      !S_ISDIR(where.st_mode)) {
    return {};
  }
  return {FileKey::Kind::entry, static_cast<std::uint64_t>(where.st_dev),
          static_cast<std::uint64_t>(where.st_ino), name};
}

int check_writable(const std::string& path) {
  // The path names the file itself (inspect resolved a link at its end):
  // O_NOFOLLOW, so that a link put there since is not opened.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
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

namespace {

// The signals a sigset_t of Linux holds that the held ones are told by:
// 1 to 64, one bit each.
constexpr int HELD_SIGNALS = 64;

}  // namespace

std::uint64_t hold_interrupts() noexcept {
  sigset_t all;
  sigfillset(&all);
  // The faults of this thread's own code are never held: the system ends
  // the process for one that comes while it is blocked.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    sigdelset(&all, fault);
  }
  sigset_t before;
  sigemptyset(&before);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  std::uint64_t held = 0;
  for (int signal = 1; signal <= HELD_SIGNALS; ++signal) {
    if (sigismember(&before, signal) == 1) {
      held |= std::uint64_t{1} << static_cast<unsigned>(signal - 1);
    }
  }
  return held;
}

void release_interrupts(std::uint64_t held) noexcept {
  sigset_t before;
  sigemptyset(&before);
  for (int signal = 1; signal <= HELD_SIGNALS; ++signal) {
    if ((held & (std::uint64_t{1} << static_cast<unsigned>(signal - 1))) != 0) {
      sigaddset(&before, signal);
    }
  }
  // A signal that came meanwhile is delivered now.
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void pause_briefly() noexcept {
  constexpr long MILLISECOND_NS = 1000000;
  const timespec pause{0, MILLISECOND_NS};
  ::nanosleep(&pause, nullptr);
}

unsigned long process_id() noexcept { return static_cast<unsigned long>(::getpid()); }

void on_interrupt(void (*cleanup)() noexcept) noexcept {
  interrupt_cleanup = cleanup;
  // Every signal whose default action ends the process (and may dump its
  // core). One that was ignored when the program started (nohup, a
  // background job of a shell; SIGPIPE and SIGXFSZ, which the program
  // ignores itself), or that has a handler already (a sanitizer's), stays
  // as it is.
  const auto handle = [](int signal) noexcept {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        previous.sa_handler != SIG_DFL) {
      return;
    }
    struct sigaction handler {};
    handler.sa_handler = end_by_signal;
    // One cleanup at a time: every other signal waits while it runs.
    sigfillset(&handler.sa_mask);
    ::sigaction(signal, &handler, nullptr);
  };
  constexpr auto ENDING_SIGNALS = std::to_array<int>({
      SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
      SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPOLL
      SIGPOLL,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
  });
  for (const int signal : ENDING_SIGNALS) {
    handle(signal);
  }
#ifdef SIGRTMIN
  // The real-time signals end the process too when nothing handles them.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    handle(signal);
  }
#endif
}

}  // namespace quendrix::output_file_platform
