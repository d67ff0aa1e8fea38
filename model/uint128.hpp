// Uint128: the exact unsigned 128-bit integer of the run's total in
// nanoseconds and of the profile's sums of samples.
//
// GCC and Clang have one, unsigned __int128; Microsoft's compiler has none.
// PortableUint128 is the same arithmetic in standard C++, on two 64-bit
// halves: every operation gives the bits unsigned __int128 gives (arithmetic
// modulo 2^128, division that truncates, conversion to double rounded to
// nearest with ties to even). Uint128 is unsigned __int128 in the GNU forms
// (on targets that have it) and PortableUint128 in the portable ones
// (model/compiler_forms.hpp).
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "model/compiler_forms.hpp"

namespace quendrix {

class PortableUint128 {
 public:
  constexpr PortableUint128() noexcept = default;

  // Any integer converts as it converts to unsigned __int128, implicitly
  // and modulo 2^128 (a negative value is sign-extended), so that code
  // written for the built-in type compiles unchanged for this one.
  template <std::integral T>
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions): see above
  constexpr PortableUint128(T value) noexcept : low_(static_cast<std::uint64_t>(value)) {
    if constexpr (std::is_signed_v<T>) {
      high_ = value < 0 ? UINT64_MAX : 0;
    }
  }

  static constexpr PortableUint128 from_halves(std::uint64_t high, std::uint64_t low) noexcept {
    PortableUint128 result;
    result.high_ = high;
    result.low_ = low;
    return result;
  }

  [[nodiscard]] constexpr std::uint64_t high() const noexcept { return high_; }
  [[nodiscard]] constexpr std::uint64_t low() const noexcept { return low_; }

  // To an integer: the low bits, as a cast of unsigned __int128 gives them.
  template <std::integral T>
  explicit constexpr operator T() const noexcept {
    return static_cast<T>(low_);
  }

  // To the nearest double, ties to even. The conversion of a 64-bit integer
  // rounds that way; so the top 64 bits of the value are converted, with the
  // bits below them folded into the lowest (a sticky bit: it turns a value
  // just above a tie, which the top bits alone would show as the tie, into
  // one above it), and the result is scaled back exactly.
  explicit constexpr operator double() const noexcept {
    if (high_ == 0) {
      return static_cast<double>(low_);
    }
    const auto shift = static_cast<int>(std::bit_width(high_));  // 1 to 64
    std::uint64_t top = high_;
    std::uint64_t dropped = low_;
    if (shift < HALF_BITS) {
      top = (high_ << (HALF_BITS - shift)) | (low_ >> shift);
      dropped = low_ << (HALF_BITS - shift);
    }
    top |= dropped != 0 ? 1U : 0U;
    // 2^shift, built exactly from a power of two that fits in 64 bits.
    const double scale = static_cast<double>(std::uint64_t{1} << (shift - 1)) * 2.0;
    return static_cast<double>(top) * scale;
  }

  friend constexpr PortableUint128 operator+(PortableUint128 a, PortableUint128 b) noexcept {
    const std::uint64_t low = a.low_ + b.low_;
    const std::uint64_t carry = low < a.low_ ? 1 : 0;
    return from_halves(a.high_ + b.high_ + carry, low);
  }

  friend constexpr PortableUint128 operator-(PortableUint128 a, PortableUint128 b) noexcept {
    const std::uint64_t borrow = a.low_ < b.low_ ? 1 : 0;
    return from_halves(a.high_ - b.high_ - borrow, a.low_ - b.low_);
  }

  // The low 128 bits of the product.
  friend constexpr PortableUint128 operator*(PortableUint128 a, PortableUint128 b) noexcept {
    PortableUint128 product = multiply_halves(a.low_, b.low_);
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }

  // The quotient, rounded towards zero. The divisor must not be zero.
  friend constexpr PortableUint128 operator/(PortableUint128 a, PortableUint128 b) noexcept {
    if (a.high_ == 0 && b.high_ == 0) {
      return a.low_ / b.low_;
    }
    // Long division, one bit at a time. The remainder stays below the
    // divisor; when shifting it would carry out of 128 bits, the true value
    // exceeds the divisor, and the subtraction modulo 2^128 is still exact.
    PortableUint128 quotient;
    PortableUint128 remainder;
    for (int index = 2 * HALF_BITS - 1; index >= 0; --index) {
      const bool carry = (remainder.high_ >> (HALF_BITS - 1)) != 0;
      remainder = remainder << 1;
      remainder.low_ |= a.bit(index);
      if (carry || remainder >= b) {
        remainder = remainder - b;
        quotient = quotient + (PortableUint128{1} << index);
      }
    }
    return quotient;
  }

  // Shifted left by `count` (below 128) bits.
  friend constexpr PortableUint128 operator<<(PortableUint128 a, int count) noexcept {
    if (count == 0) {
      return a;
    }
    if (count >= HALF_BITS) {
      return from_halves(a.low_ << (count - HALF_BITS), 0);
    }
    return from_halves((a.high_ << count) | (a.low_ >> (HALF_BITS - count)), a.low_ << count);
  }

  constexpr PortableUint128& operator+=(PortableUint128 other) noexcept { return *this = *this + other; }

  friend constexpr bool operator==(PortableUint128, PortableUint128) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(PortableUint128 a, PortableUint128 b) noexcept {
    return a.high_ != b.high_ ? a.high_ <=> b.high_ : a.low_ <=> b.low_;
  }

 private:
  static constexpr int HALF_BITS = 64;
  static constexpr int QUARTER_BITS = 32;
  static constexpr std::uint64_t QUARTER_MASK = 0xFFFFFFFFU;

  // The full product of two 64-bit numbers, from four 32-bit products.
  static constexpr PortableUint128 multiply_halves(std::uint64_t a, std::uint64_t b) noexcept {
    const std::uint64_t a_low = a & QUARTER_MASK;
    const std::uint64_t a_high = a >> QUARTER_BITS;
    const std::uint64_t b_low = b & QUARTER_MASK;
    const std::uint64_t b_high = b >> QUARTER_BITS;
    const std::uint64_t low_low = a_low * b_low;
    const std::uint64_t high_low = a_high * b_low;
    const std::uint64_t low_high = a_low * b_high;
    const std::uint64_t high_high = a_high * b_high;
    // The middle column: at most 3 * (2^32 - 1), no overflow.
    const std::uint64_t middle =
        (low_low >> QUARTER_BITS) + (high_low & QUARTER_MASK) + (low_high & QUARTER_MASK);
    return from_halves(
        high_high + (high_low >> QUARTER_BITS) + (low_high >> QUARTER_BITS) + (middle >> QUARTER_BITS),
        (middle << QUARTER_BITS) | (low_low & QUARTER_MASK));
  }

  // Bit `index` (0 to 127) of the value, as 0 or 1.
  [[nodiscard]] constexpr std::uint64_t bit(int index) const noexcept {
    return index >= HALF_BITS ? (high_ >> (index - HALF_BITS)) & 1U : (low_ >> index) & 1U;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

#if QUENDRIX_GNU_FORMS && defined(__SIZEOF_INT128__)
// __extension__ marks the one non-standard type on purpose.
__extension__ using Uint128 = unsigned __int128;
#else
using Uint128 = PortableUint128;
#endif

}  // namespace quendrix
