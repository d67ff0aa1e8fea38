// UTF-8 decoding by the table of well-formed byte sequences.
#include "report/utf8.hpp"

namespace quendrix {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The byte ranges of well-formed UTF-8 and the payload bits of each byte.
constexpr unsigned char FIRST_NON_ASCII = 0x80;
constexpr unsigned char CONTINUATION_LOW = 0x80;
constexpr unsigned char CONTINUATION_HIGH = 0xBF;
constexpr unsigned CONTINUATION_PAYLOAD_BITS = 6U;
constexpr unsigned CONTINUATION_PAYLOAD_MASK = 0x3FU;
constexpr unsigned char TWO_BYTE_LEAD_LOW = 0xC2;  // C0 and C1 only begin overlong forms
constexpr unsigned char TWO_BYTE_LEAD_HIGH = 0xDF;
constexpr unsigned TWO_BYTE_LEAD_PAYLOAD_MASK = 0x1FU;
constexpr unsigned char THREE_BYTE_LEAD_LOW = 0xE0;
constexpr unsigned char THREE_BYTE_LEAD_HIGH = 0xEF;
constexpr unsigned THREE_BYTE_LEAD_PAYLOAD_MASK = 0x0FU;
constexpr unsigned char FOUR_BYTE_LEAD_LOW = 0xF0;
constexpr unsigned char FOUR_BYTE_LEAD_HIGH = 0xF4;  // F4 8F BF BF is U+10FFFF
constexpr unsigned FOUR_BYTE_LEAD_PAYLOAD_MASK = 0x07U;
// The leads whose second byte is narrower than a continuation byte, and
// the bound that applies after them.
constexpr unsigned char OVERLONG_THREE_BYTE_LEAD = 0xE0;
constexpr unsigned char OVERLONG_THREE_BYTE_SECOND_LOW = 0xA0;
constexpr unsigned char SURROGATE_LEAD = 0xED;
constexpr unsigned char SURROGATE_LEAD_SECOND_HIGH = 0x9F;
constexpr unsigned char OVERLONG_FOUR_BYTE_LEAD = 0xF0;
constexpr unsigned char OVERLONG_FOUR_BYTE_SECOND_LOW = 0x90;
constexpr unsigned char LAST_FOUR_BYTE_LEAD = 0xF4;
constexpr unsigned char LAST_FOUR_BYTE_SECOND_HIGH = 0x8F;

// UTF-16: a code point from U+10000 on takes a high and a low surrogate,
// each carrying ten bits of the code point less U+10000.
constexpr char32_t FIRST_SUPPLEMENTARY = 0x10000;
constexpr char32_t HIGH_SURROGATE_BASE = 0xD800;
constexpr char32_t LOW_SURROGATE_BASE = 0xDC00;
constexpr unsigned SURROGATE_PAYLOAD_BITS = 10U;
constexpr char32_t SURROGATE_PAYLOAD_MASK = 0x3FFU;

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
  if (lead < FIRST_NON_ASCII) {
    return {SequenceState::complete, 1, lead};
  }
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char second_low = CONTINUATION_LOW;
  unsigned char second_high = CONTINUATION_HIGH;
  if (in_range(lead, TWO_BYTE_LEAD_LOW, TWO_BYTE_LEAD_HIGH)) {
    length = 2;
    code_point = lead & TWO_BYTE_LEAD_PAYLOAD_MASK;
  } else if (in_range(lead, THREE_BYTE_LEAD_LOW, THREE_BYTE_LEAD_HIGH)) {
    length = 3;
    code_point = lead & THREE_BYTE_LEAD_PAYLOAD_MASK;
    second_low = lead == OVERLONG_THREE_BYTE_LEAD ? OVERLONG_THREE_BYTE_SECOND_LOW : CONTINUATION_LOW;
    second_high = lead == SURROGATE_LEAD ? SURROGATE_LEAD_SECOND_HIGH : CONTINUATION_HIGH;
  } else if (in_range(lead, FOUR_BYTE_LEAD_LOW, FOUR_BYTE_LEAD_HIGH)) {
    length = 4;
    code_point = lead & FOUR_BYTE_LEAD_PAYLOAD_MASK;
    second_low = lead == OVERLONG_FOUR_BYTE_LEAD ? OVERLONG_FOUR_BYTE_SECOND_LOW : CONTINUATION_LOW;
    second_high = lead == LAST_FOUR_BYTE_LEAD ? LAST_FOUR_BYTE_SECOND_HIGH : CONTINUATION_HIGH;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) {
      return {SequenceState::truncated, i, REPLACEMENT_CHARACTER};
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool continues = i == 1 ? in_range(byte, second_low, second_high)
                                  : in_range(byte, CONTINUATION_LOW, CONTINUATION_HIGH);
    if (!continues) {
      return {};
    }
    code_point = (code_point << CONTINUATION_PAYLOAD_BITS) | (byte & CONTINUATION_PAYLOAD_MASK);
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
    const std::size_t units = sequence.code_point >= FIRST_SUPPLEMENTARY ? 2 : 1;
    if (out.size() - result.units_written < units) {
      break;
    }
    if (units == 1) {
      out[result.units_written] = static_cast<char16_t>(sequence.code_point);
    } else {
      const char32_t offset = sequence.code_point - FIRST_SUPPLEMENTARY;
      out[result.units_written] =
          static_cast<char16_t>(HIGH_SURROGATE_BASE + (offset >> SURROGATE_PAYLOAD_BITS));
      out[result.units_written + 1] =
          static_cast<char16_t>(LOW_SURROGATE_BASE + (offset & SURROGATE_PAYLOAD_MASK));
    }
    result.units_written += units;
    result.bytes_read += sequence.length;
  }
  return result;
}

}  // namespace quendrix
