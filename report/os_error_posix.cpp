// The system's message for an errno value, on POSIX systems.
#include <system_error>

#include "report/run_failure.hpp"

namespace quendrix {

std::string os_error_message(int code) {
  // On POSIX the system category's message is the C library's strerror text.
  return std::system_category().message(code);
}

}  // namespace quendrix
