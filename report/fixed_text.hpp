// FixedText: a short text in a fixed-size buffer, so that formatting the
// report never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quendrix {

template <std::size_t Capacity>
class FixedText {
 public:
  static constexpr std::size_t CAPACITY = Capacity;

  // The caller keeps within CAPACITY; each formatter sizes its text so that
  // the longest possible value fits.
  constexpr void append(std::string_view text) noexcept {
    for (const char c : text) {
      data_[size_++] = c;
    }
  }
  constexpr void push_back(char c) noexcept { data_[size_++] = c; }

  [[nodiscard]] constexpr std::string_view view() const noexcept { return {data_.data(), size_}; }

  // Raw access for std::to_chars: the unused tail and its commit.
  [[nodiscard]] constexpr char* end() noexcept { return data_.data() + size_; }
  [[nodiscard]] constexpr char* limit() noexcept { return data_.data() + Capacity; }
  constexpr void grow_to(const char* new_end) noexcept {
    size_ = static_cast<std::size_t>(new_end - data_.data());
  }

 private:
  std::array<char, Capacity> data_{};
  std::size_t size_ = 0;
};

}  // namespace quendrix
