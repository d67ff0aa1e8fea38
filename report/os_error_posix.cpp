// The system's message for an errno value, on POSIX systems, where errno
// values are the system's error codes.
#include <cerrno>
#include <cstring>

#include "report/os_error.hpp"

namespace quendrix {
namespace {

// strerror_r comes in two forms: glibc's own returns the message, which may
// be a static text instead of the buffer; the POSIX one returns 0 and fills
// the buffer. One of these overloads serves the form the library has.
[[maybe_unused]] const char* message_of(const char* result, const char* /*buffer*/) noexcept {
  return result;
}
[[maybe_unused]] const char* message_of(int result, const char* buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}

}  // namespace

// The C library's strerror text, as the system category's message gives it,
// without the heap.
std::size_t os_error_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept {
  const char* message = message_of(::strerror_r(code, buffer.data(), buffer.size()), buffer.data());
  if (message == nullptr) {
    message = "Unknown error";
  }
  const std::size_t length = ::strnlen(message, buffer.size());
  if (message != buffer.data()) {
    std::memmove(buffer.data(), message, length);
  }
  return length;
}

std::size_t errno_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept {
  return os_error_message(code, buffer);
}

OsErrorText last_os_error_text() noexcept { return os_error_text(errno); }

}  // namespace quendrix
