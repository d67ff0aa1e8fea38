// RunFailure's text and the platform-neutral part of an operating-system
// error's text.
#include "report/run_failure.hpp"

#include <algorithm>
#include <cstring>

namespace quendrix {

RunFailure::RunFailure(std::initializer_list<std::string_view> parts) noexcept {
  for (const std::string_view part : parts) {
    const std::size_t taken = std::min(part.size(), CAPACITY - size_);
    std::memcpy(text_.data() + size_, part.data(), taken);
    size_ += taken;
  }
  text_[size_] = '\0';
}

OsErrorText os_error_text(int code) noexcept {
  std::array<char, OS_ERROR_MESSAGE_CAPACITY> buffer{};
  std::string_view message{buffer.data(), std::min(os_error_message(code, buffer), buffer.size())};
  const std::size_t end = message.find_last_not_of(" \t\r\n\f");
  message = message.substr(0, end == std::string_view::npos ? 0 : end + 1);
  OsErrorText text;
  text.append(message);
  text.append(OS_ERROR_CODE_START);
  text.append(format_integer(code).view());
  text.push_back(')');
  return text;
}

}  // namespace quendrix
