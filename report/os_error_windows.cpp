// The system's message for a Windows error code.
#include <climits>
#include <memory>
#include <string>

#include <windows.h>

#include "report/run_failure.hpp"

namespace quendrix {
namespace {

constexpr const char* UNKNOWN_ERROR = "unknown error";

struct LocalFreeDeleter {
  void operator()(wchar_t* text) const noexcept { ::LocalFree(text); }
};

}  // namespace

// The message from the system's table in UTF-8, as FormatMessageW gives it
// (os_error_text trims it). Not std::system_category().message: the MinGW
// runtime's version of it cuts off the message's final period.
std::string os_error_message(int code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address
  // of the pointer that receives the allocated text, passed as the pointer.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0,
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the call's own convention, above
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreeDeleter> message{buffer};
  if (length == 0 || length > INT_MAX) {
    return UNKNOWN_ERROR;
  }
  const int wide_length = static_cast<int>(length);
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, message.get(), wide_length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return UNKNOWN_ERROR;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, message.get(), wide_length, text.data(), size, nullptr, nullptr) !=
      size) {
    return UNKNOWN_ERROR;
  }
  return text;
}

}  // namespace quendrix
