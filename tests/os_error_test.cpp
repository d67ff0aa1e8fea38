// The text of an operating-system error: the message trimmed, the code
// after it, whatever the platform's message looks like.
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "report/os_error.hpp"

namespace quendrix {
namespace {

TEST(OsErrorText, TrimsTheMessageAtItsEndAndAddsTheCode) {
  const std::string long_message(OS_ERROR_MESSAGE_CAPACITY + 100, 'x');
  const struct {
    std::string_view message;
    int code;
    std::string text;
  } cases[] = {
      // Windows ends every message with a line break.
      {"Access is denied.\r\n", 5, "Access is denied. (os error 5)"},
      {"No space left on device", 28, "No space left on device (os error 28)"},
      {"  blanks inside stay \t\f\n \r", -1, "  blanks inside stay (os error -1)"},
      {"\r\n", 7, " (os error 7)"},
      {"", INT_MIN, " (os error -2147483648)"},
      // A message longer than the room is cut there.
      {long_message, 1, std::string(OS_ERROR_MESSAGE_CAPACITY, 'x') + " (os error 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(os_error_text(c.message, c.code).view(), c.text);
  }
}

TEST(OsErrorText, TrimsTheSystemMessageAndAddsTheCode) {
  const std::string text(os_error_text(ENOSPC).view());
  const std::string suffix = " (os error " + std::to_string(ENOSPC) + ")";
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  const char last = text[text.size() - suffix.size() - 1];
  EXPECT_TRUE(last != ' ' && last != '\n' && last != '\r' && last != '\t' && last != '\f');
}

// errno's values are the C library's on every platform (on Windows not the
// system's codes), and so is their message.
TEST(ErrnoText, IsTheCLibrarysMessage) {
  EXPECT_EQ(errno_text(ENOENT).view(), "No such file or directory (os error " + std::to_string(ENOENT) + ")");
}

}  // namespace
}  // namespace quendrix
