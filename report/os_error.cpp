// The platform-neutral part of an operating-system error's text.
#include "report/os_error.hpp"

#include <algorithm>

namespace quendrix {
namespace {

using MessageFunction = std::size_t (*)(int code,
                                        std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept;

// The length from message_of is capped at the buffer's size, so the view given to os_error_text
// never reaches past the buffer.
OsErrorText text_of(MessageFunction message_of, int code) noexcept {
  std::array<char, OS_ERROR_MESSAGE_CAPACITY> buffer{};
  return os_error_text({buffer.data(), std::min(message_of(code, buffer), buffer.size())}, code);
}

}  // namespace

OsErrorText os_error_text(std::string_view message, int code) noexcept {
  // An empty message, or one of white space alone, gives npos and becomes empty. For "Denied.\r\n"
  // `end` is 6, so 7 characters stay.
  const std::size_t end = message.find_last_not_of(" \t\r\n\f");
  message = message.substr(0, end == std::string_view::npos ? 0 : end + 1);
  OsErrorText text;
  // Cut here because append checks no bounds; the remaining capacity is for the code.
  text.append(message.substr(0, OS_ERROR_MESSAGE_CAPACITY));
  text.append(OS_ERROR_CODE_START);
  text.append(format_integer(code).view());
  text.push_back(')');
  return text;
}

OsErrorText os_error_text(int code) noexcept { return text_of(os_error_message, code); }

OsErrorText errno_text(int code) noexcept { return text_of(errno_message, code); }

}  // namespace quendrix
