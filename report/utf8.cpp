// UTF-8 decoding by the table of well-formed byte sequences.
#include "report/utf8.hpp"

namespace quendrix {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

enum class SequenceState {
  complete,    // a well-formed sequence
  truncated,   // `bytes` ends after a well-formed start of a sequence
  ill_formed,  // the first byte begins no well-formed sequence
};

struct Sequence {
  SequenceState state = SequenceState::ill_formed;
  std::size_t length = 1;
  char32_t code_point = REPLACEMENT_CHARACTER;
};

constexpr bool in_range(unsigned char byte, unsigned char low, unsigned char high) noexcept {
  return byte >= low && byte <= high;
}

// The sequence at the start of `bytes`, which is not empty. The well-formed
// sequences: 00-7F; C2-DF and one continuation byte (80-BF); E0-EF and two,
// the second byte limited to A0-BF after E0 (no overlong forms) and to 80-9F
// after ED (no surrogates); F0-F4 and three, the second byte limited to
// 90-BF after F0 (no overlong forms) and to 80-8F after F4 (nothing above
// U+10FFFF).
constexpr Sequence decode(std::string_view bytes) noexcept {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {SequenceState::complete, 1, lead};
  }
  // The length, the lead's payload bits, and the range of the second byte.
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {  // C0 and C1 only begin overlong forms
    length = 2;
    code_point = lead & 0x1FU;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    code_point = lead & 0x0FU;
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else if (in_range(lead, 0xF0, 0xF4)) {  // F4 8F BF BF is U+10FFFF
    length = 4;
    code_point = lead & 0x07U;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) {
      return {SequenceState::truncated, i, REPLACEMENT_CHARACTER};
    }
    // A continuation byte, 10xxxxxx, carries six bits.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool continues = i == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!continues) {
      return {};
    }
    code_point = (code_point << 6U) | (byte & 0x3FU);
  }
  return {SequenceState::complete, length, code_point};
}

}  // namespace

std::size_t utf8_complete_prefix(std::string_view bytes) noexcept {
  std::size_t position = 0;
  while (position < bytes.size()) {
    const Sequence sequence = decode(bytes.substr(position));
    if (sequence.state == SequenceState::truncated) {
      return position;
    }
    position += sequence.length;
  }
  return bytes.size();
}

Utf8Character utf8_character(std::string_view bytes) noexcept {
  if (bytes.empty()) {
    return {};
  }
  const Sequence sequence = decode(bytes);
  if (sequence.state != SequenceState::complete) {
    return {};
  }
  return {sequence.length, sequence.code_point};
}

Utf16Conversion utf8_to_utf16(std::string_view bytes, std::span<char16_t> out) noexcept {
  Utf16Conversion result;
  while (result.bytes_read < bytes.size()) {
    Sequence sequence = decode(bytes.substr(result.bytes_read));
    if (sequence.state != SequenceState::complete) {
      sequence = Sequence{};
    }
    // From U+10000 on a code point takes a high and a low surrogate, each
    // carrying ten bits of the code point less U+10000.
    const std::size_t units = sequence.code_point >= 0x10000 ? 2 : 1;
    if (out.size() - result.units_written < units) {
      break;
    }
    if (units == 1) {
      out[result.units_written] = static_cast<char16_t>(sequence.code_point);
    } else {
      const char32_t offset = sequence.code_point - 0x10000;
      out[result.units_written] = static_cast<char16_t>(0xD800 + (offset >> 10U));
      out[result.units_written + 1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FFU));
    }
    result.units_written += units;
    result.bytes_read += sequence.length;
  }
  return result;
}

}  // namespace quendrix
