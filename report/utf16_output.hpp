// Utf16Output: UTF-8 text handed, as UTF-16, to a write call that takes
// UTF-16 units (a console that is not set to UTF-8 wants it so).
#pragma once

#include <array>
#include <cstddef>

#include "report/output_sink.hpp"

namespace quendrix {

// Writes at most `count` units of `units`; a `written` result counts units.
using Utf16WriteFunction = WriteResult (*)(void* context, const char16_t* units, std::size_t count);

// The state of one UTF-8 stream written as UTF-16: the start of a character
// that the previous piece of text cut short, held back until the next piece
// completes it, so that a character is never split into two stray ones.
//
// Why a sink keeps state at all, although the report stream mostly hands it
// whole lines: the stream hands over whatever its callers wrote, and a
// piece as long as its buffer goes out on its own, right after what is
// buffered; so a character that a caller wrote in two pieces can reach the
// sink in two calls, and without the held bytes each half would become a
// U+FFFD of its own. (A text longer than a chunk is cut where the chunk
// ends, and its cut character is held back the same way.) The other half of the state, mapping a partial
// write of units back to the bytes of the characters that went out, is what lets the stream continue exactly
// where the console stopped.
class Utf16Output {
 public:
  // The most bytes converted by one write; the write function is never given
  // more units than this.
  static constexpr std::size_t CHUNK = 1024;

  constexpr Utf16Output(Utf16WriteFunction write_units, void* context) noexcept
      : write_units_(write_units), context_(context) {}

  // An OutputSink's write: converts the text held back and then as much of
  // `data` as fits in a chunk, up to its last whole character, and writes
  // the units, continuing a partial write; the start of a character cut
  // short at the end is held back. `accepted` counts bytes of `data`, and
  // bytes held back count as accepted. When the units do not all go out,
  // `accepted` covers the characters that did, or, if none of `data` did,
  // the result is the write's own failure (or a `written` of zero bytes).
  WriteResult write(const char* data, std::size_t size) noexcept;

  // An OutputSink that writes through this object, which must outlive it.
  [[nodiscard]] OutputSink sink() noexcept { return {&Utf16Output::write_to, this}; }

 private:
  static WriteResult write_to(void* context, const char* data, std::size_t size) noexcept;

  Utf16WriteFunction write_units_;
  void* context_;
  std::array<char, 3> held_{};  // a sequence cut short has at most three bytes
  std::size_t held_size_ = 0;
};

}  // namespace quendrix
