// ReportStream: the line-buffered writer behind standard output.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "report/output_sink.hpp"
#include "report/run_failure.hpp"

namespace quendrix {

// Text up to and including the last line feed of a write is handed to the
// sink at once; what follows it waits in the buffer for the next line feed
// or for flush(). A whole line written in one piece into an empty buffer
// goes to the sink directly; a line assembled piece by piece goes from the
// buffer.
//
// Writing continues after a partial write and repeats an interrupted one. A
// missing standard output discards this and every later text. A write that
// takes zero bytes, or an operating-system error, is a failure: the stream
// keeps it (failure()), ignores every later write and flush, and keeps the
// bytes not yet written in the buffer for the one last attempt of
// flush_at_exit(). Nothing here raises or allocates, so that a failure is
// reported even when no memory is left.
class ReportStream {
 public:
  static constexpr std::size_t CAPACITY = 1024;

  explicit ReportStream(OutputSink sink) noexcept : sink_(sink) {}

  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;
  ReportStream(ReportStream&&) = delete;
  ReportStream& operator=(ReportStream&&) = delete;
  ~ReportStream() = default;

  // Writes `text` with line buffering.
  void write(std::string_view text) noexcept;

  // Writes one whole report line, its line feed included.
  void write_line(std::string_view line) noexcept { write(line); }

  // Hands whatever is buffered to the sink.
  void flush() noexcept;

  // The end-of-process flush after a failure: one attempt, errors ignored.
  void flush_at_exit() noexcept;

  // The first failure of a write or a flush, or null.
  [[nodiscard]] const RunFailure* failure() const noexcept { return failure_ ? &*failure_ : nullptr; }

 private:
  // Each returns false after a failure.
  bool buffer(std::string_view text) noexcept;
  bool flush_buffer() noexcept;
  // Writes all of `bytes`; `written` counts the bytes handed over, also when
  // it fails. `zero_write_message` is the failure's text if the sink takes
  // nothing.
  bool write_all(std::string_view bytes, std::string_view zero_write_message, std::size_t& written) noexcept;
  void fail(std::string_view text) noexcept;

  OutputSink sink_;
  std::array<char, CAPACITY> buffer_{};
  std::size_t size_ = 0;
  bool discarding_ = false;
  std::optional<RunFailure> failure_;
};

}  // namespace quendrix
