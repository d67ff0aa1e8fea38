// The generated parts of quendrix-profile's manual page and of its bash
// completion: its commands, their options, formats and exit statuses, as
// the tables of options, formats and exit statuses have them. The pages and
// the completion script are templates (packaging/*.in); fill_template
// replaces their markers with these parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/cli/help.hpp"

namespace quendrix {

// The name of a command in the markers and in the completion's tables: its
// word, or "profile" for the profile itself.
std::string_view command_name(const CommandHelp& command);

// The options of `command` in scdoc: each entry's spellings in bold, their
// values underlined, and its help below, indented; the entries in the order
// of the command's --help.
std::string manual_options(const CommandHelp& command);

// The exit statuses of `command` in scdoc, as its --help lists them.
std::string manual_exit_statuses(const CommandHelp& command);

// The tables of the completion script: the commands' words, each command's
// options, what each option's value is (a number, a CPU, a duration, a
// file, one of the formats) and what the arguments that are no option are.
std::string completion_tables(const std::vector<CommandHelp>& commands);

struct FilledTemplate {
  std::string text;
  std::string error;  // empty when every marker was filled
};

// `text` with its markers replaced: a line "@@OPTIONS NAME@@" by the
// options of the command NAME, "@@EXIT-STATUS NAME@@" by its exit
// statuses, "@@COMPLETION-TABLES@@" by the completion's tables, and
// "@@VERSION@@" anywhere by `version`. Any other "@@" is an error, and so is
// a name that is no command.
FilledTemplate fill_template(std::string_view text, const std::vector<CommandHelp>& commands,
                             std::string_view version);

}  // namespace quendrix
