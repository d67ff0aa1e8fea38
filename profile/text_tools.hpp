// Small text helpers of the profile's writers. Numbers go through
// std::to_chars: the same bytes whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix {

// A decimal integer without grouping or padding.
std::string decimal(std::uint64_t value);

// Fixed-point with `decimals` digits, rounded from the exact binary value.
std::string fixed(double value, int decimals);

// The shortest decimal that reads back as the same double (for JSON and
// CSV); "null" is not produced here, so callers pass finite values only.
std::string shortest(double value);

// `text` widened with spaces on the left (right-aligned) or on the right
// (left-aligned) to at least `width` characters; the micro sign counts as
// one character.
std::string pad_left(std::string_view text, std::size_t width);
std::string pad_right(std::string_view text, std::size_t width);

// `text` in single quotes, for a diagnostic, with every byte that a
// terminal would not show as a character of its own escaped: a line feed,
// a tab and a carriage return as \n, \t and \r, the other control
// characters (C0, DEL and C1) and the bytes that are not well-formed UTF-8
// as \xHH. So the diagnostic stays on its one line and sends no control
// sequence to the terminal; other text, a backslash included, is unchanged.
std::string quoted(std::string_view text);

// A row of a Markdown table, its line feed included: each cell with its
// pipes escaped and its line breaks turned into spaces.
void markdown_row(std::string& text, const std::vector<std::string>& cells);

// A latency as people write it, in the largest unit it reaches, whole or
// with one decimal: "500 ns", "2 µs", "1.5 ms".
std::string time_text(double ns);

}  // namespace quendrix
