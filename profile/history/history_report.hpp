// What a command of the history gives its writers: the results it added or
// listed, or the series it shows or checks with their changes and, with a
// gate, each change's result. Computed by make_history_report; the writers
// of output/ only print it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "profile/compare/verdict.hpp"
#include "profile/history/entry.hpp"
#include "profile/history/series.hpp"

namespace quendrix {

enum class HistoryAction { add, list, show, check };

inline constexpr std::array<std::string_view, 4> HISTORY_ACTION_NAMES = {"add", "list", "show", "check"};

// A series as checked: each change's gate (with --fail-above), and the
// change from its first stretch to its last, which a creep of small changes
// adds up to.
struct CheckedSeries {
  std::optional<SeriesChange> overall;  // with two stretches or more
  std::vector<GateResult> gates;        // of each change, then of the overall one
};

struct HistoryReport {
  HistoryAction action = HistoryAction::list;
  std::string store;  // its address as shown (a password masked)
  // add: the files' entries, each added or kept already; list: the stored
  // results.
  std::vector<HistoryEntry> entries;
  std::vector<bool> added;
  // show, check.
  std::vector<HistorySeries> series;
  std::vector<CheckedSeries> checked;  // check: one per series
  std::optional<double> fail_above_percent;
  std::optional<GateResult> gate;  // the worst of every series' gates
  ChangePointOptions change_options;
};

// The overall change of `series` (its first stretch against its last), and
// with `fail_above_percent` the gate of each change and of it.
CheckedSeries check_series(const HistorySeries& series, std::optional<double> fail_above_percent);

}  // namespace quendrix
