// RunFailure: the one error that ends a run early. It uses no heap: a write
// to standard output may fail because memory is exhausted, and its report
// must not need any.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <string_view>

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

}  // namespace quendrix
