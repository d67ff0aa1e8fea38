// Text as a terminal shows it: widths that count characters, not bytes, and
// quoting that keeps a diagnostic on its line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendrix {

// The width of the terminal in columns, read when called (a window may be
// resized), or nothing when there is no terminal or it does not tell.
using TerminalColumns = std::optional<unsigned> (*)() noexcept;

// A line of one row that is redrawn in place (a carriage return before it)
// fitted to a terminal of `columns`: whole when it fits in one column less
// (a character in the last column moves some terminals to the next row),
// else its clauses up to the last ", ", "; " or ": " before the room ends,
// else cut after as many characters as fit. Without a width, whole.
std::string fitted_to_columns(std::string_view line, std::optional<unsigned> columns);

// The characters of `text` as a reader counts them: a character of several
// bytes in UTF-8 (the micro sign) counts once.
std::size_t display_width(std::string_view text) noexcept;

// `text` widened with spaces on the left (right-aligned) or on the right
// (left-aligned) to at least `width` characters; the micro sign counts as
// one character.
std::string pad_left(std::string_view text, std::size_t width);
std::string pad_right(std::string_view text, std::size_t width);

// `text` broken at its spaces into lines of at most `width` characters, each
// ended by a line feed: the first begins with `first`, the others with
// `rest` (a hanging indent). The spaces where a line breaks are dropped,
// those between the words of a line kept. A name, " = " (or " < ") and its
// value count as one word. A word longer than the room of a line (a long path)
// stays whole on a line of its own.
std::string wrapped(std::string_view text, std::size_t width, std::string_view first, std::string_view rest);

// `text` in single quotes, for a diagnostic, with every byte that a
// terminal would not show as a character of its own escaped: a line feed,
// a tab and a carriage return as \n, \t and \r, the other control
// characters (C0, DEL and C1) and the bytes that are not well-formed UTF-8
// as \xHH. So the diagnostic stays on its one line and sends no control
// sequence to the terminal; other text, a backslash included, is unchanged.
std::string quoted(std::string_view text);

// `text` as quoted() shows it, cut after at most `limit` bytes (never inside
// a character) when it is longer, with "... (N bytes)" after the quote: a
// value echoed from a file, which could be of any length.
std::string quoted_excerpt(std::string_view text, std::size_t limit);

// `text` with the bytes that quoted() escapes escaped in the same way, a
// line feed included, but without the quotes: a value from a file or a
// command line that a line of text shows as it is, so that it sends no
// control sequence to a terminal and breaks no line.
std::string escaped(std::string_view text);

}  // namespace quendrix
