// UTF-8 sequences cut short, and the conversion to UTF-16.
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "report/utf8.hpp"

namespace quendrix {
namespace {

TEST(Utf8CompletePrefix, StopsBeforeASequenceCutShortAndOnlyThen) {
  const struct {
    std::string_view bytes;
    std::size_t prefix;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC2", 1},      // two-byte sequence, lead only
      {"a\xC2\xB5", 3},  // whole micro sign
      {"\xC2\xB5\xC2", 2},
      {"\xE2\x82", 0},  // three-byte sequence, two of them
      {"x\xE2", 1},
      {"\xE2\x82\xAC\xF0\x9F", 3},  // euro sign, then a four-byte start
      {"\xF0\x9F\x98", 0},          // four-byte sequence, three of them
      {"\xF0\x9F\x98\x80", 4},
      {"\xE0\x80", 2},  // can only become an overlong form
      {"\xED\xA0", 2},  // can only become a surrogate
      {"\xF4\x90", 2},  // can only exceed U+10FFFF
      {"\xC0", 1},      // never a lead byte
      {"\xF5", 1},
      {"\xB5", 1},          // a continuation byte alone
      {"\xC2\x41", 2},      // a lead byte that the next byte ("A") does not continue
      {"\xE2\xE2\x82", 1},  // an ill-formed lead, then a real start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(utf8_complete_prefix(c.bytes), c.prefix);
  }
}

TEST(Utf8ToUtf16, ConvertsWellFormedSequencesAndReplacesEachIllFormedByte) {
  const struct {
    std::string_view bytes;
    std::u16string_view units;
  } cases[] = {
      {"", u""},
      {"a\xC2\xB5s", u"a\u00B5s"},
      {"\x7F\xDF\xBF", u"\u007F\u07FF"},
      {"\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC2", u"\uFFFD"},  // cut short at the end
      {"\xE2\x82\x41", u"\uFFFD\uFFFDA"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF\x62", u"\uFFFDb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    std::array<char16_t, 16> out{};
    const Utf16Conversion converted = utf8_to_utf16(c.bytes, out);
    EXPECT_EQ(converted.bytes_read, c.bytes.size());
    EXPECT_EQ(std::u16string_view(out.data(), converted.units_written), c.units);
  }
}

TEST(Utf8ToUtf16, StopsAtTheLastWholeCharacterThatFits) {
  const struct {
    std::string_view bytes;
    std::size_t room;
    std::size_t bytes_read;
    std::u16string_view units;
  } cases[] = {
      {"ab\xC2\xB5", 2, 2, u"ab"},
      {"ab\xC2\xB5", 3, 4, u"ab\u00B5"},
      {"\xF0\x9F\x98\x80", 1, 0, u""},  // a surrogate pair is never split
      {"a\xF0\x9F\x98\x80\x62", 2, 1, u"a"},
      {"a\xF0\x9F\x98\x80\x62", 3, 5, u"a\U0001F600"},
      {"abc", 0, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    std::array<char16_t, 8> out{};
    const Utf16Conversion converted = utf8_to_utf16(c.bytes, std::span(out).first(c.room));
    EXPECT_EQ(converted.bytes_read, c.bytes_read);
    EXPECT_EQ(std::u16string_view(out.data(), converted.units_written), c.units);
  }
}

}  // namespace
}  // namespace quendrix
