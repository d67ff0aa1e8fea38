// Every exit status the two programs document, as the number a script or a
// CI gate sees. The programs' constants, quendrix-profile's table of
// statuses, the help that lists it and the docs must all give these
// numbers: a test that compares a status with the program's own constant
// cannot see that constant change.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bench/entry.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/cli/options.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

// Checks that one literal table of exit statuses agrees with the programs' constants, with
// quendrix-profile's own EXIT_STATUSES, with the help texts and with the docs. The four tests walk
// STATUSES or EXIT_STATUSES and compare numbers or words; the small functions between them read a
// doc, flatten its white space, pick numbers out of prose and rebuild help lines. The help is
// checked twice over, against lines built from EXIT_STATUSES and those lines against literal text,
// so a change made in both the table and the help still shows. The tests share no state that
// changes and may run in any order.
enum class Program { bench, profile };

// Rows of one program must stand in the order of EXIT_STATUSES: statuses_of() keeps the order of
// the rows, and its result is compared with that table element by element.
const struct {
  Program program;
  // Written as a plain number, never through a constant, since it is what the constants are
  // measured against.
  int status;
  int constant;
  // Compared for equality with the table's meaning, so it has to be the whole text, not a part of
  // it.
  std::string_view help;  // quendrix-profile's --help after the number (quendrix-bench has none)
  // Searched for in the doc after one_line(), so it must have single spaces and no line break. It
  // may be just the start of a table row, as long as it includes the number.
  std::string_view doc;   // words of the program's doc that give the number
} STATUSES[] = {
    {Program::bench, 0, SUCCESS_STATUS, "", "Exit status: 0 after a complete report"},
    {Program::bench, 101, RUN_FAILURE_STATUS, "", "; 101 when a line cannot be written"},
    {Program::profile, 0, PROFILE_SUCCESS, "the profile (or the comparison) was written",
     "| 0 | the profile, the comparison, the rounds of `ab`, the help or the version was written; of "
     "`history`, the results added, listed, shown or checked |"},
    {Program::profile, 1, BISECT_BAD,
     "ab --bisect: the new program is slower than --fail-above (git bisect: bad)",
     "| 1 | `ab --bisect`: the new program is slower than `--fail-above` (to `git bisect run`: bad) |"},
    {Program::profile, 2, PROFILE_USAGE_ERROR,
     "the command line is wrong, a file to compare is no result or ab's program cannot start (nothing is "
     "written to standard output)",
     "| 2 | the command line is wrong, a file to compare cannot be read or is no result, or a program of "
     "`ab` "
     "cannot be started"},
    {Program::profile, 3, PROFILE_CHECKSUM_MISMATCH, "the runs' checksums differ",
     "| 3 | the runs' checksums differ"},
    {Program::profile, 4, PROFILE_OUTPUT_FAILURE, "standard output or a file could not be written",
     "| 4 | standard output or a file could not be written"},
    {Program::profile, 5, PROFILE_RUN_FAILURE,
     "the run could not be done (CPU not pinned, clock failed, out of memory)",
     "| 5 | the run could not be done"},
    {Program::profile, 6, PROFILE_UNSTABLE, "--fail-if-unstable: the profile was written and warns of noise",
     "| 6 | with `--fail-if-unstable`: the profile (the comparison, the rounds) was written, and it warns of "
     "noise"},
    {Program::profile, 7, PROFILE_SLOWER,
     "compare, ab or history check --fail-above: a ratio's interval lies above it",
     "| 7 | `compare` or `ab` with `--fail-above PCT`: the 95% interval of a ratio to the base lies above"},
    {Program::profile, 8, PROFILE_SYSTEM_REFUSED,
     "the system refused --priority, --mlock or --cpu-dma-latency (nothing ran)",
     "| 8 | the system refused `--priority`, `--mlock` or `--cpu-dma-latency`"},
    {Program::profile, 9, PROFILE_BROKE_ABOVE,
     "a step was above --break-above: the profile stopped there and was written",
     "| 9 | a step was above `--break-above`"},
    {Program::profile, 10, PROFILE_INTERRUPTED,
     "an interrupt stopped the runs (or ab's rounds) early; what was done was written",
     "| 10 | the first interrupt (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl+C or Ctrl+Break) stopped the "
     "runs"},
    {Program::profile, 11, PROFILE_INCONCLUSIVE,
     "compare, ab or history check --fail-above: an interval spans it, or too few to tell",
     "| 11 | `compare` or `ab` with `--fail-above PCT`: an interval spans 1 + PCT/100"},
    {Program::profile, 12, PROFILE_PROGRAM_FAILED,
     "ab: a program failed or printed no result (the rounds done were written)",
     "| 12 | `ab`: a program could not start, ended with a failure, printed no result"},
    {Program::profile, 125, BISECT_SKIP,
     "ab --bisect: no answer of this commit: 3, 6, 11 or 12 without it (git bisect: skip)",
     "| 125 | `ab --bisect`: this commit gives no answer: what would end with 3, 6, 11 or 12 without it"},
    {Program::profile, 128, BISECT_ABORT, "ab --bisect: any other status without it (git bisect run stops)",
     "| 128 | `ab --bisect`: any other status, a wrong command line among them"},
};

// For bench this gives {0, 101}; for profile 0 to 12, then 125 and 128.
std::vector<int> statuses_of(Program program) {
  std::vector<int> numbers;
  for (const auto& s : STATUSES) {
    if (s.program == program) {
      numbers.push_back(s.status);
    }
  }
  return numbers;
}

// The program's doc in the source tree.
std::string doc_of(Program program) {
  const std::string path =
      std::string(QUENDRIX_SOURCE_DIR) + (program == Program::bench ? "/README.md" : "/docs/reference.md");
  // Binary, so that the bytes arrive as they are stored on each platform; one_line() counts '\r'
  // as white space for that reason.
  std::ifstream file(path, std::ios::binary);
  // An ASSERT_ macro cannot stand in a function that returns a value. After a failure here the
  // text is empty, and the searches of the caller fail as well.
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// `text` with every run of white space made one space, so that a phrase may
// be wrapped anywhere.
std::string one_line(std::string_view text) {
  // "a \r\n  b" becomes "a b". White space at the start or the end is not trimmed but also becomes
  // one space.
  std::string line;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!space) {
      // The test for an empty line comes first because back() must not be called on an empty
      // string.
      line += c;
    } else if (line.empty() || line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

// The numbers that follow each `before` in `text`, in order; an occurrence
// without a number right after it is skipped.
std::vector<int> numbers_after(std::string_view text, std::string_view before) {
  std::vector<int> numbers;
  // The search goes on one character after the last match rather than behind the number, so no
  // occurrence is passed over.
  for (std::size_t at = text.find(before); at != std::string_view::npos; at = text.find(before, at + 1)) {
    const std::size_t start = at + before.size();
    // When the digits run to the end of the text, `end` is npos; the count given to substr is then
    // merely too large, and substr cuts it to what is left.
    const std::size_t end = text.find_first_not_of("0123456789", start);
    // With "status ", the text "status 101 when" gives 101, while in "status of" the digits end
    // where they start and nothing is added.
    if (end != start) {
      numbers.push_back(std::stoi(std::string(text.substr(start, end - start))));
    }
  }
  return numbers;
}

TEST(ExitStatus, EachConstantIsTheDocumentedNumber) {
  for (const auto& s : STATUSES) {
    // Names the row in a failure, where two bare numbers would not tell which status is meant.
    SCOPED_TRACE(s.doc);
    EXPECT_EQ(s.constant, s.status);
  }
}

TEST(ExitStatus, TheTableHasEachStatusWithItsMeaning) {
  std::vector<int> codes;
  codes.reserve(EXIT_STATUSES.size());
  for (const ExitStatus& row : EXIT_STATUSES) {
    codes.push_back(row.code);
  }
  // Comparing whole vectors also finds a status that is missing, repeated or out of order.
  EXPECT_EQ(codes, statuses_of(Program::profile));
  for (const auto& s : STATUSES) {
    if (s.program == Program::profile) {
      const auto* const row =
          std::find_if(EXIT_STATUSES.begin(), EXIT_STATUSES.end(),
                       [&s](const ExitStatus& status) { return status.code == s.status; });
      // ASSERT, not EXPECT: the next line dereferences `row`, which must not happen with the end
      // iterator.
      ASSERT_NE(row, EXIT_STATUSES.end()) << s.status;
      EXPECT_EQ(row->meaning, s.help);
    }
  }
}

// The help's list of statuses: the lines after its heading.
std::string statuses_in(const std::string& help) {
  // The line breaks on both sides make it match a line of its own, not the same words within a
  // sentence.
  constexpr std::string_view HEADING = "\nExit status:\n";
  const std::size_t section = help.find(HEADING);
  EXPECT_NE(section, std::string::npos);
  // Runs to the end of the help, so a caller that compares all of it also requires that nothing
  // follows the list.
  return section == std::string::npos ? std::string() : help.substr(section + HEADING.size());
}

// A status as the help lists it: its code right-aligned in four places.
std::string help_line(int code, std::string_view meaning) {
  const std::string number = std::to_string(code);
  // 7 gets three spaces before it, 125 gets one. The code may have at most four characters, as the
  // subtraction is unsigned.
  return std::string(4 - number.size(), ' ') + number + "  " + std::string(meaning) + "\n";
}

TEST(ExitStatus, EachCommandsHelpListsItsStatusesOfTheTableAndNoOther) {
  std::string profile;
  std::string compare;
  std::string ab;
  std::string history;
  for (const ExitStatus& row : EXIT_STATUSES) {
    // An empty meaning marks a status this command does not list. `meaning` itself is added
    // without such a test, so quendrix-profile's own help must list the whole table.
    if (!row.history_meaning.empty()) {
      history += help_line(row.code, row.history_meaning);
    }
    profile += help_line(row.code, row.meaning);
    if (!row.compare_meaning.empty()) {
      compare += help_line(row.code, row.compare_meaning);
    }
    if (!row.ab_meaning.empty()) {
      ab += help_line(row.code, row.ab_meaning);
    }
  }
  EXPECT_EQ(statuses_in(usage_text()), profile);
  EXPECT_EQ(statuses_in(compare_usage_text()), compare);
  EXPECT_EQ(statuses_in(ab_usage_text()), ab);
  // Just the beginning is compared, so history's help may have more text after its list; the other
  // three must end with theirs.
  EXPECT_EQ(statuses_in(history_usage_text()).substr(0, history.size()), history);
  // The statuses a comparison ends with, and ab's.
  EXPECT_EQ(compare,
            "   0  the comparison was written\n"
            "   2  the command line is wrong, or a file cannot be read or is no result\n"
            "   3  --fail-above of ab's rounds: two programs do different arithmetic\n"
            "   4  standard output or the plot could not be written\n"
            "   5  memory ran out (nothing was written)\n"
            "   6  --fail-if-unstable: the comparison was written and warns of noise\n"
            "   7  --fail-above: a ratio's interval lies above it\n"
            "  11  --fail-above: an interval spans it, or too few runs to tell\n");
  // There is no 8 or 9 here, so the ab_meaning of those rows must be empty.
  EXPECT_EQ(ab,
            "   0  the rounds and their comparison were written\n"
            "   1  --bisect: the new program is slower than --fail-above (git bisect: bad)\n"
            "   2  the command line is wrong, or a program cannot be started\n"
            "   3  --fail-above: two programs do different arithmetic\n"
            "   4  standard output or a file could not be written\n"
            "   5  memory ran out\n"
            "   6  --fail-if-unstable: the comparison was written and warns of noise\n"
            "   7  --fail-above: a ratio's interval lies above it\n"
            "  10  an interrupt stopped the rounds after the run under way; the rounds done were written\n"
            "  11  --fail-above: an interval spans it, or too few rounds to tell\n"
            "  12  a program failed, printed no result or ran past --time-limit\n"
            " 125  --bisect: no answer of this commit: 3, 6, 11 or 12 without it (git bisect: skip)\n"
            " 128  --bisect: any other status without it (git bisect run stops)\n");
  EXPECT_EQ(history,
            "   0  done: the results added, listed, shown or checked (and --fail-above passed)\n"
            "   2  the command line is wrong, a file is no result (nothing was added), or the store cannot "
            "be used\n"
            "   4  standard output or a file could not be written\n"
            "   7  check --fail-above: a change's interval lies above it\n"
            "  11  check --fail-above: a change's interval spans it, or it has none\n");
  // Each status of ab --bisect as git bisect run reads it.
  const struct {
    int ab;
    // git bisect run takes 125 as "skip", other statuses from 1 to 127 as "bad", and stops from
    // 128 on. A wrong command line, 2 without --bisect, would therefore be read as a bad commit if
    // it were not turned into 128.
    int bisect;
  } bisect_cases[] = {{PROFILE_SUCCESS, 0},
                      {PROFILE_SLOWER, 1},
                      {PROFILE_INCONCLUSIVE, 125},
                      {PROFILE_PROGRAM_FAILED, 125},
                      {PROFILE_CHECKSUM_MISMATCH, 125},
                      {PROFILE_UNSTABLE, 125},
                      {PROFILE_USAGE_ERROR, 128},
                      {PROFILE_OUTPUT_FAILURE, 128},
                      {PROFILE_INTERRUPTED, 128},
                      {PROFILE_RUN_FAILURE, 128}};
  for (const auto& c : bisect_cases) {
    EXPECT_EQ(bisect_status(c.ab), c.bisect) << c.ab;
  }
}

TEST(ExitStatus, TheDocsGiveTheSameNumbers) {
  for (const Program program : {Program::bench, Program::profile}) {
    const std::string doc = one_line(doc_of(program));
    for (const auto& s : STATUSES) {
      if (s.program == program) {
        EXPECT_NE(doc.find(s.doc), std::string::npos) << s.doc;
      }
    }
    // Every status the prose names is one of the program's.
    const std::vector<int> known = statuses_of(program);
    // Two forms are needed because a number must follow at once: in "status is 5" the first finds
    // "is" and skips it.
    for (const std::string_view before : {"status ", "status is "}) {
      for (const int named : numbers_after(doc, before)) {
        EXPECT_NE(std::find(known.begin(), known.end(), named), known.end()) << before << named;
      }
    }
  }
  // quendrix-profile's table of statuses: a row for each of the program's
  // table, and no other.
  const std::string doc = doc_of(Program::profile);
  // Searched in the doc as it stands, not through one_line(), since the line breaks are what tell
  // the rows apart.
  const std::size_t heading = doc.find("\n## Exit statuses\n");
  ASSERT_NE(heading, std::string::npos);
  // If no table follows, find() gives npos, and adding 1 wraps it to 0, which is what the next
  // check catches. Otherwise the 1 steps over the line break to the first '|'.
  const std::size_t table = doc.find("\n|", heading) + 1;
  ASSERT_NE(table, 0U);
  // Appended, not "\n" + ...: GCC 12 warns wrongly (-Wrestrict) on that form.
  std::string rows = "\n";
  // The table ends at the first blank line. The line break put before it lets its first line match
  // "\n| " like the others.
  rows += doc.substr(table, doc.find("\n\n", table) - table);
  std::vector<int> codes;
  codes.reserve(EXIT_STATUSES.size());
  for (const ExitStatus& row : EXIT_STATUSES) {
    codes.push_back(row.code);
  }
  // Lines whose first cell does not start with a digit, such as a heading row, add no number.
  EXPECT_EQ(numbers_after(rows, "\n| "), codes) << rows;
}

}  // namespace
}  // namespace quendrix
