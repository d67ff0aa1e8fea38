// The text of an operating-system error, in one place for both programs:
// the system's message for a code, trimmed, and the code. Nothing here uses
// the heap: a write to standard output may fail because memory is
// exhausted, and its report must not need any. One file per platform gives
// the system's messages (os_error_posix.cpp, os_error_windows.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "report/fixed_text.hpp"
#include "report/number_format.hpp"

namespace quendrix {

// Room for the system's message for an error code, in UTF-8; a longer one
// is cut (no system message is near it).
inline constexpr std::size_t OS_ERROR_MESSAGE_CAPACITY = 400;
// The message and " (os error -2147483648)".
inline constexpr std::string_view OS_ERROR_CODE_START = " (os error ";
inline constexpr std::size_t OS_ERROR_CODE_ROOM = OS_ERROR_CODE_START.size() + INTEGER_TEXT_CAPACITY + 1;
using OsErrorText = FixedText<OS_ERROR_MESSAGE_CAPACITY + OS_ERROR_CODE_ROOM>;

// The text of the system's error `code` (errno on POSIX systems, a system
// error code on Windows): its message with trailing white space removed,
// then " (os error N)".
OsErrorText os_error_text(int code) noexcept;

// The same for the message `message` of `code`: what os_error_text makes of
// the system's message. (Windows ends its messages with a line break.)
OsErrorText os_error_text(std::string_view message, int code) noexcept;

// The text of the calling thread's last system error: errno on POSIX
// systems, GetLastError on Windows.
OsErrorText last_os_error_text() noexcept;

// The text of the C library's error `code`, an errno value, on every
// platform: on POSIX systems errno is the system's code and this is
// os_error_text; on Windows errno values are the C runtime's own, and their
// message is its strerror's.
OsErrorText errno_text(int code) noexcept;

// The platform's own message for `code`, written to the start of `buffer`;
// returns its length. The C library's message for the errno value `code`,
// likewise.
std::size_t os_error_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept;
std::size_t errno_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept;

}  // namespace quendrix
