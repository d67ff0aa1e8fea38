// The manual page's and the completion's parts written from the tables.
#include "packaging/reference.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "profile/cli/option_table.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// `text` as scdoc prints it literally: its marks of bold and underline
// and its escape character escaped, and when it starts a line
// (`starts_line`) a heading's and a list's mark at its start. (A '.' that
// starts a line scdoc passes to roff as a request, which no escape
// prevents: fill_template refuses such a text.)
std::string scdoc_text(std::string_view text, bool starts_line) {
  std::string escaped;
  if (starts_line && !text.empty() && (text.front() == '#' || text.front() == '-')) {
    escaped += '\\';
  }
  for (const char c : text) {
    if (c == '\\' || c == '*' || c == '_') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

// `text` between the two marks `mark` of scdoc: bold (*) or underlined (_).
// (Appended, not mark + ...: GCC 12 warns wrongly (-Wrestrict) on that form.)
std::string marked(char mark, std::string_view text) {
  std::string result(1, mark);
  result += scdoc_text(text, false);
  result += mark;
  return result;
}

// The body of an entry: `text` on one line indented by a tab. Its lines
// are joined, since the page is laid out anew for the reader's width, and
// so no line of it but the first can start with a mark.
std::string indented(std::string_view text) {
  std::string joined(text);
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  std::string body = "\t";
  body += scdoc_text(joined, true);
  body += '\n';
  return body;
}

// The first help text of `commands` (or exit status's meaning) that starts
// with a '.', which the page cannot show, or an empty string.
std::string text_starting_with_a_point(const std::vector<CommandHelp>& commands) {
  for (const CommandHelp& command : commands) {
    for (const HelpEntry& entry : command.entries) {
      if (entry.text.starts_with('.')) {
        return entry.text;
      }
    }
    for (const StatusEntry& status : command.statuses) {
      if (status.meaning.starts_with('.')) {
        return std::string(status.meaning);
      }
    }
  }
  return "";
}

// What the completion offers for an option's value.
std::string_view value_kind(const OptionRow& row) {
  switch (row.kind) {
    case ValueKind::integer:
      return row.limit == RangeLimit::cpu_count ? "cpu" : "number";
    case ValueKind::cpu_list:
      return "cpu";  // one CPU, the start of a list
    case ValueKind::choice:
      return "choice";
    case ValueKind::percentage:
      return "number";
    case ValueKind::duration:
      return "duration";
    case ValueKind::format:
      return "format";
    case ValueKind::files:
      return "file";
    case ValueKind::word:  // --launcher's: a command, or the word after one
      return "command";
    case ValueKind::text:  // a name, an address, a commit: nothing offered
      return "text";
    case ValueKind::flag:
    case ValueKind::help:
    case ValueKind::version:
      break;
  }
  return "";
}

// Whether the completion script can hold `word` unquoted: letters, digits
// and '-' (every option and format name is so).
bool plain_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The first word of `text` that the completion script could not hold, or
// an empty string.
std::string unplain_word(const std::vector<CommandHelp>& commands) {
  for (const CommandHelp& command : commands) {
    if (!plain_word(command_name(command))) {
      return std::string(command_name(command));
    }
    for (const std::string_view format : command.formats) {
      if (!plain_word(format)) {
        return std::string(format);
      }
    }
    for (const HelpEntry& entry : command.entries) {
      for (const Spelling& spelling : entry.spellings) {
        if (!plain_word(spelling.name)) {
          return spelling.name;
        }
      }
      for (const std::string_view choice : choice_names(*entry.row)) {
        if (!plain_word(choice)) {
          return std::string(choice);
        }
      }
    }
  }
  return "";
}

// `word` after the words of `list`, a space between.
void append_word(std::string& list, std::string_view word) {
  if (!list.empty()) {
    list += ' ';
  }
  list += word;
}

// `text` between single quotes, as bash takes it literally (every word in
// it is plain).
std::string quoted_word(std::string_view text) {
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// An element "  [KEY]=VALUE" of an associative array of bash.
void add_element(std::string& table, std::string_view key, std::string_view value) {
  table += "  [";
  table += key;
  table += "]=";
  table += value;
  table += '\n';
}

const CommandHelp* find_command(const std::vector<CommandHelp>& commands, std::string_view name) {
  const auto found = std::find_if(commands.begin(), commands.end(), [name](const CommandHelp& command) {
    return command_name(command) == name;
  });
  return found == commands.end() ? nullptr : &*found;
}

}  // namespace

std::string_view command_name(const CommandHelp& command) {
  return command.word.empty() ? std::string_view("profile") : command.word;
}

std::string manual_options(const CommandHelp& command) {
  std::string text;
  for (const HelpEntry& entry : command.entries) {
    std::string synopsis;
    for (const Spelling& spelling : entry.spellings) {
      synopsis += synopsis.empty() ? "" : ", ";
      synopsis += marked('*', spelling.name);
      if (!spelling.placeholder.empty()) {
        synopsis += ' ';
        synopsis += marked('_', spelling.placeholder);
      }
    }
    text += synopsis;
    text += '\n';
    text += indented(entry.text);
    text += '\n';
  }
  return text;
}

std::string manual_exit_statuses(const CommandHelp& command) {
  std::string text;
  for (const StatusEntry& status : command.statuses) {
    text += marked('*', decimal(static_cast<std::uint64_t>(status.code)));
    text += '\n';
    text += indented(status.meaning);
    text += '\n';
  }
  return text;
}

std::string completion_tables(const std::vector<CommandHelp>& commands) {
  std::string words;
  std::string options = "declare -gA _quendrix_profile_options=(\n";
  std::string values = "declare -gA _quendrix_profile_values=(\n";
  std::string formats = "declare -gA _quendrix_profile_formats=(\n";
  std::string operands = "declare -gA _quendrix_profile_operands=(\n";
  std::string choices = "declare -gA _quendrix_profile_choices=(\n";
  for (const CommandHelp& command : commands) {
    const std::string_view name = command_name(command);
    if (!command.word.empty()) {
      append_word(words, command.word);
    }
    std::string names;
    for (const HelpEntry& entry : command.entries) {
      for (const Spelling& spelling : entry.spellings) {
        append_word(names, spelling.name);
        if (const std::string_view kind = value_kind(*entry.row); !kind.empty()) {
          std::string key(name);
          key += ' ';
          key += spelling.name;
          add_element(values, quoted_word(key), kind);
          std::string choice_list;
          for (const std::string_view choice : choice_names(*entry.row)) {
            append_word(choice_list, choice);
          }
          if (!choice_list.empty()) {
            add_element(choices, quoted_word(key), quoted_word(choice_list));
          }
        }
      }
    }
    add_element(options, name, quoted_word(names));
    std::string format_list;
    for (const std::string_view format : command.formats) {
      append_word(format_list, format);
    }
    add_element(formats, name, quoted_word(format_list));
    add_element(operands, name, command.operands);
  }
  std::string text = "_quendrix_profile_commands=";
  text += quoted_word(words);
  text += '\n';
  for (const std::string* table : {&options, &values, &formats, &operands, &choices}) {
    text += *table;
    text += ")\n";
  }
  return text;
}

namespace {

// The generated text of the marker line `line`, if it is one: its text in
// `text`, or its error in `error`. Returns whether it was a marker.
bool fill_marker(const std::string& line, const std::vector<CommandHelp>& commands, std::string& text,
                 std::string& error) {
  if (line == "@@COMPLETION-TABLES@@") {
    text += completion_tables(commands);
    return true;
  }
  for (const std::string_view marker : {std::string_view("@@OPTIONS "), std::string_view("@@EXIT-STATUS ")}) {
    if (!line.starts_with(marker) || !line.ends_with("@@")) {
      continue;
    }
    const std::string name = line.substr(marker.size(), line.size() - marker.size() - 2);
    const CommandHelp* command = find_command(commands, name);
    if (command == nullptr) {
      error = quoted_word(name);
      error += " is no command of quendrix-profile";
    } else {
      text += marker == "@@OPTIONS " ? manual_options(*command) : manual_exit_statuses(*command);
    }
    return true;
  }
  return false;
}

}  // namespace

FilledTemplate fill_template(std::string_view text, const std::vector<CommandHelp>& commands,
                             std::string_view version) {
  FilledTemplate filled;
  if (const std::string word = unplain_word(commands); !word.empty()) {
    filled.error = "'" + word + "' is not a name the completion script can hold";
    return filled;
  }
  if (const std::string help = text_starting_with_a_point(commands); !help.empty()) {
    filled.error = "a help that starts with '.', which roff would take for a request: " + help;
    return filled;
  }
  constexpr std::string_view VERSION_MARKER = "@@VERSION@@";
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    for (std::size_t at = line.find(VERSION_MARKER); at != std::string::npos;
         at = line.find(VERSION_MARKER)) {
      line.replace(at, VERSION_MARKER.size(), version);
    }
    std::string error;
    if (!fill_marker(line, commands, filled.text, error)) {
      if (line.find("@@") != std::string::npos) {
        error = "a marker that names nothing: ";
        error += line;
      }
      filled.text += line;
      filled.text += '\n';
    }
    if (!error.empty()) {
      filled.error = "line " + decimal(line_number);
      filled.error += ": ";
      filled.error += error;
      return filled;
    }
  }
  return filled;
}

}  // namespace quendrix
