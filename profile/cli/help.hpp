// The help of each command as a list of entries, one per option (or per
// group of file options): what --help lays out in columns, and what the
// manual pages and the shell completion list (packaging/).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/cli/option_table.hpp"

namespace quendrix {

// One way to write an option: its name and the placeholder of its value
// ("--json" and "FILE"), or an alias alone ("-h").
struct Spelling {
  std::string name;
  std::string_view placeholder;  // empty: written without a value
};

// One entry of a command's help: the spellings it lists (an alias before
// the name; the file options of the formats for standard output together)
// and its text, its {...} filled in, its lines split by '\n'.
struct HelpEntry {
  const OptionRow* row = nullptr;
  std::vector<Spelling> spellings;
  std::string text;
};

// An exit status as a command's help lists it: its code and what it means
// for that command (exit_status.hpp).
struct StatusEntry {
  int code = 0;
  std::string_view meaning;
};

// A command as its help lists it.
struct CommandHelp {
  std::string_view word;  // the first argument that starts it; empty for the profile
  unsigned command = PROFILE_COMMAND;
  bool takes_files = false;               // its arguments that are no option are files
  std::string_view operands;              // what they name: "result", "program" or "none"
  std::vector<std::string_view> formats;  // the formats --format takes, the default first
  std::vector<HelpEntry> entries;         // in the order of its help
  std::vector<StatusEntry> statuses;      // the statuses it ends with, in the table's order
};

// Every command of quendrix-profile, the profile first.
std::vector<CommandHelp> command_helps();

}  // namespace quendrix
