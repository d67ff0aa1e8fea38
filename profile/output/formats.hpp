// A table of output formats: each a name, as the command line spells it, the
// writer that turns a document into that format's text, and where the text
// may go. The profile, the comparison and the rounds of ab keep one such
// table each; the command line takes its --format and its file options
// (--NAME FILE) from it, and the command writes each file through it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quendrix {

template <typename Document>
struct OutputFormat {
  std::string_view name;
  std::string (*write)(const Document& document) = nullptr;
  // Where the text may go: standard output (--format NAME) and a file
  // (--NAME FILE). A plot goes to a file only.
  bool standard_output = true;
  bool file = true;
  // The help of --NAME FILE for a format that goes to a file only; the
  // formats that may also go to standard output share one help line.
  std::string_view file_help = {};
};

// The format of `table` named `name` that may go to standard output, or null.
template <typename Document>
const OutputFormat<Document>* find_format(std::span<const OutputFormat<Document>> table,
                                          std::string_view name) noexcept {
  for (const OutputFormat<Document>& format : table) {
    if (format.standard_output && format.name == name) {
      return &format;
    }
  }
  return nullptr;
}

// The place of the format named `name` in `table`; the table's size if
// there is none.
template <typename Document, std::size_t N>
constexpr std::size_t format_index(const std::array<OutputFormat<Document>, N>& table,
                                   std::string_view name) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].name == name) {
      return i;
    }
  }
  return N;
}

// The names of the formats of `table` that may go to standard output, as a
// sentence lists them: "text, json or csv".
template <typename Document>
std::string format_names(std::span<const OutputFormat<Document>> table) {
  std::string text;
  std::size_t listed = 0;
  std::size_t count = 0;
  for (const OutputFormat<Document>& format : table) {
    count += format.standard_output ? 1 : 0;
  }
  for (const OutputFormat<Document>& format : table) {
    if (!format.standard_output) {
      continue;
    }
    if (listed > 0) {
      text += listed + 1 == count ? " or " : ", ";
    }
    text += format.name;
    ++listed;
  }
  return text;
}

}  // namespace quendrix
