// The system's message for a Windows error code.
#include <algorithm>
#include <array>
#include <string_view>

#include <windows.h>

#include "report/run_failure.hpp"

namespace quendrix {
namespace {

constexpr std::string_view UNKNOWN_ERROR = "unknown error";

std::size_t unknown_error(std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept {
  std::copy(UNKNOWN_ERROR.begin(), UNKNOWN_ERROR.end(), buffer.begin());
  return UNKNOWN_ERROR.size();
}

}  // namespace

// The message from the system's table in UTF-8, as FormatMessageW gives it
// (os_error_text trims it), in fixed buffers: no heap. Not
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

}  // namespace quendrix
