// Text as a terminal shows it.
#include "report/terminal_text.hpp"

#include "report/utf8.hpp"

namespace quendrix {
namespace {

// UTF-8 continuation bytes are 10xxxxxx.
constexpr unsigned UTF8_CONTINUATION_MASK = 0xC0U;
constexpr unsigned UTF8_CONTINUATION_BITS = 0x80U;

// The control characters a diagnostic never shows as they are: C0 (below
// U+0020), DEL and C1 (U+0080 to U+009F, which some terminals obey). The
// others' bytes are written as \x and two hexadecimal digits.
constexpr char32_t FIRST_NON_CONTROL_CHARACTER = 0x20;
constexpr char32_t DELETE_CHARACTER = 0x7F;
constexpr char32_t LAST_C1_CONTROL = 0x9F;
constexpr unsigned HEX_DIGIT_BITS = 4U;
constexpr unsigned HEX_DIGIT_MASK = 0xFU;
constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

void append_hex_escape(std::string& text, unsigned char byte) {
  text += "\\x";
  text += HEX_DIGITS[byte >> HEX_DIGIT_BITS];
  text += HEX_DIGITS[byte & HEX_DIGIT_MASK];
}

// Characters as a reader counts them: UTF-8 continuation bytes do not count.
std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  for (const char c : text) {
    width += (static_cast<unsigned char>(c) & UTF8_CONTINUATION_MASK) == UTF8_CONTINUATION_BITS ? 0U : 1U;
  }
  return width;
}

}  // namespace

std::string pad_left(std::string_view text, std::size_t width) {
  const std::size_t size = display_width(text);
  std::string result(size < width ? width - size : 0, ' ');
  result += text;
  return result;
}

std::string pad_right(std::string_view text, std::size_t width) {
  const std::size_t size = display_width(text);
  std::string result(text);
  result.append(size < width ? width - size : 0, ' ');
  return result;
}

std::string quoted(std::string_view text) {
  std::string result = "'";
  while (!text.empty()) {
    const Utf8Character character = utf8_character(text);
    const bool control =
        character.code_point < FIRST_NON_CONTROL_CHARACTER ||
        (character.code_point >= DELETE_CHARACTER && character.code_point <= LAST_C1_CONTROL);
    const std::size_t length = character.length == 0 ? 1 : character.length;
    if (character.length != 0 && !control) {
      result += text.substr(0, length);
    } else if (text[0] == '\n') {
      result += "\\n";
    } else if (text[0] == '\t') {
      result += "\\t";
    } else if (text[0] == '\r') {
      result += "\\r";
    } else {
      for (const char c : text.substr(0, length)) {
        append_hex_escape(result, static_cast<unsigned char>(c));
      }
    }
    text.remove_prefix(length);
  }
  result += '\'';
  return result;
}

}  // namespace quendrix
