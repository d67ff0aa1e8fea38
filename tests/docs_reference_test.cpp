// The reference (docs/reference.md) and the fuzz dictionary of the option
// parser against the program's own tables: each command's table of options
// lists every spelling of that command's options and no other, the table of
// formats each command's formats as they may be written, the table of exit
// statuses which statuses compare and ab end with; the dictionary holds
// every option, command and format name, so that the fuzzer's mutations
// reach each of them.
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "profile/cli/exit_status.hpp"
#include "profile/cli/help.hpp"
#include "profile/cli/option_table.hpp"
#include "profile/output/writers.hpp"

namespace quendrix {
namespace {

std::string source_file(std::string_view name) {
  const std::string path = std::string(QUENDRIX_SOURCE_DIR) + "/" + std::string(name);
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The cells of each row of the first table after the heading `heading` of
// `doc` (its header row and the line under it left out); none when the
// heading is missing.
std::vector<std::vector<std::string>> table_after(const std::string& doc, std::string_view heading) {
  std::vector<std::vector<std::string>> rows;
  // Appended, not "\n" + ...: GCC 12 warns wrongly (-Wrestrict) on that form.
  std::string line_of_heading = "\n";
  line_of_heading += heading;
  line_of_heading += '\n';
  const std::size_t at = doc.find(line_of_heading);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the reference has no heading '" << heading << "'";
    return rows;
  }
  std::size_t line = doc.find("\n|", at);
  bool header = true;
  while (line != std::string::npos && doc.compare(line, 2, "\n|") == 0) {
    const std::size_t start = line + 2;
    const std::size_t end = doc.find('\n', start);
    const std::string row = doc.substr(start, end - start);
    line = end;
    if (header || row.starts_with("---")) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::string cell;
    bool code = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const char c = row[i];
      if (c == '`') {
        code = !code;
      }
      if (c == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
        cell += '|';
        ++i;
      } else if (c == '|' && !code) {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += c;
      }
    }
    cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The code spans of a cell ("`--text FILE`, `--json FILE`": "--text FILE"
// and "--json FILE").
std::vector<std::string> code_spans(std::string_view cell) {
  std::vector<std::string> spans;
  for (std::size_t open = cell.find('`'); open != std::string_view::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string_view::npos) {
      break;
    }
    spans.emplace_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return spans;
}

// The option each code span of `cell` names: its first word.
std::set<std::string> options_in(std::string_view cell) {
  std::set<std::string> names;
  for (const std::string& span : code_spans(cell)) {
    names.insert(span.substr(0, span.find(' ')));
  }
  return names;
}

// A command as the reference names it: the heading of its options and the
// column of the tables of formats and of statuses.
struct CommandInReference {
  unsigned command;
  std::string_view options_heading;
  std::string_view column;  // in the table of formats (and of statuses, but for the profile)
};

constexpr auto COMMANDS = std::to_array<CommandInReference>({
    {PROFILE_COMMAND, "## Options of a profile", "a profile"},
    {COMPARE_COMMAND, "## Options of compare", "`compare`"},
    {AB_COMMAND, "## Options of ab", "`ab`"},
    {HISTORY_COMMAND, "## Options of history", "`history`"},
});

const CommandInReference* in_reference(unsigned command) {
  const auto* const found =
      std::find_if(COMMANDS.begin(), COMMANDS.end(),
                   [command](const CommandInReference& c) { return c.command == command; });
  return found == COMMANDS.end() ? nullptr : found;
}

std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += text.empty() ? "" : " ";
    text += name;
  }
  return text;
}

TEST(DocsReference, EachCommandsTableListsItsOptionsAndNoOther) {
  const std::string doc = source_file("docs/reference.md");
  for (const CommandHelp& help : command_helps()) {
    const CommandInReference* const command = in_reference(help.command);
    ASSERT_NE(command, nullptr) << "the command '" << help.word
                                << "' has no section of options in the test's list";
    SCOPED_TRACE(command->options_heading);
    std::set<std::string> in_code;
    for (const HelpEntry& entry : help.entries) {
      for (const Spelling& spelling : entry.spellings) {
        in_code.insert(spelling.name);
      }
    }
    std::set<std::string> in_doc;
    for (const auto& row : table_after(doc, command->options_heading)) {
      ASSERT_GE(row.size(), 2U);
      const std::set<std::string> names = options_in(row[0]);
      EXPECT_FALSE(names.empty()) << "a row names no option: " << row[0];
      in_doc.insert(names.begin(), names.end());
    }
    std::set<std::string> missing;
    std::set_difference(in_code.begin(), in_code.end(), in_doc.begin(), in_doc.end(),
                        std::inserter(missing, missing.end()));
    std::set<std::string> unknown;
    std::set_difference(in_doc.begin(), in_doc.end(), in_code.begin(), in_code.end(),
                        std::inserter(unknown, unknown.end()));
    EXPECT_TRUE(missing.empty()) << "options of the program that the reference does not list: "
                                 << joined(missing);
    EXPECT_TRUE(unknown.empty()) << "options the reference lists that the program does not have: "
                                 << joined(unknown);
  }
}

// How a command's format may be written, as the table of formats gives it:
// "--format NAME" and "--NAME FILE".
template <typename Document>
std::set<std::string> writings(const OutputFormat<Document>& format) {
  std::set<std::string> ways;
  if (format.standard_output) {
    ways.insert("--format " + std::string(format.name));
  }
  if (format.file) {
    std::string option = "--";
    option += format.name;
    option += " FILE";
    ways.insert(option);
  }
  return ways;
}

template <typename Document>
void add_formats(std::map<std::string, std::map<unsigned, std::set<std::string>>>& formats, unsigned command,
                 std::span<const OutputFormat<Document>> table) {
  for (const OutputFormat<Document>& format : table) {
    formats[std::string(format.name)][command] = writings(format);
  }
}

TEST(DocsReference, TheTableOfFormatsIsEachCommandsFormats) {
  // Format name, then command: how it may be written.
  std::map<std::string, std::map<unsigned, std::set<std::string>>> in_code;
  add_formats<ProfileSummary>(in_code, PROFILE_COMMAND, PROFILE_FORMATS);
  add_formats<CompareReport>(in_code, COMPARE_COMMAND, COMPARE_FORMATS);
  add_formats<RoundsReport>(in_code, AB_COMMAND, ROUNDS_FORMATS);
  add_formats<HistoryReport>(in_code, HISTORY_COMMAND, HISTORY_FORMATS);

  const std::string doc = source_file("docs/reference.md");
  const std::size_t heading = doc.find("\n## Formats\n");
  ASSERT_NE(heading, std::string::npos);
  const std::size_t header = doc.find("\n|", heading) + 1;
  const std::string header_row = doc.substr(header, doc.find('\n', header) - header);
  // The commands' columns in the order of COMMANDS, which the rows are read in.
  std::string expected_header = "| format |";
  for (const CommandInReference& command : COMMANDS) {
    expected_header += ' ';
    expected_header += command.column;
    expected_header += " |";
  }
  EXPECT_EQ(header_row, expected_header);
  std::set<std::string> listed;
  for (const auto& row : table_after(doc, "## Formats")) {
    ASSERT_EQ(row.size(), COMMANDS.size() + 2) << "a row of the table of formats has other columns";
    const std::vector<std::string> name = code_spans(row[0]);
    ASSERT_EQ(name.size(), 1U) << row[0];
    SCOPED_TRACE(name.front());
    listed.insert(name.front());
    const auto format = in_code.find(name.front());
    EXPECT_NE(format, in_code.end()) << "a format the program does not have";
    for (std::size_t i = 0; i < COMMANDS.size(); ++i) {
      SCOPED_TRACE(COMMANDS.at(i).column);
      const std::vector<std::string> spans = code_spans(row[i + 1]);
      const std::set<std::string> in_doc(spans.begin(), spans.end());
      std::set<std::string> expected;
      if (format != in_code.end() && format->second.contains(COMMANDS.at(i).command)) {
        expected = format->second.at(COMMANDS.at(i).command);
      }
      EXPECT_EQ(joined(in_doc), joined(expected));
    }
  }
  for (const auto& [name, commands] : in_code) {
    EXPECT_TRUE(listed.contains(name)) << "the table of formats has no row of '" << name << "'";
  }
}

TEST(DocsReference, TheTableOfStatusesMarksTheStatusesOfCompareAbAndHistory) {
  const std::string doc = source_file("docs/reference.md");
  const auto rows = table_after(doc, "## Exit statuses");
  ASSERT_EQ(rows.size(), EXIT_STATUSES.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ExitStatus& status = EXIT_STATUSES.at(i);
    const auto& row = rows.at(i);
    SCOPED_TRACE(status.code);
    ASSERT_EQ(row.size(), 6U) << "status, meaning, compare, ab, history";
    std::string code = " ";
    code += std::to_string(status.code);
    code += ' ';
    EXPECT_EQ(row[0], code);
    EXPECT_EQ(row[2].find("yes") != std::string::npos, !status.compare_meaning.empty()) << "compare";
    EXPECT_EQ(row[3].find("yes") != std::string::npos, !status.ab_meaning.empty()) << "ab";
    EXPECT_EQ(row[4].find("yes") != std::string::npos, !status.history_meaning.empty()) << "history";
  }
}

TEST(FuzzDictionary, HoldsEveryOptionCommandAndFormat) {
  const std::string dictionary = source_file("fuzz/options.dict");
  std::set<std::string> words;
  for (const CommandHelp& help : command_helps()) {
    if (!help.word.empty()) {
      words.emplace(help.word);
    }
    for (const HelpEntry& entry : help.entries) {
      for (const Spelling& spelling : entry.spellings) {
        words.insert(spelling.name);
      }
    }
    words.insert(help.formats.begin(), help.formats.end());
  }
  for (const std::string& word : words) {
    std::string line = "\n\"";
    line += word;
    line += "\"\n";
    EXPECT_NE(dictionary.find(line), std::string::npos)
        << "fuzz/options.dict lacks the line \"" << word << "\"";
  }
}

}  // namespace
}  // namespace quendrix
