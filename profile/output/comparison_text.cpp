// The text the comparisons' writers share.
#include "profile/output/comparison_text.hpp"

#include <array>
#include <charconv>
#include <system_error>

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {

// An undecided verdict breaks out of the switch and gets the caller's own wording. That view is
// returned as it came, so its characters must outlive the result.
std::string_view verdict_name(Verdict verdict, std::string_view undecided) {
  switch (verdict) {
    case Verdict::slower:
      return "slower";
    case Verdict::faster:
      return "faster";
    case Verdict::same:
      return "no significant difference";
    case Verdict::within:
      return "within";
    case Verdict::inconclusive:
      return "inconclusive";
    case Verdict::different_work:
      return "different arithmetic";
    case Verdict::undecided:
      break;
  }
  return undecided;
}

std::string_view gate_name(GateResult gate) {
  switch (gate) {
    case GateResult::passed:
      return "passed";
    case GateResult::failed:
      return "failed";
    // Shares the final return, so the function returns a name on every path.
    case GateResult::inconclusive:
      break;
  }
  return "inconclusive";
}

std::string_view method_name(RankMethod method) {
  return method == RankMethod::exact ? "exact" : "normal approximation";
}

std::string probability_text(double p) {
  std::array<char, 32> digits{};
  // Four significant digits turn 0.00015539 into "0.0001554"; the general format goes over to an
  // exponent for smaller values, as in "1.234e-05".
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), p, std::chars_format::general, 4);
  // The end pointer marks the text's length, since to_chars writes no terminating null. Should the
  // buffer be too small, the shortest form stands in.
  return error == std::errc{} ? std::string(digits.data(), end) : shortest(p);
}

std::string short_commit(const std::string& commit) {
  constexpr std::size_t SHORT_COMMIT_DIGITS = 12;
  constexpr std::string_view DIRTY = "-dirty";
  std::string text = commit.substr(0, SHORT_COMMIT_DIGITS);
  // The suffix is tested on the whole commit, because the cut has already dropped it from a long
  // one.
  if (commit.size() > SHORT_COMMIT_DIGITS && commit.ends_with(DIRTY)) {
    text += DIRTY;
  }
  return text;
}

void add_table_row(std::string& text, const TableWidths& widths, std::string_view label,
                   std::string_view base, std::string_view other, std::string_view ratio) {
  text += "  ";
  text += pad_right(label, widths.label);
  text += pad_left(base, widths.value);
  text += pad_left(other, widths.value);
  text += pad_left(ratio, widths.ratio);
  // An empty last cell leaves padding at the end of the row. The loop stops at the newline of the
  // row before, so earlier rows stay as they are.
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  text += '\n';
}

void add_paragraph(std::string& text, std::string_view first, std::string_view paragraph) {
  text += wrapped(paragraph, TEXT_COLUMNS, first, std::string(first.size() + 2, ' '));
}

std::string gate_line(double percent, GateResult gate, const std::vector<GateEntry>& entries,
                      std::string_view more) {
  const std::string limit = fixed(threshold_ratio(percent), INTERVAL_DECIMALS);
  std::string line = "--fail-above " + shortest(percent) + "%: ";
  // A pass returns here, so the entries and the closing hint are left out of its line.
  if (gate == GateResult::passed) {
    return line + "passed: every interval lies at or below " + limit;
  }
  line += gate == GateResult::failed ? "FAILED:" : "INCONCLUSIVE:";
  for (const GateEntry& entry : entries) {
    line += " " + entry.label + " (";
    // A reason takes the place of the interval, and the second test guards the dereferences below.
    if (!entry.reason.empty() || !entry.interval) {
      line += entry.reason;
    } else {
      // The wording follows the entry's own gate, so a FAILED line can also list entries whose
      // interval only spans the limit.
      line += fixed(entry.interval->low, INTERVAL_DECIMALS) + " to " +
              fixed(entry.interval->high, INTERVAL_DECIMALS) +
              (entry.gate == GateResult::failed ? " lies above " : " spans ") + limit;
    }
    line += ")";
  }
  if (gate == GateResult::inconclusive) {
    line += more;
  }
  return line;
}

void add_list(std::string& text, std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) {
    return;
  }
  text += "\n";
  text += heading;
  text += "\n";
  for (const std::string& item : items) {
    // Escaping comes before wrapping, so lines are broken by the text as it is finally shown.
    text += wrapped(escaped(item), TEXT_COLUMNS, "  - ", "    ");
  }
}

}  // namespace quendrix
