// Small text helpers of the profile's writers.
#include "profile/text_tools.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "report/number_format.hpp"
#include "report/utf8.hpp"

namespace quendrix {
namespace {

// Room for the digits of every 64-bit value: 18446744073709551615 has twenty.
constexpr std::size_t UINT64_DIGITS = std::numeric_limits<std::uint64_t>::digits10 + 1;
// Room for the shortest form of any double, which has at most 24 characters.
constexpr std::size_t SHORTEST_DOUBLE_ROOM = 32;

// UTF-8 continuation bytes are 10xxxxxx.
constexpr unsigned UTF8_CONTINUATION_MASK = 0xC0U;
constexpr unsigned UTF8_CONTINUATION_BITS = 0x80U;

// A value this close to a whole number prints without a point.
constexpr double WHOLE_TOLERANCE = 1e-9;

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

std::string decimal(std::uint64_t value) {
  std::array<char, UINT64_DIGITS> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  // The room holds every 64-bit value, so to_chars cannot fail.
  return error == std::errc{} ? std::string(digits.data(), end) : std::string();
}

std::string fixed(double value, int decimals) { return std::string(format_fixed(value, decimals).view()); }

std::string shortest(double value) {
  std::array<char, SHORTEST_DOUBLE_ROOM> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} ? std::string(digits.data(), end) : std::string();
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

void markdown_row(std::string& text, const std::vector<std::string>& cells) {
  text += '|';
  for (const std::string& cell : cells) {
    text += ' ';
    for (const char c : cell) {
      if (c == '|') {
        text += "\\|";
      } else {
        text += c == '\n' || c == '\r' ? ' ' : c;
      }
    }
    text += " |";
  }
  text += '\n';
}

std::string time_text(double ns) {
  struct Unit {
    double scale;
    std::string_view name;
  };
  constexpr std::array<Unit, 4> UNITS = {{{1e9, " s"}, {1e6, " ms"}, {1e3, " \xC2\xB5s"}, {1.0, " ns"}}};
  for (const Unit& unit : UNITS) {
    if (ns >= unit.scale || unit.scale == 1.0) {
      const double value = ns / unit.scale;
      // Whole numbers print without a point; others with one decimal.
      const bool whole = std::fabs(value - std::round(value)) < WHOLE_TOLERANCE;
      return fixed(value, whole ? 0 : 1) + std::string(unit.name);
    }
  }
  return fixed(ns, 0) + " ns";
}

}  // namespace quendrix
