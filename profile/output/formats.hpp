// A table of output formats: each a name, as the command line spells it,
// and the writer that turns a document into that format's text. Both the
// profile and the comparison keep one such table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quendrix {

template <typename Document>
struct OutputFormat {
  std::string_view name;
  std::string (*write)(const Document& document);
};

// The format of `table` named `name`, or null.
template <typename Document>
const OutputFormat<Document>* find_format(std::span<const OutputFormat<Document>> table,
                                          std::string_view name) noexcept {
  for (const OutputFormat<Document>& format : table) {
    if (format.name == name) {
      return &format;
    }
  }
  return nullptr;
}

// The names of `table` as a sentence lists them: "text, json or csv".
template <typename Document>
std::string format_names(std::span<const OutputFormat<Document>> table) {
  std::string text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      text += i + 1 == table.size() ? " or " : ", ";
    }
    text += table[i].name;
  }
  return text;
}

}  // namespace quendrix
