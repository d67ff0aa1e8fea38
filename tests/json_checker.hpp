// A small, strict JSON reader for the tests: it accepts exactly the grammar
// of RFC 8259 (no trailing commas, no comments, no leading zeros, no NaN, no
// control characters in strings, no duplicate keys) and builds a tree the
// tests can query. It throws std::runtime_error with the offset of the first
// fault.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::testing {

// Parses by recursive descent: parse starts a reader on the text, and value looks at the next
// character to choose the method that consumes one whole value, while object and array call value
// again for what they hold. The methods share position_, which only moves forward and is left just
// past what was consumed, so the caller goes on from there. The tree owns its strings and does not
// refer to the input afterwards. A fault throws through fail, so no partial tree is returned.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0.0;
  std::string text;               // a string's value, or a number as written
  std::vector<JsonValue> items;   // an array's values, or an object's
  std::vector<std::string> keys;  // an object's keys, in order, for `items`

  // The member `key` of an object; throws if there is none.
  const JsonValue& operator[](std::string_view key) const {
    // A linear search that relies on keys[i] naming items[i]. An array or a scalar has no keys, so
    // the lookup throws for it as for a missing member.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) {
        return items[i];
      }
    }
    throw std::runtime_error("no member " + std::string(key));
  }
  [[nodiscard]] bool has(std::string_view key) const {
    return std::ranges::any_of(keys, [key](const std::string& name) { return name == key; });
  }
};

class JsonReader {
 public:
  static JsonValue parse(std::string_view text) {
    JsonReader reader(text);
    reader.skip_space();
    JsonValue value = reader.value();
    reader.skip_space();
    // value stops after one complete value, so a leftover is caught only here. For 01, number
    // takes the 0 alone and the 1 at offset 1 is refused.
    if (reader.position_ != text.size()) {
      reader.fail("text after the value");
    }
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(position_));
  }
  // The end of the text reads as '\0', which matches no token, so callers can look ahead without a
  // bounds check. A NUL byte in the text looks the same, which is why string tests the position
  // itself.
  [[nodiscard]] char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  void expect(char c) {
    if (peek() != c) {
      fail(std::string("expected '") + c + "'");
    }
    ++position_;
  }
  void skip_space() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') {
      ++position_;
    }
  }
  void literal(std::string_view word) {
    // substr clamps at the end, so a cut-off "tru" simply compares unequal. What follows the word
    // is left to the caller: in "truex" the x is refused there.
    if (text_.substr(position_, word.size()) != word) {
      fail("unknown literal");
    }
    position_ += word.size();
  }

  JsonValue value() {
    JsonValue result;
    switch (peek()) {
      case '{':
        result.kind = JsonValue::Kind::object;
        object(result);
        break;
      case '[':
        result.kind = JsonValue::Kind::array;
        array(result);
        break;
      case '"':
        result.kind = JsonValue::Kind::string;
        result.text = string();
        break;
      case 't':
        literal("true");
        result.kind = JsonValue::Kind::boolean;
        result.boolean = true;
        break;
      case 'f':
        literal("false");
        result.kind = JsonValue::Kind::boolean;
        break;
      case 'n':
        literal("null");
        break;
      // Whatever starts no other value is tried as a number, so a stray character or the end of
      // the text ends in number's "not a value".
      default:
        result.kind = JsonValue::Kind::number;
        number(result);
    }
    return result;
  }

  void object(JsonValue& result) {
    expect('{');
    skip_space();
    // The empty object is settled before the loop, because the loop demands a member on each pass.
    // That is how {"a":1,} fails: after the comma, string expects a quote and finds the brace.
    if (peek() == '}') {
      ++position_;
      return;
    }
    while (true) {
      skip_space();
      std::string key = string();
      if (result.has(key)) {
        fail("duplicate key " + key);
      }
      skip_space();
      expect(':');
      skip_space();
      result.keys.push_back(std::move(key));
      result.items.push_back(value());
      skip_space();
      if (peek() == ',') {
        ++position_;
        continue;
      }
      expect('}');
      return;
    }
  }

  void array(JsonValue& result) {
    expect('[');
    skip_space();
    if (peek() == ']') {
      ++position_;
      return;
    }
    while (true) {
      skip_space();
      result.items.push_back(value());
      skip_space();
      if (peek() == ',') {
        ++position_;
        continue;
      }
      expect(']');
      return;
    }
  }

  std::string string() {
    expect('"');
    std::string result;
    while (true) {
      if (position_ >= text_.size()) {
        fail("unterminated string");
      }
      const char c = text_[position_++];
      if (c == '"') {
        return result;
      }
      // The cast matters where char is signed: bytes of UTF-8 from 0x80 up would be negative and
      // be taken for control characters. They are copied as they stand.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character in a string");
      }
      if (c != '\\') {
        result += c;
        continue;
      }
      // After a backslash at the very end this is '\0': the position steps one past the end, and
      // the default case throws before anything is read there.
      const char escape = peek();
      ++position_;
      switch (escape) {
        case '"':
          result += '"';
          break;
        case '\\':
          result += '\\';
          break;
        case '/':
          result += '/';
          break;
        case 'b':
          result += '\b';
          break;
        case 'f':
          result += '\f';
          break;
        case 'n':
          result += '\n';
          break;
        case 'r':
          result += '\r';
          break;
        case 't':
          result += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          const auto [end, error] =
              std::from_chars(text_.data() + position_, text_.data() + position_ + 4, code, 16);
          if (error != std::errc{} || end != text_.data() + position_ + 4) {
            fail("bad \\u escape");
          }
          position_ += 4;
          // Below 0x80 a code is a single byte, as 0041 gives 'A'; anything higher would need
          // encoding as several bytes.
          if (code >= 0x80) {
            fail("\\u escape above ASCII (not needed by these tests)");
          }
          result += static_cast<char>(code);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  // Skips the decimal digits at the position; false if there is none.
  bool skip_digits() {
    const std::size_t start = position_;
    while (peek() >= '0' && peek() <= '9') {
      ++position_;
    }
    return position_ > start;
  }

  void number(JsonValue& result) {
    const std::size_t start = position_;
    if (peek() == '-') {
      ++position_;
    }
    // No leading zeros: a 0 is the whole integer part.
    if (peek() == '0') {
      ++position_;
    } else if (!skip_digits()) {
      fail("not a value");
    }
    if (peek() == '.') {
      ++position_;
      if (!skip_digits()) {
        fail("digit expected after the point");
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      ++position_;
      if (peek() == '+' || peek() == '-') {
        ++position_;
      }
      if (!skip_digits()) {
        fail("digit expected in the exponent");
      }
    }
    // The scan above has already settled the grammar, which from_chars alone would not: it also
    // takes forms such as 01, .5 and inf.
    result.text = std::string(text_.substr(start, position_ - start));
    const auto [end, error] =
        std::from_chars(result.text.data(), result.text.data() + result.text.size(), result.number);
    // A number can be well formed and still not fit a double: 1e999 passes the scan and is refused
    // here.
    if (error != std::errc{} || end != result.text.data() + result.text.size()) {
      fail("number out of range");
    }
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace quendrix::testing
