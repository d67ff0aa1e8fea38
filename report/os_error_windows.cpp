// The system's message for a Windows error code, and the C runtime's for an
// errno value, which on Windows is a code of its own.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <windows.h>

#include "report/os_error.hpp"

namespace quendrix {
namespace {

constexpr std::string_view UNKNOWN_ERROR = "unknown error";

std::size_t unknown_error(std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept {
  std::copy(UNKNOWN_ERROR.begin(), UNKNOWN_ERROR.end(), buffer.begin());
  return UNKNOWN_ERROR.size();
}

}  // namespace

// The message from the system's table in UTF-8, as FormatMessageW gives it
// (os_error_text trims the line break it ends with), in fixed buffers: no heap. Not
// std::system_category().message: the MinGW runtime's version of it cuts off
// the message's final period.
std::size_t os_error_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept {
  std::array<wchar_t, OS_ERROR_MESSAGE_CAPACITY> message{};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, message.data(),
                                        static_cast<DWORD>(message.size()), nullptr);
  if (length == 0 || length > message.size()) {
    return unknown_error(buffer);
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, message.data(), static_cast<int>(length), buffer.data(),
                                         static_cast<int>(buffer.size()), nullptr, nullptr);
  if (size <= 0) {
    return unknown_error(buffer);
  }
  return static_cast<std::size_t>(size);
}

std::size_t errno_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept {
  if (::strerror_s(buffer.data(), buffer.size(), code) != 0) {
    return unknown_error(buffer);
  }
  return ::strnlen(buffer.data(), buffer.size());
}

OsErrorText last_os_error_text() noexcept { return os_error_text(static_cast<int>(::GetLastError())); }

}  // namespace quendrix
