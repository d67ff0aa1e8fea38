// The seam between the report stream and the operating system: one call
// that hands bytes to standard output and says what happened, in terms the
// platform-neutral write loop understands. Tests script it with a fake.
#pragma once

#include <cstddef>
#include <string_view>

namespace quendrix {

enum class WriteStatus {
  written,      // `accepted` bytes were taken (zero counts as a failure)
  interrupted,  // the call was interrupted before it wrote anything: repeat it
  missing,      // there is no standard output: the text is discarded
  failed,       // an operating-system error, `error_code`
};

struct WriteResult {
  WriteStatus status = WriteStatus::written;
  std::size_t accepted = 0;
  int error_code = 0;
};

// Writes at most `size` bytes of `data`; `context` is the sink's own state.
using WriteFunction = WriteResult (*)(void* context, const char* data, std::size_t size);

struct OutputSink {
  WriteFunction write = nullptr;
  void* context = nullptr;
};

// The process's standard output, as the platform gives it. On POSIX this
// also sets SIGPIPE to be ignored, so that a pipe without a reader is an
// error of the write (EPIPE) rather than the end of the process.
OutputSink standard_output_sink();

// Writes `text` to standard error as well as it can; errors are ignored,
// since there is nowhere left to report them.
void write_diagnostic(std::string_view text) noexcept;

}  // namespace quendrix
