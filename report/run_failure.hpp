// RunFailure: the one error that ends a run early.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrix {

// Raised when a report line cannot be written, the platform's clock
// reports an error or its sine cannot be found; caught once, at the entry point, which prints what() as
// the diagnostic and ends the process with RUN_FAILURE_STATUS. what() is a
// complete line of text without its line feed.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int RUN_FAILURE_STATUS = 101;

// The text of an operating-system error: the system's message for `code`
// with trailing white space removed, then " (os error N)".
std::string os_error_text(int code);

// The system's own message for `code`, as the platform gives it (one file
// per platform implements this).
std::string os_error_message(int code);

}  // namespace quendrix
