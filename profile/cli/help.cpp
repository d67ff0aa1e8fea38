// The help of quendrix-profile and of its compare and ab commands, laid out
// from the table of options, each command's table of formats and the table
// of exit statuses.
#include "profile/cli/help.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "profile/cli/exit_status.hpp"
#include "profile/cli/option_table.hpp"
#include "profile/cli/options.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// How a command's help is laid out: what comes before its options, the
// column its options' help starts in, and what goes before and after the
// options of each group (option_table.cpp).
struct HelpLayout {
  std::string_view head;
  std::size_t column;
  std::array<std::string_view, 3> before;
  std::array<std::string_view, 3> after;
};

constexpr HelpLayout PROFILE_HELP{
    "Usage: quendrix-profile [OPTION]...\n"
    "       quendrix-profile compare [OPTION]... BASE.json NEW.json [MORE.json...]\n"
    "       quendrix-profile ab [OPTION]... PROGRAM_A PROGRAM_B [PROGRAM...]\n"
    "       quendrix-profile history add|list|show|check [OPTION]... [FILE...]\n"
    "Profiles the latency of the quendrix control loop: every timed step on its own,\n"
    "repeated runs from a fresh model, and the cost of the step's 64 sine calls.\n"
    "compare tells whether results differ (see quendrix-profile compare --help); ab\n"
    "runs other builds in rounds and compares them round by round (ab --help);\n"
    "history keeps results over time and finds where a series changed (history --help).\n",
    20,
    {"\nOptions:\n",
     "\nA control loop as it runs (D is a duration: a number and ns, us, ms, s, m, h\n"
     "or d, as in 1ms, 250us or 12h):\n",
     "\n"},
    {"", "With --period or --duration, --repetitions defaults to 1.\n",
     "\nA value may also follow the option after '=' (--iterations=5000).\n"}};

constexpr HelpLayout COMPARE_HELP{
    "Usage: quendrix-profile compare [OPTION]... BASE.json NEW.json [MORE.json...]\n"
    "       quendrix-profile compare [OPTION]... A1.json A2.json --vs B1.json B2.json\n"
    "       quendrix-profile compare [OPTION]... ROUNDS.json (ab --format json)\n"
    "Compares result files (quendrix-profile --format json) with the first, the base:\n"
    "the ratio of the runs' means with a 95% confidence interval (Hodges-Lehmann)\n"
    "and a Mann-Whitney U test, the ratios at p50, p99, p99.9 and max and of the\n"
    "step/bound ratio, and what differs in where the results came from. With --vs\n"
    "each side's files are pooled, each file one unit. The rounds of ab are judged\n"
    "again, round by round.\n",
    22,
    {"\nOptions:\n", "", ""},
    {"", "", ""}};

constexpr HelpLayout AB_HELP{
    "Usage: quendrix-profile ab [OPTION]... PROGRAM_A PROGRAM_B [PROGRAM...]\n"
    "Runs other builds of this project in rounds, each round a run of every program\n"
    "pinned to one CPU, in an order that changes from round to round, and compares\n"
    "each with the first, round by round: the ratio of its latency to the base's\n"
    "in each round, and from those the estimate and 95% interval of the ratio: the\n"
    "Wilcoxon signed-rank test's Hodges-Lehmann interval, joined to that of blocks\n"
    "of consecutive rounds, which widens when the ratio moves with the machine's\n"
    "state during the sitting. A PROGRAM is a quendrix-profile, run as PROGRAM\n"
    "--repetitions 1 --format json [--cpu K], or a quendrix-bench, which ignores\n"
    "those arguments; what it prints tells which.\n",
    20,
    {"\nOptions:\n", "", ""},
    {"", "",
     "\nD is a duration: a number and ns, us, ms, s, m, h or d, as in 90s or 5m. A value\n"
     "may also follow the option after '=' (--rounds=40); -- ends the options.\n"}};

constexpr HelpLayout HISTORY_HELP{
    "Usage: quendrix-profile history add [OPTION]... FILE...\n"
    "       quendrix-profile history list|show|check [OPTION]...\n"
    "Keeps results over time in a store (an SQLite file, or a lab's PostgreSQL\n"
    "server). add adds result files and ab's rounds files (a result added twice is\n"
    "kept once); list lists what is stored; show shows series: one figure of the\n"
    "results of one host, build, command and settings against time or commit\n"
    "order, with its noise band; check finds where each series changed (E-divisive\n"
    "means, each change tested by permutations of a fixed seed), with the commits\n"
    "on either side, its size and 95% interval, and its p.\n",
    23,
    {"\nOptions:\n", "", ""},
    {"", "", "\nA value may also follow the option after '=' (--host=lab-3).\n"}};

// `text` with each {NAME} of `values` replaced.
std::string filled(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string result;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    result += text.substr(0, open);
    if (open == std::string_view::npos) {
      break;
    }
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      result += text.substr(open);
      break;
    }
    const std::string_view key = text.substr(open + 1, close - open - 1);
    const auto* const value =
        std::find_if(values.begin(), values.end(), [key](const auto& item) { return item.first == key; });
    result += value != values.end() ? value->second : std::string(text.substr(open, close - open + 1));
    text.remove_prefix(close + 1);
  }
  return result;
}

// An option's entry in the help: its synopsis, and its help beside it from
// `column` on, or on the lines below when the synopsis is too long to leave
// two spaces before its help. A synopsis of up to column - 2 characters
// keeps its help on its line.
void add_entry(std::string& text, std::string_view synopsis, std::string_view help, std::size_t column) {
  std::string line = "  ";
  line += synopsis;
  if (synopsis.size() + 2 <= column) {
    line.append(std::max(column, line.size() + 2) - line.size(), ' ');
  } else {
    line += '\n';
    line.append(column, ' ');
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = help.find('\n', start);
    line += help.substr(start, end - start);
    line += '\n';
    if (end == std::string_view::npos) {
      break;
    }
    line.append(column, ' ');
    start = end + 1;
  }
  text += line;
}

// The file option of the format `name`: "--" and the name. (Appended, not
// "--" + ...: GCC 12 warns wrongly (-Wrestrict) on that form.)
std::string file_option(std::string_view name) {
  std::string option = "--";
  option += name;
  return option;
}

// "-h, --help", "--text FILE, --json FILE": each spelling and its value.
std::string synopsis_of(const std::vector<Spelling>& spellings) {
  std::string synopsis;
  for (const Spelling& spelling : spellings) {
    synopsis += synopsis.empty() ? "" : ", ";
    synopsis += spelling.name;
    if (!spelling.placeholder.empty()) {
      synopsis += ' ';
      synopsis += spelling.placeholder;
    }
  }
  return synopsis;
}

// A value of the row `row` as its help gives it: a duration's as a duration.
std::string value_text(const OptionRow& row, std::uint64_t value) {
  return row.kind == ValueKind::duration ? duration_text(value) : decimal(value);
}

// The entries of the row `row` for a command of the formats `formats`
// whose options default to `defaults`.
template <typename Document, typename Options>
void add_row_entries(std::vector<HelpEntry>& entries, const OptionRow& row,
                     std::span<const OutputFormat<Document>> formats, const CommandWords& words,
                     const Options& defaults) {
  if (row.kind == ValueKind::files) {
    // The formats of standard output share an entry; a format only for a
    // file has its own. A file option is "--" and the format's name.
    HelpEntry shared{&row, {}, std::string(row.help)};
    for (const OutputFormat<Document>& format : formats) {
      if (format.file && format.standard_output) {
        shared.spellings.push_back({file_option(format.name), row.placeholder});
      }
    }
    if (!shared.spellings.empty()) {
      entries.push_back(std::move(shared));
    }
    for (const OutputFormat<Document>& format : formats) {
      if (format.file && !format.standard_output) {
        entries.push_back(
            {&row, {{file_option(format.name), row.placeholder}}, std::string(format.file_help)});
      }
    }
    return;
  }
  std::string default_value = row.kind == ValueKind::format ? std::string(formats.front().name) : "";
  with_field(defaults, row, [&](const auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::uint64_t>) {
      default_value = value_text(row, field);
    }
  });
  HelpEntry entry{&row,
                  {},
                  filled(row.help, {{"min", value_text(row, row.min)},
                                    {"max", value_text(row, row.max)},
                                    {"default", default_value},
                                    {"formats", format_names(formats)},
                                    {"status", decimal(static_cast<std::uint64_t>(row.status))},
                                    {"other_status", decimal(static_cast<std::uint64_t>(row.other_status))},
                                    {"units", std::string(words.units)},
                                    {"side", std::string(words.side)},
                                    {"noisy", std::string(words.noisy)}})};
  if (!row.alias.empty()) {
    entry.spellings.push_back({std::string(row.alias), ""});
  }
  entry.spellings.push_back({std::string(row.name), row.placeholder});
  entries.push_back(std::move(entry));
}

// The command of `line` as its help lists it, its options defaulting to
// `defaults`: the entries group by group (option_table.cpp), each group's
// rows in the table's order.
template <typename Document, typename Options>
CommandHelp command_help(const CommandLine<Document>& line, const Options& defaults) {
  CommandHelp help{line.word, line.command, line.takes_files, line.operands, {}, {}, {}};
  for (const OutputFormat<Document>& format : line.formats) {
    if (format.standard_output) {
      help.formats.push_back(format.name);
    }
  }
  for (const ExitStatus& status : EXIT_STATUSES) {
    const std::string_view meaning = line.command == COMPARE_COMMAND   ? status.compare_meaning
                                     : line.command == AB_COMMAND      ? status.ab_meaning
                                     : line.command == HISTORY_COMMAND ? status.history_meaning
                                                                       : status.meaning;
    if (!meaning.empty()) {
      help.statuses.push_back({status.code, meaning});
    }
  }
  unsigned groups = 0;
  for (const OptionRow& row : option_table()) {
    groups = std::max(groups, row.group + 1);
  }
  for (unsigned group = 0; group < groups; ++group) {
    for (const OptionRow& row : option_table()) {
      if ((row.commands & line.command) != 0 && row.group == group) {
        add_row_entries(help.entries, row, line.formats, line.words, defaults);
      }
    }
  }
  return help;
}

std::string help_text(const CommandHelp& help, const HelpLayout& layout) {
  std::string text(layout.head);
  for (std::size_t group = 0; group < layout.before.size(); ++group) {
    bool started = false;
    for (const HelpEntry& entry : help.entries) {
      if (entry.row->group != group) {
        continue;
      }
      if (!started) {
        text += layout.before.at(group);
        started = true;
      }
      add_entry(text, synopsis_of(entry.spellings), entry.text, layout.column);
    }
    if (started) {
      text += layout.after.at(group);
    }
  }
  text += "\nExit status:\n";
  for (const StatusEntry& status : help.statuses) {
    // Right-aligned: the codes have one digit or two.
    text += pad_left(decimal(static_cast<std::uint64_t>(status.code)), 4) + "  " +
            std::string(status.meaning) + "\n";
  }
  return text;
}

}  // namespace

std::vector<CommandHelp> command_helps() {
  return {command_help(PROFILE_LINE, ProfileOptions{}), command_help(COMPARE_LINE, CompareOptions{}),
          command_help(AB_LINE, AbOptions{}), command_help(HISTORY_LINE, HistoryOptions{})};
}

std::string usage_text() { return help_text(command_help(PROFILE_LINE, ProfileOptions{}), PROFILE_HELP); }

std::string compare_usage_text() {
  return help_text(command_help(COMPARE_LINE, CompareOptions{}), COMPARE_HELP);
}

std::string ab_usage_text() { return help_text(command_help(AB_LINE, AbOptions{}), AB_HELP); }

std::string history_usage_text() {
  std::string text = help_text(command_help(HISTORY_LINE, HistoryOptions{}), HISTORY_HELP);
  text += "\nFigures (--figure):\n";
  for (const HistoryFigureRow& figure : HISTORY_FIGURES) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "  " + ...
    text += "  ";
    text += pad_right(figure.name, 21);
    text += figure.label;
    if (!figure.unit.empty()) {
      text += " (";
      text += figure.unit;
      text += ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace quendrix
