// The seam between the report stream and the operating system: one call
// that hands bytes to standard output and says what happened, in terms the
// platform-neutral write loop understands. Tests script it with a fake.
#pragma once

#include <cstddef>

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

}  // namespace quendrix
