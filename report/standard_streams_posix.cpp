// Standard output and standard error on POSIX systems.
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

#include "report/standard_streams.hpp"

namespace quendrix {
namespace {

WriteResult write_standard_output(void* /*context*/, const char* data, std::size_t size) {
  const ssize_t written = ::write(STDOUT_FILENO, data, size);
  if (written >= 0) {
    return {WriteStatus::written, static_cast<std::size_t>(written), 0};
  }
  // Descriptor 1 was open at the start (else this is not the sink): EBADF
  // here is an open descriptor that refuses to be written (read-only, a
  // directory), a failure like any other.
  const int code = errno;
  return {code == EINTR ? WriteStatus::interrupted : WriteStatus::failed, 0, code};
}

// Standard output was closed when the program started; what is written to
// it is discarded (descriptor 1 holds /dev/null now, but nothing goes there).
WriteResult write_nothing(void* /*context*/, const char* /*data*/, std::size_t /*size*/) {
  return {WriteStatus::missing, 0, EBADF};
}

bool is_open(int descriptor) noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): fcntl's argument is variadic in C
  return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

// Puts /dev/null on the closed `descriptor`: open takes the lowest free
// descriptor, which is this one once the lower ones are open. (Without a
// /dev/null, in a bare chroot, the descriptor stays closed.)
void occupy(int descriptor) noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened >= 0 && opened != descriptor) {
    ::dup2(opened, descriptor);
    ::close(opened);
  }
}

bool prepare(int descriptor) noexcept {
  if (is_open(descriptor)) {
    return false;
  }
  occupy(descriptor);
  return true;
}

}  // namespace

StandardStreams prepare_standard_streams() noexcept {
  // A pipe without a reader and a file at the size limit are errors of the
  // write (EPIPE, EFBIG), reported like any other, not the end of the
  // process. Cannot fail for valid signal numbers and handler.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  // In order: each one's /dev/null takes that descriptor and no other.
  StandardStreams streams;
  streams.input_closed = prepare(STDIN_FILENO);
  streams.output_closed = prepare(STDOUT_FILENO);
  streams.error_closed = prepare(STDERR_FILENO);
  return streams;
}

OutputSink standard_output_sink(const StandardStreams& streams) {
  if (streams.output_closed) {
    return {write_nothing, nullptr};
  }
  return {write_standard_output, nullptr};
}

void write_diagnostic(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace quendrix
