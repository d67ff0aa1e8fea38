// The checks of the history's series (history_report.hpp).
#include "profile/history/history_report.hpp"

#include "profile/compare/rank_statistics.hpp"

namespace quendrix {

// Needs find_changes to have run on the series, since it reads its stretches and changes. With
// medians of 100, 102 and 104 each change is about 2%, but the overall ratio is 1.04, which a gate
// of 3% can catch.
CheckedSeries check_series(const HistorySeries& series, std::optional<double> fail_above_percent) {
  CheckedSeries checked;
  if (series.stretches.size() >= 2) {
    const SeriesStretch& first = series.stretches.front();
    const SeriesStretch& last = series.stretches.back();
    std::vector<double> before;
    std::vector<double> after;
    for (std::size_t i = first.begin; i < first.end; ++i) {
      before.push_back(series.points[i].value);
    }
    for (std::size_t i = last.begin; i < last.end; ++i) {
      after.push_back(series.points[i].value);
    }
    // Its p_value keeps the default: no permutation test compares the first stretch with the last.
    SeriesChange overall;
    overall.index = last.begin;
    // `end` is exclusive, so the last point of the first stretch is at end - 1.
    overall.commit_before = series.points[first.end - 1].commit;
    overall.commit_after = series.points[last.begin].commit;
    overall.time_before = series.points[first.end - 1].start_time;
    overall.time_after = series.points[last.begin].start_time;
    overall.median_before = first.median;
    overall.median_after = last.median;
    if (first.median > 0.0) {
      overall.ratio = last.median / first.median;
    }
    // Where an interval can be computed, its estimate replaces the ratio of the medians, so that
    // ratio and bounds come from one method.
    if (const std::optional<RatioInterval> interval = ratio_interval(before, after)) {
      overall.ratio = interval->estimate;
      overall.low = interval->low;
      overall.high = interval->high;
    }
    checked.overall = overall;
  }
  if (fail_above_percent) {
    // A change without both bounds is inconclusive, never a pass or a failure.
    const auto gate = [&](const SeriesChange& change) {
      return change.low && change.high ? gate_of(RatioBounds{*change.low, *change.high}, *fail_above_percent)
                                       : GateResult::inconclusive;
    };
    for (const SeriesChange& change : series.changes) {
      checked.gates.push_back(gate(change));
    }
    // Pushed last: gates[i] belongs to changes[i], and the overall gate, if present, follows them.
    if (checked.overall) {
      checked.gates.push_back(gate(*checked.overall));
    }
  }
  return checked;
}

}  // namespace quendrix
