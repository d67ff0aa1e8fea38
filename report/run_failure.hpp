// RunFailure: the one error that ends a run early, and the text of an
// operating-system error. Neither uses the heap: a write to standard output
// may fail because memory is exhausted, and its report must not need any.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <string_view>

#include "report/fixed_text.hpp"
#include "report/number_format.hpp"

namespace quendrix {

// A failed write of the report (kept by the report stream), or an error
// that the platform's clock reports or a missing sine (raised); the entry
// point prints text() as the diagnostic and ends the process with
// RUN_FAILURE_STATUS. The text is a complete line without its line feed,
// held in the object itself.
class RunFailure : public std::exception {
 public:
  // The longest text kept; a longer one is cut there.
  static constexpr std::size_t CAPACITY = 512;

  // The text of `parts`, one after the other.
  explicit RunFailure(std::initializer_list<std::string_view> parts) noexcept;
  explicit RunFailure(std::string_view text) noexcept : RunFailure({text}) {}

  [[nodiscard]] std::string_view text() const noexcept { return {text_.data(), size_}; }
  [[nodiscard]] const char* what() const noexcept override { return text_.data(); }

 private:
  std::array<char, CAPACITY + 1> text_{};  // and a NUL for what()
  std::size_t size_ = 0;
};

inline constexpr int RUN_FAILURE_STATUS = 101;

// Room for the system's message for an error code, in UTF-8; a longer one
// is cut (no system message is near it).
inline constexpr std::size_t OS_ERROR_MESSAGE_CAPACITY = 400;
// The message and " (os error -2147483648)".
inline constexpr std::string_view OS_ERROR_CODE_START = " (os error ";
inline constexpr std::size_t OS_ERROR_CODE_ROOM = OS_ERROR_CODE_START.size() + INTEGER_TEXT_CAPACITY + 1;
using OsErrorText = FixedText<OS_ERROR_MESSAGE_CAPACITY + OS_ERROR_CODE_ROOM>;

// The text of an operating-system error: the system's message for `code`
// with trailing white space removed, then " (os error N)".
OsErrorText os_error_text(int code) noexcept;

// The system's own message for `code`, as the platform gives it, written to
// the start of `buffer`; returns its length (one file per platform
// implements this).
std::size_t os_error_message(int code, std::array<char, OS_ERROR_MESSAGE_CAPACITY>& buffer) noexcept;

}  // namespace quendrix
