// Numbers as the profile's texts and files write them: the report's formats
// (report/number_format.hpp) as std::string, counts with their nouns, and
// the shortest form of a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrix {

// format_integer's text of an unsigned value, as std::string.
std::string decimal(std::uint64_t value);

// `value` in decimal with zeros in front to at least `width` digits.
std::string zero_padded(std::uint64_t value, std::size_t width);

// `count` and the noun that goes with it: "1 run", "3 runs", "0 runs".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);

// format_fixed's text, as std::string.
std::string fixed(double value, int decimals);

// The shortest decimal that reads back as the same double (for JSON and
// CSV); "null" is not produced here, so callers pass finite values only.
std::string shortest(double value);

}  // namespace quendrix
