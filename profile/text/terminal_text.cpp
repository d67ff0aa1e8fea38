// Text as a terminal shows it.
#include "profile/text/terminal_text.hpp"

#include <string>

#include "profile/text/number_text.hpp"
#include "report/utf8.hpp"

namespace quendrix {
namespace {

// A byte as \x and two hexadecimal digits.
void append_hex_escape(std::string& text, unsigned char byte) {
  constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
  text += "\\x";
  text += HEX_DIGITS[byte >> 4U];
  text += HEX_DIGITS[byte & 0xFU];
}

}  // namespace

// UTF-8 continuation bytes (10xxxxxx) do not count.
std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  for (const char c : text) {
    width += (static_cast<unsigned char>(c) & 0xC0U) == 0x80U ? 0U : 1U;
  }
  return width;
}

std::string fitted_to_columns(std::string_view line, std::optional<unsigned> columns) {
  if (!columns || *columns < 2 || display_width(line) < *columns) {
    return std::string(line);
  }
  const std::size_t room = *columns - 1;
  // The byte after the last character that fits.
  std::size_t end = 0;
  for (std::size_t width = 0; end < line.size(); ++end) {
    if ((static_cast<unsigned char>(line[end]) & 0xC0U) != 0x80U && width++ == room) {
      break;
    }
  }
  for (std::size_t cut = end; cut > 0; --cut) {
    const std::string_view clause_end = line.substr(cut - 1, 2);
    if (clause_end == ", " || clause_end == "; " || clause_end == ": ") {
      return std::string(line.substr(0, cut - 1));
    }
  }
  return std::string(line.substr(0, end));
}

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

std::string wrapped(std::string_view text, std::size_t width, std::string_view first, std::string_view rest) {
  std::string result(first);
  std::size_t column = display_width(first);
  bool line_has_words = false;
  while (!text.empty()) {
    const std::size_t word_start = text.find_first_not_of(' ');
    if (word_start == std::string_view::npos) {
      break;
    }
    const std::string_view spaces = text.substr(0, word_start);
    text.remove_prefix(word_start);
    // A value stays with its name: "p = 0.429" and "p < 0.001" are one
    // word here.
    std::size_t word_end = text.find(' ');
    while (word_end != std::string_view::npos &&
           (text.substr(word_end).starts_with(" = ") || text.substr(word_end).starts_with(" < "))) {
      word_end = text.find(' ', word_end + 3);
    }
    const std::string_view word = text.substr(0, word_end);
    text.remove_prefix(word.size());
    const std::size_t word_width = display_width(word);
    if (line_has_words && column + spaces.size() + word_width > width) {
      result += '\n';
      result += rest;
      column = display_width(rest);
    } else if (line_has_words) {
      result += spaces;
      column += spaces.size();
    }
    result += word;
    column += word_width;
    line_has_words = true;
  }
  result += '\n';
  return result;
}

std::string escaped(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    // The control characters a diagnostic never shows as they are: C0
    // (below U+0020), DEL and C1 (U+0080 to U+009F, which some terminals
    // obey).
    const Utf8Character character = utf8_character(text);
    const bool control =
        character.code_point < 0x20 || (character.code_point >= 0x7F && character.code_point <= 0x9F);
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
  return result;
}

std::string quoted(std::string_view text) {
  // Appended, not "'" + std::string, which GCC 12 takes for an overlapping
  // copy (a false -Wrestrict).
  std::string result = "'";
  result += escaped(text);
  result += '\'';
  return result;
}

std::string quoted_excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return quoted(text);
  }
  std::size_t cut = limit;
  // Back to the start of a character: never past a UTF-8 lead byte.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
    --cut;
  }
  std::string result = quoted(text.substr(0, cut));
  result += "... (";
  result += decimal(text.size());
  result += " bytes)";
  return result;
}

}  // namespace quendrix
