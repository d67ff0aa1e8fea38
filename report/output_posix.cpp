// Standard output and standard error on POSIX systems.
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <unistd.h>

#include "report/output_sink.hpp"

namespace quendrix {
namespace {

WriteResult write_standard_output(void* /*context*/, const char* data, std::size_t size) {
  const ssize_t written = ::write(STDOUT_FILENO, data, size);
  if (written >= 0) {
    return {WriteStatus::written, static_cast<std::size_t>(written), 0};
  }
  const int code = errno;
  switch (code) {
    case EINTR:
      return {WriteStatus::interrupted, 0, code};
    case EBADF:
      // Descriptor 1 is not open (the program was started with it closed).
      // The program opens no file, so no file can have taken its place.
      return {WriteStatus::missing, 0, code};
    default:
      return {WriteStatus::failed, 0, code};
  }
}

}  // namespace

OutputSink standard_output_sink() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Cannot fail for a valid signal number and handler.
  ::sigaction(SIGPIPE, &ignore, nullptr);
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
