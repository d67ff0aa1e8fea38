// What the writers of a comparison of files and of rounds share: the names
// of verdicts, gates and methods in the files, the digits of a probability,
// a commit as people read it, and the rows and paragraphs of their text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/compare/rank_statistics.hpp"
#include "profile/compare/verdict.hpp"

namespace quendrix {

// A verdict as the JSON and the tables name it; `undecided` names the case
// of too few units ("too few runs").
std::string_view verdict_name(Verdict verdict, std::string_view undecided);

// "passed", "failed" or "inconclusive".
std::string_view gate_name(GateResult gate);

// "exact" or "normal approximation".
std::string_view method_name(RankMethod method);

// A probability with four significant digits: "0.0001554".
std::string probability_text(double p);

// The commit as people read it: twelve digits, and the mark of local changes.
std::string short_commit(const std::string& commit);

// The widths of a table of figures: a label, the base's, the other's and
// their ratio.
struct TableWidths {
  std::size_t label;
  std::size_t value;
  std::size_t ratio;
};

// A row of such a table, indented by two, its trailing spaces dropped.
void add_table_row(std::string& text, const TableWidths& widths, std::string_view label,
                   std::string_view base, std::string_view other, std::string_view ratio);

// `paragraph` as lines of the text (TEXT_COLUMNS wide): broken at its spaces
// to fit, the lines after the first indented by two more than `first`.
void add_paragraph(std::string& text, std::string_view first, std::string_view paragraph);

// The digits of an interval's ends in the comparisons' texts.
inline constexpr int INTERVAL_DECIMALS = 4;

// One comparison that did not pass --fail-above, as its gate's line names
// it: its label, its gate, and why (its interval lies above the limit or
// spans it, or `reason`, when it has one: too few to tell, other arithmetic).
struct GateEntry {
  std::string label;
  GateResult gate = GateResult::failed;
  std::optional<RatioBounds> interval;
  std::string reason;
};

// The line of --fail-above `percent`: "--fail-above 5%: passed: every
// interval lies at or below 1.050", or FAILED or INCONCLUSIVE and each of
// `entries`; an inconclusive one ends with `more` ("; run more rounds").
std::string gate_line(double percent, GateResult gate, const std::vector<GateEntry>& entries,
                      std::string_view more);

// A list of sentences under its heading, each a paragraph after "  - ",
// escaped for a terminal; nothing when it is empty.
void add_list(std::string& text, std::string_view heading, const std::vector<std::string>& items);

}  // namespace quendrix
