// The platform-neutral part of an operating-system error's text.
#include "report/run_failure.hpp"

#include "report/number_format.hpp"

namespace quendrix {

std::string os_error_text(int code) {
  std::string text = os_error_message(code);
  const std::size_t end = text.find_last_not_of(" \t\r\n\f");
  text.erase(end == std::string::npos ? 0 : end + 1);
  text += " (os error ";
  text += format_integer(code).view();
  text += ')';
  return text;
}

}  // namespace quendrix
