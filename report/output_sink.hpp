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

// Which standard streams the process was started without: a descriptor
// (on Windows, a handle) that was not open at all, as opposed to an open one
// that may refuse a write.
struct StandardStreams {
  bool input_closed = false;
  bool output_closed = false;
  bool error_closed = false;
};

// Called first thing, before any file is opened: finds out which of the
// standard descriptors 0, 1 and 2 (standard handles) are closed, and puts
// the null device on each closed one, so that no file the program opens
// later can take a standard stream's place and receive its text. On POSIX
// it also sets SIGPIPE and SIGXFSZ to be ignored, so that a pipe without a
// reader or a file at its size limit is an error of the write (EPIPE,
// EFBIG) rather than the end of the process.
StandardStreams prepare_standard_streams() noexcept;

// The process's standard output. A stream that `streams` found closed is
// missing: its text is discarded. On an open one every error of a write is
// a failure; on Windows also the system's invalid-handle error stays the
// sign of a missing stream, as the platform means it (and as Wine needs:
// its own loader takes a closed descriptor 1 before the program starts).
OutputSink standard_output_sink(const StandardStreams& streams);

// Writes `text` to standard error as well as it can; errors are ignored,
// since there is nowhere left to report them.
void write_diagnostic(std::string_view text) noexcept;

}  // namespace quendrix
