// The write loop of the report stream.
#include "report/report_stream.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "report/run_failure.hpp"

namespace quendrix {
namespace {

constexpr std::string_view FAILURE_PREFIX = "failed printing to stdout: ";
constexpr std::string_view WHOLE_BUFFER_TEXT = "failed to write whole buffer";
constexpr std::string_view BUFFERED_DATA_TEXT = "failed to write the buffered data";

[[noreturn]] void fail(std::string_view text) {
  std::string message(FAILURE_PREFIX);
  message += text;
  throw RunFailure(message);
}

}  // namespace

void ReportStream::write(std::string_view text) {
  if (discarding_) {
    return;
  }
  const std::size_t newline = text.rfind('\n');
  if (newline == std::string_view::npos) {
    buffer(text);
    return;
  }
  const std::string_view lines = text.substr(0, newline + 1);
  if (size_ == 0) {
    std::size_t written = 0;
    write_all(lines, WHOLE_BUFFER_TEXT, written);
  } else {
    buffer(lines);
    flush_buffer();
  }
  buffer(text.substr(newline + 1));
}

void ReportStream::flush() { flush_buffer(); }

void ReportStream::flush_at_exit() noexcept {
  try {
    flush_buffer();
  } catch (const RunFailure&) {
    // Nothing is left to report it to: the run has already ended.
  }
}

void ReportStream::buffer(std::string_view text) {
  if (size_ + text.size() > CAPACITY) {
    flush_buffer();
  }
  if (text.size() >= CAPACITY) {
    std::size_t written = 0;
    write_all(text, WHOLE_BUFFER_TEXT, written);
    return;
  }
  std::memcpy(buffer_.data() + size_, text.data(), text.size());
  size_ += text.size();
}

void ReportStream::flush_buffer() {
  if (size_ == 0) {
    return;
  }
  std::size_t written = 0;
  try {
    write_all({buffer_.data(), size_}, BUFFERED_DATA_TEXT, written);
  } catch (const RunFailure&) {
    // Keep what was not written, and only that.
    std::memmove(buffer_.data(), buffer_.data() + written, size_ - written);
    size_ -= written;
    throw;
  }
  size_ = 0;
}

void ReportStream::write_all(std::string_view bytes, std::string_view zero_write_message,
                             std::size_t& written) {
  while (written < bytes.size() && !discarding_) {
    const WriteResult result = sink_.write(sink_.context, bytes.data() + written, bytes.size() - written);
    switch (result.status) {
      case WriteStatus::interrupted:
        continue;
      case WriteStatus::missing:
        discarding_ = true;
        break;
      case WriteStatus::failed:
        fail(os_error_text(result.error_code));
      case WriteStatus::written:
        if (result.accepted == 0) {
          fail(zero_write_message);
        }
        written += std::min(result.accepted, bytes.size() - written);
        break;
    }
  }
  if (discarding_) {
    written = bytes.size();
  }
}

}  // namespace quendrix
