// Durations on the command line.
#include "profile/cli/duration.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "model/elapsed_time.hpp"
#include "model/uint128.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// A fraction of a unit of at most a day (8.64 x 10^13 ns) has at most 14
// digits that are not a trailing zero, or it is no whole number of
// nanoseconds; its digits then fit 64 bits, and their product with the unit
// 128.
constexpr std::size_t MAX_FRACTION_DIGITS = 14;

struct Unit {
  std::string_view name;
  std::uint64_t nanoseconds;
};

// "s" after the others that end in it, "ms", "us" and "ns".
constexpr std::uint64_t NANOS_PER_MINUTE = 60 * std::uint64_t{NANOS_PER_SECOND};
constexpr auto UNITS = std::to_array<Unit>({
    {"ns", 1},
    {"us", 1000},
    {"ms", 1000000},
    {"s", NANOS_PER_SECOND},
    {"m", NANOS_PER_MINUTE},
    {"h", 60 * NANOS_PER_MINUTE},
    {"d", 24 * (60 * NANOS_PER_MINUTE)},
});

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) noexcept { return std::all_of(text.begin(), text.end(), is_digit); }

// What the text of a duration is.
enum class Shape { duration, zero, no_unit, too_large, not_whole, malformed };

struct Parsed {
  Shape shape = Shape::malformed;
  // A 64-bit count times a unit of 10^9 needs more than 64 bits before it
  // is range-checked.
  Uint128 nanoseconds = 0;
};

Parsed parse_unsigned(std::string_view text) {
  Parsed parsed;
  if (!text.empty() && all_digits(text)) {
    // Digits alone: zero needs no unit, anything else does.
    parsed.shape = text.find_first_not_of('0') == std::string_view::npos ? Shape::zero : Shape::no_unit;
    return parsed;
  }
  const Unit* unit = nullptr;
  for (const Unit& candidate : UNITS) {
    if (text.ends_with(candidate.name)) {
      unit = &candidate;
      break;
    }
  }
  if (unit == nullptr) {
    return parsed;
  }
  const std::string_view number = text.substr(0, text.size() - unit->name.size());
  const std::size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  if (whole.empty() || !all_digits(whole) || (point != std::string_view::npos && fraction.empty()) ||
      !all_digits(fraction)) {
    return parsed;
  }

  std::uint64_t integer = 0;
  if (std::from_chars(whole.data(), whole.data() + whole.size(), integer).ec != std::errc{}) {
    parsed.shape = Shape::too_large;  // digits only, so the one error is a value beyond 64 bits
    return parsed;
  }
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.remove_suffix(1);
  }
  if (fraction.size() > MAX_FRACTION_DIGITS) {
    parsed.shape = Shape::not_whole;
    return parsed;
  }
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;
  for (const char c : fraction) {
    numerator = numerator * 10 + static_cast<std::uint64_t>(c - '0');
    denominator *= 10;
  }
  // Below 10^14 times at most 8.64 x 10^13 (a day): in 128 bits.
  const Uint128 scaled = static_cast<Uint128>(numerator) * unit->nanoseconds;
  if (scaled / denominator * denominator != scaled) {
    parsed.shape = Shape::not_whole;
    return parsed;
  }
  parsed.shape = Shape::duration;
  parsed.nanoseconds = static_cast<Uint128>(integer) * unit->nanoseconds + scaled / denominator;
  return parsed;
}

}  // namespace

std::string duration_range_text(DurationRange range) {
  std::string text = "a duration from ";
  text += duration_text(range.min_ns);
  if (range.min_is_resolution) {
    text += " (the clock's granularity)";
  }
  text += " to ";
  text += duration_text(range.max_ns);
  text += " (a number and ns, us, ms, s, m, h or d, such as 1ms, 250us or 12h)";
  return text;
}

DurationResult parse_duration(std::string_view option, std::string_view text, DurationRange range) {
  const std::string head = std::string(option) + ": ";
  const std::string expected = "; expected " + duration_range_text(range);
  const bool negative = text.starts_with('-');
  const Parsed parsed = parse_unsigned(negative ? text.substr(1) : text);

  DurationResult result;
  switch (parsed.shape) {
    case Shape::malformed:
      result.error = head + quoted(text) + " is not a duration" + expected;
      return result;
    case Shape::no_unit:
      result.error = head + quoted(text) + " has no unit" + expected;
      return result;
    case Shape::not_whole:
      result.error = head + quoted(text) + " is not a whole number of nanoseconds" + expected;
      return result;
    case Shape::too_large:
    case Shape::zero:
    case Shape::duration:
      break;
  }
  if (negative || parsed.shape == Shape::too_large || parsed.nanoseconds < range.min_ns ||
      parsed.nanoseconds > range.max_ns) {
    result.error = head + std::string(text) + " is out of range" + expected;
    return result;
  }
  result.nanoseconds = static_cast<std::uint64_t>(parsed.nanoseconds);
  return result;
}

}  // namespace quendrix
