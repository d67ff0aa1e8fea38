// The portable 128-bit integer against the compiler's unsigned __int128, bit
// for bit: the run's total in nanoseconds, and every operation on a table of
// edge values.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "model/elapsed_time.hpp"
#include "model/uint128.hpp"

namespace quendrix {
namespace {

#if defined(__SIZEOF_INT128__)

__extension__ using Native = unsigned __int128;

Native native(PortableUint128 value) { return (Native{value.high()} << 64) | value.low(); }

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// "high:low" in hexadecimal, for the traces.
std::string hex(std::uint64_t high, std::uint64_t low) {
  std::array<char, 16> digits{};
  std::string text(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), high, 16).ptr);
  text += ':';
  text.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), low, 16).ptr);
  return text;
}

// The same value in both types: the halves and the double.
void expect_same(PortableUint128 portable, Native expected) {
  SCOPED_TRACE(hex(static_cast<std::uint64_t>(expected >> 64), static_cast<std::uint64_t>(expected)));
  EXPECT_EQ(portable.high(), static_cast<std::uint64_t>(expected >> 64));
  EXPECT_EQ(portable.low(), static_cast<std::uint64_t>(expected));
  EXPECT_EQ(bits(static_cast<double>(portable)), bits(static_cast<double>(expected)));
}

constexpr std::uint64_t TWO_53 = std::uint64_t{1} << 53;
constexpr std::uint64_t TWO_63 = std::uint64_t{1} << 63;

TEST(PortableUint128, TotalNanosecondsAsTheBuiltInTypeGivesThem) {
  const ElapsedTime cases[] = {
      {0, 0},
      {0, 1},          // one tick of a nanosecond clock
      {0, 999999999},  // a second less one nanosecond
      {1, 0},
      {UINT64_MAX, 0},  // the largest count of seconds
      {UINT64_MAX, 999999999},
      // Totals half-way between two doubles: ties go to the even one.
      {9007199, 254740993},      // 2^53 + 1: down to 2^53
      {9007199, 254740995},      // 2^53 + 3: up to 2^53 + 4
      {18446744073, 709553664},  // 2^64 + 2^11: down to 2^64
      {18446744073, 709557760},  // 2^64 + 3 * 2^11: up to 2^64 + 2^13
      // Just above a tie: only the bits below the top 64 show it.
      {18446744073, 709553665},  // 2^64 + 2^11 + 1: up to 2^64 + 2^12
  };
  for (const ElapsedTime& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
    const PortableUint128 portable = PortableUint128{c.seconds} * NANOS_PER_SECOND + c.nanoseconds;
    const Native expected = static_cast<Native>(c.seconds) * NANOS_PER_SECOND + c.nanoseconds;
    expect_same(portable, expected);
    EXPECT_EQ(bits(static_cast<double>(portable) / 100000.0), bits(static_cast<double>(expected) / 100000.0));
  }
}

TEST(PortableUint128, EveryOperationAsTheBuiltInTypeOnEdgeValues) {
  const PortableUint128 values[] = {
      PortableUint128::from_halves(0, 0),
      PortableUint128::from_halves(0, 1),
      PortableUint128::from_halves(0, 1000000),
      PortableUint128::from_halves(0, TWO_53 + 1),
      PortableUint128::from_halves(0, TWO_63),
      PortableUint128::from_halves(0, UINT64_MAX),
      PortableUint128::from_halves(1, 0),
      PortableUint128::from_halves(1, 2048),
      PortableUint128::from_halves(0x123456789ABCDEFULL, 0xFEDCBA9876543210ULL),
      PortableUint128::from_halves(TWO_63, 0),
      PortableUint128::from_halves(TWO_63, 1),
      PortableUint128::from_halves(UINT64_MAX, 0),
      PortableUint128::from_halves(UINT64_MAX, UINT64_MAX),
  };
  for (const PortableUint128 a : values) {
    SCOPED_TRACE("a = " + hex(a.high(), a.low()));
    expect_same(a, native(a));
    for (const PortableUint128 b : values) {
      SCOPED_TRACE("b = " + hex(b.high(), b.low()));
      expect_same(a + b, native(a) + native(b));
      expect_same(a - b, native(a) - native(b));
      expect_same(a * b, native(a) * native(b));
      if (b != 0) {
        expect_same(a / b, native(a) / native(b));
      }
      EXPECT_EQ(a < b, native(a) < native(b));
      EXPECT_EQ(a == b, native(a) == native(b));
      PortableUint128 sum = a;
      sum += b;
      expect_same(sum, native(a) + native(b));
    }
  }
}

TEST(PortableUint128, ConvertsFromAndToIntegersAsTheBuiltInTypeDoes) {
  expect_same(PortableUint128{-1}, static_cast<Native>(-1));
  expect_same(PortableUint128{INT64_MIN}, static_cast<Native>(INT64_MIN));
  expect_same(PortableUint128{UINT64_MAX}, static_cast<Native>(UINT64_MAX));
  const PortableUint128 wide = PortableUint128::from_halves(5, 0x1234567890ABCDEFULL);
  EXPECT_EQ(static_cast<std::uint64_t>(wide), static_cast<std::uint64_t>(native(wide)));
  EXPECT_EQ(static_cast<std::uint32_t>(wide), static_cast<std::uint32_t>(native(wide)));
  EXPECT_EQ(static_cast<std::int64_t>(wide), static_cast<std::int64_t>(native(wide)));
}

#else

TEST(PortableUint128, NeedsTheBuiltInTypeToCompareWith) { GTEST_SKIP() << "no unsigned __int128 here"; }

#endif

}  // namespace
}  // namespace quendrix
