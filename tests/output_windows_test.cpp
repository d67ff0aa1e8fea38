// Standard output on Windows: a pipe takes the bytes unchanged and reports
// its errors; no handle, or a closed one, discards the text.
#include <array>
#include <string_view>

#include <windows.h>

#include <gtest/gtest.h>

#include "report/output_sink.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {
namespace {

constexpr std::string_view LINE = "Average loop latency: 0.780 \xC2\xB5s (779.6 ns)\n";

WriteResult write_line(const OutputSink& sink) { return sink.write(sink.context, LINE.data(), LINE.size()); }

// Replaces the process's standard handles for one test.
class StandardHandles : public ::testing::Test {
 protected:
  void TearDown() override {
    ::SetStdHandle(STD_OUTPUT_HANDLE, output_);
    ::SetStdHandle(STD_ERROR_HANDLE, error_);
  }

 private:
  HANDLE output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE error_ = ::GetStdHandle(STD_ERROR_HANDLE);
};

struct Pipe {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  Pipe() { EXPECT_NE(::CreatePipe(&read_end, &write_end, nullptr, 0), 0); }
  ~Pipe() {
    close_reader();
    ::CloseHandle(write_end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  Pipe(Pipe&&) = delete;
  Pipe& operator=(Pipe&&) = delete;

  // What the pipe holds; nothing, rather than waiting, if it holds nothing.
  std::string_view read(std::array<char, 256>& buffer) const {
    DWORD available = 0;
    EXPECT_NE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr), 0);
    DWORD size = 0;
    if (available > 0) {
      EXPECT_NE(::ReadFile(read_end, buffer.data(), static_cast<DWORD>(buffer.size()), &size, nullptr), 0);
    }
    return {buffer.data(), size};
  }
  void close_reader() {
    if (read_end != nullptr) {
      ::CloseHandle(read_end);
      read_end = nullptr;
    }
  }
};

TEST_F(StandardHandles, APipeTakesTheBytesUnchangedAndReportsItsReaderGone) {
  Pipe pipe;
  ::SetStdHandle(STD_OUTPUT_HANDLE, pipe.write_end);
  const OutputSink sink = standard_output_sink(StandardStreams{});

  const WriteResult result = write_line(sink);
  EXPECT_EQ(result.status, WriteStatus::written);
  EXPECT_EQ(result.accepted, LINE.size());
  std::array<char, 256> buffer{};
  EXPECT_EQ(pipe.read(buffer), LINE);

  // An error of a pipe, never a missing output.
  pipe.close_reader();
  const WriteResult broken = write_line(sink);
  EXPECT_EQ(broken.status, WriteStatus::failed);
  EXPECT_NE(broken.error_code, 0);
  // Named outside the macro: ERROR_INVALID_HANDLE (6L) expanded inside
  // EXPECT_NE makes clang-tidy 14 report its suffix without a location.
  const auto missing_handle = static_cast<int>(ERROR_INVALID_HANDLE);
  EXPECT_NE(broken.error_code, missing_handle);
}

TEST_F(StandardHandles, NoHandleOrAClosedOneDiscardsTheText) {
  HANDLE closed = nullptr;
  {
    Pipe pipe;
    closed = pipe.write_end;
  }
  for (const HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, closed}) {
    SCOPED_TRACE(handle);
    ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
    EXPECT_EQ(write_line(standard_output_sink(StandardStreams{})).status, WriteStatus::missing);
  }
}

TEST_F(StandardHandles, TheDiagnosticGoesToStandardError) {
  Pipe pipe;
  ::SetStdHandle(STD_ERROR_HANDLE, pipe.write_end);
  write_diagnostic(LINE);
  std::array<char, 256> buffer{};
  EXPECT_EQ(pipe.read(buffer), LINE);
}

}  // namespace
}  // namespace quendrix
