// UTF-8 sequences and their conversion to UTF-16, for text that goes out
// through an interface that takes UTF-16 (a console, for example).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quendrix {

// The length of the longest prefix of `bytes` that does not end inside a
// sequence cut short: when `bytes` ends with the start of a well-formed
// sequence whose last bytes are missing, the prefix stops before that start,
// so the sequence can be completed by the text that follows. Everything else,
// ill-formed bytes included, belongs to the prefix.
std::size_t utf8_complete_prefix(std::string_view bytes) noexcept;

// The character at the start of `bytes`: the length of its well-formed
// sequence and its code point, or a length of 0 when `bytes` is empty or
// does not begin with a well-formed sequence (a sequence cut short included).
struct Utf8Character {
  std::size_t length = 0;
  char32_t code_point = 0;
};
Utf8Character utf8_character(std::string_view bytes) noexcept;

struct Utf16Conversion {
  std::size_t bytes_read = 0;
  std::size_t units_written = 0;
};

// Converts `bytes` to UTF-16 into `out`, one character after the other, until
// the bytes or the room run out; a character that needs two units is never
// split at the end of `out`. A byte that does not begin a well-formed
// sequence (a sequence cut short at the end of `bytes` included) becomes
// U+FFFD on its own. Each byte gives at most one unit, so `out` as long as
// `bytes` takes all of them.
Utf16Conversion utf8_to_utf16(std::string_view bytes, std::span<char16_t> out) noexcept;

}  // namespace quendrix
