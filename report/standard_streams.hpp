// The process's standard streams: what the program finds of them at the
// start, standard output as a sink, and standard error for diagnostics. One
// file per platform implements them (standard_streams_posix.cpp,
// standard_streams_windows.cpp).
#pragma once

#include <string_view>

#include "report/output_sink.hpp"

namespace quendrix {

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

// Writes text somewhere, as well as it can: write_diagnostic, or a test's
// capture of it.
using TextWriter = void (*)(std::string_view text) noexcept;

}  // namespace quendrix
