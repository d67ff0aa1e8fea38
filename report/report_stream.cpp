// The write loop of the report stream.
#include "report/report_stream.hpp"

#include <algorithm>
#include <cstring>

#include "report/os_error.hpp"

namespace quendrix {
namespace {

constexpr std::string_view FAILURE_PREFIX = "failed printing to stdout: ";
constexpr std::string_view WHOLE_BUFFER_TEXT = "failed to write whole buffer";
constexpr std::string_view BUFFERED_DATA_TEXT = "failed to write the buffered data";

}  // namespace

void ReportStream::write(std::string_view text) noexcept {
  if (discarding_ || failure_) {
    return;
  }
  // Splits at the last line feed: of "a\nb\nc", "a\nb\n" goes out now and "c" waits in the buffer.
  const std::size_t newline = text.rfind('\n');
  if (newline == std::string_view::npos) {
    buffer(text);
    return;
  }
  const std::string_view lines = text.substr(0, newline + 1);
  // The lines may skip the buffer only while it is empty; otherwise they would overtake the
  // pending text, so they go in after it and are flushed.
  if (size_ == 0) {
    std::size_t written = 0;
    if (!write_all(lines, WHOLE_BUFFER_TEXT, written)) {
      return;
    }
  } else if (!buffer(lines) || !flush_buffer()) {
    return;
  }
  buffer(text.substr(newline + 1));
}

void ReportStream::flush() noexcept {
  if (!failure_) {
    flush_buffer();
  }
}

// One attempt, whatever came before; its own failure is not kept (the run
// has already ended).
void ReportStream::flush_at_exit() noexcept { flush_buffer(); }

bool ReportStream::buffer(std::string_view text) noexcept {
  // With 1000 bytes pending, 100 more would exceed 1024, so the 1000 are sent first.
  if (size_ + text.size() > CAPACITY && !flush_buffer()) {
    return false;
  }
  // The buffer is empty here: with anything pending, the sum would have exceeded CAPACITY and
  // forced the flush above. Writing directly therefore keeps the order.
  if (text.size() >= CAPACITY) {
    std::size_t written = 0;
    return write_all(text, WHOLE_BUFFER_TEXT, written);
  }
  std::memcpy(buffer_.data() + size_, text.data(), text.size());
  size_ += text.size();
  return true;
}

bool ReportStream::flush_buffer() noexcept {
  if (size_ == 0) {
    return true;
  }
  std::size_t written = 0;
  const bool complete = write_all({buffer_.data(), size_}, BUFFERED_DATA_TEXT, written);
  // Keep what was not written, and only that.
  std::memmove(buffer_.data(), buffer_.data() + written, size_ - written);
  // After a failure the unsent tail starts the buffer, so flush_at_exit resumes there without
  // repeating bytes.
  size_ -= written;
  return complete;
}

bool ReportStream::write_all(std::string_view bytes, std::string_view zero_write_message,
                             std::size_t& written) noexcept {
  while (written < bytes.size() && !discarding_) {
    const WriteResult result = sink_.write(sink_.context, bytes.data() + written, bytes.size() - written);
    switch (result.status) {
      case WriteStatus::interrupted:
        continue;
      case WriteStatus::missing:
        discarding_ = true;
        break;
      case WriteStatus::failed:
        fail(os_error_text(result.error_code).view());
        return false;
      case WriteStatus::written:
        if (result.accepted == 0) {
          fail(zero_write_message);
          return false;
        }
        // Capped so that `written` cannot pass the end, which would make flush_buffer's
        // subtraction wrap around.
        written += std::min(result.accepted, bytes.size() - written);
        break;
    }
  }
  if (discarding_) {
    // Discarded bytes count as handed over, so that flush_buffer empties the buffer.
    written = bytes.size();
  }
  return true;
}

void ReportStream::fail(std::string_view text) noexcept {
  // The first failure stays; one from flush_at_exit does not replace it.
  if (!failure_) {
    failure_.emplace({FAILURE_PREFIX, text});
  }
}

}  // namespace quendrix
