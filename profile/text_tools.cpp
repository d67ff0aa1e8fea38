// Small text helpers of the profile's writers.
#include "profile/text_tools.hpp"

#include <array>
#include <charconv>
#include <system_error>

#include "report/number_format.hpp"

namespace quendrix {
namespace {

// Characters as a reader counts them: UTF-8 continuation bytes do not count.
std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  for (const char c : text) {
    width += (static_cast<unsigned char>(c) & 0xC0U) == 0x80U ? 0U : 1U;
  }
  return width;
}

}  // namespace

std::string decimal(std::uint64_t value) {
  std::array<char, 20> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  // Twenty digits hold every 64-bit value, so to_chars cannot fail.
  return error == std::errc{} ? std::string(digits.data(), end) : std::string();
}

std::string fixed(double value, int decimals) { return std::string(format_fixed(value, decimals).view()); }

std::string shortest(double value) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  // The shortest form of a double has at most 24 characters.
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

std::string json_string(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        if (byte < 0x20) {
          constexpr std::string_view HEX = "0123456789abcdef";
          result += "\\u00";
          result += HEX[byte >> 4];
          result += HEX[byte & 0xFU];
        } else {
          result += c;
        }
    }
  }
  result += '"';
  return result;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"') {
      result += '"';
    }
    result += c;
  }
  result += '"';
  return result;
}

std::string xml_text(std::string_view text) {
  std::string result;
  for (const char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

}  // namespace quendrix
