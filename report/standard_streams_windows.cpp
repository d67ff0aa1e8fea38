// Standard output and standard error on Windows.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include <windows.h>

#include "report/standard_streams.hpp"
#include "report/utf16_output.hpp"

namespace quendrix {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide-character calls take UTF-16 units");

// WriteFile takes a 32-bit count; the stream writes the rest by another call.
constexpr std::size_t MAX_WRITE = 1U << 30U;

WriteResult error_result(DWORD code) {
  const int error_code = static_cast<int>(code);
  if (code == ERROR_INVALID_HANDLE) {
    // The handle is not open: the program was started with the stream
    // closed. The text is discarded, as when there is no handle at all.
    return {WriteStatus::missing, 0, error_code};
  }
  return {WriteStatus::failed, 0, error_code};
}

// No standard output: the text is discarded. The code is the system's own
// for a handle that is not open, for whoever reports the missing stream.
WriteResult write_nothing(void* /*context*/, const char* /*data*/, std::size_t /*size*/) {
  return {WriteStatus::missing, 0, static_cast<int>(ERROR_INVALID_HANDLE)};
}

// A file, a pipe or a console that takes UTF-8: the bytes unchanged.
WriteResult write_bytes(void* context, const char* data, std::size_t size) {
  DWORD written = 0;
  if (::WriteFile(static_cast<HANDLE>(context), data, static_cast<DWORD>(std::min(size, MAX_WRITE)), &written,
                  nullptr) != 0) {
    return {WriteStatus::written, written, 0};
  }
  return error_result(::GetLastError());
}

// A console on another code page: UTF-16 through WriteConsoleW, so that
// every character shows as itself. (The console reads what WriteFile gives
// it in its code page, where the two bytes of "µ" are two other characters.)
WriteResult write_console(void* context, const char16_t* units, std::size_t count) {
  std::array<wchar_t, Utf16Output::CHUNK> wide{};
  std::copy_n(units, std::min(count, wide.size()), wide.begin());
  DWORD written = 0;
  if (::WriteConsoleW(static_cast<HANDLE>(context), wide.data(),
                      static_cast<DWORD>(std::min(count, wide.size())), &written, nullptr) != 0) {
    return {WriteStatus::written, written, 0};
  }
  return error_result(::GetLastError());
}

// Only a real console takes the wide path: GetConsoleMode fails for a file
// and for a pipe, and WriteConsoleW on a pipe would fail with the very code
// that means a missing stream.
bool needs_utf16(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0 && ::GetConsoleOutputCP() != CP_UTF8;
}

// The sink of a standard handle; `console` holds the state of the wide path.
OutputSink sink_of(DWORD standard_handle, Utf16Output& console) {
  const HANDLE handle = ::GetStdHandle(standard_handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return {write_nothing, nullptr};
  }
  if (needs_utf16(handle)) {
    console = Utf16Output{write_console, handle};
    return console.sink();
  }
  return {write_bytes, handle};
}

// A standard handle is open unless there is none or the system does not
// know it: GetFileType fails for a handle that is not open, and only then
// leaves an error behind.
bool is_open(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

// Puts the null device on the standard handle `standard_handle` if it is not
// open: handle values are reused, so a file opened later could otherwise get
// the value of a stale standard handle and receive the stream's text.
bool prepare(DWORD standard_handle) {
  if (is_open(::GetStdHandle(standard_handle))) {
    return false;
  }
  const HANDLE null_device =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (null_device != INVALID_HANDLE_VALUE) {
    ::SetStdHandle(standard_handle, null_device);
  }
  return true;
}

}  // namespace

StandardStreams prepare_standard_streams() noexcept {
  StandardStreams streams;
  streams.input_closed = prepare(STD_INPUT_HANDLE);
  streams.output_closed = prepare(STD_OUTPUT_HANDLE);
  streams.error_closed = prepare(STD_ERROR_HANDLE);
  return streams;
}

OutputSink standard_output_sink(const StandardStreams& streams) {
  if (streams.output_closed) {
    return {write_nothing, nullptr};
  }
  static Utf16Output console{write_console, nullptr};
  return sink_of(STD_OUTPUT_HANDLE, console);
}

void write_diagnostic(std::string_view text) noexcept {
  static Utf16Output console{write_console, nullptr};
  const OutputSink sink = sink_of(STD_ERROR_HANDLE, console);
  std::string_view left = text;
  while (!left.empty()) {
    const WriteResult result = sink.write(sink.context, left.data(), left.size());
    if (result.status == WriteStatus::interrupted) {
      continue;
    }
    if (result.status != WriteStatus::written || result.accepted == 0) {
      return;
    }
    left.remove_prefix(std::min(result.accepted, left.size()));
  }
}

}  // namespace quendrix
