// ReportStream: the line-buffered writer behind standard output.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "report/output_sink.hpp"

namespace quendrix {

// Text up to and including the last line feed of a write is handed to the
// sink at once; what follows it waits in the buffer for the next line feed
// or for flush(). A whole line written in one piece into an empty buffer
// goes to the sink directly; a line assembled piece by piece goes from the
// buffer.
//
// Writing continues after a partial write and repeats an interrupted one. A
// missing standard output discards this and every later text. A write that
// takes zero bytes, or an operating-system error, raises RunFailure; the
// bytes not yet written stay in the buffer, for the one last attempt of
// flush_at_exit().
class ReportStream {
 public:
  static constexpr std::size_t CAPACITY = 1024;

  explicit ReportStream(OutputSink sink) noexcept : sink_(sink) {}

  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;
  ReportStream(ReportStream&&) = delete;
  ReportStream& operator=(ReportStream&&) = delete;
  ~ReportStream() = default;

  // Writes `text` with line buffering; raises RunFailure.
  void write(std::string_view text);

  // Writes one whole report line, its line feed included; raises RunFailure.
  void write_line(std::string_view line) { write(line); }

  // Hands whatever is buffered to the sink; raises RunFailure.
  void flush();

  // The end-of-process flush after a failure: one attempt, errors ignored.
  void flush_at_exit() noexcept;

  // True once standard output turned out to be missing.
  [[nodiscard]] bool discarding() const noexcept { return discarding_; }

 private:
  void buffer(std::string_view text);
  void flush_buffer();
  // Writes all of `bytes`; `written` counts the bytes handed over, also when
  // it raises. `zero_write_message` is the failure's text if the sink takes
  // nothing.
  void write_all(std::string_view bytes, std::string_view zero_write_message, std::size_t& written);

  OutputSink sink_;
  std::array<char, CAPACITY> buffer_{};
  std::size_t size_ = 0;
  bool discarding_ = false;
};

}  // namespace quendrix
