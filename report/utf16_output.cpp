// UTF-8 text written as UTF-16.
#include "report/utf16_output.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "report/utf8.hpp"

namespace quendrix {

WriteResult Utf16Output::write(const char* data, std::size_t size) noexcept {
  std::array<char, CHUNK> bytes{};
  std::memcpy(bytes.data(), held_.data(), held_size_);
  const std::size_t taken = std::min(size, CHUNK - held_size_);
  std::memcpy(bytes.data() + held_size_, data, taken);
  const std::string_view text{bytes.data(), held_size_ + taken};
  const std::string_view whole = text.substr(0, utf8_complete_prefix(text));

  // One unit per byte at most: the conversion takes all of `whole`.
  std::array<char16_t, CHUNK> units{};
  const std::size_t unit_count = utf8_to_utf16(whole, units).units_written;

  std::size_t sent = 0;
  WriteResult last{WriteStatus::written, 0, 0};
  while (sent < unit_count) {
    last = write_units_(context_, units.data() + sent, unit_count - sent);
    if (last.status == WriteStatus::interrupted) {
      continue;
    }
    if (last.status != WriteStatus::written || last.accepted == 0) {
      break;
    }
    sent += std::min(last.accepted, unit_count - sent);
  }

  if (sent == unit_count) {
    const std::string_view tail = text.substr(whole.size());
    std::memcpy(held_.data(), tail.data(), tail.size());
    held_size_ = tail.size();
    return {WriteStatus::written, taken, 0};
  }

  // The bytes of the characters that went out whole; converting them again
  // into the first `sent` units rewrites the same units.
  const std::size_t sent_bytes = utf8_to_utf16(whole, std::span(units).first(sent)).bytes_read;
  if (sent_bytes > held_size_) {
    const std::size_t accepted = sent_bytes - held_size_;
    held_size_ = 0;
    return {WriteStatus::written, accepted, 0};
  }
  // Nothing of `data` went out; of the bytes held back, keep those that did not.
  std::memmove(held_.data(), held_.data() + sent_bytes, held_size_ - sent_bytes);
  held_size_ -= sent_bytes;
  return last.status == WriteStatus::written ? WriteResult{WriteStatus::written, 0, 0} : last;
}

WriteResult Utf16Output::write_to(void* context, const char* data, std::size_t size) noexcept {
  return static_cast<Utf16Output*>(context)->write(data, size);
}

}  // namespace quendrix
