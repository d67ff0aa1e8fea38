// The text of a Windows error: the system's own message, whole.
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "report/os_error.hpp"

namespace quendrix {
namespace {

std::string suffix_of(int code) { return " (os error " + std::to_string(code) + ")"; }

TEST(OsErrorText, KeepsTheFinalPeriodOfTheSystemMessage) {
  for (const long code : {ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED, ERROR_BROKEN_PIPE, ERROR_DISK_FULL}) {
    SCOPED_TRACE(code);
    const std::string text(os_error_text(static_cast<int>(code)).view());
    const std::string suffix = suffix_of(static_cast<int>(code));
    ASSERT_GT(text.size(), suffix.size() + 1);
    EXPECT_EQ(text.substr(text.size() - suffix.size() - 1), "." + suffix);
  }
}

TEST(OsErrorText, NamesAnErrorThatHasNoMessage) {
  // Bit 29 marks codes defined by applications: the system has no text for them.
  const int code = (1 << 29) | 12345;
  EXPECT_EQ(std::string(os_error_text(code).view()), "unknown error" + suffix_of(code));
}

TEST(LastOsErrorText, IsTheTextOfTheThreadsLastError) {
  const long code = ERROR_ACCESS_DENIED;
  ::SetLastError(static_cast<DWORD>(code));
  const std::string last(last_os_error_text().view());
  EXPECT_EQ(last, std::string(os_error_text(static_cast<int>(code)).view()));
}

}  // namespace
}  // namespace quendrix
