// What the fuzz targets check of the text they are given back: that no
// terminal would take a byte of it for a command, and (for XML) that XML
// allows every character of it. A broken check ends the process, which
// libFuzzer reports with the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "report/utf8.hpp"

namespace quendrix::fuzzing {

// Ends the process, naming what broke.
[[noreturn]] inline void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Every character is well-formed UTF-8 and no control character (C0, DEL,
// C1) but the line feed; for XML, not U+FFFE or U+FFFF either.
inline bool safe_text(std::string_view text, bool xml) {
  while (!text.empty()) {
    const Utf8Character character = utf8_character(text);
    const char32_t code = character.code_point;
    if (character.length == 0 || (code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F) ||
        (xml && (code == 0xFFFE || code == 0xFFFF))) {
      return false;
    }
    text.remove_prefix(character.length);
  }
  return true;
}

// Every number of the plot's attributes (its coordinates) is a number: no
// "inf" or "nan" from a division by nothing.
inline bool numbers_in_attributes(std::string_view svg) {
  for (std::size_t start = svg.find("=\""); start != std::string_view::npos; start = svg.find("=\"", start)) {
    const std::size_t end = svg.find('"', start + 2);
    if (end == std::string_view::npos) {
      return false;
    }
    const std::string_view value = svg.substr(start + 2, end - start - 2);
    if (value.find("inf") != std::string_view::npos || value.find("nan") != std::string_view::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace quendrix::fuzzing
